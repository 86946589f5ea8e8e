#pragma once

#include <QString>

// Tells whoever started the program that it reached a state: one line appended to the file
// named by TOLVAR_READY_FILE. Nothing happens when the variable is not set. Tests that signal a
// running program wait for these lines instead of guessing from its processor time.
void announceReady(const QString &what);
