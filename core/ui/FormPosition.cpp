#include "core/ui/FormPosition.h"

#include "core/Reg.h"
#include "core/WindowPlacement.h"
#include "core/ui/vexaIBGRID.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QToolBar>
#include <QWidget>

namespace {

QMainWindow *mainWindowOf(QWidget *window)
{
    for (QWidget *w = window->parentWidget(); w; w = w->parentWidget())
        if (auto *main = qobject_cast<QMainWindow *>(w->window()); main && main != window)
            return main;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *main = qobject_cast<QMainWindow *>(w); main && main != window && main->isVisible())
            return main;
    return nullptr;
}

// The main window's frame from its top down to the bottom of its menu and top tool bars.
QRect barsOf(QMainWindow *main)
{
    const QRect frame = main->frameGeometry();
    int bottom = main->geometry().top() - 1;
    const auto reach = [&](QWidget *bar) {
        if (bar && bar->isVisible())
            bottom = std::max(bottom, bar->mapToGlobal(QPoint(0, bar->height() - 1)).y());
    };
    reach(main->menuWidget());
    for (QToolBar *bar : main->findChildren<QToolBar *>(Qt::FindDirectChildrenOnly))
        if (main->toolBarArea(bar) == Qt::TopToolBarArea)
            reach(bar);
    return QRect(QPoint(frame.left(), frame.top()), QPoint(frame.right(), bottom));
}

QMargins frameMargins(const QWidget *w)
{
    const QRect f = w->frameGeometry(), g = w->geometry();
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

QList<QRect> screenRects()
{
    QList<QRect> rects;
    for (QScreen *s : QGuiApplication::screens())
        rects << s->geometry();
    return rects;
}

QList<TvexaGrid *> gridsOf(QWidget *window)
{
    QList<TvexaGrid *> grids;
    for (TvexaGrid *grid : window->findChildren<TvexaGrid *>())
        if (grid->window() == window && !grid->objectName().isEmpty())
            grids << grid;
    return grids;
}

// A dialog's size cut to its owner's screen, room left for a frame of the main window's size.
QSize fittingTheScreen(QWidget *dialog, QSize size)
{
    QWidget *owner = dialog->parentWidget() ? dialog->parentWidget()->window() : mainWindowOf(dialog);
    const QScreen *screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return size;
    const QMargins margins = owner && owner->isVisible() ? frameMargins(owner) : QMargins();
    return size.boundedTo(screen->availableGeometry().size().shrunkBy(margins));
}

bool keptOnTop(const QWidget *w)
{
    return w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

// The frames of the program's windows on the screen, but `window`'s own; with `onTopOnly`,
// those kept on top of the others.
QList<QRect> openWindows(const QWidget *window, bool onTopOnly = false)
{
    QList<QRect> open;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != window && w->isVisible() && !w->isMinimized() && w->windowType() != Qt::Popup &&
            w->windowType() != Qt::ToolTip && w->windowType() != Qt::SplashScreen && (!onTopOnly || keptOnTop(w)))
            open << w->frameGeometry();
    return open;
}

// A tool window with no usable stored place: where it hides least of the windows already open.
void placeFirst(QWidget *window, QSize size)
{
    QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    QMainWindow *main = mainWindowOf(window);
    if (!owner)
        owner = main;
    // An owner that opens its first tool window while it is being made has its place already.
    if (!owner || !(owner->isVisible() || owner->testAttribute(Qt::WA_Moved))) {
        window->resize(size); // the window manager places it
        return;
    }
    QScreen *screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    // The new window gets the frame a shown window has; an owner not shown yet will too.
    const QWidget *framed = owner->isVisible() ? owner : main && main->isVisible() ? main : nullptr;
    const QMargins margins = framed ? frameMargins(framed) : QMargins();
    const QRect ownerFrame = owner->isVisible() ? owner->frameGeometry() : owner->geometry().marginsAdded(margins);
    const QSize frame = size.grownBy(margins);
    // Made shorter down to its least height rather than hide another window, but never
    // narrower: its columns stay whole.
    const QSize hint = window->minimumSize().expandedTo(window->minimumSizeHint()).grownBy(margins);
    const QSize minimum(frame.width(), std::min(frame.height(), hint.height()));
    QList<QRect> above = openWindows(window, true);
    if (!owner->isVisible() && keptOnTop(owner))
        above << ownerFrame;
    const QRect place = firstPlacement(frame, ownerFrame, main ? barsOf(main) : QRect(),
                                       screen ? screen->availableGeometry() : ownerFrame, openWindows(window), minimum,
                                       above, keptOnTop(window));
    window->setGeometry(place.marginsRemoved(margins));
}

} // namespace

void ReadFormPosition(QWidget *window)
{
    const QString caption = window->windowTitle();
    const QSize size = window->size();
    const std::optional<FormPosition> stored = storedFormPosition(caption);
    const FormPosition pos = stored ? *stored : FormPosition{0, 0, size.width(), size.height()};
    const std::optional<QRect> onScreen =
        stored ? storedPlacement(QRect(pos.left, pos.top, pos.width, pos.height), screenRects()) : std::nullopt;
    if (onScreen)
        window->setGeometry(*onScreen);
    else if (qobject_cast<QDialog *>(window))
        window->resize(fittingTheScreen(window, QSize(pos.width, pos.height))); // Qt centres it on its owner
    else if (!window->parentWidget() && qobject_cast<QMainWindow *>(window))
        window->resize(pos.width, pos.height); // the desktop places the main window
    else
        placeFirst(window, QSize(pos.width, pos.height));

    for (TvexaGrid *grid : gridsOf(window))
        grid->setUserColumnWidths(readColumnWidths(caption, grid->objectName()));
}

void WriteFormPosition(QWidget *window)
{
    const QString caption = window->windowTitle();
    const QRect g = window->geometry();
    writeFormPosition(caption, {g.x(), g.y(), g.width(), g.height()});
    for (TvexaGrid *grid : gridsOf(window))
        if (!grid->userColumnWidths().isEmpty())
            writeColumnWidths(caption, grid->objectName(), grid->userColumnWidths());
}

void bringMainWindowForward(QWidget *main)
{
    if (!main)
        return;
    const QPointer<QWidget> origin = QApplication::activeWindow();
    main->raise();
    main->activateWindow();
    if (origin && origin != main && origin->isVisible())
        origin->raise();
}

QWidget *dialogOwner()
{
    static QPointer<QWidget> last;
    if (QWidget *active = QApplication::activeWindow()) {
        if (!qobject_cast<QDialog *>(active))
            last = active;
        return active;
    }
    if (last && last->isVisible())
        return last;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *main = qobject_cast<QMainWindow *>(w); main && main->isVisible())
            return main;
    return nullptr;
}
