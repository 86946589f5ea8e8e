#pragma once

class QWidget;

// While work runs in a nested loop (a download, a long loop), closing a window would destroy it
// under the code that uses it. A close asked for meanwhile stops the work instead, and the
// window closes, through its own close handling, once the work has unwound. The main window
// keeps its own rule (it closes after its loops end, through closeOnceUnwound).
//
// Installed once on the application; `mainWindow` is left to its own rule.
void installCloseWhileBusyGuard(QWidget *mainWindow);

// Closes `window` once no work runs, no modal dialog is open and control is back in the main
// event loop: the command that ran the work may still be on the stack.
void closeOnceUnwound(QWidget *window);
