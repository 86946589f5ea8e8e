// The park notes window over a real embedded database: the note's round trip, a note of another
// editor left alone, the buttons, following the park list, spelling and the thesaurus.
#include "AdminTestData.h"
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "TempDb.h"
#include "core/vexaConst.h"
#include "reference/ParkNotes.h"
#include "reference/ParkNotesSpelling.h"
#include "reference/ui/ParkNotesWindow.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace {

using namespace AdminTestData;

// Bytes another editor stored: its own format, not ours.
const QByteArray kLegacyNote("-8 1 2\r\n0 0 0 0 0 0\r\n\x01\x02\x03 old style note\r\n");

// Fixture for every test below: each test gets its own TempDb filled with the admin test data, and
// park 101 gets a log text and location fields. The window is created lazily by open(), kept
// across openPark calls and deleted in TearDown.
class ParkNotesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The dialog presenter and the file chooser are installed before any window exists, so
        // every dialog or file prompt the window raises meets the scripted fakes.
        setDialogPresenter(&dlg);
        setFileChooser(&files);
        db = std::make_unique<TempDb>();
        conn = db->open(QStringLiteral("park-notes"));
        fill(conn);
        // Only PNOTES (the read-only log) and the location fields of park 101 are set here;
        // PNOTESR, which holds the note itself, is left as filled, so the first open of 101 finds
        // an empty note.
        DbQuery q(conn, QStringLiteral("UPDATE TOLVARLINK SET PNOTES=:N, LOCATIONNAME='VK-NSW', ENTITYID='150', "
                                       "ENTITYNAME='Australia' WHERE ID=101"));
        q.bind(QStringLiteral("N"), QStringLiteral("12.03.2024 imported\nnew name"));
        q.exec();
    }
    void TearDown() override
    {
        // The window is deleted while the fakes are still installed, so it never outlives the
        // seams it may call on.
        delete notes;
        setFileChooser(nullptr);
        setDialogPresenter(nullptr);
    }

    // Reuses the one window if it exists and only switches it to another park. A fresh window
    // needs reopen().
    TParkNotes *open(qint64 id)
    {
        if (!notes)
            notes = new TParkNotes(conn);
        notes->openPark(id);
        notes->show();
        return notes;
    }
    // Drops the window and builds a new one, so the note shown comes from the database and not
    // from what the old editor still held.
    void reopen(qint64 id)
    {
        delete notes;
        notes = nullptr;
        open(id);
    }
    // Every lookup is by object name. findChild returns null for a missing name, so a renamed
    // widget makes these helpers crash rather than fail an expectation.
    QTextEdit *editor() const { return notes->findChild<QTextEdit *>(QStringLiteral("DBRichViewEdit1")); }
    QString field(const char *name) const
    {
        return notes->findChild<QLineEdit *>(QString::fromLatin1(name))->text();
    }
    // Reads PNOTESR directly. A missing row and a NULL column both come back as a null array,
    // which is what the clear-note checks rely on.
    QByteArray storedNote(qint64 id)
    {
        DbQuery q(conn, QStringLiteral("SELECT PNOTESR FROM TOLVARLINK WHERE ID=:ID"));
        q.bind(QStringLiteral("ID"), id);
        q.exec();
        return q.next() ? q.value(0).toByteArray() : QByteArray();
    }
    // Writes raw bytes straight into PNOTESR, bypassing ParkNotes, so a test can plant a legacy
    // note or wipe the note between rounds.
    void storeRaw(qint64 id, const QByteArray &bytes)
    {
        DbQuery q(conn, QStringLiteral("UPDATE TOLVARLINK SET PNOTESR=:N WHERE ID=:ID"));
        q.bind(QStringLiteral("N"), bytes);
        q.bind(QStringLiteral("ID"), id);
        q.exec();
    }
    // Moves the cursor to the end first, so the text is appended after any note already there.
    // keyClicks sends real key events, so a read-only editor ignores them.
    void type(const QString &text)
    {
        QTextCursor c = editor()->textCursor();
        c.movePosition(QTextCursor::End);
        editor()->setTextCursor(c);
        QTest::keyClicks(editor(), text);
    }
    // Matches the exact action text, so a text with a mnemonic '&' would not match; returns null
    // when no action has that text.
    QAction *menuAction(QMenu *menu, const QString &text)
    {
        for (QAction *a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }

    SettingsSandbox box;
    ScriptedDialogs dlg;
    PresetFileChooser files;
    std::unique_ptr<TempDb> db;
    // Declared after db, so it is destroyed first and releases its connection handle before the
    // TempDb goes away.
    QSqlDatabase conn;
    // Raw pointer owned by the fixture; null until the first open().
    TParkNotes *notes = nullptr;
};

TEST_F(ParkNotesTest, TheWindowShowsTheParkAndItsLog)
{
    open(101);
    EXPECT_EQ(notes->windowTitle(), QStringLiteral("Park Notes"));
    const struct
    {
        const char *name, *value;
    } table[] = {{"edPNAME", "Alpha"},           {"edWWFFID", "VKFF-0001"}, {"edPOTAID", "VK-0001"},
                 {"edLOCATIONNAME", "VK-NSW"}, {"edENTITYID", "150"},     {"edENTITYNAME", "Australia"}};
    for (const auto &c : table) {
        EXPECT_EQ(field(c.name), QString::fromLatin1(c.value)) << c.name;
        // Each of the six park fields must also be read-only, since the window only shows park
        // data and edits the note.
        EXPECT_TRUE(notes->findChild<QLineEdit *>(QString::fromLatin1(c.name))->isReadOnly());
    }
    auto *log = notes->findChild<QPlainTextEdit *>(QStringLiteral("IB_Memo1"));
    EXPECT_EQ(log->toPlainText(), QStringLiteral("12.03.2024 imported\nnew name"));
    EXPECT_TRUE(log->isReadOnly());
    EXPECT_EQ(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QStringList buttons;
    for (const char *name : {"BtnClearNote", "BtnSave", "BtnCancel", "BtnHelp"})
        buttons << notes->findChild<QPushButton *>(QString::fromLatin1(name))->text();
    // In a button text "&&" displays as a single '&', while "&Help" marks H as the mnemonic.
    EXPECT_EQ(buttons, (QStringList{"Clear Note", "Save && Close", "Cancel", "&Help"}));
    // Empty because SetUp never wrote PNOTESR for park 101.
    EXPECT_EQ(notes->noteKind(), ParkNotes::NoteKind::Empty);
    EXPECT_FALSE(editor()->isReadOnly());
}

TEST_F(ParkNotesTest, ANoteRoundTripsWithBoldHeadingLinkAndPicture)
{
    open(101);
    QTextCursor c(editor()->document());
    QTextCharFormat heading;
    heading.setFontPointSize(12);
    heading.setFontWeight(QFont::Bold);
    heading.setForeground(QColor(Qt::blue));
    c.insertText(QStringLiteral("Access"), heading);
    c.insertBlock();
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("Gate locked"), bold);
    c.insertText(QStringLiteral(" after dark, see "), QTextCharFormat());
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("https://parksaustralia.example/alpha?a=1&b=2"));
    c.insertText(QStringLiteral("the park page"), link);
    c.insertText(QStringLiteral(" "), QTextCharFormat());
    QImage picture(12, 7, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    c.insertImage(picture, QStringLiteral("dropped-picture"));
    c.insertText(QStringLiteral(" Ünïcode ✓"), QTextCharFormat());
    ASSERT_TRUE(editor()->document()->isModified());
    notes->findChild<QPushButton *>(QStringLiteral("BtnSave"))->click();
    EXPECT_FALSE(notes->isVisible());

    const QByteArray stored = storedNote(101);
    EXPECT_TRUE(stored.startsWith("<!DOCTYPE HTML")) << stored.left(40).constData();
    EXPECT_TRUE(stored.contains("data:image/png;base64,"));
    EXPECT_FALSE(stored.contains("dropped-picture"));
    // Saving park 101 must leave park 102's column null.
    EXPECT_EQ(storedNote(102), QByteArray()); // only this park

    reopen(101);
    EXPECT_EQ(notes->noteKind(), ParkNotes::NoteKind::Html);
    QTextDocument *doc = editor()->document();
    EXPECT_TRUE(doc->toPlainText().startsWith(QStringLiteral("Access\nGate locked after dark, see the park page ")));
    EXPECT_TRUE(doc->toPlainText().endsWith(QStringLiteral(" Ünïcode ✓")));
    // QTextCursor::charFormat gives the format of the character before the cursor, so the position
    // is set one past the match start to read the first character of the found text; for "Access"
    // at 0 it reads position 1.
    const auto formatAt = [doc](const QString &text) {
        QTextCursor found = doc->find(text);
        EXPECT_FALSE(found.isNull()) << text.toStdString();
        QTextCursor at(doc);
        at.setPosition(found.selectionStart() + 1);
        return at.charFormat();
    };
    EXPECT_EQ(formatAt(QStringLiteral("Access")).fontWeight(), QFont::Bold);
    EXPECT_EQ(formatAt(QStringLiteral("Access")).fontPointSize(), 12);
    EXPECT_EQ(formatAt(QStringLiteral("Access")).foreground().color(), QColor(Qt::blue));
    EXPECT_EQ(formatAt(QStringLiteral("Gate locked")).fontWeight(), QFont::Bold);
    EXPECT_NE(formatAt(QStringLiteral("after dark")).fontWeight(), QFont::Bold);
    EXPECT_TRUE(formatAt(QStringLiteral("the park page")).isAnchor());
    EXPECT_EQ(formatAt(QStringLiteral("the park page")).anchorHref(),
              QStringLiteral("https://parksaustralia.example/alpha?a=1&b=2"));
    QTextImageFormat image;
    // Keeps the last image fragment found; the note holds exactly one picture.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                image = it.fragment().charFormat().toImageFormat();
    ASSERT_TRUE(image.isValid());
    // The reloaded HTML registers the embedded picture under its own name; it is fetched back
    // through that name to compare size and a pixel.
    const QImage back = doc->resource(QTextDocument::ImageResource, QUrl(image.name())).value<QImage>();
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(12, 7));
    EXPECT_EQ(QColor(back.pixel(5, 3)), QColor(10, 200, 30));
    // Opened and closed without an edit: the stored note is the same.
    notes->close();
    EXPECT_EQ(storedNote(101), stored);
}

TEST_F(ParkNotesTest, SaveCancelAndCloseBox)
{
    const struct
    {
        const char *how;
        bool stored;
    } table[] = {{"BtnSave", true}, {"BtnCancel", false}, {nullptr, true}};
    for (const auto &c : table) {
        SCOPED_TRACE(c.how ? c.how : "close box");
        // Each round first empties the stored note and opens a fresh window, so text typed in an
        // earlier round cannot make a later one pass.
        storeRaw(101, QByteArray());
        reopen(101);
        type(QStringLiteral("Bring water"));
        if (c.how)
            notes->findChild<QPushButton *>(QString::fromLatin1(c.how))->click();
        else
            notes->close();
        EXPECT_FALSE(notes->isVisible());
        const ParkNotes::Note note = ParkNotes::readNote(conn, 101);
        EXPECT_EQ(note.kind == ParkNotes::NoteKind::Html, c.stored);
        EXPECT_EQ(note.html.contains(QStringLiteral("Bring water")), c.stored);
    }
}

TEST_F(ParkNotesTest, ClearNoteEmptiesAtOnceAndLeavesTheLog)
{
    ParkNotes::writeNote(conn, 101, QStringLiteral("<!DOCTYPE HTML><html><body><p>Old</p></body></html>"));
    open(101);
    EXPECT_EQ(editor()->toPlainText(), QStringLiteral("Old"));
    notes->findChild<QPushButton *>(QStringLiteral("BtnClearNote"))->click();
    // Clearing asks for no confirmation: no scripted dialog was consumed.
    EXPECT_TRUE(dlg.dialogs.isEmpty());
    // The column is cleared at once, before any save or close.
    EXPECT_TRUE(storedNote(101).isNull());
    EXPECT_EQ(editor()->toPlainText(), QString());
    EXPECT_EQ(scalar(conn, QStringLiteral("SELECT PNOTES FROM TOLVARLINK WHERE ID=101")).toString(),
              QStringLiteral("12.03.2024 imported\nnew name"));
    notes->close();
    // Closing after a clear must not write an empty document back; the column stays null.
    EXPECT_TRUE(storedNote(101).isNull());
}

TEST_F(ParkNotesTest, ALegacyNoteIsShownReadOnlyAndNeverOverwritten)
{
    storeRaw(101, kLegacyNote);
    open(101);
    EXPECT_EQ(notes->noteKind(), ParkNotes::NoteKind::Legacy);
    EXPECT_TRUE(editor()->isReadOnly());
    EXPECT_EQ(editor()->toPlainText(), QStringLiteral("legacy note"));
    // Key events reach a read-only editor but change nothing.
    QTest::keyClicks(editor(), QStringLiteral("typed"));
    EXPECT_EQ(editor()->toPlainText(), QStringLiteral("legacy note"));
    notes->findChild<QPushButton *>(QStringLiteral("BtnSave"))->click();
    // Save and close must keep the foreign bytes exactly as stored, since the window cannot write
    // that format.
    EXPECT_EQ(storedNote(101), kLegacyNote);
    reopen(101);
    notes->close();
    EXPECT_EQ(storedNote(101), kLegacyNote);

    // Cleared by the user: an ordinary empty note again.
    reopen(101);
    notes->findChild<QPushButton *>(QStringLiteral("BtnClearNote"))->click();
    // Clearing turns the legacy note into an ordinary empty one, so the editor accepts typing
    // again and closing stores HTML.
    EXPECT_EQ(notes->noteKind(), ParkNotes::NoteKind::Empty);
    EXPECT_FALSE(editor()->isReadOnly());
    type(QStringLiteral("New"));
    notes->close();
    EXPECT_EQ(ParkNotes::readNote(conn, 101).kind, ParkNotes::NoteKind::Html);
}

TEST_F(ParkNotesTest, WhatStoredBytesHold)
{
    const struct
    {
        QByteArray bytes;
        ParkNotes::NoteKind kind;
    } table[] = {
        {QByteArray(), ParkNotes::NoteKind::Empty},
        {QByteArray("  \r\n"), ParkNotes::NoteKind::Empty},
        {QByteArray("<!DOCTYPE HTML PUBLIC><html><body>x</body></html>"), ParkNotes::NoteKind::Html},
        {QByteArray("\n<html><body>x</body></html>"), ParkNotes::NoteKind::Html},
        {kLegacyNote, ParkNotes::NoteKind::Legacy},
        {QByteArray("{\\rtf1\\ansi x}"), ParkNotes::NoteKind::Legacy},
        {QByteArray("<html>\xff\xfe</html>"), ParkNotes::NoteKind::Legacy}, // not UTF-8
        {QByteArray("plain words"), ParkNotes::NoteKind::Legacy},
    };
    for (const auto &c : table)
        EXPECT_EQ(ParkNotes::decode(c.bytes).kind, c.kind) << c.bytes.toStdString();
}

TEST_F(ParkNotesTest, FollowsTheParkListAndKeepsOneWindow)
{
    // The slot holds at most one notes window: showing another park reuses it instead of opening a
    // second one.
    ToolWindowSlot<TParkNotes> slot;
    TParkNotes *first = showParkNotes(slot, conn, 101);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(slot.get(), first);
    QTextCursor(first->findChild<QTextEdit *>(QStringLiteral("DBRichViewEdit1"))->document())
        .insertText(QStringLiteral("Note of Alpha"));
    TParkNotes *second = showParkNotes(slot, conn, 102); // the park list moved on
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->parkId(), 102);
    EXPECT_EQ(first->findChild<QLineEdit *>(QStringLiteral("edPNAME"))->text(), QStringLiteral("Bravo"));
    EXPECT_TRUE(ParkNotes::readNote(conn, 101).html.contains(QStringLiteral("Note of Alpha")));
    EXPECT_EQ(first->findChild<QTextEdit *>(QStringLiteral("DBRichViewEdit1"))->toPlainText(), QString());
    QPointer<TParkNotes> gone = first;
    first->close();
    // Closing the window only schedules its deletion; processing the posted DeferredDelete events
    // performs it, and without this call the QPointer would still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(gone);
    // The slot forgets the window once it is destroyed, so the next show creates a new one.
    EXPECT_EQ(slot.get(), nullptr);
}

TEST_F(ParkNotesTest, SpellingAndThesaurus)
{
    // The speller and thesaurus are shared objects reached through the class, not per window.
    NoteSpeller &speller = TParkNotes::speller();
    ASSERT_TRUE(speller.isAvailable());
    const struct
    {
        const char *word;
        bool correct;
    } words[] = {{"colour", true}, {"park", true}, {"recieve", false}, {"qwzxv", false}};
    for (const auto &w : words)
        EXPECT_EQ(speller.isCorrect(QString::fromUtf8(w.word)), w.correct) << w.word;
    EXPECT_TRUE(speller.suggestions(QStringLiteral("recieve")).contains(QStringLiteral("receive")));
    NoteThesaurus &thesaurus = TParkNotes::thesaurus();
    ASSERT_TRUE(thesaurus.isAvailable());
    const QStringList synonyms = thesaurus.synonyms(QStringLiteral("happy"));
    EXPECT_TRUE(synonyms.contains(QStringLiteral("glad")));
    EXPECT_FALSE(synonyms.contains(QStringLiteral("unhappy"))); // an antonym
    for (const QString &s : synonyms)
        EXPECT_FALSE(s.startsWith(QLatin1Char('(')) || s.contains(QLatin1Char('('))) << s.toStdString();
    EXPECT_TRUE(thesaurus.synonyms(QStringLiteral("qwzxv")).isEmpty());

    // Missing files: every word passes, nothing is suggested.
    NoteSpeller none(QStringLiteral("/nonexistent.aff"), QStringLiteral("/nonexistent.dic"));
    EXPECT_FALSE(none.isAvailable());
    EXPECT_TRUE(none.isCorrect(QStringLiteral("qwzxv")));
    EXPECT_TRUE(NoteThesaurus(QStringLiteral("/x.idx"), QStringLiteral("/x.dat")).synonyms(QStringLiteral("happy")).isEmpty());

    // In the editor: the unknown word is marked, the menu offers the fix and the synonyms.
    open(101);
    editor()->setPlainText(QStringLiteral("We recieve happy campers"));
    // Lets any queued rehighlighting run before the layout's format ranges are read.
    QCoreApplication::processEvents();
    const QTextBlock block = editor()->document()->firstBlock();
    QStringList marked;
    // The misspelling marks live in the block layout's extra formats, not in the character
    // formats; that is why the stored note later has no underline.
    for (const QTextLayout::FormatRange &r : block.layout()->formats())
        if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
            marked << block.text().mid(r.start, r.length);
    EXPECT_EQ(marked, QStringList{QStringLiteral("recieve")});

    // Gives a point 2 px right of the cursor's centre, so it falls inside the character after the
    // position. "We " takes positions 0 to 2, so pointAt(4) lands inside "recieve". After the fix,
    // "We receive " is 11 characters long, so pointAt(12) lands inside "happy".
    const auto pointAt = [this](int position) {
        QTextCursor c(editor()->document());
        c.setPosition(position);
        return editor()->cursorRect(c).center() + QPoint(2, 0);
    };
    // editorMenu returns a new menu that the caller owns; the unique_ptr deletes it.
    std::unique_ptr<QMenu> menu(notes->editorMenu(pointAt(4)));
    EXPECT_EQ(menu->objectName(), QStringLiteral("RVAPopupActionBar1"));
    QAction *fix = menuAction(menu.get(), QStringLiteral("receive"));
    ASSERT_NE(fix, nullptr);
    fix->trigger();
    EXPECT_EQ(editor()->toPlainText(), QStringLiteral("We receive happy campers"));

    menu.reset(notes->editorMenu(pointAt(12)));
    // "receive" is now a known word, so the menu offers no suggestion actions.
    EXPECT_EQ(menuAction(menu.get(), QStringLiteral("receive")), nullptr); // a known word: no fixes
    QMenu *thesaurusMenu = menu->findChild<QMenu *>(QStringLiteral("Thesaurus"));
    ASSERT_NE(thesaurusMenu, nullptr);
    QAction *glad = menuAction(thesaurusMenu, QStringLiteral("glad"));
    ASSERT_NE(glad, nullptr);
    glad->trigger();
    EXPECT_EQ(editor()->toPlainText(), QStringLiteral("We receive glad campers"));

    // The marks are drawn only: the stored note has no underline.
    editor()->selectAll();
    // The new text keeps a misspelled word, so a mark exists when post() stores the note without
    // closing the window.
    editor()->textCursor().insertText(QStringLiteral("Thiss note"));
    notes->post();
    const QByteArray stored = storedNote(101);
    EXPECT_TRUE(stored.contains("Thiss note"));
    EXPECT_FALSE(stored.contains("underline"));
}

TEST_F(ParkNotesTest, EditorCommands)
{
    open(101);
    editor()->setPlainText(QStringLiteral("Title words see www.parks.example end"));
    // A fatal assertion inside a lambda returns only from the lambda, so the test goes on after a
    // failed lookup.
    const auto select = [this](const QString &text) {
        QTextCursor c = editor()->document()->find(text);
        ASSERT_FALSE(c.isNull());
        editor()->setTextCursor(c);
    };
    const auto run = [this](const char *name) {
        // The commands act on the current selection, so any point in the editor works for the
        // menu.
        std::unique_ptr<QMenu> menu(notes->editorMenu(QPoint(1, 1)));
        QAction *a = menu->findChild<QAction *>(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        ASSERT_TRUE(a->isEnabled()) << name;
        a->trigger();
    };
    select(QStringLiteral("Title"));
    run("StyleHeading");
    select(QStringLiteral("words"));
    run("StyleKeywords");
    select(QStringLiteral("www.parks.example"));
    run("rvActionInsertHyperlink");
    // An empty file name stands for a cancelled picture chooser.
    files.setNextFileName(QString()); // "Insert Picture..." cancelled: nothing
    run("rvActionInsertPicture");
    const QString before = editor()->toPlainText();
    // The picture file goes under the settings sandbox root.
    const QString picturePath = QDir(box.root()).filePath(QStringLiteral("p.png"));
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(picturePath));
    files.setNextFileName(picturePath);
    QTextCursor end = editor()->textCursor();
    end.movePosition(QTextCursor::End);
    editor()->setTextCursor(end);
    run("rvActionInsertPicture");
    // The inserted picture appears in the plain text as one object replacement character at the
    // end.
    EXPECT_EQ(editor()->toPlainText(), before + QChar(QChar::ObjectReplacementCharacter));
    notes->post();

    reopen(101);
    QTextDocument *doc = editor()->document();
    // Same one-past-the-start reading as formatAt, but without a null check on the match.
    const auto formatOf = [doc](const QString &text) {
        QTextCursor at(doc);
        at.setPosition(doc->find(text).selectionStart() + 1);
        return at.charFormat();
    };
    EXPECT_EQ(formatOf(QStringLiteral("Title")).fontPointSize(), 12);
    EXPECT_EQ(formatOf(QStringLiteral("Title")).foreground().color(), QColor(Qt::blue));
    EXPECT_TRUE(formatOf(QStringLiteral("words")).fontItalic());
    // The keywords style is italic in dark red.
    EXPECT_EQ(formatOf(QStringLiteral("words")).foreground().color(), QColor(128, 0, 0));
    EXPECT_EQ(formatOf(QStringLiteral("www.parks")).anchorHref(), QStringLiteral("https://www.parks.example"));
    EXPECT_EQ(formatOf(QStringLiteral("see")).isAnchor(), false);
    EXPECT_TRUE(storedNote(101).contains("data:image/png;base64,"));

    // A read-only note offers no editing.
    storeRaw(102, kLegacyNote);
    // Switches the existing window to a park holding a legacy note; every editing command in the
    // menu must then be disabled.
    notes->openPark(102);
    std::unique_ptr<QMenu> menu(notes->editorMenu(QPoint(1, 1)));
    for (const char *name : {"rvActionFontBold", "rvActionPaste", "rvActionInsertPicture", "rvActionAlignCenter"})
        EXPECT_FALSE(menu->findChild<QAction *>(QString::fromLatin1(name))->isEnabled()) << name;
}

// Saves a picture of the window to the directory named by TOLVAR_SCREENSHOT_DIR, or to the current
// directory when it is unset.
TEST_F(ParkNotesTest, PictureOfTheWindow)
{
    open(101);
    editor()->setHtml(QStringLiteral("<p><span style=\"font-size:12pt; font-weight:700; color:#0000ff;\">Access</span></p>"
                                     "<p><b>Gate locked</b> after dark; recieve a permit first.</p>"));
    QApplication::setActiveWindow(notes);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(notes));
    // A short wait after exposure lets the window finish painting before it is grabbed.
    QTest::qWait(50);
    const QImage picture = notes->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    const QByteArray dir = qgetenv("TOLVAR_SCREENSHOT_DIR");
    const QString path =
        QDir(dir.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(dir)).filePath(QStringLiteral("park-notes.png"));
    ASSERT_TRUE(picture.save(path, "PNG"));
    // The saved PNG must exceed 1000 bytes.
    EXPECT_GT(QFileInfo(path).size(), 1000);
    std::cout << "park notes picture: " << path.toStdString() << std::endl;
    // Cancel closes the window without storing the HTML set for the picture.
    notes->findChild<QPushButton *>(QStringLiteral("BtnCancel"))->click();
}

} // namespace
