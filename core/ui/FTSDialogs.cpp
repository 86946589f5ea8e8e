#include "FTSDialogs.h"

#include "Errors.h"
#include "abcDialog.h"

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
#include <QStyle>
#include <cmath>

namespace {

const char kModalResultProperty[] = "modalResult";
const char kCancelProperty[] = "cancelButton";

struct KindInfo
{
    const char *caption;
    int modalResult;
    QStyle::StandardPixmap icon;
};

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

AppError assignError(const QString &from, const QObject *to)
{
    const QString target = to ? QString::fromLatin1(to->metaObject()->className()) : QStringLiteral("nil");
    return AppError(QStringLiteral("Cannot assign a %1 to a %2").arg(from, target));
}

// n * value / divisor, rounded to the nearest integer.
int mulDiv(int n, int value, int divisor)
{
    return int(std::lround(double(n) * value / divisor));
}

// The text a caption shows: "&" marks an accelerator, "&&" is one "&".
QString shownText(const QString &caption)
{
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

QString controlText(const QWidget *control)
{
    if (auto *edit = qobject_cast<const QLineEdit *>(control))
        return edit->text();
    if (auto *combo = qobject_cast<const QComboBox *>(control))
        return combo->currentText();
    return QString();
}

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

} // namespace

// The window of one Execute. Every way of closing it (a button, the close box, Dismiss)
// goes through done(), where the inputs are validated.
class ConfigurableDialogForm : public QDialog
{
public:
    explicit ConfigurableDialogForm(TConfigurableDialog *owner) : m_owner(owner) {}

    void done(int r) override
    {
        if (!m_owner->ValidateEdits(r))
            return;
        QDialog::done(r);
    }
    // The close box answers Cancel.
    void reject() override { done(ModalResult::mrCancel); }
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
    if (!m_bitmap.isNull()) {
        button->setIcon(QIcon(m_bitmap));
        button->setIconSize(m_bitmap.deviceIndependentSize().toSize());
    }
}

// ---- TConfigurableDialogEdit ----

TConfigurableDialogEdit::TConfigurableDialogEdit(TConfigurableDialogEdits *collection) : m_collection(collection) {}

void TConfigurableDialogEdit::SetFocused(bool focused)
{
    if (focused && m_collection) {
        for (TConfigurableDialogEdit &other : *m_collection)
            other.m_focused = false;
    }
    m_focused = focused;
}

QStringList &TConfigurableDialogEdit::ValueList()
{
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

void TConfigurableDialogEdit::Assign(const TConfigurableDialogEdit &other)
{
    Caption = other.Caption;
    MaxLength = other.MaxLength;
    IsPassword = other.IsPassword;
}

void TConfigurableDialogEdit::Assign(const QWidget *control)
{
    if (!qobject_cast<const QLineEdit *>(control) && !qobject_cast<const QComboBox *>(control)) {
        const QString from = control ? QString::fromLatin1(control->metaObject()->className()) : QStringLiteral("nil");
        throw AppError(QStringLiteral("Cannot assign a %1 to a TConfigurableDialogEdit").arg(from));
    }
    Value = controlText(control);
}

void TConfigurableDialogEdit::AssignTo(QWidget *target) const
{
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
    if (m_dialogForm && m_dialogForm->isVisible())
        m_dialogForm->done(modalResult);
}

QString TConfigurableDialog::windowCaption(const QString &caption, TMsgDlgType type)
{
    if (!caption.isEmpty())
        return caption;
    if (type == TMsgDlgType::mtCustom)
        return QGuiApplication::applicationDisplayName();
    return TabcMessageDialog::standardCaption(type);
}

bool TConfigurableDialog::ValidateEdits(int modalResult)
{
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

    form->setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::WindowStaysOnTopHint);
    form->resize(280, 160);
    form->setWindowTitle(windowCaption(Caption, DlgType));
    QFont font = form->font();
    font.setBold(true);
    form->setFont(font);
    // Measure with the font the controls show, so no text is cut off.
    const QFontMetrics fm(font);

    const QSize ave(fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52,
                    fm.height());
    auto dluX = [&](int n) { return mulDiv(n, ave.width(), 4); };
    auto dluY = [&](int n) { return mulDiv(n, ave.height(), 8); };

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
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect screenRect = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const int maxMessageWidth = MaxMessageWidth > 0 ? MaxMessageWidth : screenRect.width() / 2;

    // Buttons, in item order.
    std::vector<QPushButton *> buttons;
    std::vector<int> buttonWidths;
    int buttonRowWidth = 0;
    for (const TConfigurableDialogButton &item : m_buttons) {
        auto *b = new QPushButton(form.get());
        item.AssignTo(b);
        b->setObjectName(item.Kind == TBitBtnKind::bkCustom ? item.Caption : b->text());
        int w = std::max(fm.horizontalAdvance(shownText(b->text())) + 15, minButtonWidth);
        if (!b->icon().isNull() && b->iconSize().width() > 0)
            w += b->iconSize().width();
        ConfigurableDialogForm *f = form.get();
        QObject::connect(b, &QPushButton::clicked, f, [f, b] {
            const int r = b->property(kModalResultProperty).toInt();
            if (r != ModalResult::mrNone) // a button without a result (Help) does not close
                f->done(r);
        });
        buttons.push_back(b);
        buttonWidths.push_back(w);
        buttonRowWidth += w;
    }
    if (!buttons.empty())
        buttonRowWidth += int(buttons.size() - 1) * buttonSpacing;

    // Message: each line was stored followed by a break; the last break ends the text
    // rather than adding a line.
    QString text = Message;
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    const QRect measured =
        fm.boundingRect(QRect(0, 0, maxMessageWidth, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs, text);
    const int messageWidth = std::max(measured.width(), minMessageWidth);
    const int messageHeight = text.isEmpty() ? 0 : measured.height();

    bool hasIcon = false;
    const QStyle::StandardPixmap iconId = iconOf(DlgType, hasIcon);
    const int textLeft = hasIcon ? hMargin + 32 + hSpacing : hMargin;
    const int iconHeight = hasIcon ? 32 : 0;

    // Labels of the inputs.
    std::vector<QLabel *> labels(size_t(m_edits.Count()), nullptr);
    int labelColumn = 0;
    for (int i = 0; i < m_edits.Count(); ++i) {
        const TConfigurableDialogEdit &item = m_edits.Items(i);
        if (item.Caption.isEmpty())
            continue;
        auto *label = new QLabel(form.get());
        item.AssignTo(label);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        const int w = std::max(fm.horizontalAdvance(shownText(item.Caption)) + 8, minLabelWidth);
        label->resize(w, fm.height());
        labels[size_t(i)] = label;
        labelColumn = std::max(labelColumn, w);
    }
    if (labelColumn > 0)
        labelColumn += hSpacing;

    const int defaultEditWidth = std::max(minEditWidth, messageWidth - labelColumn);

    // Input controls, in item order.
    int widestControl = 0;
    int lastHeight = 0;
    for (int i = 0; i < m_edits.Count(); ++i) {
        const TConfigurableDialogEdit &item = m_edits.Items(i);
        QWidget *control = nullptr;
        if (item.UseList()) {
            auto *combo = new QComboBox(form.get());
            item.AssignTo(combo);
            if (SeedValuesOnExecute) {
                if (combo->isEditable())
                    combo->setEditText(item.Value);
                else
                    combo->setCurrentIndex(combo->findText(item.Value));
            }
            control = combo;
        } else {
            auto *edit = new QLineEdit(form.get());
            item.AssignTo(edit);
            if (SeedValuesOnExecute)
                edit->setText(item.Value);
            control = edit;
        }
        control->setObjectName(QStringLiteral("Edit%1").arg(i));
        m_editArray.emplace_back(control);
        const int w = item.Width != 0 ? dluX(item.Width) : defaultEditWidth;
        lastHeight = control->sizeHint().height();
        control->resize(w, lastHeight);
        widestControl = std::max(widestControl, w);
        if (labels[size_t(i)])
            labels[size_t(i)]->setBuddy(control);
    }
    const int inputBlockHeight = m_edits.Count() * (lastHeight + vSpacing);

    const int clientWidth = std::max({widestControl + labelColumn, buttonRowWidth, messageWidth}) + textLeft + hMargin;
    const int clientHeight = std::max(messageHeight + buttonHeight + vSpacing + inputBlockHeight, iconHeight) + 2 * vMargin;
    form->setFixedSize(clientWidth, clientHeight);
    form->move(screenRect.x() + screenRect.width() / 2 - clientWidth / 2, screenRect.y() + screenRect.height() / 2 - clientHeight / 2);

    if (hasIcon) {
        auto *image = new QLabel(form.get());
        image->setObjectName(QStringLiteral("Image"));
        image->setGeometry(hMargin, vMargin, 32, 32);
        image->setPixmap(form->style()->standardIcon(iconId, nullptr, form.get()).pixmap(32, 32));
    }

    auto *message = new QLabel(form.get());
    message->setObjectName(QStringLiteral("Message"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message->setLayoutDirection(form->layoutDirection());
    message->setText(text);
    const int messageLeft = form->layoutDirection() == Qt::RightToLeft ? clientWidth - textLeft - messageWidth : textLeft;
    message->setGeometry(messageLeft, vMargin, messageWidth, messageHeight);

    // Input rows, each label on its control's text baseline.
    QWidget *initialFocus = nullptr;
    int rowTop = messageHeight + 2 * vSpacing;
    for (size_t i = 0; i < m_editArray.size(); ++i) {
        QWidget *control = m_editArray[i];
        if (m_edits.Items(int(i)).Focused())
            initialFocus = control;
        int left = messageLeft;
        if (QLabel *label = labels[i]) {
            // Both use the dialog's font and centre their text vertically in the control.
            const int labelTop = rowTop + (control->height() - fm.height()) / 2;
            label->setGeometry(messageLeft, labelTop, labelColumn, label->height());
            left += labelColumn;
        }
        control->move(left, rowTop);
        rowTop += control->height() + vSpacing;
    }

    // Buttons right-aligned, the first leftmost.
    int x = clientWidth - hMargin;
    const int buttonTop = messageHeight + vMargin + vSpacing + inputBlockHeight;
    for (size_t i = buttons.size(); i-- > 0;) {
        buttons[i]->setGeometry(x - buttonWidths[i], buttonTop, buttonWidths[i], buttonHeight);
        x -= buttonWidths[i] + buttonSpacing;
    }

    if (!initialFocus && !buttons.empty())
        initialFocus = buttons.front();
    if (initialFocus)
        initialFocus->setFocus(Qt::OtherFocusReason);

    const int result = form->exec();

    for (size_t i = 0; i < m_editArray.size() && int(i) < m_edits.Count(); ++i) {
        if (m_editArray[i])
            m_edits.Items(int(i)).Assign(m_editArray[i].data());
    }
    return result;
}
