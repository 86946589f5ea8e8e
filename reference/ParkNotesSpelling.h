#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class Hunspell;
class MyThes;

// The notes editor's spell checker (Hunspell, Australian English by default). Without its
// dictionary it reports every word as correct and suggests nothing.
class NoteSpeller
{
public:
    NoteSpeller(); // the installed en_AU dictionary
    NoteSpeller(const QString &affPath, const QString &dicPath);
    ~NoteSpeller();
    NoteSpeller(const NoteSpeller &) = delete;
    NoteSpeller &operator=(const NoteSpeller &) = delete;

    bool isAvailable() const { return m_hunspell != nullptr; }
    bool isCorrect(const QString &word) const;
    QStringList suggestions(const QString &word) const;
    // Takes a word as correct for the rest of the run.
    void ignore(const QString &word);

private:
    std::unique_ptr<Hunspell> m_hunspell;
};

// The notes editor's thesaurus (MyThes, Australian English by default). Without its files it
// knows no word.
class NoteThesaurus
{
public:
    NoteThesaurus(); // the installed en_AU thesaurus
    NoteThesaurus(const QString &idxPath, const QString &datPath);
    ~NoteThesaurus();
    NoteThesaurus(const NoteThesaurus &) = delete;
    NoteThesaurus &operator=(const NoteThesaurus &) = delete;

    bool isAvailable() const { return m_thes != nullptr; }
    // The synonyms of every meaning, in the file's order, each once.
    QStringList synonyms(const QString &word) const;

private:
    std::unique_ptr<MyThes> m_thes;
    bool m_latin1 = true;
};
