#pragma once

#include "core/ui/ShellWindows.h"
#include "reference/ParkNotes.h"

#include <QSqlDatabase>
#include <QSyntaxHighlighter>
#include <QWidget>

#include <memory>

namespace Ui {
class TParkNotes;
}
class QMenu;
class QTextDocument;
class NoteSpeller;
class NoteThesaurus;

// Underlines the words the spell checker does not know. The marks are drawn only: they never
// reach the stored note.
class NoteSpellHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    NoteSpellHighlighter(QTextDocument *document, NoteSpeller &speller);

protected:
    void highlightBlock(const QString &text) override;

private:
    NoteSpeller &m_speller;
};

// "Park Notes": the rich-text note of one park (bold, headings, links, pictures), with spell
// checking and a thesaurus in the editor's menu, above the park's plain audit log. The park
// list opens it on its current park and moves it along with its current row.
class TParkNotes : public QWidget, public IToolWindow
{
    Q_OBJECT
public:
    TParkNotes(QSqlDatabase db, QWidget *owner = nullptr);
    ~TParkNotes() override;

    QWidget *widget() override { return this; }

    // Shows another park; a pending edit of the park shown so far is stored first.
    void openPark(qint64 parkId);
    qint64 parkId() const { return m_parkId; }
    // What the park's note is: empty, one of ours or another editor's (read-only).
    ParkNotes::NoteKind noteKind() const { return m_kind; }

    // "Clear Note": empties the stored note at once.
    void BtnClearNoteClick();
    // "Save && Close": stores the edit and closes.
    void BtnSaveClick();
    // "Cancel": drops the edit and closes.
    void BtnCancelClick();

    // Stores a pending edit (nothing for a legacy note or an unchanged one).
    void post();
    // The note as it would be stored: HTML with its pictures inside.
    QString noteHtml();

    // The editor's menu for a point of the editor (the word there gets spelling suggestions
    // and synonyms). The caller owns the menu.
    QMenu *editorMenu(const QPoint &pos);

    // The shared spell checker and thesaurus (loaded on first use).
    static NoteSpeller &speller();
    static NoteThesaurus &thesaurus();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void loadNote();
    void applyStyle(int style);
    void insertPicture();
    void toggleCentered();

    std::unique_ptr<Ui::TParkNotes> ui;
    QSqlDatabase m_db;
    qint64 m_parkId = 0;
    ParkNotes::NoteKind m_kind = ParkNotes::NoteKind::Empty;
    bool m_cancelled = false;
};

// Opens the notes window of a slot on a park, or moves the open one to it and brings it to
// the front. It frees itself when closed.
TParkNotes *showParkNotes(ToolWindowSlot<TParkNotes> &slot, QSqlDatabase db, qint64 parkId, QWidget *owner = nullptr);
