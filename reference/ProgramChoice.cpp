/*
 * Guards the prefix commands: programChosen accepts any prefix that is not blank after trimming,
 * and otherwise shows noProgramChosenMessage once and answers false.
 */
#include "reference/ProgramChoice.h"

#include "core/DialogService.h"

QString noProgramChosenMessage()
{
    return QStringLiteral("No award program is chosen.\n"
                          "Choose a program in the Parks Administration list first; when the list is empty, "
                          "download the POTA program list there.");
}

bool programChosen(const QString &prefix)
{
    if (!prefix.trimmed().isEmpty())
        return true;
    dialogs().showMessage(noProgramChosenMessage());
    return false;
}
