/*
 * Builds the lines that explain a missing update server or its missing password, and shows them
 * after the caller's own lines in one OK dialog.
 */
#include "core/UpdateServerNotice.h"

#include "core/abcDialog.h"

QStringList noUpdateServerLines(UpdateServer::Gap gap, const QString &consequence)
{
    // Only a missing password gets the keyring line; every other gap is reported as no server set.
    if (gap == UpdateServer::Gap::NoPassword)
        return {QStringLiteral("The update server's password is not set, so ") + consequence + QStringLiteral(".      "),
                QStringLiteral("Your administrator keeps it in the keyring (UpdateServer/Password).")};
    return {QStringLiteral("No update server is set, so ") + consequence + QStringLiteral(".      "),
            QStringLiteral("Your administrator sets it for every user in the [Platform] section"),
            QStringLiteral("of the settings (UpdateHost and UpdateUser).")};
}

void showNoUpdateServer(UpdateServer::Gap gap, const QString &consequence, const QStringList &before, TMsgDlgType type)
{
    ShowOkDialog(QStringLiteral("No Update Server"), type, false, before + noUpdateServerLines(gap, consequence));
}
