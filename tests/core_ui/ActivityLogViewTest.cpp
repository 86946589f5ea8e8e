// The activity log's view offscreen: lines split and kept as a plain-text box keeps them, the end
// followed while it is in view, and text selected with the mouse or keys and copied.
#include "core/ui/ActivityLogView.h"
#include "core/ui/PlainAccessibleText.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class LogView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFont mono(QStringLiteral("Bitstream Vera Sans Mono"), 9);
        mono.setStyleHint(QFont::Monospace);
        view.setFont(mono);
        view.resize(400, 200);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    qreal rowHeight() const { return QFontMetricsF(view.font()).height(); }

    // A point just inside the character at `column` of an unwrapped line shown `row` rows down.
    QPoint at(int row, const QString &line, int column) const
    {
        const QFontMetricsF fm(view.font());
        return QPoint(int(4 + fm.horizontalAdvance(line.left(column)) + 1),
                      int(4 + (row + 0.5) * rowHeight()));
    }

    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, to, view.viewport()->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, to);
    }

    ActivityLogView view;
};

TEST_F(LogView, KeepsLinesAsAPlainTextBoxDoes)
{
    struct Case
    {
        QStringList set;
        QStringList append;
        QStringList expected;
    };
    const Case cases[] = {
        {{QString()}, {}, {}},                         // one empty line is an empty box
        {{}, {QString()}, {}},                         // and stays one when appended to it
        {{}, {QString(), QString(), QStringLiteral("x")}, {QStringLiteral("x")}},
        {{}, {QStringLiteral("\nx")}, {QString(), QStringLiteral("x")}}, // a text that starts with a break
        {{QStringLiteral("a")}, {QString()}, {QStringLiteral("a"), QString()}},
        {{QStringLiteral("a\r\nb"), QStringLiteral("c\rd")}, {QStringLiteral("e\nf\n")},
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
          QStringLiteral("e"), QStringLiteral("f"), QString()}},
        {{QStringLiteral("tab\there   ")}, {QStringLiteral("p\u2029q")},
         {QStringLiteral("tab\there   "), QStringLiteral("p"), QStringLiteral("q")}},
    };
    for (const Case &c : cases) {
        view.setLines(c.set);
        view.appendLines(c.append);
        EXPECT_EQ(view.lines(), c.expected) << c.set.join('|').toStdString();
        EXPECT_EQ(view.isEmpty(), c.expected.isEmpty());
    }
}

TEST_F(LogView, FollowsTheEndOnlyWhileTheEndIsShown)
{
    const int fit = int((view.viewport()->height() - 4) / rowHeight());
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << QStringLiteral("line %1").arg(i);
    view.appendLines(lines);
    ASSERT_TRUE(view.showsEnd());
    EXPECT_EQ(view.topLine(), 100 - fit);

    view.verticalScrollBar()->setValue(10);
    view.appendLines({QStringLiteral("more")});
    EXPECT_EQ(view.topLine(), 10);

    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_EQ(view.topLine(), 101 - fit);
    view.appendLines({QStringLiteral("and more")});
    EXPECT_EQ(view.topLine(), 102 - fit);

    // Taller, the view shows more of the end and still follows it.
    view.resize(400, 400);
    QCoreApplication::processEvents();
    const int taller = int((view.viewport()->height() - 4) / rowHeight());
    EXPECT_EQ(view.topLine(), 102 - taller);

    QTest::keyClick(&view, Qt::Key_Home);
    EXPECT_EQ(view.topLine(), 0);
    view.clear();
    EXPECT_EQ(view.topLine(), 0);
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 0);
}

TEST_F(LogView, TheLastLineIsWhollyInViewAtTheEndEvenWhenItWraps)
{
    view.resize(200, 150);
    QCoreApplication::processEvents();
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << QStringLiteral("short %1").arg(i);
    const QString longLine = QStringLiteral("Converting Log file: VK3TST@VKFF-0630 20260412.adi "
                                            "with a park-to-park contact to ZL1ABC at ZLFF-0042 ");
    lines << longLine;
    view.appendLines(lines);
    ASSERT_TRUE(view.showsEnd());
    // From the top of the view to its lowest point: the whole long line is taken.
    const QPoint top(5, 5);
    const QPoint bottom(5, view.viewport()->height() - 2);
    drag(top, bottom);
    EXPECT_TRUE(view.selectedText().endsWith(QLatin1Char('\n') + longLine)) << view.selectedText().toStdString();
    // One line further up, the long line no longer fits: the end could not start higher.
    view.verticalScrollBar()->setValue(view.topLine() - 1);
    drag(top, bottom);
    EXPECT_FALSE(view.selectedText().endsWith(longLine)) << view.selectedText().toStdString();
    EXPECT_TRUE(view.selectedText().startsWith(QStringLiteral("short ")));
}

TEST_F(LogView, SelectsWithTheMouseAndKeysAndCopies)
{
    const QStringList lines = {QStringLiteral("Parks List is up-to-date"),
                               QStringLiteral("-----------------------------"), QString(),
                               QStringLiteral("Converting Log file: VK3TST_20260412.ADI")};
    view.setLines(lines);
    QClipboard *clipboard = QGuiApplication::clipboard();

    // From "List" on the first line to just after "Converting" on the last.
    drag(at(0, lines[0], 6), at(3, lines[3], 10));
    EXPECT_EQ(view.selectedText(),
              QStringLiteral("List is up-to-date\n-----------------------------\n\nConverting"));
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), view.selectedText());

    // Shift and a click move the selection's end, keeping its start.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, at(0, lines[0], 10));
    EXPECT_EQ(view.selectedText(), QStringLiteral("List"));

    // Dragging backwards selects the same text.
    drag(at(3, lines[3], 10), at(3, lines[3], 0));
    EXPECT_EQ(view.selectedText(), QStringLiteral("Converting"));

    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at(3, lines[3], 22));
    EXPECT_EQ(view.selectedText(), QStringLiteral("VK3TST_20260412"));

    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.selectedText(), lines.join(QLatin1Char('\n')));
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), lines.join(QLatin1Char('\n')));

    // A click alone selects nothing and copies nothing over what was copied.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at(1, lines[1], 3));
    EXPECT_FALSE(view.hasSelection());
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), lines.join(QLatin1Char('\n')));

    // New lines leave a selection as it was; a new text drops it.
    drag(at(0, lines[0], 0), at(0, lines[0], 5));
    view.appendLines({QStringLiteral("later")});
    EXPECT_EQ(view.selectedText(), QStringLiteral("Parks"));
    view.setLines({QStringLiteral("fresh")});
    EXPECT_FALSE(view.hasSelection());
}

// A screen reader reads the log as one read-only text and follows its selection both ways.
TEST_F(LogView, AScreenReaderReadsTheTextAndItsSelection)
{
    const QStringList lines = {QStringLiteral("Parks List is up-to-date"), QString(),
                               QStringLiteral("Converting Log file: VK3TST_20260412.ADI")};
    view.setLines(lines);
    QAccessibleInterface *log = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(log, nullptr);
    QAccessibleTextInterface *text = log->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(log->state().readOnly);
    const QString all = lines.join(QLatin1Char('\n'));
    EXPECT_EQ(text->characterCount(), all.size());
    EXPECT_EQ(text->text(0, text->characterCount()), all);
    EXPECT_EQ(log->text(QAccessible::Value), all);

    drag(at(0, lines[0], 6), at(2, lines[2], 10));
    ASSERT_EQ(text->selectionCount(), 1);
    int start = 0, end = 0;
    text->selection(0, &start, &end);
    EXPECT_EQ(text->text(start, end), view.selectedText());

    const int from = int(all.indexOf(QStringLiteral("VK3TST")));
    text->setSelection(0, from, from + 6);
    EXPECT_EQ(view.selectedText(), QStringLiteral("VK3TST"));
    text->removeSelection(0);
    EXPECT_FALSE(view.hasSelection());
}

using Finder = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int *, int *) const;

// Qt's own rules on the whole text with a line break put before and after it (without them
// Qt's rules never return at the text's very start or end), what they find there cut off.
QString inWholeText(const QString &all, Finder find, int offset, QAccessible::TextBoundaryType type, int *start,
                    int *end)
{
    const int n = int(all.size());
    if (type == QAccessible::NoBoundary || offset < -1 || offset > n || n == 0)
        return (PlainAccessibleText(all).*find)(offset, type, start, end);
    const PlainAccessibleText padded(QLatin1Char('\n') + all + QLatin1Char('\n'));
    int s = -1, e = -1;
    (padded.*find)((offset == -1 ? n : offset) + 1, type, &s, &e);
    *start = *end = -1;
    if (s < 0)
        return {};
    const int from = std::clamp(s - 1, 0, n);
    const int to = std::clamp(e - 1, 0, n);
    if (from >= to && e > s)
        return {};
    *start = from;
    *end = to;
    return all.mid(from, to - from);
}

// Words, sentences, lines and characters before, at and after every offset: what a screen reader
// gets from the log's lines is what Qt's rules find in the whole text in one string.
TEST_F(LogView, AScreenReaderFindsWordsAndLinesAsInTheWholeText)
{
    const QList<QStringList> logs = {
        {QStringLiteral("Parks List is up-to-date. Next one! And (a third)?"), QString(), QStringLiteral("   "),
         QStringLiteral("Converting Log file: VK3TST_20260412.ADI"), QStringLiteral("  two  spaces  "),
         QStringLiteral("e\u0301t\u00e9 \U0001F1E6\U0001F1FA\U0001F1F3\U0001F1FF flags"), QStringLiteral("end.")},
        {QStringLiteral("-----------------------------"), QStringLiteral("word  "), QStringLiteral("   "), QString(),
         QStringLiteral("  "), QStringLiteral(" next")},
        {QString(), QString(), QStringLiteral("x")},
        {QStringLiteral("single")},
        {QStringLiteral("Mr. Smith went. He said \"hi.\" Then"), QStringLiteral("left..."), QString()},
    };
    const std::pair<const char *, Finder> finders[] = {
        {"before", &QAccessibleTextInterface::textBeforeOffset},
        {"at", &QAccessibleTextInterface::textAtOffset},
        {"after", &QAccessibleTextInterface::textAfterOffset},
    };
    const QAccessible::TextBoundaryType types[] = {QAccessible::CharBoundary,     QAccessible::WordBoundary,
                                                   QAccessible::SentenceBoundary, QAccessible::ParagraphBoundary,
                                                   QAccessible::LineBoundary,     QAccessible::NoBoundary};
    for (const QStringList &lines : logs) {
        view.setLines(lines);
        QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(&view)->textInterface();
        ASSERT_NE(text, nullptr);
        const QString all = lines.join(QLatin1Char('\n'));
        ASSERT_EQ(text->characterCount(), all.size());
        for (const auto &[name, find] : finders) {
            for (const QAccessible::TextBoundaryType type : types) {
                for (int offset = -2; offset <= int(all.size()) + 1; ++offset) {
                    int start = -5, end = -5, wholeStart = -5, wholeEnd = -5;
                    const QString got = (text->*find)(offset, type, &start, &end);
                    const QString expected = inWholeText(all, find, offset, type, &wholeStart, &wholeEnd);
                    EXPECT_EQ(got, expected)
                        << name << " type " << type << " offset " << offset << " in " << lines.join('|').toStdString();
                    EXPECT_EQ(std::pair(start, end), std::pair(wholeStart, wholeEnd))
                        << name << " type " << type << " offset " << offset;
                }
            }
        }
    }
    // A few answers as a reader says them.
    view.setLines(logs[0]);
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(&view)->textInterface();
    const QString all = logs[0].join(QLatin1Char('\n'));
    const int converting = int(all.indexOf(QStringLiteral("Converting")));
    int start = -1, end = -1;
    EXPECT_EQ(text->textAtOffset(converting + 3, QAccessible::WordBoundary, &start, &end),
              QStringLiteral("Converting"));
    EXPECT_EQ(std::pair(start, end), std::pair(converting, converting + 10));
    EXPECT_EQ(text->textAtOffset(converting + 3, QAccessible::LineBoundary, &start, &end), logs[0][3] + u'\n');
    EXPECT_EQ(text->textAfterOffset(converting + 3, QAccessible::LineBoundary, &start, &end), logs[0][4] + u'\n');
    EXPECT_EQ(text->textAtOffset(0, QAccessible::SentenceBoundary, &start, &end),
              QStringLiteral("Parks List is up-to-date. "));
    EXPECT_EQ(text->textAtOffset(int(all.size()), QAccessible::SentenceBoundary, &start, &end), QStringLiteral("end."));
    EXPECT_EQ(text->textBeforeOffset(-1, QAccessible::CharBoundary, &start, &end), QStringLiteral("."));
}

// On a long log the parts read, the selection and the cursor are those of the joined text.
TEST_F(LogView, AScreenReaderReadsPartsOfALongLog)
{
    QStringList lines;
    for (int i = 0; i < 20000; ++i)
        lines << (i % 7 == 3 ? QString()
                             : QStringLiteral("Inserting POTA reference VK-%1: Park %2").arg(i).arg(i * 37));
    view.appendLines(lines);
    const QString all = lines.join(QLatin1Char('\n'));
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(&view)->textInterface();
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->characterCount(), all.size());
    const int n = int(all.size());
    const std::pair<int, int> ranges[] = {{0, 0},          {0, 1},  {0, 50},    {n / 2, n / 2 + 300}, {n - 40, n},
                                          {n - 1, n + 10}, {-5, 3}, {700, 650}, {n / 3, 2 * n / 3}};
    for (const auto &[from, to] : ranges) {
        const int a = std::clamp(from, 0, n);
        EXPECT_EQ(text->text(from, to), all.mid(a, std::max(0, std::min(to, n) - a))) << from << ".." << to;
    }
    for (const int at : {0, 1, n / 2, n - 1}) {
        text->setSelection(0, at, std::min(n, at + 120));
        int start = -1, end = -1;
        text->selection(0, &start, &end);
        EXPECT_EQ(std::pair(start, end), std::pair(at, std::min(n, at + 120))) << at;
        EXPECT_EQ(view.selectedText(), all.mid(at, 120)) << at;
        text->setCursorPosition(at);
        EXPECT_EQ(text->cursorPosition(), at);
    }
    text->setCursorPosition(n);
    EXPECT_EQ(text->cursorPosition(), n);
    EXPECT_EQ(text->selectionCount(), 0);
    view.selectAll();
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(std::pair(start, end), std::pair(0, n));
    EXPECT_EQ(view.selectedText(), all);
    int lineStart = -1, lineEnd = -1;
    const int middle = int(all.indexOf(QStringLiteral("VK-10001:")));
    EXPECT_EQ(text->textAtOffset(middle, QAccessible::LineBoundary, &lineStart, &lineEnd),
              lines[10001] + QLatin1Char('\n'));
    EXPECT_EQ(lineStart, middle - int(QStringLiteral("Inserting POTA reference ").size()));
}

} // namespace
