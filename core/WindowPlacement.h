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

// The first place of a window's frame on `screen`: where it hides the least of the frames of
// the windows already `open` (the owner counts as open). Free space first, at full size, else
// made smaller down to `minimum` to fit free space, else the place that hides least. Never
// over `keepClear` (the main window's menu and tool bar; the open window that holds them is the
// main window), never with its corner on or near another window's corner; among equal places
// the one nearest the owner. A frame larger than the screen is cut to it. `onTop` holds the
// frames of the open windows kept on top and `keptOnTop` says whether the new one is: a part
// under a window kept on top could never be brought forward, and two windows kept on top would
// hide each other, so the window meets them only where nothing else is left. A window kept on
// top hides the other tool windows for good, so it goes over the main window before them; a
// window that is not stays off the main window where it can, since a click on the main
// window's tool bar brings that window forward over it.
QRect firstPlacement(const QSize &frame, const QRect &owner, const QRect &keepClear, const QRect &screen,
                     const QList<QRect> &open = {}, const QSize &minimum = {}, const QList<QRect> &onTop = {},
                     bool keptOnTop = false);

// A dialog's frame centred on the window it belongs to, moved in to lie whole on the screen
// (its top and left edges first when it is larger).
QRect centredPlacement(const QSize &frame, const QRect &owner, const QRect &screen);
