#pragma once

class QWidget;

// Restores a window's stored position and stores it again, together with the column widths
// the user dragged in its grids. A stored position is used only when it lies on a screen;
// otherwise a tool window first opens beside or cascaded from its owner, clear of the main
// window's menu and tool bar, and a dialog is centred on its owner.
void ReadFormPosition(QWidget *window);
void WriteFormPosition(QWidget *window);

// Brings the main window to the front for a command that shows its progress in the activity
// log, keeping the window the user started the command from in front of it: the command does
// not bury that window.
void bringMainWindowForward(QWidget *main);

// The window a dialog belongs to: the active window, else (while one dialog follows another and
// no window is active yet) the window the last dialog belonged to, else the main window.
QWidget *dialogOwner();
