#pragma once

class QWidget;

// Restores a window's stored position (kept on the screen) and stores it again.
void ReadFormPosition(QWidget *window);
void WriteFormPosition(QWidget *window);
