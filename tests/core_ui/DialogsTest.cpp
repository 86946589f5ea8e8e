/*
 * Drives the shared message dialog and the configurable dialog builder through real modal windows
 * offscreen. Each TabcMessageDialog test sets captions, button kinds, a type and a message, then
 * runs Execute through whileShown. whileShown acts on the window from a zero-delay timer inside
 * the modal loop and then hands back the modal result. The checks cover button order, names and
 * keys, the caption and icon, centring, and a layout measured in Units taken from the window's
 * font. SharedDialog installs a QtDialogPresenter around each test, and the TConfigurableDialog
 * tests cover labelled inputs, validation on closing, focus flags and message formatting.
 */
#include "CaseTable.h"
#include "platform/Errors.h"
#include "core/ui/FTSDialogs.h"
#include "core/ui/QtDialogs.h"
#include "core/abcDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Steps = std::function<void(QDialog *)>;

// Runs the steps on the modal window once it shows; a window the steps leave open is hidden,
// so that a failing test cannot hang.
template<typename Run>
int whileShown(Run run, Steps steps)
{
    // Set only if a modal dialog is active when the timer fires; a test that never opens a window
    // fails on this flag instead of passing silently.
    bool reached = false;
    // The zero-delay timer is queued now but runs only once run() enters its modal event loop, so
    // by then the dialog is the active modal widget. The lambda captures by reference, which holds
    // because whileShown waits for run().
    QTimer::singleShot(0, [&] {
        auto *w = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        reached = w != nullptr;
        if (!w)
            return;
        steps(w);
        // Hiding ends the modal exec, so run() returns even when the steps pressed nothing.
        if (w->isVisible())
            w->hide();
    });
    const int r = run();
    EXPECT_TRUE(reached) << "no modal window was shown";
    return r;
}

// The buttons from left to right.
QList<QPushButton *> buttonsOf(QDialog *w)
{
    // findChildren returns the buttons in creation order, not by position, so they are sorted by x
    // to read them left to right.
    QList<QPushButton *> list = w->findChildren<QPushButton *>();
    std::sort(list.begin(), list.end(), [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
    return list;
}

QStringList texts(const QList<QPushButton *> &buttons)
{
    QStringList out;
    for (auto *b : buttons)
        out << b->text();
    return out;
}

// The dialog's spacing in pixels for its own font.
struct Units
{
    // aveW is the width of the 52 letters divided by 52 with integer division; aveH is the font's
    // line height.
    explicit Units(const QWidget *w)
    {
        const QFontMetrics fm(w->font());
        aveW = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52;
        aveH = fm.height();
    }
    // x counts quarters of aveW and y counts eighths of aveH, both rounded. With aveW 7, x(42) =
    // 73.5, which rounds to 74, and x(9) = 15.75, which rounds to 16. With aveH 16, y(14) = 28.
    int x(int n) const { return int(std::lround(double(n) * aveW / 4)); }
    int y(int n) const { return int(std::lround(double(n) * aveH / 8)); }
    int aveW = 0, aveH = 0;
};

class SharedDialog : public ::testing::Test
{
protected:
    void SetUp() override { setDialogPresenter(&presenter); }
    void TearDown() override { setDialogPresenter(nullptr); }

    // Runs the dialog's Execute, applying `steps` to its window once it shows.
    int execute(TabcMessageDialog &d, Steps steps)
    {
        return whileShown([&] { return d.Execute(); }, std::move(steps));
    }

    QtDialogPresenter presenter;
};

// `kinds` fill the button set, and `captions` are handed out by position. `shownLeftToRight` is
// the expected button text, and `press` picks which button to click.
struct ButtonCase : NamedCase
{
    QList<TMsgDlgBtn> kinds;
    QStringList captions;
    QStringList shownLeftToRight;
    int press; // index from the left
    int expected;
};

class ButtonPairing : public SharedDialog, public ::testing::WithParamInterface<ButtonCase>
{
};

TEST_P(ButtonPairing, CaptionsPairWithKindsInTableOrderAndReturnTheirResults)
{
    const ButtonCase &c = GetParam();
    TabcMessageDialog d;
    d.Caption = QStringLiteral("Question");
    d.ButtonCaptions = c.captions;
    // The set keeps no record of the order in which kinds were listed. The CaptionsByPosition and
    // NoPressed cases show that captions attach in a fixed order of kinds, whatever order the case
    // lists.
    d.Buttons = TMsgDlgButtons(c.kinds.begin(), c.kinds.end());
    d.DlgType = TMsgDlgType::mtConfirmation;
    d.Message = {QStringLiteral("Go on?")};

    // The one button Escape presses: the only one, else Cancel, else No.
    const int escape = c.kinds.size() == 1              ? TabcMessageDialog::modalResultOf(c.kinds.first())
                       : c.kinds.contains(TMsgDlgBtn::mbCancel) ? ModalResult::mrCancel
                       : c.kinds.contains(TMsgDlgBtn::mbNo)     ? ModalResult::mrNo
                                                                : ModalResult::mrNone;
    // Checks the left-to-right captions, then each button's name and Escape flag, then clicks the
    // chosen button.
    const int r = execute(d, [&](QDialog *w) {
        const auto buttons = buttonsOf(w);
        EXPECT_EQ(texts(buttons), c.shownLeftToRight);
        for (auto *b : buttons) {
            // Each button's objectName is its caption; the long-caption test relies on the same
            // rule.
            EXPECT_EQ(b->objectName(), b->text());
            // Only the buttons whose result equals the Escape answer carry the cancelButton
            // property.
            EXPECT_EQ(b->property("cancelButton").toBool(), b->property("modalResult").toInt() == escape) << b->text().toStdString();
        }
        // A press index past the last button clicks nothing, and whileShown then hides the window.
        if (c.press < buttons.size())
            buttons[c.press]->click();
    });
    EXPECT_EQ(r, c.expected);
}

using K = TMsgDlgBtn;
// NoPressed lists its kinds in another order than YesPressed, yet the same captions come out in
// the same places. RetryAbortIgnore keeps the '&' markers in the shown texts.
INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonPairing,
    ::testing::Values(
        ButtonCase{"OkPressed", {K::mbOK, K::mbCancel}, {"Ok", "Cancel"}, {"Ok", "Cancel"}, 0, 1},
        ButtonCase{"CancelPressed", {K::mbOK, K::mbCancel}, {"Ok", "Cancel"}, {"Ok", "Cancel"}, 1, 2},
        ButtonCase{"YesPressed", {K::mbYes, K::mbNo, K::mbCancel}, {"Yes", "No", "Cancel"}, {"Yes", "No", "Cancel"}, 0, 6},
        ButtonCase{"NoPressed", {K::mbCancel, K::mbNo, K::mbYes}, {"Yes", "No", "Cancel"}, {"Yes", "No", "Cancel"}, 1, 7},
        ButtonCase{"YesNoCancelCancelPressed", {K::mbYes, K::mbNo, K::mbCancel}, {"Yes", "No", "Cancel"}, {"Yes", "No", "Cancel"}, 2, 2},
        // Listed the other way round: the first caption still goes to Yes.
        ButtonCase{"CaptionsByPosition", {K::mbNo, K::mbYes}, {"No", "Yes"}, {"No", "Yes"}, 0, 6},
        ButtonCase{"RetryAbortIgnore", {K::mbIgnore, K::mbAbort, K::mbRetry}, {"&Abort", "&Retry", "&Ignore"}, {"&Abort", "&Retry", "&Ignore"}, 2, 5}),
    CaseName());

// Neither Yes nor No is Cancel, yet the close box still answers Cancel.
TEST_F(SharedDialog, CloseBoxAnswersCancel)
{
    TabcMessageDialog d;
    d.ButtonCaptions = {"Yes", "No"};
    d.Buttons = {K::mbYes, K::mbNo};
    d.DlgType = TMsgDlgType::mtWarning;
    d.Message = {QStringLiteral("Close me")};
    EXPECT_EQ(execute(d, [](QDialog *w) { w->close(); }), ModalResult::mrCancel);
}

// Escape closes a dialog of one button with that button's answer, and answers Cancel, or else
// No, where the dialog has one; it does nothing in a dialog without either.
struct EscapeCase : NamedCase
{
    QList<TMsgDlgBtn> kinds;
    QStringList captions;
    // mrNone is never a button's answer here; it marks a case where Escape must leave the window
    // open.
    int expected; // mrNone: the window stays open
};

class EscapeKey : public SharedDialog, public ::testing::WithParamInterface<EscapeCase>
{
};

// In a case expected to stay open, whileShown hides the window afterwards, and the returned result
// is not checked.
TEST_P(EscapeKey, AnswersTheOnlyButtonOrCancelOrNo)
{
    const EscapeCase &c = GetParam();
    TabcMessageDialog d;
    d.ButtonCaptions = c.captions;
    d.Buttons = TMsgDlgButtons(c.kinds.begin(), c.kinds.end());
    d.DlgType = TMsgDlgType::mtConfirmation;
    d.Message = {QStringLiteral("Keys")};
    bool stayedOpen = false;
    const int r = execute(d, [&](QDialog *w) {
        // The key goes to the focused widget, as a real key press would. Any close it causes must
        // happen before the next line reads the visibility.
        QTest::keyClick(w->focusWidget(), Qt::Key_Escape);
        stayedOpen = w->isVisible();
    });
    if (c.expected == ModalResult::mrNone) {
        EXPECT_TRUE(stayedOpen);
    } else {
        EXPECT_FALSE(stayedOpen);
        EXPECT_EQ(r, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, EscapeKey,
    ::testing::Values(EscapeCase{"OkAlone", {K::mbOK}, {"OK"}, ModalResult::mrOk},
                      EscapeCase{"OkCancel", {K::mbOK, K::mbCancel}, {"Ok", "Cancel"}, ModalResult::mrCancel},
                      EscapeCase{"YesNo", {K::mbYes, K::mbNo}, {"Yes", "No"}, ModalResult::mrNo},
                      EscapeCase{"YesNoCancel", {K::mbYes, K::mbNo, K::mbCancel}, {"Yes", "No", "Cancel"},
                                 ModalResult::mrCancel},
                      EscapeCase{"RetryIgnore", {K::mbIgnore, K::mbRetry}, {"&Retry", "&Ignore"}, ModalResult::mrNone}),
    CaseName());

// The same dialog object is executed twice, so it can be run again after it has closed.
TEST_F(SharedDialog, EnterPressesTheFocusedButton)
{
    TabcMessageDialog d;
    d.ButtonCaptions = {"Ok", "Cancel"};
    d.Buttons = {K::mbOK, K::mbCancel};
    d.DlgType = TMsgDlgType::mtConfirmation;
    d.Message = {QStringLiteral("Keys")};

    // The leftmost button has the focus: Enter presses it.
    int r = execute(d, [](QDialog *w) {
        const auto buttons = buttonsOf(w);
        ASSERT_EQ(buttons.size(), 2);
        // Execute gives the initial focus to the leftmost button.
        EXPECT_EQ(w->focusWidget(), buttons[0]);
        QTest::keyClick(w->focusWidget(), Qt::Key_Return);
    });
    EXPECT_EQ(r, ModalResult::mrOk);

    // With the focus moved to Cancel, Enter presses Cancel.
    r = execute(d, [](QDialog *w) {
        const auto buttons = buttonsOf(w);
        ASSERT_EQ(buttons.size(), 2);
        buttons[1]->setFocus();
        ASSERT_EQ(w->focusWidget(), buttons[1]);
        // Keypad Enter is a separate key with its own modifier; it must press the focused button
        // just as Return does.
        QTest::keyClick(w->focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    });
    EXPECT_EQ(r, ModalResult::mrCancel);
}

struct CaptionCase : NamedCase
{
    TMsgDlgType type;
    QString caption;
    QString expected;
};

class CaptionRules : public SharedDialog, public ::testing::WithParamInterface<CaptionCase>
{
protected:
    // The custom type with no caption takes the application's display name as its title. So a
    // known name is set here, and TearDown puts the old one back for other tests.
    void SetUp() override
    {
        SharedDialog::SetUp();
        savedTitle = QGuiApplication::applicationDisplayName();
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Tolvar Converter"));
    }
    void TearDown() override
    {
        QGuiApplication::setApplicationDisplayName(savedTitle);
        SharedDialog::TearDown();
    }
    QString savedTitle;
};

TEST_P(CaptionRules, WindowShowsTheRightCaptionAndIcon)
{
    const CaptionCase &c = GetParam();
    TabcMessageDialog d;
    d.Caption = c.caption;
    d.ButtonCaptions = {"Ok"};
    d.Buttons = {K::mbOK};
    d.DlgType = c.type;
    d.Message = {QStringLiteral("Caption check")};
    QString title;
    bool hasImage = false;
    execute(d, [&](QDialog *w) {
        title = w->windowTitle();
        // The icon label exists for every type except the custom one.
        hasImage = w->findChild<QLabel *>(QStringLiteral("Image")) != nullptr;
        buttonsOf(w).value(0)->click();
    });
    EXPECT_EQ(title, c.expected);
    EXPECT_EQ(hasImage, c.type != TMsgDlgType::mtCustom);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptionRules,
    ::testing::Values(CaptionCase{"WarningEmpty", TMsgDlgType::mtWarning, "", "Warning"},
                      CaptionCase{"ErrorEmpty", TMsgDlgType::mtError, "", "Error"},
                      CaptionCase{"InformationEmpty", TMsgDlgType::mtInformation, "", "Information"},
                      CaptionCase{"ConfirmationEmpty", TMsgDlgType::mtConfirmation, "", "Confirm"},
                      CaptionCase{"CustomEmpty", TMsgDlgType::mtCustom, "", "Tolvar Converter"},
                      CaptionCase{"WarningGiven", TMsgDlgType::mtWarning, "Parks List out-of-date", "Parks List out-of-date"},
                      CaptionCase{"CustomGiven", TMsgDlgType::mtCustom, "Version update Error", "Version update Error"}),
    CaseName());

TEST_F(SharedDialog, ButtonsAreRightAlignedAndShortTextKeepsTheMinimumWidth)
{
    TabcMessageDialog d;
    d.ButtonCaptions = {"Ok", "Cancel"};
    d.Buttons = {K::mbOK, K::mbCancel};
    d.DlgType = TMsgDlgType::mtCustom; // no icon
    d.Message = {QStringLiteral("Hi")};
    execute(d, [](QDialog *w) {
        const Units u(w);
        const auto buttons = buttonsOf(w);
        ASSERT_EQ(buttons.size(), 2);
        auto *ok = buttons[0];
        auto *cancel = buttons[1];
        EXPECT_EQ(ok->text(), "Ok");
        // Both buttons keep the x(42) minimum width, because their short captions need less.
        EXPECT_EQ(ok->width(), u.x(42));
        EXPECT_EQ(cancel->width(), u.x(42));
        EXPECT_EQ(ok->height(), u.y(14));
        // The buttons have a gap of x(4) between them and sit against margins of x(9) on the right
        // and y(6) at the bottom.
        EXPECT_EQ(ok->geometry().right() + 1 + u.x(4), cancel->x());
        EXPECT_EQ(cancel->geometry().right() + 1, w->width() - u.x(9));
        EXPECT_EQ(cancel->geometry().bottom() + 1, w->height() - u.y(6));

        auto *message = w->findChild<QLabel *>(QStringLiteral("Message"));
        ASSERT_NE(message, nullptr);
        // The text has a minimum width of x(80) and sits at the left margin.
        EXPECT_EQ(message->width(), u.x(80));
        EXPECT_EQ(message->x(), u.x(9));
        // Two minimum buttons and their gap are wider than the minimum text.
        EXPECT_EQ(w->width(), u.x(9) + std::max(u.x(80), 2 * u.x(42) + u.x(4)) + u.x(9));
        cancel->click();
    });
}

TEST_F(SharedDialog, IconMovesTheTextRight)
{
    TabcMessageDialog d;
    d.ButtonCaptions = {"Ok"};
    d.Buttons = {K::mbOK};
    d.DlgType = TMsgDlgType::mtError;
    d.Message = {QStringLiteral("Hi")};
    execute(d, [](QDialog *w) {
        const Units u(w);
        auto *image = w->findChild<QLabel *>(QStringLiteral("Image"));
        auto *message = w->findChild<QLabel *>(QStringLiteral("Message"));
        ASSERT_TRUE(image && message);
        // The icon is a fixed 32×32 at the top-left margins, and the text starts x(8) to the right
        // of it.
        EXPECT_EQ(image->geometry(), QRect(u.x(9), u.y(6), 32, 32));
        EXPECT_FALSE(image->pixmap().isNull());
        EXPECT_EQ(message->x(), u.x(9) + 32 + u.x(8));
        EXPECT_EQ(w->width(), message->x() + u.x(80) + u.x(9));
        buttonsOf(w).value(0)->click();
    });
}

TEST_F(SharedDialog, LongLineWrapsWithinHalfTheScreen)
{
    QString longLine;
    // The phrase is repeated until the text reaches at least 600 characters, which is far wider
    // than half a screen in one line.
    while (longLine.size() < 600)
        longLine += QStringLiteral("The park list could not be checked today ");
    TabcMessageDialog d;
    d.ButtonCaptions = {"Ok"};
    d.Buttons = {K::mbOK};
    d.DlgType = TMsgDlgType::mtInformation;
    d.Message = {longLine};
    execute(d, [&](QDialog *w) {
        const Units u(w);
        auto *message = w->findChild<QLabel *>(QStringLiteral("Message"));
        ASSERT_NE(message, nullptr);
        const int halfScreen = QGuiApplication::primaryScreen()->geometry().width() / 2;
        const QFontMetrics fm(w->font());
        EXPECT_LE(message->width(), halfScreen);
        // The text wraps at spaces, so the label falls short of half the screen by less than the
        // width of "could " plus one pixel.
        EXPECT_GT(message->width(), halfScreen - fm.horizontalAdvance(QStringLiteral("could ")) - 1);
        EXPECT_GE(message->height(), 3 * fm.height());
        // The label is tall enough for the wrapped text it shows.
        EXPECT_GE(message->height(), message->heightForWidth(message->width()));
        EXPECT_EQ(w->width(), message->x() + message->width() + u.x(9));
        buttonsOf(w).value(0)->click();
    });
}

// "Errors in Log Conversion" with 70 entries: the window stays on the screen with its OK, and the
// list scrolls.
TEST_F(SharedDialog, MessageTallerThanTheScreenScrollsAndKeepsTheButtonsOnIt)
{
    TabcMessageDialog d;
    d.ButtonCaptions = {"OK"};
    d.Buttons = {K::mbOK};
    d.DlgType = TMsgDlgType::mtWarning;
    d.Caption = QStringLiteral("Errors in Log Conversion");
    for (int i = 1; i <= 70; ++i)
        d.Message << QStringLiteral("No conversion for park: KFF-%1; ID: KFF-%1 used     ").arg(i, 4, 10, QLatin1Char('0'));
    const int r = execute(d, [&](QDialog *w) {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QFontMetrics fm(w->font());
        // The case needs a message taller than the available screen; on a taller screen the ASSERT
        // stops the test instead of letting it pass without scrolling.
        ASSERT_GT(70 * fm.height(), screen.height()); // the case needs a message taller than the screen
        EXPECT_TRUE(screen.contains(w->geometry())) << w->geometry().y() << " " << w->geometry().height();
        const auto buttons = buttonsOf(w);
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_TRUE(w->rect().contains(buttons[0]->geometry()));
        auto *scroll = w->findChild<QScrollArea *>(QStringLiteral("MessageScroll"));
        ASSERT_NE(scroll, nullptr);
        EXPECT_TRUE(w->rect().contains(scroll->geometry()));
        // The scroll area ends above the button, so the button never covers the list.
        EXPECT_LT(scroll->geometry().bottom(), buttons[0]->y());
        EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
        // The whole message is there to scroll through, each line unwrapped.
        auto *message = scroll->findChild<QLabel *>(QStringLiteral("Message"));
        ASSERT_NE(message, nullptr);
        // Inside the scroll area the label keeps the full height of all 70 lines.
        EXPECT_GE(message->height(), 70 * fm.height());
        EXPECT_GE(message->height(), message->heightForWidth(message->width()));
        buttons[0]->click();
    });
    EXPECT_EQ(r, ModalResult::mrOk);
}

// A message that fits is shown whole, without a scroll area.
TEST_F(SharedDialog, MessageThatFitsDoesNotScroll)
{
    TabcMessageDialog d;
    d.ButtonCaptions = {"OK"};
    d.Buttons = {K::mbOK};
    d.DlgType = TMsgDlgType::mtWarning;
    d.Message = {QStringLiteral("One line"), QStringLiteral("Two lines")};
    execute(d, [&](QDialog *w) {
        // The label is a direct child of the window, so no scroll area was put around it.
        EXPECT_EQ(w->findChild<QScrollArea *>(QStringLiteral("MessageScroll")), nullptr);
        EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("Message"))->parentWidget(), w);
        buttonsOf(w).value(0)->click();
    });
}

// The dialogs open over the window the user works in, not in the middle of the screen.
TEST_F(SharedDialog, DialogsAreCentredOnTheActiveWindow)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // `tool` is a separate top-level window owned by `main` and placed in the bottom-right corner.
    // Its centre is therefore away from both the screen's centre and main's.
    QWidget main, tool(&main, Qt::Window);
    main.setGeometry(screen.left(), screen.top(), 600, 400);
    tool.setGeometry(screen.right() - 420, screen.bottom() - 320, 400, 300);
    main.show();
    tool.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tool));
    tool.activateWindow();
    QApplication::setActiveWindow(&tool);
    ASSERT_EQ(QApplication::activeWindow(), &tool);

    TabcMessageDialog d;
    d.ButtonCaptions = {"OK"};
    d.Buttons = {K::mbOK};
    d.DlgType = TMsgDlgType::mtInformation;
    d.Message = {QStringLiteral("Parks List out-of-date")};
    execute(d, [&](QDialog *w) {
        // The dialog's centre must be within 2 pixels of the tool's centre, which leaves room for
        // rounding half sizes.
        EXPECT_LE((w->frameGeometry().center() - tool.frameGeometry().center()).manhattanLength(), 2)
            << QDebug::toString(w->frameGeometry()).toStdString();
        EXPECT_TRUE(screen.contains(w->frameGeometry()));
        buttonsOf(w).value(0)->click();
    });
    // The next dialog comes before any window is active again: it goes where the last one did.
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    execute(d, [&](QDialog *w) {
        EXPECT_LE((w->frameGeometry().center() - tool.frameGeometry().center()).manhattanLength(), 2)
            << QDebug::toString(w->frameGeometry()).toStdString();
        buttonsOf(w).value(0)->click();
    });
    QApplication::setActiveWindow(&tool);
    // The presenter's plain-message path is centred the same way.
    whileShown(
        [&] {
            presenter.showMessage(QStringLiteral("No spot selected..."));
            return 0;
        },
        [&](QDialog *w) {
            EXPECT_LE((w->frameGeometry().center() - tool.frameGeometry().center()).manhattanLength(), 2)
                << QDebug::toString(w->frameGeometry()).toStdString();
            w->accept();
        });
}

TEST_F(SharedDialog, LongButtonCaptionWidensItsButton)
{
    const QString longCaption = QStringLiteral("Convert the file anyway, please");
    TabcMessageDialog d;
    d.ButtonCaptions = {longCaption, "Cancel"};
    d.Buttons = {K::mbOK, K::mbCancel};
    d.DlgType = TMsgDlgType::mtWarning;
    d.Message = {QStringLiteral("Parks List out-of-date")};
    execute(d, [&](QDialog *w) {
        const Units u(w);
        const QFontMetrics fm(w->font());
        const auto buttons = buttonsOf(w);
        ASSERT_EQ(buttons.size(), 2);
        // Guards the precondition: the caption plus 15 pixels must exceed the minimum button
        // width, or the minimum would win and the widening would go untested.
        ASSERT_GT(fm.horizontalAdvance(longCaption) + 15, u.x(42));
        EXPECT_EQ(buttons[0]->width(), fm.horizontalAdvance(longCaption) + 15);
        EXPECT_EQ(buttons[1]->width(), u.x(42));
        EXPECT_EQ(buttons[0]->objectName(), longCaption);
        buttons[0]->click();
    });
}

TEST_F(SharedDialog, EmptyLineIsShownAsABlankLine)
{
    TabcMessageDialog d;
    d.ButtonCaptions = {"Ok"};
    d.Buttons = {K::mbOK};
    d.DlgType = TMsgDlgType::mtInformation;
    d.Message = {QStringLiteral("First line"), QString(), QStringLiteral("Third line ")};
    execute(d, [](QDialog *w) {
        auto *message = w->findChild<QLabel *>(QStringLiteral("Message"));
        ASSERT_NE(message, nullptr);
        // An empty line in the message becomes an empty line between the joined '\n' breaks.
        EXPECT_EQ(message->text(), QStringLiteral("First line\n\nThird line "));
        const QFontMetrics fm(w->font());
        const auto rect = [&](const QString &t) {
            return fm.boundingRect(QRect(0, 0, 1000, 0), Qt::TextWordWrap | Qt::TextExpandTabs, t);
        };
        // The label is exactly as tall as its text laid out 1000 pixels wide, and taller than the
        // same text without the blank line.
        EXPECT_EQ(message->height(), rect(message->text()).height());
        EXPECT_GT(message->height(), rect(QStringLiteral("First line\nThird line ")).height());
        buttonsOf(w).value(0)->click();
    });
}

TEST_F(SharedDialog, TooFewCaptionsShowNothing)
{
    TabcMessageDialog d;
    d.ButtonCaptions = {"Yes"};
    d.Buttons = {K::mbYes, K::mbNo};
    // With one caption for two buttons, Execute throws before it builds any window, so no modal
    // widget is left behind.
    EXPECT_THROW(d.Execute(), std::out_of_range);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(SharedDialog, PlainMessageHasOneOkButton)
{
    QString shown;
    QStringList buttons;
    whileShown([&] { presenter.showMessage(QStringLiteral("Import complete: 12 parks")); return 0; },
               [&](QDialog *w) {
                   auto *box = qobject_cast<QMessageBox *>(w);
                   ASSERT_NE(box, nullptr);
                   shown = box->text();
                   // Mnemonic ampersands are removed so the plain texts can be compared.
                   for (auto *b : box->buttons())
                       buttons << b->text().remove(QLatin1Char('&'));
                   box->button(QMessageBox::Ok)->click();
               });
    EXPECT_EQ(shown, QStringLiteral("Import complete: 12 parks"));
    EXPECT_EQ(buttons, QStringList{"OK"});
}

// A plain message taller than the screen (a park-list save that reached none of 150 parks) scrolls
// and keeps its OK on the screen.
TEST_F(SharedDialog, PlainMessageTallerThanTheScreenScrolls)
{
    // A heading, a blank line and 150 park lines make up the message.
    QStringList lines{QStringLiteral("These edits were not stored:"), QString()};
    for (int i = 1; i <= 150; ++i)
        lines << QStringLiteral("KFF-%1 | K-0000 | A park").arg(i, 4, 10, QLatin1Char('0'));
    whileShown(
        [&] {
            presenter.showMessage(lines.join(QLatin1Char('\n')));
            return 0;
        },
        [&](QDialog *w) {
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            EXPECT_TRUE(screen.contains(w->frameGeometry())) << QDebug::toString(w->frameGeometry()).toStdString();
            auto *box = qobject_cast<QMessageBox *>(w);
            ASSERT_NE(box, nullptr);
            QAbstractButton *ok = box->button(QMessageBox::Ok);
            ASSERT_NE(ok, nullptr);
            // OK may sit inside nested widgets, so its rectangle is mapped into the window's
            // coordinates before the containment check.
            EXPECT_TRUE(w->rect().contains(QRect(ok->mapTo(w, QPoint()), ok->size())));
            auto *scroll = w->findChild<QScrollArea *>(QStringLiteral("MessageScroll"));
            ASSERT_NE(scroll, nullptr);
            EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
            EXPECT_EQ(box->text(), lines.join(QLatin1Char('\n')));
            ok->click();
        });
}

// The builder on its own: labelled inputs, seeded values, masking, lists and close validation.
TEST(ConfigurableDialog, InvalidInputKeepsTheWindowOpenWithTheFocusOnIt)
{
    TConfigurableDialog d;
    d.Caption = QStringLiteral("Log in");
    d.DlgType = TMsgDlgType::mtCustom;
    d.Message = QStringLiteral("Your account\n");
    d.CreateButton(QStringLiteral("OK"), ModalResult::mrOk);
    d.CreateButton(QStringLiteral("Cancel"), ModalResult::mrCancel);
    d.CreateEdit(QStringLiteral("User name")).WithValue(QStringLiteral("vk1abc"));
    // The second argument marks this input as the focused one, which is why the focus starts on
    // it.
    d.CreateEdit(QStringLiteral("Password"), true).AsPassword().WithMaxLength(8);
    TConfigurableDialogEdit &band = d.CreateEdit(QStringLiteral("Band"));
    band.ValueList() = QStringList{"20m", "40m", "80m"};
    band.ValueMustBeInList = true;
    // With the list required, the band input becomes a non-editable combo box showing the seeded
    // value.
    band.Value = QStringLiteral("40m");

    QList<int> seenResults;
    QStringList seenValues;
    // Records every validation call. It refuses only an empty password, and only when the answer
    // is OK.
    d.OnValidateEdit = [&](TConfigurableDialog *sender, int result, TConfigurableDialogEdit *edit, const QString &value, bool &valid) {
        EXPECT_EQ(sender, &d);
        seenResults << result;
        seenValues << edit->Caption + "=" + value;
        if (result == ModalResult::mrOk && edit->Caption == "Password" && value.isEmpty())
            valid = false;
    };

    const int r = whileShown([&] { return d.Execute(); }, [&](QDialog *w) {
        EXPECT_EQ(d.DialogForm(), w);
        ASSERT_EQ(d.EditArray().size(), 3u);
        auto *user = qobject_cast<QLineEdit *>(d.EditArray()[0].data());
        auto *password = qobject_cast<QLineEdit *>(d.EditArray()[1].data());
        auto *bandBox = qobject_cast<QComboBox *>(d.EditArray()[2].data());
        ASSERT_TRUE(user && password && bandBox);
        EXPECT_EQ(user->text(), "vk1abc");
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        EXPECT_EQ(password->maxLength(), 8);
        EXPECT_FALSE(bandBox->isEditable());
        EXPECT_EQ(bandBox->currentText(), "40m");
        EXPECT_EQ(w->focusWidget(), password);

        // Labels sit left of their inputs, which line up after the label column.
        auto *message = w->findChild<QLabel *>(QStringLiteral("Message"));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->text(), "Your account");
        for (QWidget *control : {static_cast<QWidget *>(user), static_cast<QWidget *>(password)}) {
            QLabel *label = nullptr;
            for (auto *l : w->findChildren<QLabel *>())
                if (l->buddy() == control)
                    label = l;
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->x(), message->x());
            EXPECT_GT(control->x(), label->x() + QFontMetrics(w->font()).horizontalAdvance(label->text()));
            EXPECT_LE(label->y(), control->y() + control->height() / 2);
            EXPECT_GE(label->geometry().bottom(), control->y() + control->height() / 2);
        }
        EXPECT_EQ(user->x(), password->x());
        EXPECT_LT(user->y(), password->y());
        EXPECT_LT(bandBox->geometry().bottom(), buttonsOf(w).value(0)->y());

        user->setFocus();
        // On the first OK the user name passes, the empty password is refused and the band is
        // never reached. The window stays open and the focus moves to the refused input.
        buttonsOf(w).value(0)->click(); // OK with no password
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->focusWidget(), password);

        password->setText(QStringLiteral("secret"));
        user->setText(QStringLiteral("VK1ABC"));
        bandBox->setCurrentIndex(0);
        buttonsOf(w).value(0)->click();
    });
    EXPECT_EQ(r, ModalResult::mrOk);
    EXPECT_EQ(d.DialogForm(), nullptr);
    // The five calls all carry the OK answer: two from the first click and three from the second.
    EXPECT_EQ(seenResults, (QList<int>{1, 1, 1, 1, 1}));
    EXPECT_EQ(seenValues, (QStringList{"User name=vk1abc", "Password=", "User name=VK1ABC", "Password=secret", "Band=20m"}));
    // The inputs' texts come back as the items' values.
    EXPECT_EQ(d.Edits().Items(0).Value, "VK1ABC");
    EXPECT_EQ(d.Edits().Items(1).Value, "secret");
    EXPECT_EQ(d.Edits().Items(2).Value, "20m");
}

TEST(ConfigurableDialog, CancelIsValidatedTooAndDismissCloses)
{
    TConfigurableDialog d;
    d.Message = QStringLiteral("Name?");
    d.CreateButton(QStringLiteral("OK"), ModalResult::mrOk);
    d.CreateButton(QStringLiteral("Cancel"), ModalResult::mrCancel);
    d.CreateEdit(QStringLiteral("Name"));
    QList<int> seen;
    d.OnValidateEdit = [&](TConfigurableDialog *, int result, TConfigurableDialogEdit *, const QString &, bool &valid) {
        seen << result;
        valid = result != ModalResult::mrCancel;
    };
    const int r = whileShown([&] { return d.Execute(); }, [&](QDialog *w) {
        // The close box answers Cancel, and the handler refuses it, so the window stays visible.
        w->close(); // the close box answers Cancel, which this handler refuses
        EXPECT_TRUE(w->isVisible());
        // Dismiss goes through validation with its own answer, which the handler accepts, so
        // Execute returns that answer.
        d.Dismiss(ModalResult::mrRetry);
    });
    EXPECT_EQ(r, ModalResult::mrRetry);
    EXPECT_EQ(seen, (QList<int>{ModalResult::mrCancel, ModalResult::mrRetry}));
}

TEST(ConfigurableDialog, FocusedFlagIsHeldByOneItemAtMost)
{
    TConfigurableDialog d;
    auto &a = d.CreateEdit(QStringLiteral("A"), true);
    auto &b = d.CreateEdit(QStringLiteral("B"));
    // Marking one item focused clears the flag on the other. SetTheFocus, on the other hand, sets
    // only its own flag, so both can end up set.
    b.SetFocused(true);
    EXPECT_FALSE(a.Focused());
    EXPECT_TRUE(b.Focused());
    a.SetTheFocus(); // sets only its own flag
    EXPECT_TRUE(a.Focused());
    EXPECT_TRUE(b.Focused());
    EXPECT_FALSE(b.UseList());
    // Merely reading the list does not turn UseList on; adding an item to it does.
    b.ValueList();
    EXPECT_FALSE(b.UseList());
    b.ValueList() << "x";
    EXPECT_TRUE(b.UseList());
}

TEST(ConfigurableDialog, ItemsRefuseControlsTheyCannotFill)
{
    TConfigurableDialog d;
    auto &button = d.CreateButton(QStringLiteral("Go"), 1);
    QLabel label;
    // A button item cannot fill a label, and an edit item cannot fill a push button. An edit item
    // assigned to a label puts its caption in the label.
    EXPECT_THROW(button.AssignTo(&label), AppError);
    auto &edit = d.CreateEdit(QStringLiteral("Name"));
    QPushButton push;
    EXPECT_THROW(edit.AssignTo(&push), AppError);
    edit.AssignTo(&label);
    EXPECT_EQ(label.text(), "Name");
}

TEST(ConfigurableDialog, MessageFormatFillsEachArgumentOnce)
{
    TConfigurableDialog d;
    // The arguments are filled in a single pass, so the first argument, "%2", is not replaced
    // again by "VK".
    d.SetMessageFmt(QStringLiteral("%1 parks in %2"), {QStringLiteral("%2"), QStringLiteral("VK")});
    EXPECT_EQ(d.Message, "%2 parks in VK");
}

} // namespace
