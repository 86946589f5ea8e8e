/*
 * A park's notes window: it shows the park's header fields and edits a rich-text note stored per
 * park. openPark reads the header and calls loadNote, which fills the editor. post writes the note
 * back only when the document is modified, and save, close and switching parks all go through it.
 * Before writing, pictures are turned into base64 data addresses inside the HTML, and
 * addPictureResources registers them again when a note is read. A highlighter marks misspelled
 * words, and a context menu built on each request offers suggestions, synonyms and formatting.
 * showParkNotes reuses one window per slot.
 */
#include "reference/ui/ParkNotesWindow.h"

#include "core/Desktop.h"
#include "core/HelpPages.h"
#include "core/ui/FormPosition.h"
#include "core/ui/NamedActions.h"
#include "reference/ParkNotesSpelling.h"

#include "ui_ParkNotesWindow.h"

#include <QAction>
#include <QBuffer>
#include <QCloseEvent>
#include <QImage>
#include <QMenu>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>

namespace {

constexpr int kHelpContext = HelpContext::ParksAdministration;
// Caps on how many spelling suggestions and synonyms the context menu lists.
constexpr int kMaxSuggestions = 8;
constexpr int kMaxSynonyms = 15;

const QRegularExpression &wordPattern()
{
    // A word starts with a letter and goes on with letters or apostrophes, so "park's" matches
    // whole and "'tis" matches from the "t".
    static const QRegularExpression re(QStringLiteral("[\\p{L}][\\p{L}']*"));
    return re;
}

// The text styles of the editor's menu.
enum Style { NormalText, Heading, Subheading, Keywords };

// Every style sets size, weight, italic and colour and turns underline off, so merging it over
// mixed text replaces all of them. Any value not listed falls to normal text.
QTextCharFormat styleFormat(int style)
{
    QTextCharFormat f;
    f.setFontUnderline(false);
    switch (style) {
    case Heading:
        f.setFontPointSize(12);
        f.setFontWeight(QFont::Bold);
        f.setFontItalic(false);
        f.setForeground(QColor(Qt::blue));
        break;
    case Subheading:
        f.setFontPointSize(11);
        f.setFontWeight(QFont::Bold);
        f.setFontItalic(false);
        f.setForeground(QColor(0, 0, 128));
        break;
    case Keywords:
        f.setFontPointSize(11);
        f.setFontWeight(QFont::Normal);
        f.setFontItalic(true);
        f.setForeground(QColor(128, 0, 0));
        break;
    default:
        f.setFontPointSize(10.5);
        f.setFontWeight(QFont::Normal);
        f.setFontItalic(false);
        f.setForeground(QColor(Qt::black));
        break;
    }
    return f;
}

bool isWebAddress(const QString &text)
{
    const QString t = text.trimmed();
    return !t.contains(QLatin1Char(' ')) &&
           (t.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
            t.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
            t.startsWith(QLatin1String("www."), Qt::CaseInsensitive));
}

// Pictures are kept inside the note as data addresses: a picture's name becomes its data.
void embedPictures(QTextDocument *doc)
{
    // The pictures are collected first and rewritten afterwards, so the block iteration does not
    // run while the formats are being changed.
    struct Picture
    {
        int position, length;
        QTextImageFormat format;
    };
    QList<Picture> pictures;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.isValid() && f.charFormat().isImageFormat()) {
                const QTextImageFormat image = f.charFormat().toImageFormat();
                // Pictures already named by a data address are skipped, so saving again does not
                // encode them a second time.
                if (!image.name().startsWith(QLatin1String("data:")))
                    pictures.append({f.position(), f.length(), image});
            }
        }
    for (Picture &p : pictures) {
        // The resource may hold a QImage or a QPixmap. A picture that resolves to neither keeps
        // its old name.
        const QVariant resource = doc->resource(QTextDocument::ImageResource, QUrl(p.format.name()));
        QImage image = resource.value<QImage>();
        if (image.isNull())
            image = resource.value<QPixmap>().toImage();
        if (image.isNull())
            continue;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // Every picture is stored as PNG, whatever format it came from.
        image.save(&buffer, "PNG");
        const QString name = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
        // The image is registered under its new name so the document still finds it once the
        // format is renamed.
        doc->addResource(QTextDocument::ImageResource, QUrl(name), image);
        p.format.setName(name);
        QTextCursor c(doc);
        // The cursor selects exactly the picture's fragment and gives it the format with the data
        // name.
        c.setPosition(p.position);
        c.setPosition(p.position + p.length, QTextCursor::KeepAnchor);
        c.setCharFormat(p.format);
    }
}

// The pictures of a stored note, made known to the document before it reads the note.
void addPictureResources(QTextDocument *doc, const QString &html)
{
    // Capture 1 is the whole data address and capture 2 is its base64 payload. Each image is
    // registered under the full address, so an img src with that address resolves once loadNote
    // sets the HTML.
    static const QRegularExpression src(QStringLiteral("src=\"(data:image/[^;\"]+;base64,([^\"]+))\""));
    for (auto it = src.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QImage image = QImage::fromData(QByteArray::fromBase64(m.captured(2).toLatin1()));
        if (!image.isNull())
            doc->addResource(QTextDocument::ImageResource, QUrl(m.captured(1)), image);
    }
}

} // namespace

// ---- spell marks

NoteSpellHighlighter::NoteSpellHighlighter(QTextDocument *document, NoteSpeller &speller)
    : QSyntaxHighlighter(document), m_speller(speller)
{
}

void NoteSpellHighlighter::highlightBlock(const QString &text)
{
    // When no speller is available, no words are marked at all.
    if (!m_speller.isAvailable())
        return;
    QTextCharFormat mark;
    mark.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    mark.setUnderlineColor(Qt::red);
    for (auto it = wordPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString word = m.captured();
        // Trailing apostrophes are dropped before the check, and the mark uses the shortened
        // length, so in "parks'" only "parks" is underlined.
        while (word.endsWith(QLatin1Char('\'')))
            word.chop(1);
        if (!m_speller.isCorrect(word))
            setFormat(int(m.capturedStart()), int(word.size()), mark);
    }
}

// ---- the window

NoteSpeller &TParkNotes::speller()
{
    // One speller is shared by every notes window, so words added by "Ignore All" apply to all of
    // them.
    static NoteSpeller s;
    return s;
}

NoteThesaurus &TParkNotes::thesaurus()
{
    static NoteThesaurus t;
    return t;
}

TParkNotes::TParkNotes(QSqlDatabase db, QWidget *owner)
    : QWidget(owner, Qt::Window), ui(std::make_unique<Ui::TParkNotes>()), m_db(std::move(db))
{
    ui->setupUi(this);
    QTextEdit *editor = ui->DBRichViewEdit1;
    // The default font is 10.5 points, the same size as the "Normal text" style.
    QFont normal(QStringLiteral("Segoe UI"));
    normal.setPointSizeF(10.5);
    editor->document()->setDefaultFont(normal);
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(editor, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // A new menu is built for each request and deleted when exec returns.
        std::unique_ptr<QMenu> menu(editorMenu(pos));
        menu->exec(ui->DBRichViewEdit1->viewport()->mapToGlobal(pos));
    });
    // The highlighter takes the document as its parent, so the document owns it. "Ignore All"
    // finds it again through findChild.
    new NoteSpellHighlighter(editor->document(), speller());

    connect(ui->BtnClearNote, &QPushButton::clicked, this, &TParkNotes::BtnClearNoteClick);
    connect(ui->BtnSave, &QPushButton::clicked, this, &TParkNotes::BtnSaveClick);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &TParkNotes::BtnCancelClick);
    connect(ui->BtnHelp, &QPushButton::clicked, this, [] { showHelp(kHelpContext); });
    // The window position restored here is saved again in closeEvent.
    ReadFormPosition(this);
}

TParkNotes::~TParkNotes() = default;

void TParkNotes::openPark(qint64 parkId)
{
    // Pending edits of the previous park are written before switching. Reopening the same park
    // skips post, and loadNote then reloads the stored note over the editor's content.
    if (parkId != m_parkId)
        post();
    m_parkId = parkId;
    const ParkNotes::ParkHeader park = ParkNotes::readPark(m_db, parkId);
    ui->edPNAME->setText(park.pname);
    ui->edWWFFID->setText(park.wwffId);
    ui->edPOTAID->setText(park.potaId);
    ui->edLOCATIONNAME->setText(park.locationName);
    ui->edENTITYID->setText(park.entityId);
    ui->edENTITYNAME->setText(park.entityName);
    // The park's plain notes from the header go in the memo field, apart from the rich-text note.
    ui->IB_Memo1->setPlainText(park.pnotes);
    loadNote();
}

void TParkNotes::loadNote()
{
    // With no park (id 0), an empty Note is used, so the editor ends up cleared.
    const ParkNotes::Note note = m_parkId ? ParkNotes::readNote(m_db, m_parkId) : ParkNotes::Note{};
    m_kind = note.kind;
    QTextEdit *editor = ui->DBRichViewEdit1;
    QTextDocument *doc = editor->document();
    doc->clear();
    // A legacy note is shown only as a read-only placeholder. post refuses to write while the kind
    // is Legacy, so the stored content is never overwritten.
    if (m_kind == ParkNotes::NoteKind::Legacy) {
        editor->setPlainText(QStringLiteral("legacy note"));
        editor->setReadOnly(true);
        ui->StatusBar1->showMessage(QStringLiteral("legacy note"));
    } else {
        // Resources must be added before setHtml so embedded pictures display. An Empty note sets
        // no HTML and leaves the cleared document.
        addPictureResources(doc, note.html);
        if (m_kind == ParkNotes::NoteKind::Html)
            editor->setHtml(note.html);
        editor->setReadOnly(false);
        ui->StatusBar1->clearMessage();
    }
    // Loading must not count as an edit, because post writes only modified documents.
    doc->setModified(false);
}

QString TParkNotes::noteHtml()
{
    QTextDocument *doc = ui->DBRichViewEdit1->document();
    // This renames the document's pictures to data addresses in place, and then serialises.
    embedPictures(doc);
    return doc->toHtml();
}

void TParkNotes::post()
{
    QTextDocument *doc = ui->DBRichViewEdit1->document();
    if (m_parkId == 0 || m_kind == ParkNotes::NoteKind::Legacy || !doc->isModified())
        return;
    // A note holding only whitespace is written as a null string and its kind becomes Empty.
    const bool empty = doc->toPlainText().trimmed().isEmpty();
    ParkNotes::writeNote(m_db, m_parkId, empty ? QString() : noteHtml());
    m_kind = empty ? ParkNotes::NoteKind::Empty : ParkNotes::NoteKind::Html;
    doc->setModified(false);
}

void TParkNotes::BtnClearNoteClick()
{
    if (m_parkId == 0)
        return;
    // The note is cleared in the database at once, and then the editor is reloaded from it.
    ParkNotes::clearNote(m_db, m_parkId);
    loadNote();
}

void TParkNotes::BtnSaveClick()
{
    post();
    close();
}

void TParkNotes::BtnCancelClick()
{
    // The flag stops closeEvent from posting, and clearing the modified mark keeps post idle as
    // well.
    m_cancelled = true;
    ui->DBRichViewEdit1->document()->setModified(false);
    close();
}

void TParkNotes::closeEvent(QCloseEvent *event)
{
    // Closing in any way other than Cancel (Save, the title bar) saves the edits.
    if (!m_cancelled)
        post();
    WriteFormPosition(this);
    event->accept();
}

void TParkNotes::applyStyle(int style)
{
    // The style merges into the selection, or into the cursor's format when nothing is selected.
    ui->DBRichViewEdit1->mergeCurrentCharFormat(styleFormat(style));
}

void TParkNotes::toggleCentered()
{
    QTextEdit *editor = ui->DBRichViewEdit1;
    // Centred text becomes left-aligned and anything else becomes centred.
    editor->setAlignment(editor->alignment() & Qt::AlignHCenter ? Qt::AlignLeft : Qt::AlignHCenter);
}

void TParkNotes::insertPicture()
{
    FileRequest request;
    request.title = QStringLiteral("Insert Picture");
    request.filter = QStringLiteral("Pictures (*.png *.jpg *.jpeg *.bmp *.gif)");
    const QString path = fileChooser().openFile(request);
    if (path.isEmpty())
        return;
    const QImage image(path);
    if (image.isNull())
        return;
    // The picture is named by its file URL. embedPictures replaces that name with a data address
    // when the note is saved.
    ui->DBRichViewEdit1->textCursor().insertImage(image, QUrl::fromLocalFile(path).toString());
}

// The caller owns and deletes the returned menu. The replacement actions capture the word cursor
// by copy, which is why their lambdas are mutable.
QMenu *TParkNotes::editorMenu(const QPoint &pos)
{
    QTextEdit *editor = ui->DBRichViewEdit1;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("RVAPopupActionBar1"));
    const bool editable = !editor->isReadOnly();
    const auto add = [&](QMenu *m, const QString &caption, const char *name, auto slot, bool enabled = true) {
        QAction *a = addNamedAction(m, name, caption, this, slot);
        a->setEnabled(enabled);
        return a;
    };

    // The word under the point.
    QTextCursor word = editor->cursorForPosition(pos);
    word.select(QTextCursor::WordUnderCursor);
    const QString text = word.selectedText();
    // The whole selected text must match the word pattern: "don't" qualifies and "abc123" does
    // not. A read-only editor gets neither spelling nor thesaurus entries.
    const bool isWord = editable && wordPattern().match(text).capturedLength() == text.size() && !text.isEmpty();
    if (isWord && !speller().isCorrect(text)) {
        const QStringList suggestions = speller().suggestions(text).mid(0, kMaxSuggestions);
        for (const QString &s : suggestions)
            add(menu, s, "SpellSuggestion", [editor, word, s]() mutable {
                word.insertText(s);
                editor->setTextCursor(word);
            });
        if (suggestions.isEmpty())
            menu->addAction(QStringLiteral("(no suggestions)"))->setEnabled(false);
        add(menu, QStringLiteral("Ignore All"), "SpellIgnoreAll", [this, text] {
            speller().ignore(text);
            // Rehighlighting removes the marks from the word that is now ignored.
            if (auto *marks = ui->DBRichViewEdit1->document()->findChild<NoteSpellHighlighter *>())
                marks->rehighlight();
        });
        menu->addSeparator();
    }
    if (isWord) {
        QMenu *synonyms = menu->addMenu(QStringLiteral("Thesaurus"));
        synonyms->setObjectName(QStringLiteral("Thesaurus"));
        const QStringList list = thesaurus().synonyms(text).mid(0, kMaxSynonyms);
        for (const QString &s : list)
            add(synonyms, s, "Synonym", [editor, word, s]() mutable {
                word.insertText(s);
                editor->setTextCursor(word);
            });
        synonyms->setEnabled(!list.isEmpty());
        menu->addSeparator();
    }

    // Undo, Redo and the editing commands below stay disabled while the editor is read-only. Copy
    // and Select All stay available.
    add(menu, QStringLiteral("Undo"), "rvActionUndo", [editor] { editor->undo(); },
        editable && editor->document()->isUndoAvailable());
    add(menu, QStringLiteral("Redo"), "rvActionRedo", [editor] { editor->redo(); },
        editable && editor->document()->isRedoAvailable());
    menu->addSeparator();
    const bool selection = editor->textCursor().hasSelection();
    add(menu, QStringLiteral("Cut"), "rvActionCut", [editor] { editor->cut(); }, editable && selection);
    add(menu, QStringLiteral("Copy"), "rvActionCopy", [editor] { editor->copy(); }, selection);
    add(menu, QStringLiteral("Paste"), "rvActionPaste", [editor] { editor->paste(); },
        editable && editor->canPaste());
    menu->addSeparator();
    // Bold or heavier switches back to normal weight, and anything lighter becomes bold.
    add(menu, QStringLiteral("Bold"), "rvActionFontBold",
        [editor] { editor->setFontWeight(editor->fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold); },
        editable);
    add(menu, QStringLiteral("Italic"), "rvActionFontItalic", [editor] { editor->setFontItalic(!editor->fontItalic()); },
        editable);
    add(menu, QStringLiteral("Underline"), "rvActionFontUnderline",
        [editor] { editor->setFontUnderline(!editor->fontUnderline()); }, editable);
    QMenu *styles = menu->addMenu(QStringLiteral("Text Style"));
    styles->setObjectName(QStringLiteral("TextStyles"));
    // In read-only mode the whole style submenu is disabled, although its entries are added as
    // enabled.
    styles->setEnabled(editable);
    add(styles, QStringLiteral("Normal text"), "StyleNormal", [this] { applyStyle(NormalText); });
    add(styles, QStringLiteral("Heading"), "StyleHeading", [this] { applyStyle(Heading); });
    add(styles, QStringLiteral("Subheading"), "StyleSubheading", [this] { applyStyle(Subheading); });
    add(styles, QStringLiteral("Keywords"), "StyleKeywords", [this] { applyStyle(Keywords); });
    add(menu, QStringLiteral("Centered"), "rvActionAlignCenter", [this] { toggleCentered(); }, editable);
    menu->addSeparator();
    add(menu, QStringLiteral("Hyperlink"), "rvActionInsertHyperlink",
        [editor] {
            QTextCursor c = editor->textCursor();
            const QString address = c.selectedText().trimmed();
            QTextCharFormat link;
            link.setAnchor(true);
            link.setAnchorHref(address.startsWith(QLatin1String("www."), Qt::CaseInsensitive)
                                   ? QStringLiteral("https://") + address
                                   : address);
            link.setFontUnderline(true);
            link.setForeground(QColor(0, 128, 0));
            link.setFontPointSize(11);
            c.mergeCharFormat(link);
        },
        editable && selection && isWebAddress(editor->textCursor().selectedText()));
    add(menu, QStringLiteral("Insert Picture..."), "rvActionInsertPicture", [this] { insertPicture(); }, editable);
    menu->addSeparator();
    add(menu, QStringLiteral("Select All"), "rvActionSelectAll", [editor] { editor->selectAll(); });
    return menu;
}

TParkNotes *showParkNotes(ToolWindowSlot<TParkNotes> &slot, QSqlDatabase db, qint64 parkId, QWidget *owner)
{
    // A window is made only when the slot holds none. It is deleted when it closes.
    if (!slot.get()) {
        auto *made = new TParkNotes(std::move(db), owner);
        made->setAttribute(Qt::WA_DeleteOnClose);
        slot.set(made);
    }
    TParkNotes *notes = slot.get();
    // On an existing window this first saves the edits of the park it was showing.
    notes->openPark(parkId);
    notes->show();
    notes->raise();
    notes->activateWindow();
    return notes;
}
