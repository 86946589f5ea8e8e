#pragma once

#include <QString>

// The commands that work on an award program's prefix (downloads, shared lists, award files,
// deletes) need a program chosen in Parks Administration. Without one they say so, once, and
// do nothing else.
QString noProgramChosenMessage();

// True when `prefix` names a program; otherwise shows the message and answers false.
bool programChosen(const QString &prefix);
