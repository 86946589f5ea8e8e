// Prints what a screen reader's queries on the activity log's text cost (characterCount, a part
// of the text, the line, word and character at an offset, the selection and the cursor), and
// select-all and copy, on a log of 1,000,000 lines beside the same on 100 lines: a query
// should cost what it returns, not the length of the log. The copy of the whole log is
// printed too; it is proportional to what is copied.
//
// Usage: bench_activitylog [lines]   (default 1000000)

#include "core/ui/ActivityLogView.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Builds n distinct lines in which every fifth one (index 4, 9, 14 and so on) is a separator row;
// for n = 10 that gives 8 park lines and 2 separators, so the long log has a mix of line lengths
// like a real one.
QStringList logLines(qsizetype n)
{
    QStringList lines;
    // Reserving n entries up front keeps a million appends from reallocating the list, so the
    // printed fill time is mostly the view's own work.
    lines.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        lines << (i % 5 == 4 ? QStringLiteral("-----------------------------")
                             : QStringLiteral("Inserting POTA reference VK-%1: Park number %2").arg(i).arg(i * 7));
    return lines;
}

// The median of `runs` timings of `query`, in milliseconds.
double medianMs(const std::function<void()> &query, int runs = 21)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        query();
        // nsecsElapsed is used instead of elapsed because many queries take well under a
        // millisecond and would otherwise read as 0.
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    // With the default 21 runs the sorted vector's index 10 is the middle timing, so a few slow
    // runs (first layout, cold caches) do not move the result.
    return ms[ms.size() / 2];
}

// A row of the printed table: its label and the work run on a view and that view's accessible text
// interface; the view itself is passed for rows that call the widget's selectAll and copy
// directly.
struct Query
{
    const char *name;
    std::function<void(ActivityLogView &, QAccessibleTextInterface &)> run;
};

} // namespace

int main(int argc, char **argv)
{
    // The offscreen plugin lets the widgets and their accessibility interfaces be built without a
    // display; a platform the caller already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A non-numeric argument converts to 0, which leaves the long log empty.
    const qsizetype longLines = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    // Every query adds its result to this volatile so the compiler cannot drop the call; the
    // return value below tests it for the same reason.
    volatile qsizetype sink = 0;
    // Computed anew on each call, so characterCount's own cost is part of every query that uses
    // the middle.
    const auto middle = [](QAccessibleTextInterface &t) { return t.characterCount() / 2; };
    const Query queries[] = {
        {"characterCount", [&](ActivityLogView &, QAccessibleTextInterface &t) { sink = sink + t.characterCount(); }},
        {"text(mid, mid+200)",
         [&](ActivityLogView &, QAccessibleTextInterface &t) {
             sink = sink + t.text(middle(t), middle(t) + 200).size();
         }},
        {"textAtOffset(mid, line)",
         [&](ActivityLogView &, QAccessibleTextInterface &t) {
             int s = 0, e = 0;
             sink = sink + t.textAtOffset(middle(t), QAccessible::LineBoundary, &s, &e).size();
         }},
        {"textAtOffset(mid, word)",
         [&](ActivityLogView &, QAccessibleTextInterface &t) {
             int s = 0, e = 0;
             sink = sink + t.textAtOffset(middle(t), QAccessible::WordBoundary, &s, &e).size();
         }},
        {"textAfterOffset(mid, char)",
         [&](ActivityLogView &, QAccessibleTextInterface &t) {
             int s = 0, e = 0;
             sink = sink + t.textAfterOffset(middle(t), QAccessible::CharBoundary, &s, &e).size();
         }},
        {"offsetAtPoint",
         [&](ActivityLogView &, QAccessibleTextInterface &t) {
             sink = sink + t.offsetAtPoint({5, 5});
         }},
        {"setSelection(mid, mid+80)",
         [&](ActivityLogView &, QAccessibleTextInterface &t) { t.setSelection(0, middle(t), middle(t) + 80); }},
        {"selection",
         [&](ActivityLogView &, QAccessibleTextInterface &t) {
             int s = 0, e = 0;
             // The rows run in array order on the same views, so this reads the 80-character
             // selection left by the setSelection row before it.
             t.selection(0, &s, &e);
             sink = sink + e - s;
         }},
        {"cursorPosition", [&](ActivityLogView &, QAccessibleTextInterface &t) { sink = sink + t.cursorPosition(); }},
        {"select all, then selection and its text",
         [&](ActivityLogView &v, QAccessibleTextInterface &t) {
             v.selectAll();
             int s = 0, e = 0;
             t.selection(0, &s, &e);
             // At most 200 characters are fetched, so this row measures select-all and the
             // selection query rather than copying the log; the next row measures the copy.
             sink = sink + t.text(s, std::min(e, s + 200)).size();
         }},
        {"select all and copy (the whole log)",
         [&](ActivityLogView &v, QAccessibleTextInterface &) {
             v.selectAll();
             v.copy();
         }},
    };

    std::printf("Activity log: %lld lines beside 100 lines, median of 21 runs each (ms)\n",
                static_cast<long long>(longLines));
    ActivityLogView shortLog;
    ActivityLogView longLog;
    shortLog.appendLines(logLines(100));
    QElapsedTimer fill;
    fill.start();
    longLog.appendLines(logLines(longLines));
    std::printf("  (filling the long log: %lld ms)\n", static_cast<long long>(fill.elapsed()));
    // Each view's text interface is taken once and reused for every query, so the timings hold no
    // lookup cost.
    QAccessibleTextInterface *shortText = QAccessible::queryAccessibleInterface(&shortLog)->textInterface();
    QAccessibleTextInterface *longText = QAccessible::queryAccessibleInterface(&longLog)->textInterface();
    std::printf("  %-42s %12s %12s %8s\n", "query", "100 lines", "long log", "ratio");
    for (const Query &q : queries) {
        const double s = medianMs([&] { q.run(shortLog, *shortText); });
        const double l = medianMs([&] { q.run(longLog, *longText); });
        // A ratio near 1 means the query costs the same on both logs; 0.0 is printed when the
        // short timing is zero.
        std::printf("  %-42s %12.4f %12.4f %8.1f\n", q.name, s, l, s > 0 ? l / s : 0.0);
    }
    // Clears what the copy row left so the whole long log does not remain on the system clipboard
    // after exit.
    QGuiApplication::clipboard()->clear();
    return sink == -1 ? 1 : 0;
}
