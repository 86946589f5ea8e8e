#include "core/ui/CloseWhileBusy.h"

#include "core/ShellLoop.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace {

class CloseWhileBusyGuard : public QObject
{
public:
    explicit CloseWhileBusyGuard(QObject *parent) : QObject(parent)
    {
        m_retry.setInterval(20);
        connect(&m_retry, &QTimer::timeout, this, &CloseWhileBusyGuard::closeWaiting);
    }

    void setMainWindow(QWidget *w) { m_main = w; }

    bool waiting(const QWidget *w) const
    {
        for (const QPointer<QWidget> &p : m_waiting)
            if (p == w)
                return true;
        return false;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Close || m_closing || !workRunning())
            return false;
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || !w->isWindow() || w == m_main || w->windowModality() != Qt::NonModal)
            return false;
        // Menus, drop-down lists and tips close as usual (the Stop command is in a menu).
        if (w->windowType() != Qt::Window && w->windowType() != Qt::Dialog)
            return false;
        // Modal dialogs answer at once: the work is waiting on them.
        if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isModal())
            return false;
        event->ignore();
        if (!waiting(w))
            m_waiting << w;
        longLoopHost().requestStop();
        m_retry.start();
        return true;
    }

private:
    // Back in the main event loop with nothing running: the windows close as asked.
    void closeWaiting()
    {
        if (workRunning() || QApplication::activeModalWidget() || QThread::currentThread()->loopLevel() > 1)
            return;
        m_retry.stop();
        const QList<QPointer<QWidget>> windows = std::exchange(m_waiting, {});
        m_closing = true;
        for (const QPointer<QWidget> &w : windows)
            if (w)
                w->close();
        m_closing = false;
    }

    QPointer<QWidget> m_main;
    QList<QPointer<QWidget>> m_waiting;
    QTimer m_retry;
    bool m_closing = false;
};

CloseWhileBusyGuard *g_guard = nullptr;

} // namespace

void installCloseWhileBusyGuard(QWidget *mainWindow)
{
    if (!g_guard) {
        g_guard = new CloseWhileBusyGuard(qApp);
        qApp->installEventFilter(g_guard);
    }
    g_guard->setMainWindow(mainWindow);
}

bool closeIsDeferred(const QWidget *window)
{
    return g_guard && g_guard->waiting(window);
}
