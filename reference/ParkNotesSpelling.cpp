/*
 * Wraps Hunspell spell checking and MyThes synonym lookup. Each default constructor loads fixed
 * dictionary files. When either file of a pair is missing, the engine stays null and every query
 * gives a neutral answer: words are correct, and there are no suggestions or synonyms. ignore adds
 * a word to the loaded speller's runtime dictionary for the life of that object. The thesaurus
 * reads the encoding its data declares and converts keys and results to match.
 */
#include "reference/ParkNotesSpelling.h"

#include <QFile>

#include <hunspell.hxx>
#include <mythes.hxx>

namespace {

const QString kAff = QStringLiteral("/usr/share/hunspell/en_AU.aff");
const QString kDic = QStringLiteral("/usr/share/hunspell/en_AU.dic");
const QString kThesIdx = QStringLiteral("/usr/share/mythes/th_en_AU_v2.idx");
const QString kThesDat = QStringLiteral("/usr/share/mythes/th_en_AU_v2.dat");

} // namespace

NoteSpeller::NoteSpeller() : NoteSpeller(kAff, kDic) {}

NoteSpeller::NoteSpeller(const QString &affPath, const QString &dicPath)
{
    // Both files must exist, or m_hunspell stays null; encodeName gives the local 8-bit file names
    // that the char-based constructor takes.
    if (QFile::exists(affPath) && QFile::exists(dicPath))
        m_hunspell = std::make_unique<Hunspell>(QFile::encodeName(affPath).constData(),
                                                QFile::encodeName(dicPath).constData());
}

NoteSpeller::~NoteSpeller() = default;

// The dictionaries this program installs are UTF-8.
bool NoteSpeller::isCorrect(const QString &word) const
{
    // With no dictionary or an empty word, the word is reported correct.
    if (!m_hunspell || word.isEmpty())
        return true;
    // toStdString gives UTF-8 bytes, which matches the dictionaries' encoding.
    return m_hunspell->spell(word.toStdString());
}

QStringList NoteSpeller::suggestions(const QString &word) const
{
    QStringList out;
    if (!m_hunspell || word.isEmpty())
        return out;
    for (const std::string &s : m_hunspell->suggest(word.toStdString()))
        out << QString::fromStdString(s);
    return out;
}

void NoteSpeller::ignore(const QString &word)
{
    if (m_hunspell && !word.isEmpty())
        m_hunspell->add(word.toStdString());
}

NoteThesaurus::NoteThesaurus() : NoteThesaurus(kThesIdx, kThesDat) {}

NoteThesaurus::NoteThesaurus(const QString &idxPath, const QString &datPath)
{
    if (!QFile::exists(idxPath) || !QFile::exists(datPath))
        return;
    m_thes = std::make_unique<MyThes>(QFile::encodeName(idxPath).constData(), QFile::encodeName(datPath).constData());
    const char *encoding = m_thes->get_th_encoding();
    // A missing encoding name, or any name not starting with UTF in any case, means Latin-1:
    // "ISO8859-1" sets m_latin1, "utf-8" clears it.
    m_latin1 = !(encoding && QByteArray(encoding).toUpper().startsWith("UTF"));
}

NoteThesaurus::~NoteThesaurus() = default;

QStringList NoteThesaurus::synonyms(const QString &word) const
{
    QStringList out;
    if (!m_thes || word.isEmpty())
        return out;
    const auto encode = [this](const QString &s) { return m_latin1 ? s.toLatin1() : s.toUtf8(); };
    const auto decode = [this](const char *s) { return m_latin1 ? QString::fromLatin1(s) : QString::fromUtf8(s); };
    // The index holds lower-case words.
    const QByteArray key = encode(word.toLower());
    mentry *meanings = nullptr;
    // Lookup allocates the meanings array and returns how many meanings it holds; the loops below
    // run only when that is positive.
    const int count = m_thes->Lookup(key.constData(), int(key.size()), &meanings);
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < meanings[i].count; ++j) {
            QString syn = decode(meanings[i].psyns[j]);
            // The part of speech leads a meaning; antonyms are no replacement.
            if (syn.startsWith(QLatin1Char('(')) || syn.contains(QLatin1String("(antonym)")))
                continue;
            // A note on the kind of term stands in brackets after the word.
            const qsizetype bracket = syn.indexOf(QLatin1String(" ("));
            // For "walk (generic term)" the cut keeps "walk"; a bracket at index 0 leaves the text
            // whole.
            if (bracket > 0)
                syn.truncate(bracket);
            syn = syn.trimmed();
            // Drops empty entries, the looked-up word itself in any case, and repeats across
            // meanings, keeping first-seen order.
            if (!syn.isEmpty() && syn.compare(word, Qt::CaseInsensitive) != 0 && !out.contains(syn))
                out << syn;
        }
    }
    // Frees what Lookup allocated; skipped when no meaning was found.
    if (count > 0)
        m_thes->CleanUpAfterLookup(&meanings, count);
    return out;
}
