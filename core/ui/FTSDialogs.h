#pragma once

#include "core/DialogService.h"

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class TConfigurableDialog;
class TConfigurableDialogButtons;
class TConfigurableDialogEdits;

// The stock kinds of a dialog button; a kind other than custom brings its own caption,
// icon and modal result.
enum class TBitBtnKind { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };

// One button of the dialog: what it says and what it returns.
class TConfigurableDialogButton
{
public:
    explicit TConfigurableDialogButton(TConfigurableDialogButtons *collection = nullptr);

    int ModalResult = ModalResult::mrNone;
    bool Default = false;
    QString Caption;
    TBitBtnKind Kind = TBitBtnKind::bkCustom;
    bool Cancel = false;

    const QPixmap &Glyph() const { return m_bitmap; }
    void SetBitmap(const QPixmap &glyph) { m_bitmap = glyph; }

    TConfigurableDialogButton &WithCaption(const QString &caption);
    TConfigurableDialogButton &Returns(int modalResult);
    TConfigurableDialogButton &AsDefault();
    TConfigurableDialogButton &AsCancel();

    void Assign(const TConfigurableDialogButton &other);
    // Only a push button can take a button item; anything else throws AppError.
    void AssignTo(QWidget *target) const;

    QString GetDisplayName() const { return Caption; }
    void SetDisplayName(const QString &name) { Caption = name; }
    TConfigurableDialogButtons *Collection() const { return m_collection; }

private:
    friend class TConfigurableDialogButtons;
    TConfigurableDialogButtons *m_collection;
    QPixmap m_bitmap;
};

// One labelled input field of the dialog.
class TConfigurableDialogEdit
{
public:
    explicit TConfigurableDialogEdit(TConfigurableDialogEdits *collection = nullptr);

    int MaxLength = 0; // 0: no limit
    bool IsPassword = false;
    QString Caption;
    int Width = 0; // horizontal dialog units; 0: the default width
    QString Value;
    bool ValueMustBeInList = false;

    bool Focused() const { return m_focused; }
    void SetFocused(bool focused); // true clears the flag on every other item
    QStringList &ValueList();      // created on first use
    const QStringList *ValueListIfAny() const { return m_valueList.get(); }
    bool UseList() const { return m_valueList && !m_valueList->isEmpty(); }

    TConfigurableDialogEdit &WithCaption(const QString &caption);
    TConfigurableDialogEdit &WithValue(const QString &value);
    TConfigurableDialogEdit &WithMaxLength(int maxLength);
    TConfigurableDialogEdit &WithWidth(int width);
    TConfigurableDialogEdit &AsPassword();
    TConfigurableDialogEdit &SetTheFocus(); // sets only this item's flag

    void Assign(const TConfigurableDialogEdit &other); // caption, maximum length, password flag
    void Assign(const QWidget *control);               // an edit's or combo box's text becomes Value
    // A label takes the caption, an edit the masking and length, a combo box the value list.
    void AssignTo(QWidget *target) const;

    QString GetDisplayName() const { return Caption; }
    void SetDisplayName(const QString &name) { Caption = name; }
    TConfigurableDialogEdits *Collection() const { return m_collection; }

private:
    friend class TConfigurableDialogEdits;
    TConfigurableDialogEdits *m_collection;
    bool m_focused = false;
    std::unique_ptr<QStringList> m_valueList;
};

// Owned items in order; items keep their addresses while they live.
template<typename Item, typename Self>
class TDialogCollection
{
public:
    explicit TDialogCollection(TConfigurableDialog *owner) : m_owner(owner) {}
    TDialogCollection(const TDialogCollection &) = delete;
    TDialogCollection &operator=(const TDialogCollection &) = delete;

    Item &Add()
    {
        m_items.push_back(std::make_unique<Item>(static_cast<Self *>(this)));
        return *m_items.back();
    }
    int Count() const { return int(m_items.size()); }
    Item &Items(int index) const { return *m_items.at(size_t(index)); }
    void Clear() { m_items.clear(); }
    // Replaces the items with copies of the other collection's items.
    void Assign(const Self &other)
    {
        if (&other == this)
            return;
        Clear();
        for (const auto &item : other.m_items)
            Add().Assign(*item);
    }
    TConfigurableDialog *GetOwner() const { return m_owner; }

    struct Iterator
    {
        typename std::vector<std::unique_ptr<Item>>::const_iterator it;
        Item &operator*() const { return **it; }
        Iterator &operator++()
        {
            ++it;
            return *this;
        }
        bool operator!=(const Iterator &o) const { return it != o.it; }
    };
    Iterator begin() const { return {m_items.begin()}; }
    Iterator end() const { return {m_items.end()}; }

protected:
    TConfigurableDialog *m_owner;
    std::vector<std::unique_ptr<Item>> m_items;
};

class TConfigurableDialogButtons : public TDialogCollection<TConfigurableDialogButton, TConfigurableDialogButtons>
{
public:
    using TDialogCollection::TDialogCollection;
};

class TConfigurableDialogEdits : public TDialogCollection<TConfigurableDialogEdit, TConfigurableDialogEdits>
{
public:
    using TDialogCollection::TDialogCollection;
    using TConfigurableDialogEditsEnumerator = Iterator;
};

// Called when the dialog is about to close; clearing valid keeps it open with the focus on that input.
using TEditValidateEvent = std::function<void(TConfigurableDialog *ASender, int AModalResult, TConfigurableDialogEdit *AEdit,
                                              const QString &AValue, bool &VValid)>;

// Builds a fresh tool window at each Execute: icon, word-wrapped message, optional labelled
// inputs and a right-aligned row of buttons, all sized from the font's average character.
// Main thread only.
class TConfigurableDialog
{
public:
    TConfigurableDialog();
    virtual ~TConfigurableDialog();
    TConfigurableDialog(const TConfigurableDialog &) = delete;
    TConfigurableDialog &operator=(const TConfigurableDialog &) = delete;

    TConfigurableDialogButtons &Buttons() { return m_buttons; }
    const TConfigurableDialogButtons &Buttons() const { return m_buttons; }
    void SetColumns(const TConfigurableDialogButtons &buttons) { m_buttons.Assign(buttons); }
    TConfigurableDialogEdits &Edits() { return m_edits; }
    const TConfigurableDialogEdits &Edits() const { return m_edits; }
    void SetEdit(const TConfigurableDialogEdits &edits) { m_edits.Assign(edits); }

    QString Message;
    TMsgDlgType DlgType = TMsgDlgType::mtInformation;
    int HelpContext = 0; // kept for callers; the dialog does not use it
    QString Caption;     // empty: the standard caption of the type
    int MaxMessageWidth = 0; // pixels; 0 or less: half the screen width
    TEditValidateEvent OnValidateEdit;
    bool SeedValuesOnExecute = true;

    // Shows the dialog modally and returns the modal result (2 when closed by the close box).
    int Execute();

    TConfigurableDialogButton &CreateButton(const QString &caption, int modalResult);
    void CreateButtons(const std::vector<TBitBtnKind> &kinds);
    TConfigurableDialogEdit &CreateEdit(const QString &caption, bool focused = false);
    void BtnReset() { m_buttons.Clear(); }
    // The pattern's %1, %2 ... filled with the arguments in order.
    void SetMessageFmt(const QString &pattern, const QStringList &args);
    // Closes the shown window with this result (subject to the close validation).
    void Dismiss(int modalResult);

    // The window while Execute runs, else nullptr.
    QDialog *DialogForm() const;
    // The input controls of the running Execute, in item order.
    const std::vector<QPointer<QWidget>> &EditArray() const { return m_editArray; }

    // The caption the window shows for this caption and type.
    static QString windowCaption(const QString &caption, TMsgDlgType type);

private:
    friend class ConfigurableDialogForm;
    bool ValidateEdits(int modalResult);

    TConfigurableDialogButtons m_buttons;
    TConfigurableDialogEdits m_edits;
    std::vector<QPointer<QWidget>> m_editArray;
    QPointer<QDialog> m_dialogForm;
};
