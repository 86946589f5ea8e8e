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

    void closeLater(QWidget *w)
    {
        if (!m_waiting.contains(w))
            m_waiting << w;
        // At the next pass of the event loop, else every 20 ms until the work has unwound.
        QTimer::singleShot(0, this, [this] { closeWaiting(); });
        m_retry.start();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Close || !workRunning())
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
        longLoopHost().requestStop();
        closeLater(w);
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
        for (const QPointer<QWidget> &w : windows)
            if (w)
                w->close();
    }

    QPointer<QWidget> m_main;
    QList<QPointer<QWidget>> m_waiting;
    QTimer m_retry;
};

CloseWhileBusyGuard &guard()
{
    static CloseWhileBusyGuard *g = [] {
        auto *made = new CloseWhileBusyGuard(qApp);
        qApp->installEventFilter(made);
        return made;
    }();
    return *g;
}

} // namespace

void installCloseWhileBusyGuard(QWidget *mainWindow)
{
    guard().setMainWindow(mainWindow);
}

void closeOnceUnwound(QWidget *window)
{
    guard().closeLater(window);
}
