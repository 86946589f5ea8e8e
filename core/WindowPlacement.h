#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// Where a window goes when it opens. Rectangles are in desktop coordinates.

// A stored window rectangle when it lies on one of the screens (its left and top edges then
// kept on that screen, as keepOnScreen does); nullopt when it lies on none, so that a window
// saved on a screen that is gone does not open out of reach.
std::optional<QRect> storedPlacement(const QRect &stored, const QList<QRect> &screens);

// The first place of a tool window's frame: beside its owner (right, below, left, above), the
// first side where it fits the screen whole without covering the owner or `keepClear` (the
// main window's menu and tool bar). Else, inside the screen below `keepClear` (made shorter
// when the screen has not the room), the side moved in that covers least of the owner (made
// smaller, down to `minimum`, to leave the owner whole), or cascaded from the owner's corner
// when none covers less. A place whose corner another window already takes moves on by a
// cascade step.
QRect firstPlacement(const QSize &frame, const QRect &owner, const QRect &keepClear, const QRect &screen,
                     const QList<QPoint> &taken = {}, const QSize &minimum = {});
