#include "core/WindowPlacement.h"

#include "core/Reg.h"

#include <algorithm>

namespace {

constexpr int kCascadeStep = 30;

bool fits(const QRect &r, const QRect &owner, const QRect &keepClear, const QRect &screen)
{
    return screen.contains(r) && !r.intersects(owner) && !(keepClear.isValid() && r.intersects(keepClear));
}

// Moves a place on while its corner is taken, as long as it stays inside `bounds`.
QRect pastTaken(QRect r, const QRect &bounds, const QList<QPoint> &taken)
{
    for (int guard = 0; guard < 20 && taken.contains(r.topLeft()); ++guard) {
        const QRect next = r.translated(kCascadeStep, kCascadeStep);
        if (!bounds.contains(next))
            break;
        r = next;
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
                     const QList<QPoint> &taken, const QSize &minimum)
{
    const QRect sides[] = {
        QRect(QPoint(owner.right() + 1, owner.top()), frame),
        QRect(QPoint(owner.left(), owner.bottom() + 1), frame),
        QRect(QPoint(owner.left() - frame.width(), owner.top()), frame),
        QRect(QPoint(owner.left(), owner.top() - frame.height()), frame),
    };
    for (const QRect &side : sides)
        if (fits(side, owner, keepClear, screen))
            return pastTaken(side, screen, taken);

    // No side has the room: inside the screen and below the bars, shorter when it must be,
    // wherever it covers least of the owner; cascaded from the owner's corner when all cover
    // as much.
    const int top = keepClear.isValid() ? std::max(screen.top(), keepClear.bottom() + 1) : screen.top();
    const auto inside = [&](QRect r) {
        if (r.right() > screen.right())
            r.moveRight(screen.right());
        if (r.left() < screen.left())
            r.moveLeft(screen.left());
        if (r.bottom() > screen.bottom())
            r.moveBottom(screen.bottom());
        if (r.top() < top)
            r.moveTop(top);
        if (r.bottom() > screen.bottom())
            r.setBottom(std::max(r.top(), screen.bottom()));
        return r;
    };
    const auto covered = [&](const QRect &r) {
        const QRect c = r.intersected(owner);
        return qint64(c.width()) * c.height();
    };
    QRect cascade(QPoint(owner.left() + kCascadeStep, std::max(owner.top() + kCascadeStep, top)), frame);
    // A cascaded window may run past the screen's bottom until it is made shorter.
    cascade = inside(pastTaken(cascade, screen.adjusted(0, 0, 0, cascade.height() + 20 * kCascadeStep), taken));
    // A side moved in may leave the owner whole by giving up the part it covers.
    const auto trimmed = [&](QRect r, int side) {
        if (!r.intersects(owner))
            return r;
        QRect t = r;
        switch (side) {
        case 0: t.setLeft(owner.right() + 1); break;
        case 1: t.setTop(owner.bottom() + 1); break;
        case 2: t.setRight(owner.left() - 1); break;
        default: t.setBottom(owner.top() - 1); break;
        }
        const QSize least = minimum.isValid() ? minimum : frame;
        return t.width() >= least.width() && t.height() >= least.height() ? t : r;
    };
    QRect best = cascade;
    for (int side = 0; side < 4; ++side) {
        const QRect r = trimmed(inside(sides[side]), side);
        if (covered(r) < covered(best))
            best = r;
    }
    return best;
}
