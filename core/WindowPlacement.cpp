#include "core/WindowPlacement.h"

#include "core/Reg.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <vector>

namespace {

// About a title bar's height: what of a window must stay in sight.
constexpr int kTitleHeight = 32;
// Corners nearer than this look like one place.
constexpr int kNearCorner = 48;

qint64 areaOf(const QRect &r)
{
    return r.isValid() ? qint64(r.width()) * r.height() : 0;
}

// How much of the windows' title bars `r` covers: a window whose title bar shows can be
// brought forward.
qint64 titlesCovered(const QRect &r, const QList<QRect> &windows)
{
    qint64 covered = 0;
    for (const QRect &w : windows)
        covered += areaOf(r.intersected(QRect(w.topLeft(), QSize(w.width(), std::min(w.height(), kTitleHeight)))));
    return covered;
}

// How much of `r` the windows cover, overlaps counted once.
qint64 hiddenArea(const QRect &r, const QList<QRect> &windows)
{
    QList<QRect> parts;
    std::vector<int> xs, ys;
    for (const QRect &w : windows) {
        const QRect part = w.intersected(r);
        if (part.isEmpty())
            continue;
        parts << part;
        xs.push_back(part.left());
        xs.push_back(part.right() + 1);
        ys.push_back(part.top());
        ys.push_back(part.bottom() + 1);
    }
    if (parts.isEmpty())
        return 0;
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    qint64 area = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i)
        for (size_t j = 0; j + 1 < ys.size(); ++j) {
            const QPoint cell(xs[i], ys[j]);
            if (std::any_of(parts.begin(), parts.end(), [&](const QRect &p) { return p.contains(cell); }))
                area += qint64(xs[i + 1] - xs[i]) * (ys[j + 1] - ys[j]);
        }
    return area;
}

// The gap between two rectangles along x plus the gap along y; 0 when they touch or overlap.
int gapBetween(const QRect &a, const QRect &b)
{
    const int dx = std::max({0, b.left() - a.right() - 1, a.left() - b.right() - 1});
    const int dy = std::max({0, b.top() - a.bottom() - 1, a.top() - b.bottom() - 1});
    return dx + dy;
}

// How far `r` lies from the nearer of the screen's left and right edges plus from the nearer
// of its top and bottom edges: 0 in a corner.
int gapToEdges(const QRect &r, const QRect &screen)
{
    return std::min(r.left() - screen.left(), screen.right() - r.right()) +
           std::min(r.top() - screen.top(), screen.bottom() - r.bottom());
}

QRect movedInto(QRect r, const QRect &screen)
{
    if (r.right() > screen.right())
        r.moveRight(screen.right());
    if (r.left() < screen.left())
        r.moveLeft(screen.left());
    if (r.bottom() > screen.bottom())
        r.moveBottom(screen.bottom());
    if (r.top() < screen.top())
        r.moveTop(screen.top());
    return r;
}

// The largest part of `r` that keeps its top-left corner and meets none of the obstacles,
// or an empty rectangle when an obstacle takes the corner.
QRect freeFromCorner(QRect r, const QList<QRect> &obstacles)
{
    for (const QRect &o : obstacles) {
        if (!r.intersects(o))
            continue;
        QRect shorter = r, narrower = r;
        if (o.top() > r.top())
            shorter.setBottom(o.top() - 1);
        else
            shorter = QRect();
        if (o.left() > r.left())
            narrower.setRight(o.left() - 1);
        else
            narrower = QRect();
        r = areaOf(shorter) >= areaOf(narrower) ? shorter : narrower;
        if (r.isEmpty())
            return QRect();
    }
    return r;
}

} // namespace

std::optional<QRect> storedPlacement(const QRect &stored, const QList<QRect> &screens)
{
    for (const QRect &screen : screens) {
        if (!stored.intersects(screen))
            continue;
        const FormPosition onScreen =
            keepOnScreen({stored.left() - screen.left(), stored.top() - screen.top(), stored.width(), stored.height()},
                         screen.size());
        return QRect(onScreen.left + screen.left(), onScreen.top + screen.top(), onScreen.width, onScreen.height);
    }
    return std::nullopt;
}

QRect firstPlacement(const QSize &frame, const QRect &owner, const QRect &keepClear, const QRect &screen,
                     const QList<QRect> &open, const QSize &minimum, const QList<QRect> &onTop, bool keptOnTop)
{
    QList<QRect> windows = open;
    if (owner.isValid() && !windows.contains(owner))
        windows << owner;
    const QRect clear = keepClear.isValid() ? keepClear.intersected(screen) : QRect();
    // The main window is the one whose bars are kept clear; a click on its tool bar brings it
    // forward over every window that is not kept on top.
    QRect main;
    for (const QRect &w : std::as_const(windows))
        if (clear.isValid() && w.contains(clear))
            main = w;
    QList<QRect> tools;
    for (const QRect &w : std::as_const(windows))
        if (w != main && !onTop.contains(w))
            tools << w;
    // Below the bars a window has the screen's height less the bars'.
    const int roomBelowBars = clear.isValid() ? screen.bottom() - clear.bottom() : screen.height();
    const QSize size = frame.boundedTo(screen.size());
    const QSize least = minimum.isValid() ? minimum.boundedTo(size) : size;

    // What a place costs, least first: its corner on another window's corner; how much of it
    // meets a window kept on top (under one it is hidden for good; over one, two windows kept
    // on top hide each other); the title bars it covers (a window whose title bar shows can be
    // brought forward); whether it hides anything; for a window kept on top, how much of the
    // other tool windows it hides for good; what it gives up of its size; how much of the main
    // window it meets (a click on the tool bar would bury a window there); what it hides; for a
    // window kept on top, its distance from the screen's edges (there it is least in the way of
    // the windows that follow); its distance from the owner; then its place in reading order, so
    // that equal places always give the same answer.
    using Cost = std::tuple<bool, qint64, qint64, bool, qint64, qint64, qint64, qint64, int, int, int, int>;
    std::optional<Cost> bestCost;
    QRect best;
    const auto consider = [&](QRect r) {
        if (r.isEmpty())
            return;
        r = movedInto(r, screen);
        if (clear.isValid() && r.intersects(clear)) {
            // Under the bars, made shorter when the screen has not the room.
            r.moveTop(clear.bottom() + 1);
            if (r.bottom() > screen.bottom())
                r.setBottom(screen.bottom());
        }
        if (r.width() < std::min(least.width(), screen.width()) ||
            r.height() < std::min(least.height(), roomBelowBars) || (clear.isValid() && r.intersects(clear)))
            return;
        const bool onACorner = std::any_of(windows.begin(), windows.end(), [&](const QRect &w) {
            return std::abs(w.left() - r.left()) < kNearCorner && std::abs(w.top() - r.top()) < kNearCorner;
        });
        const qint64 hidden = hiddenArea(r, windows);
        const Cost cost{onACorner,
                        hiddenArea(r, onTop),
                        titlesCovered(r, windows),
                        hidden > 0,
                        keptOnTop ? hiddenArea(r, tools) : 0,
                        main.isValid() ? areaOf(r.intersected(main)) : 0,
                        areaOf(QRect(QPoint(), size)) - areaOf(r),
                        hidden,
                        keptOnTop ? gapToEdges(r, screen) : 0,
                        owner.isValid() ? gapBetween(r, owner) : 0,
                        r.top(),
                        r.left()};
        if (!bestCost || cost < *bestCost) {
            bestCost = cost;
            best = r;
        }
    };

    QList<int> lefts{screen.left(), screen.right() + 1 - size.width()};
    QList<int> tops{screen.top(), screen.bottom() + 1 - size.height()};
    QList<int> freeLefts{screen.left()}, freeTops{screen.top()};
    QList<QRect> obstacles = windows;
    if (clear.isValid()) {
        obstacles << clear;
        tops << clear.bottom() + 1;
        freeTops << clear.bottom() + 1;
    }
    for (const QRect &w : std::as_const(obstacles)) {
        lefts << w.right() + 1 << w.left() - size.width();
        tops << w.bottom() + 1 << w.top() - size.height();
        freeLefts << w.right() + 1 << w.left() - size.width();
        freeTops << w.bottom() + 1;
    }
    for (int x : std::as_const(lefts))
        for (int y : std::as_const(tops)) {
            consider(QRect(QPoint(x, y), size));
            // Made smaller to stay clear of the windows kept on top.
            if (!onTop.isEmpty())
                consider(freeFromCorner(movedInto(QRect(QPoint(x, y), size), screen), onTop));
        }
    // Free space that has not the whole size: the largest part from each free corner, the
    // window's width kept on the screen.
    for (int x : std::as_const(freeLefts))
        for (int y : std::as_const(freeTops)) {
            const int left = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
            const QRect r = QRect(QPoint(left, y), size).intersected(screen);
            if (r.top() == y)
                consider(freeFromCorner(r, obstacles));
        }
    return bestCost ? best : movedInto(QRect(screen.topLeft(), size), screen);
}

QRect centredPlacement(const QSize &frame, const QRect &owner, const QRect &screen)
{
    QRect r(QPoint(), frame);
    r.moveCenter(owner.isValid() ? owner.center() : screen.center());
    return movedInto(r, screen);
}
