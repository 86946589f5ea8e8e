#pragma once

#include "core/Utils.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The files of one export (its CSV and ADIF files) replace their old versions together, also
// when the program is killed or the power fails part way. Each file is written complete to a
// temporary file beside it; then a small journal naming the renames is put in place (the
// commit); then the renames run and the journal goes. A run that finds a journal finishes its
// renames; temporary files without a journal are removed. So the folder holds the new files
// or the old ones, never one new file beside an old one.
namespace ExportPair {

// Writes `files` (all in one folder) as one. Finishes or undoes what an earlier run left in
// that folder first. Throws AppError "Cannot create file "<path>". <reason>" when a file
// cannot be written; the old files then stay and no temporary file is left.
void save(const QList<FileToSave> &files);

// What an earlier run left half done in `folder`: the files now in place from a committed
// journal, and the number of temporary files of uncommitted exports removed.
struct Recovered
{
    QStringList completed; // file names
    int discarded = 0;
    bool isEmpty() const { return completed.isEmpty() && discarded == 0; }
};
Recovered finishInterrupted(const QString &folder);

// The activity-log lines for what finishInterrupted did; none when it did nothing.
QStringList recoveredLines(const Recovered &r);

// The steps of save(), each reported after it is done, to a hook that tests set so that a
// writer can be stopped between them.
enum class Step {
    TemporariesWritten, // every file complete beside its target; nothing committed
    Committed,          // the journal is in place
    FileInPlace,        // one more file renamed over its target (index: which)
    Done                // the journal is gone
};
using StepHook = std::function<void(Step, int index)>;
void setStepHook(StepHook hook);

} // namespace ExportPair
