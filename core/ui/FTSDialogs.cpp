/*
 * Builds and runs a configurable message dialog. A TConfigurableDialog holds collections of button
 * and edit items, set up through chained With and As calls. Execute turns them into a fixed-size
 * ConfigurableDialogForm laid out by hand in dialog units of a bold font: it creates buttons,
 * measures the message, creates labels and inputs, sizes the window (scrolling the message when it
 * would not fit the screen), centres it, places everything and runs exec(). Every close passes
 * through done(), where OnValidateEdit can refuse it for each input. After exec() the controls'
 * texts are copied back into the edit items, and the form and its control list are cleared when
 * Execute leaves.
 */
#include "core/ui/FTSDialogs.h"

#include "platform/Errors.h"
#include "core/abcDialog.h"
#include "core/WindowPlacement.h"
#include "core/ui/FormPosition.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <cmath>

namespace {

// Dynamic properties that AssignTo sets on each button; the click handler and the form's Escape
// handling read them back.
const char kModalResultProperty[] = "modalResult";
const char kCancelProperty[] = "cancelButton";

struct KindInfo
{
    const char *caption;
    int modalResult;
    QStyle::StandardPixmap icon;
};

// Standard captions, results and style icons for each predefined kind. bkCustom and any unlisted
// value fall through to an empty caption, no result and SP_CustomBase; AssignTo never asks for
// these, since it skips kindInfo for custom buttons.
KindInfo kindInfo(TBitBtnKind kind)
{
    switch (kind) {
    case TBitBtnKind::bkOK: return {"OK", ModalResult::mrOk, QStyle::SP_DialogOkButton};
    case TBitBtnKind::bkCancel: return {"Cancel", ModalResult::mrCancel, QStyle::SP_DialogCancelButton};
    case TBitBtnKind::bkHelp: return {"&Help", ModalResult::mrNone, QStyle::SP_DialogHelpButton};
    case TBitBtnKind::bkYes: return {"&Yes", ModalResult::mrYes, QStyle::SP_DialogYesButton};
    case TBitBtnKind::bkNo: return {"&No", ModalResult::mrNo, QStyle::SP_DialogNoButton};
    case TBitBtnKind::bkClose: return {"&Close", ModalResult::mrClose, QStyle::SP_DialogCloseButton};
    case TBitBtnKind::bkAbort: return {"Abort", ModalResult::mrAbort, QStyle::SP_DialogAbortButton};
    case TBitBtnKind::bkRetry: return {"&Retry", ModalResult::mrRetry, QStyle::SP_DialogRetryButton};
    case TBitBtnKind::bkIgnore: return {"&Ignore", ModalResult::mrIgnore, QStyle::SP_DialogIgnoreButton};
    case TBitBtnKind::bkAll: return {"&All", ModalResult::mrAll, QStyle::SP_DialogYesToAllButton};
    case TBitBtnKind::bkCustom: break;
    }
    return {"", ModalResult::mrNone, QStyle::SP_CustomBase};
}

// Builds the exception AssignTo throws for a target of the wrong class, naming the target's class,
// or "nil" for null.
AppError assignError(const QString &from, const QObject *to)
{
    const QString target = to ? QString::fromLatin1(to->metaObject()->className()) : QStringLiteral("nil");
    return AppError(QStringLiteral("Cannot assign a %1 to a %2").arg(from, target));
}

// n * value / divisor, rounded to the nearest integer.
int mulDiv(int n, int value, int divisor)
{
    // Computed in double, so n * value cannot overflow int before the division. For example,
    // mulDiv(9, 7, 4) is 63/4 = 15.75, which rounds to 16.
    return int(std::lround(double(n) * value / divisor));
}

// The text a caption shows: "&" marks an accelerator, "&&" is one "&".
QString shownText(const QString &caption)
{
    // A lone "&" is dropped and the next character is kept, so "&Yes" shows "Yes". A pair emits
    // one "&" and skips the second, so "A&&B" shows "A&B". A trailing "&" disappears. Widths are
    // measured on this text, not on the raw caption.
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption.at(i + 1) == QLatin1Char('&'))
                out += QLatin1Char('&');
            ++i;
            if (i < caption.size() && caption.at(i) != QLatin1Char('&'))
                out += caption.at(i);
            continue;
        }
        out += caption.at(i);
    }
    return out;
}

// The text of an input as the user left it; any other widget, null included, gives an empty
// string.
QString controlText(const QWidget *control)
{
    if (auto *edit = qobject_cast<const QLineEdit *>(control))
        return edit->text();
    if (auto *combo = qobject_cast<const QComboBox *>(control))
        return combo->currentText();
    return QString();
}

// has tells the caller whether to show an icon; mtCustom and unlisted types leave it false.
QStyle::StandardPixmap iconOf(TMsgDlgType type, bool &has)
{
    has = true;
    switch (type) {
    case TMsgDlgType::mtWarning: return QStyle::SP_MessageBoxWarning;
    case TMsgDlgType::mtError: return QStyle::SP_MessageBoxCritical;
    case TMsgDlgType::mtInformation: return QStyle::SP_MessageBoxInformation;
    case TMsgDlgType::mtConfirmation: return QStyle::SP_MessageBoxQuestion;
    case TMsgDlgType::mtCustom: break;
    }
    has = false;
    return QStyle::SP_CustomBase;
}

// Sizes in dialog units of the dialog's font: a quarter of its average character's width
// and an eighth of its height.
struct DialogMetrics
{
    // The average width is the 52 letters' advance divided by 52 in integers. An advance of 364 px
    // gives a width of 7, so dluX(4) is 7 and dluX(42) is 73.5, which lround makes 74.
    explicit DialogMetrics(const QFont &font)
        : fm(font),
          ave(fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52,
              fm.height())
    {
    }
    int dluX(int n) const { return mulDiv(n, ave.width(), 4); }
    int dluY(int n) const { return mulDiv(n, ave.height(), 8); }

    // fm and ave are declared before the sizes below, so they are initialised first. The default
    // member initialisers that call dluX and dluY depend on that order.
    const QFontMetrics fm;
    const QSize ave;
    const int hMargin = dluX(9);
    const int vMargin = dluY(6);
    const int hSpacing = dluX(8);
    const int vSpacing = dluY(6);
    const int buttonHeight = dluY(14);
    const int buttonSpacing = dluX(4);
    const int minButtonWidth = dluX(42);
    const int minLabelWidth = dluX(20);
    const int minEditWidth = dluX(80);
    const int minMessageWidth = dluX(80);
};

// The buttons in item order, each with its width, and the width of the whole row.
struct ButtonRow
{
    std::vector<QPushButton *> buttons;
    std::vector<int> widths;
    int width = 0;
};

// Each button takes its text, icon and result from AssignTo, and is named after a custom caption
// or its shown text. Its width is the shown text plus 15 px, never below minButtonWidth, plus the
// icon width when there is an icon. The row adds the spacing between buttons: widths 74 and 80
// with spacing 7 give 161.
ButtonRow createButtons(QDialog *form, const TConfigurableDialogButtons &items, const DialogMetrics &m)
{
    ButtonRow row;
    for (const TConfigurableDialogButton &item : items) {
        auto *b = new QPushButton(form);
        item.AssignTo(b);
        b->setObjectName(item.Kind == TBitBtnKind::bkCustom ? item.Caption : b->text());
        int w = std::max(m.fm.horizontalAdvance(shownText(b->text())) + 15, m.minButtonWidth);
        if (!b->icon().isNull() && b->iconSize().width() > 0)
            w += b->iconSize().width();
        // A click closes the form through done() with the button's stored result, so validation
        // runs. The connection's context is the form, so the lambda goes away with it.
        QObject::connect(b, &QPushButton::clicked, form, [form, b] {
            const int r = b->property(kModalResultProperty).toInt();
            if (r != ModalResult::mrNone) // a button without a result (Help) does not close
                form->done(r);
        });
        row.buttons.push_back(b);
        row.widths.push_back(w);
        row.width += w;
    }
    if (!row.buttons.empty())
        row.width += int(row.buttons.size() - 1) * m.buttonSpacing;
    return row;
}

// Buttons right-aligned at `right`, the first leftmost.
void placeButtons(const ButtonRow &row, int right, int top, const DialogMetrics &m)
{
    // Walks from the last button leftwards so that the row ends at right. With right 300, widths
    // 74 and 80 and spacing 7, the second button spans 220 to 300 and the first 139 to 213.
    int x = right;
    for (size_t i = row.buttons.size(); i-- > 0;) {
        row.buttons[i]->setGeometry(x - row.widths[i], top, row.widths[i], m.buttonHeight);
        x -= row.widths[i] + m.buttonSpacing;
    }
}

// The message as shown and the room it takes, word-wrapped within `maxWidth`.
struct MessageBlock
{
    QString text;
    int width = 0;
    int height = 0;
};

MessageBlock measureMessage(const QString &message, int maxWidth, const DialogMetrics &m)
{
    // Each line was stored followed by a break; the last break ends the text rather than
    // adding a line.
    MessageBlock block{message};
    if (block.text.endsWith(QLatin1Char('\n')))
        block.text.chop(1);
    // boundingRect with maxWidth and zero height wraps at maxWidth and reports the height the text
    // needs. The width is then raised to minMessageWidth, and an empty message takes no height.
    const QRect measured = m.fm.boundingRect(
        QRect(0, 0, maxWidth, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs, block.text);
    block.width = std::max(measured.width(), m.minMessageWidth);
    block.height = block.text.isEmpty() ? 0 : measured.height();
    return block;
}

int scrollBarExtent(const QWidget *w)
{
    return w->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w);
}

// The message at `left`; one taller than `shownHeight` scrolls inside that height.
void createMessageLabel(QDialog *form, const MessageBlock &block, int left, int shownHeight, const DialogMetrics &m)
{
    QWidget *parent = form;
    // A message taller than the room given goes into a frameless scroll area of shownHeight, with
    // its vertical bar always on. The area is widened by the bar's extent so the text keeps its
    // measured wrap width. Otherwise the label sits directly on the form.
    if (shownHeight < block.height) {
        auto *scroll = new QScrollArea(form);
        scroll->setObjectName(QStringLiteral("MessageScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->setGeometry(left, m.vMargin, block.width + scrollBarExtent(form), shownHeight);
        parent = scroll;
    }
    auto *message = new QLabel(parent);
    message->setObjectName(QStringLiteral("Message"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message->setLayoutDirection(form->layoutDirection());
    message->setText(block.text);
    if (auto *scroll = qobject_cast<QScrollArea *>(parent)) {
        // Inside the scroll area the label keeps its full measured size, so the area scrolls over
        // it instead of squeezing it.
        message->setFixedSize(block.width, block.height);
        scroll->setWidget(message);
        return;
    }
    message->setGeometry(left, m.vMargin, block.width, block.height);
}

// The labels of the inputs, one per item (none for an item without a caption), and the
// width of their column with the spacing after it; 0 when no input has a label.
struct LabelColumn
{
    std::vector<QLabel *> labels;
    int width = 0;
};

LabelColumn createLabels(QDialog *form, const TConfigurableDialogEdits &items, const DialogMetrics &m)
{
    LabelColumn column;
    // One slot per item, so that indices match the inputs; an item without a caption keeps a null
    // slot. The column takes the widest label: 40 and 60 with hSpacing 14 give 74.
    column.labels.assign(size_t(items.Count()), nullptr);
    for (int i = 0; i < items.Count(); ++i) {
        const TConfigurableDialogEdit &item = items.Items(i);
        if (item.Caption.isEmpty())
            continue;
        auto *label = new QLabel(form);
        item.AssignTo(label);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        const int w = std::max(m.fm.horizontalAdvance(shownText(item.Caption)) + 8, m.minLabelWidth);
        label->resize(w, m.fm.height());
        column.labels[size_t(i)] = label;
        column.width = std::max(column.width, w);
    }
    if (column.width > 0)
        column.width += m.hSpacing;
    return column;
}

// A combo box for an item with a value list, else an edit; seeded with the item's value when asked.
QWidget *createInput(QDialog *form, const TConfigurableDialogEdit &item, bool seedValue)
{
    if (item.UseList()) {
        auto *combo = new QComboBox(form);
        item.AssignTo(combo);
        // AssignTo has already filled the list and set editability, so a non-editable combo can
        // pick the value by its text. A value not in the list gives index -1, and no item is
        // chosen.
        if (seedValue) {
            if (combo->isEditable())
                combo->setEditText(item.Value);
            else
                combo->setCurrentIndex(combo->findText(item.Value));
        }
        return combo;
    }
    auto *edit = new QLineEdit(form);
    item.AssignTo(edit);
    if (seedValue)
        edit->setText(item.Value);
    return edit;
}

// The input controls in item order, the widest one's width and the height of their block.
struct InputColumn
{
    std::vector<QWidget *> controls;
    int width = 0;
    int height = 0;
};

InputColumn createInputs(QDialog *form, const TConfigurableDialogEdits &items, bool seedValues, int defaultWidth,
                         const LabelColumn &labels, const DialogMetrics &m)
{
    InputColumn column;
    int lastHeight = 0;
    for (int i = 0; i < items.Count(); ++i) {
        const TConfigurableDialogEdit &item = items.Items(i);
        QWidget *control = createInput(form, item, seedValues);
        control->setObjectName(QStringLiteral("Edit%1").arg(i));
        column.controls.push_back(control);
        // A Width of 0 means defaultWidth; any other value is in dialog units. Each control keeps
        // its own height hint.
        const int w = item.Width != 0 ? m.dluX(item.Width) : defaultWidth;
        lastHeight = control->sizeHint().height();
        control->resize(w, lastHeight);
        column.width = std::max(column.width, w);
        // The label becomes the control's buddy, so the label's accelerator moves focus to the
        // control.
        if (labels.labels[size_t(i)])
            labels.labels[size_t(i)]->setBuddy(control);
    }
    // The block height takes every row as tall as the last control: two rows of 24 px with
    // vSpacing 9 give 66, and no items give 0.
    column.height = items.Count() * (lastHeight + m.vSpacing);
    return column;
}

// Input rows from `top` down, each label on its control's text baseline. Answers the control
// of the item marked focused (the last one marked), or nullptr.
QWidget *placeInputs(const InputColumn &inputs, const LabelColumn &labels, const TConfigurableDialogEdits &items,
                     int left, int top, const DialogMetrics &m)
{
    QWidget *focused = nullptr;
    int rowTop = top;
    for (size_t i = 0; i < inputs.controls.size(); ++i) {
        QWidget *control = inputs.controls[i];
        if (items.Items(int(i)).Focused())
            focused = control;
        int controlLeft = left;
        if (QLabel *label = labels.labels[i]) {
            // Both use the dialog's font and centre their text vertically in the control.
            const int labelTop = rowTop + (control->height() - m.fm.height()) / 2;
            label->setGeometry(left, labelTop, labels.width, label->height());
            // Labelled controls shift right by the whole label column, so they all start at the
            // same x; an unlabelled control stays at left.
            controlLeft += labels.width;
        }
        control->move(controlLeft, rowTop);
        rowTop += control->height() + m.vSpacing;
    }
    return focused;
}

} // namespace

// The window of one Execute. Every way of closing it (a button, the close box, Dismiss)
// goes through done(), where the inputs are validated.
class ConfigurableDialogForm : public QDialog
{
public:
    // The owner must outlive the form, because done() calls its ValidateEdits on every close;
    // Execute keeps the form inside its own scope.
    explicit ConfigurableDialogForm(TConfigurableDialog *owner) : m_owner(owner) {}

    void done(int r) override
    {
        // A refusal keeps the dialog open and exec() running; ValidateEdits has already moved
        // focus to the rejected input.
        if (!m_owner->ValidateEdits(r))
            return;
        QDialog::done(r);
    }
    // The close box answers Cancel.
    void reject() override { done(ModalResult::mrCancel); }
    // accept() is routed to done() as well, so the default button and every other accept path are
    // validated the same way.
    void accept() override { done(ModalResult::mrOk); }

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        // Escape presses only a button marked as the cancel button; without one it does nothing.
        if (e->matches(QKeySequence::Cancel)) {
            for (QPushButton *b : findChildren<QPushButton *>()) {
                if (b->property(kCancelProperty).toBool() && b->isVisible() && b->isEnabled()) {
                    b->click();
                    break;
                }
            }
            e->accept();
            return;
        }
        // Enter presses the focused button; elsewhere only a button marked as the default.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
            (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier)) {
            // Enter anywhere else, an input included, falls through to QDialog, which presses the
            // default button if there is one.
            if (auto *focused = qobject_cast<QPushButton *>(focusWidget()); focused && focused->isEnabled()) {
                focused->click();
                e->accept();
                return;
            }
        }
        QDialog::keyPressEvent(e);
    }

private:
    TConfigurableDialog *m_owner;
};

// ---- TConfigurableDialogButton ----

TConfigurableDialogButton::TConfigurableDialogButton(TConfigurableDialogButtons *collection) : m_collection(collection) {}

// Each With and As setter returns the item so calls chain, as in CreateButton(caption,
// ModalResult::mrOk).AsDefault().
TConfigurableDialogButton &TConfigurableDialogButton::WithCaption(const QString &caption)
{
    Caption = caption;
    return *this;
}

TConfigurableDialogButton &TConfigurableDialogButton::Returns(int modalResult)
{
    ModalResult = modalResult;
    return *this;
}

TConfigurableDialogButton &TConfigurableDialogButton::AsDefault()
{
    Default = true;
    return *this;
}

TConfigurableDialogButton &TConfigurableDialogButton::AsCancel()
{
    Cancel = true;
    return *this;
}

// Copies every setting, the bitmap included, but not the collection the button belongs to.
void TConfigurableDialogButton::Assign(const TConfigurableDialogButton &other)
{
    Caption = other.Caption;
    ModalResult = other.ModalResult;
    m_bitmap = other.m_bitmap;
    Kind = other.Kind;
    Default = other.Default;
    Cancel = other.Cancel;
}

void TConfigurableDialogButton::AssignTo(QWidget *target) const
{
    auto *button = qobject_cast<QPushButton *>(target);
    if (!button)
        throw assignError(QStringLiteral("TConfigurableDialogButton"), target);
    if (Kind != TBitBtnKind::bkCustom) {
        // The kind brings its own caption, icon and result.
        const KindInfo info = kindInfo(Kind);
        button->setText(QString::fromLatin1(info.caption));
        button->setIcon(button->style()->standardIcon(info.icon, nullptr, button));
        button->setProperty(kModalResultProperty, info.modalResult);
        // A predefined kind ignores Default and Cancel: it is not marked as Escape's button, and
        // setDefault is not called for it.
        button->setProperty(kCancelProperty, false);
        button->setAutoDefault(false);
        return;
    }
    button->setText(Caption);
    // Qt would otherwise make a button the default on its own.
    button->setAutoDefault(false);
    button->setDefault(Default);
    button->setProperty(kCancelProperty, Cancel);
    button->setProperty(kModalResultProperty, ModalResult);
    // A custom bitmap is shown at its device-independent size, so a high-DPI bitmap is not drawn
    // larger.
    if (!m_bitmap.isNull()) {
        button->setIcon(QIcon(m_bitmap));
        button->setIconSize(m_bitmap.deviceIndependentSize().toSize());
    }
}

// ---- TConfigurableDialogEdit ----

TConfigurableDialogEdit::TConfigurableDialogEdit(TConfigurableDialogEdits *collection) : m_collection(collection) {}

void TConfigurableDialogEdit::SetFocused(bool focused)
{
    // Marking one edit clears the mark on every other edit of its collection; clearing touches
    // only this edit. SetTheFocus sets the flag without this sweep, so several edits can be
    // marked, and placeInputs then picks the last of them.
    if (focused && m_collection) {
        for (TConfigurableDialogEdit &other : *m_collection)
            other.m_focused = false;
    }
    m_focused = focused;
}

QStringList &TConfigurableDialogEdit::ValueList()
{
    // The list is created on first call. When an edit never asked for one, AssignTo leaves its
    // combo empty.
    if (!m_valueList)
        m_valueList = std::make_unique<QStringList>();
    return *m_valueList;
}

TConfigurableDialogEdit &TConfigurableDialogEdit::WithCaption(const QString &caption)
{
    Caption = caption;
    return *this;
}

TConfigurableDialogEdit &TConfigurableDialogEdit::WithValue(const QString &value)
{
    Value = value;
    return *this;
}

TConfigurableDialogEdit &TConfigurableDialogEdit::WithMaxLength(int maxLength)
{
    MaxLength = maxLength;
    return *this;
}

TConfigurableDialogEdit &TConfigurableDialogEdit::WithWidth(int width)
{
    Width = width;
    return *this;
}

TConfigurableDialogEdit &TConfigurableDialogEdit::AsPassword()
{
    IsPassword = true;
    return *this;
}

TConfigurableDialogEdit &TConfigurableDialogEdit::SetTheFocus()
{
    m_focused = true;
    return *this;
}

// Copies only the caption, the length limit and the password flag; the value, width, value list
// and focus mark stay as they are.
void TConfigurableDialogEdit::Assign(const TConfigurableDialogEdit &other)
{
    Caption = other.Caption;
    MaxLength = other.MaxLength;
    IsPassword = other.IsPassword;
}

void TConfigurableDialogEdit::Assign(const QWidget *control)
{
    // Reads the user's text back from an edit or a combo into Value; any other control, null
    // included, throws.
    if (!qobject_cast<const QLineEdit *>(control) && !qobject_cast<const QComboBox *>(control)) {
        const QString from = control ? QString::fromLatin1(control->metaObject()->className()) : QStringLiteral("nil");
        throw AppError(QStringLiteral("Cannot assign a %1 to a TConfigurableDialogEdit").arg(from));
    }
    Value = controlText(control);
}

void TConfigurableDialogEdit::AssignTo(QWidget *target) const
{
    // A label takes the caption, accelerator marks included. An edit gets its echo mode and a
    // limit only when MaxLength is positive. A combo is cleared and refilled, so repeated calls
    // add no duplicates, and it is editable unless the value must be in the list.
    if (auto *label = qobject_cast<QLabel *>(target)) {
        label->setText(Caption);
        return;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(target)) {
        if (IsPassword)
            edit->setEchoMode(QLineEdit::Password);
        if (MaxLength > 0)
            edit->setMaxLength(MaxLength);
        return;
    }
    if (auto *combo = qobject_cast<QComboBox *>(target)) {
        combo->clear();
        if (m_valueList)
            combo->addItems(*m_valueList);
        combo->setEditable(!ValueMustBeInList);
        return;
    }
    throw assignError(QStringLiteral("TConfigurableDialogEdit"), target);
}

// ---- TConfigurableDialog ----

TConfigurableDialog::TConfigurableDialog() : m_buttons(this), m_edits(this) {}

TConfigurableDialog::~TConfigurableDialog() = default;

TConfigurableDialogButton &TConfigurableDialog::CreateButton(const QString &caption, int modalResult)
{
    return m_buttons.Add().WithCaption(caption).Returns(modalResult);
}

void TConfigurableDialog::CreateButtons(const std::vector<TBitBtnKind> &kinds)
{
    // Predefined kinds also store their standard caption and result in the item, though AssignTo
    // takes them from the kind again.
    for (TBitBtnKind kind : kinds) {
        TConfigurableDialogButton &b = m_buttons.Add();
        const KindInfo info = kindInfo(kind);
        b.Kind = kind;
        b.Caption = QString::fromLatin1(info.caption);
        b.ModalResult = info.modalResult;
    }
}

TConfigurableDialogEdit &TConfigurableDialog::CreateEdit(const QString &caption, bool focused)
{
    TConfigurableDialogEdit &e = m_edits.Add().WithCaption(caption);
    // With true, the mark on every other edit is cleared; with false, only this edit's flag is
    // set.
    e.SetFocused(focused);
    return e;
}

void TConfigurableDialog::SetMessageFmt(const QString &pattern, const QStringList &args)
{
    // One pass, so that an argument holding "%2" is not filled in again.
    QString out;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('%') && i + 1 < pattern.size() && pattern.at(i + 1).isDigit()) {
            qsizetype j = i + 1;
            int n = 0;
            // Digits are read only while n is below 100, so at most three are taken. With twelve
            // args, "%12" inserts the twelfth; with two args, "%3" and "%0" are copied as written.
            while (j < pattern.size() && pattern.at(j).isDigit() && n < 100)
                n = n * 10 + pattern.at(j++).digitValue();
            if (n >= 1 && n <= args.size()) {
                out += args.at(n - 1);
                i = j - 1;
                continue;
            }
        }
        out += c;
    }
    Message = out;
}

QDialog *TConfigurableDialog::DialogForm() const
{
    return m_dialogForm.data();
}

void TConfigurableDialog::Dismiss(int modalResult)
{
    // Lets code outside close a running Execute with a given result. It still goes through done(),
    // so validation can refuse; without a visible form nothing happens.
    if (m_dialogForm && m_dialogForm->isVisible())
        m_dialogForm->done(modalResult);
}

QString TConfigurableDialog::windowCaption(const QString &caption, TMsgDlgType type)
{
    // An explicit caption wins. Otherwise a custom dialog takes the application's display name and
    // the other types a standard caption.
    if (!caption.isEmpty())
        return caption;
    if (type == TMsgDlgType::mtCustom)
        return QGuiApplication::applicationDisplayName();
    return TabcMessageDialog::standardCaption(type);
}

bool TConfigurableDialog::ValidateEdits(int modalResult)
{
    // With no handler every close passes. Otherwise each input is offered in order, with the
    // closing result and its current text; the first one marked invalid takes focus and stops the
    // close. Entries whose control is gone are skipped.
    if (!OnValidateEdit)
        return true;
    for (size_t i = 0; i < m_editArray.size() && int(i) < m_edits.Count(); ++i) {
        QWidget *control = m_editArray[i];
        if (!control)
            continue;
        bool valid = true;
        OnValidateEdit(this, modalResult, &m_edits.Items(int(i)), controlText(control), valid);
        if (!valid) {
            control->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    return true;
}

int TConfigurableDialog::Execute()
{
    auto form = std::make_unique<ConfigurableDialogForm>(this);
    // The form and the control list stay set for the length of this call, so Dismiss, DialogForm
    // and ValidateEdits can reach the running form.
    m_dialogForm = form.get();
    m_editArray.clear();
    // The window goes with this scope, also when an exception passes.
    struct Reset
    {
        TConfigurableDialog *self;
        ~Reset()
        {
            self->m_dialogForm = nullptr;
            self->m_editArray.clear();
        }
    } reset{this};

    // A tool window that stays on top, with only a title bar and a close box.
    form->setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::WindowStaysOnTopHint);
    form->resize(280, 160);
    form->setWindowTitle(windowCaption(Caption, DlgType));
    QFont font = form->font();
    font.setBold(true);
    form->setFont(font);
    // Measure with the font the controls show, so no text is cut off.
    const DialogMetrics m(font);
    // Over the window the user works in, on its screen.
    const QWidget *owner = dialogOwner();
    // Falls back to the primary screen, and to a 1024 by 768 area when there is no screen at all.
    const QScreen *screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect screenRect = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const QRect availableRect = screen ? screen->availableGeometry() : screenRect;

    // The controls first, in the order Tab visits them; each measured for the layout.
    const ButtonRow buttons = createButtons(form.get(), m_buttons, m);
    const MessageBlock message =
        measureMessage(Message, MaxMessageWidth > 0 ? MaxMessageWidth : screenRect.width() / 2, m);
    bool hasIcon = false;
    const QStyle::StandardPixmap iconId = iconOf(DlgType, hasIcon);
    // With an icon, the text starts after the margin, the 32 px icon and the spacing: hMargin 16
    // and hSpacing 14 give 62.
    const int textLeft = hasIcon ? m.hMargin + 32 + m.hSpacing : m.hMargin;
    const int iconHeight = hasIcon ? 32 : 0;
    const LabelColumn labels = createLabels(form.get(), m_edits, m);
    const InputColumn inputs = createInputs(form.get(), m_edits, SeedValuesOnExecute,
                                            std::max(m.minEditWidth, message.width - labels.width), labels, m);
    m_editArray.assign(inputs.controls.begin(), inputs.controls.end());

    // A message too tall for the screen scrolls, so that the buttons stay on the screen; the
    // room left for the title bar and frame is two button heights.
    const int room = availableRect.height() - 2 * m.buttonHeight;
    const int fullHeight =
        std::max(message.height + m.buttonHeight + m.vSpacing + inputs.height, iconHeight) + 2 * m.vMargin;
    // Only the message shrinks, by the excess, and never below three text lines. With room 700, a
    // full height of 900 and a message of 800, 600 px are shown.
    const int shownHeight = fullHeight > room ? std::max(message.height - (fullHeight - room), 3 * m.fm.height())
                                              : message.height;
    const int scrollWidth = shownHeight < message.height ? scrollBarExtent(form.get()) : 0;
    // The widest of the input row, the button row and the message with its scroll bar, plus the
    // text indent and the right margin.
    const int clientWidth =
        std::max({inputs.width + labels.width, buttons.width, message.width + scrollWidth}) + textLeft + m.hMargin;
    // Recomputed with the shown message height; the icon's 32 px is the floor when everything else
    // is shorter.
    const int clientHeight =
        std::max(shownHeight + m.buttonHeight + m.vSpacing + inputs.height, iconHeight) + 2 * m.vMargin;
    form->setFixedSize(clientWidth, clientHeight);
    // Centred on that window (else the screen), whole on the screen's free part; its frame
    // taken as the owner's.
    const QMargins margins = owner ? QMargins(owner->geometry().left() - owner->frameGeometry().left(),
                                              owner->geometry().top() - owner->frameGeometry().top(),
                                              owner->frameGeometry().right() - owner->geometry().right(),
                                              owner->frameGeometry().bottom() - owner->geometry().bottom())
                                   : QMargins();
    form->move(centredPlacement(QSize(clientWidth, clientHeight).grownBy(margins),
                                owner ? owner->frameGeometry() : QRect(), availableRect)
                   .topLeft());

    if (hasIcon) {
        auto *image = new QLabel(form.get());
        image->setObjectName(QStringLiteral("Image"));
        image->setGeometry(m.hMargin, m.vMargin, 32, 32);
        image->setPixmap(form->style()->standardIcon(iconId, nullptr, form.get()).pixmap(32, 32));
    }
    const int messageLeft =
        form->layoutDirection() == Qt::RightToLeft ? clientWidth - textLeft - message.width - scrollWidth : textLeft;
    createMessageLabel(form.get(), message, messageLeft, shownHeight, m);

    // vMargin and vSpacing are both six dialog units, so the inputs start one spacing below the
    // shown message, and the buttons start below the input block.
    QWidget *initialFocus = placeInputs(inputs, labels, m_edits, messageLeft, shownHeight + 2 * m.vSpacing, m);
    placeButtons(buttons, clientWidth - m.hMargin, shownHeight + m.vMargin + m.vSpacing + inputs.height, m);
    // Focus goes to the last edit marked focused, and otherwise to the first button.
    if (!initialFocus && !buttons.buttons.empty())
        initialFocus = buttons.buttons.front();
    if (initialFocus)
        initialFocus->setFocus(Qt::OtherFocusReason);

    // exec() returns the result passed to done(), which for a button is its stored ModalResult.
    const int result = form->exec();

    // The texts are read back whatever the result, Cancel included. The controls still exist here,
    // because the form is destroyed only when this function returns.
    for (size_t i = 0; i < m_editArray.size() && int(i) < m_edits.Count(); ++i) {
        if (m_editArray[i])
            m_edits.Items(int(i)).Assign(m_editArray[i].data());
    }
    return result;
}
