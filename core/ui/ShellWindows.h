#pragma once

#include <QString>
#include <functional>

class QWidget;

// The tool windows the main window opens on demand and closes when it closes. Each
// window's own code registers a factory; until then its command does nothing.
// The registry holds each open window weakly: a window that is destroyed drops out by itself,
// so "the window clears its variable when it closes" needs no code.
//
// A window that takes part in long loops exposes a bool property "bStop" (Q_PROPERTY), which
// "Stop Analysis/Update process" sets; slots the main window invokes by name when present:
// AdminSheet "CheckforapprovedUpdates1Click()", SOTAHistory "OpenData(int)".
enum class ToolWindow { SOTAHistory, TallySheet, Activations, JS8Spots, PnPSpots, AdminSheet };

// The order in which the main window closes them.
inline constexpr ToolWindow kToolWindowCloseOrder[] = {ToolWindow::SOTAHistory, ToolWindow::TallySheet,
                                                       ToolWindow::Activations, ToolWindow::JS8Spots,
                                                       ToolWindow::PnPSpots,    ToolWindow::AdminSheet};

QString toolWindowName(ToolWindow w); // "AdminSheet", ...

using ToolWindowFactory = std::function<QWidget *(QWidget *owner)>;
void setToolWindowFactory(ToolWindow w, ToolWindowFactory factory); // empty: none
bool hasToolWindowFactory(ToolWindow w);

// The open window, or null.
QWidget *toolWindow(ToolWindow w);
void setToolWindow(ToolWindow w, QWidget *window);

// Brings an open window to the front; otherwise creates it with `owner` through its factory,
// registers and shows it. Null when there is no window and no factory.
QWidget *showToolWindow(ToolWindow w, QWidget *owner);
