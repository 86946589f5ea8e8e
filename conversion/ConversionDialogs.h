#pragma once

#include "conversion/ConversionTypes.h"

// The dialogs behind the conversion's two questions, as the program shows them through the
// dialog service. Main thread.
void showNoPairAvailable(const ConversionQuestion &question);
// True when the user confirmed (OK), false on Cancel.
bool askConfirmLogConversion(const ConversionQuestion &question);
