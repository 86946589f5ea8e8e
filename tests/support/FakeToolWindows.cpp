/*
 * Fake tool windows record their own close, and the maker counts what it builds: make() refuses
 * kinds never enabled, parents each new window to the shell's widget and remembers it in a guarded
 * pointer; putToolWindow() places a window in the slot matching its kind.
 */
#include "FakeToolWindows.h"

#include <QCloseEvent>

FakeToolWindow::FakeToolWindow(QWidget *owner, const QString &name, QStringList *closed)
    : QWidget(owner, Qt::Window), m_closed(closed)
{
    setObjectName(name);
    stSpotsInView = new QLabel(this);
    stSpotsInView->setObjectName(QStringLiteral("stSpotsInView"));
}

void FakeToolWindow::closeEvent(QCloseEvent *event)
{
    // Without a list only the base close runs.
    if (m_closed)
        *m_closed << objectName();
    QWidget::closeEvent(event);
}

FakeToolWindow *FakeToolWindowMaker::make(ToolWindow w, IShellWindow *shell)
{
    // A kind never enabled gives null, as a build without that window would.
    if (!m_enabled.count(w))
        return nullptr;
    ++m_made[w];
    auto *window = new FakeToolWindow(shellWidget(shell), toolWindowName(w));
    m_last[w] = window;
    return window;
}

void putToolWindow(ShellToolWindows &windows, ToolWindow w, FakeToolWindow *window)
{
    switch (w) {
    case ToolWindow::SOTAHistory:
        windows.sotaHistory.set(window);
        break;
    case ToolWindow::TallySheet:
        windows.tallySheet.set(window);
        break;
    case ToolWindow::Activations:
        windows.activations.set(window);
        break;
    case ToolWindow::JS8Spots:
        windows.js8Spots.set(window);
        break;
    case ToolWindow::PnPSpots:
        windows.pnpSpots.set(window);
        break;
    case ToolWindow::AdminSheet:
        windows.adminSheet.set(window);
        break;
    }
}
