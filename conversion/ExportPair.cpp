#include "conversion/ExportPair.h"

#include "platform/Errors.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Names of our own files in the export folder, hidden: a journal is
// ".tolvar-export.<tag>.journal"; every file not yet committed ends in kUncommitted.
const QString kJournalPrefix = QStringLiteral(".tolvar-export.");
const QString kJournalSuffix = QStringLiteral(".journal");
const QString kUncommitted = QStringLiteral(".export-part");

ExportPair::StepHook &stepHook()
{
    static ExportPair::StepHook hook;
    return hook;
}

void reached(ExportPair::Step step, int index = 0)
{
    if (stepHook())
        stepHook()(step, index);
}

[[noreturn]] void cannotCreate(const QString &path, const QString &reason)
{
    throw FileWriteError(path, reason);
}

bool renameFile(const QString &from, const QString &to, int *error = nullptr)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (error)
        *error = errno;
    return false;
}

// A new file with all of `bytes` on disk, with the permissions of the file it will replace; it
// keeps its name until the journal renames it. Messages name `target`, the file the user asked for.
void writeNewFile(const QString &path, const QByteArray &bytes, const QString &target)
{
    SafeFile file(target, path);
    file.create();
    file.writeAll(bytes);
    file.finish();
    file.release();
}

// A journal's entries name files of its own folder only.
bool plainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

struct Rename
{
    QString temp, target; // file names in the folder
};

QList<Rename> readJournal(const QString &path)
{
    QFile f(path);
    QList<Rename> renames;
    if (!f.open(QIODevice::ReadOnly))
        return renames;
    const QJsonArray files = QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("files")).toArray();
    for (const QJsonValue &v : files) {
        const Rename r{v[QStringLiteral("temp")].toString(), v[QStringLiteral("target")].toString()};
        if (plainName(r.temp) && plainName(r.target) && r.temp.endsWith(kUncommitted))
            renames << r;
    }
    return renames;
}

} // namespace

namespace ExportPair {

void setStepHook(StepHook hook)
{
    stepHook() = std::move(hook);
}

Recovered finishInterrupted(const QString &folder)
{
    Recovered r;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return r;
    const auto hidden = QDir::Files | QDir::Hidden | QDir::System;

    // A journal in place: its export was committed, so its renames are finished.
    QSet<QString> stillNamed; // temporaries of a journal whose renames could not all be done
    for (const QString &journal : dir.entryList({kJournalPrefix + QLatin1Char('*') + kJournalSuffix}, hidden)) {
        const QList<Rename> renames = readJournal(dir.filePath(journal));
        bool finished = true;
        for (const Rename &rename : renames) {
            const QString temp = dir.filePath(rename.temp);
            if (!QFileInfo::exists(temp))
                continue; // renamed before the run ended
            if (renameFile(temp, dir.filePath(rename.target))) {
                r.completed << rename.target;
            } else {
                finished = false;
                stillNamed << rename.temp;
            }
        }
        syncFolder(folder);
        if (finished)
            QFile::remove(dir.filePath(journal));
    }

    // Files of an export that ended before its commit: the old files stand.
    for (const QString &name : dir.entryList({QLatin1Char('*') + kUncommitted}, hidden)) {
        if (!stillNamed.contains(name) && QFile::remove(dir.filePath(name)))
            ++r.discarded;
    }
    return r;
}

QStringList recoveredLines(const Recovered &r)
{
    QStringList lines;
    if (!r.completed.isEmpty())
        lines << QStringLiteral("An export cut short by the end of the last run was completed: ") +
                     r.completed.join(QStringLiteral(", "));
    if (r.discarded > 0)
        lines << QStringLiteral("An export cut short by the end of the last run before it was complete was left out; "
                                "the files before it are unchanged.");
    return lines;
}

void save(const QList<FileToSave> &files)
{
    if (files.isEmpty())
        return;
    const QString folder = QFileInfo(files.first().path).absolutePath();
    const QDir dir(folder);
    finishInterrupted(folder);
    // What would make a rename fail is found before anything is written: a folder in the way.
    for (const FileToSave &f : files)
        if (QFileInfo(f.path).isDir())
            cannotCreate(f.path, systemReason(EISDIR));

    const QString tag = QString::number(QRandomGenerator::global()->generate64(), 36);
    QList<Rename> renames;
    for (const FileToSave &f : files) {
        const QString name = QFileInfo(f.path).fileName();
        renames << Rename{QLatin1Char('.') + name + QLatin1Char('.') + tag + kUncommitted, name};
    }
    const QString journal = dir.filePath(kJournalPrefix + tag + kJournalSuffix);
    const QString journalPart = journal + kUncommitted;
    try {
        for (qsizetype i = 0; i < files.size(); ++i)
            writeNewFile(dir.filePath(renames[i].temp), files[i].bytes, files[i].path);
        reached(Step::TemporariesWritten);

        QJsonArray entries;
        for (const Rename &rename : renames)
            entries.append(QJsonObject{{QStringLiteral("temp"), rename.temp}, {QStringLiteral("target"), rename.target}});
        writeNewFile(journalPart, QJsonDocument(QJsonObject{{QStringLiteral("files"), entries}}).toJson(),
                     files.first().path);
        int error = 0;
        if (!renameFile(journalPart, journal, &error))
            cannotCreate(files.first().path, systemReason(error));
        syncFolder(folder);
    } catch (...) {
        for (const Rename &rename : renames)
            QFile::remove(dir.filePath(rename.temp));
        QFile::remove(journalPart);
        QFile::remove(journal);
        throw;
    }
    reached(Step::Committed);

    for (qsizetype i = 0; i < files.size(); ++i) {
        int error = 0;
        // Committed: what cannot be renamed now stays named in the journal for the next run.
        if (!renameFile(dir.filePath(renames[i].temp), files[i].path, &error))
            cannotCreate(files[i].path, systemReason(error));
        reached(Step::FileInPlace, int(i));
    }
    syncFolder(folder);
    QFile::remove(journal);
    reached(Step::Done);
}

} // namespace ExportPair
