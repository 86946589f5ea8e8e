#pragma once

#include "core/DialogService.h"
#include "platform/UpdateServer.h"

#include <QStringList>

// What the program says when the update server is not set up here: like "No Mail Account",
// it names what is missing and who sets it, and the command asks nothing that cannot succeed.

// "No update server is set, so <consequence>." (or its password), then who sets it.
QStringList noUpdateServerLines(UpdateServer::Gap gap, const QString &consequence);

// The dialog "No Update Server": `before` (what did happen), then noUpdateServerLines.
void showNoUpdateServer(UpdateServer::Gap gap, const QString &consequence, const QStringList &before = {},
                        TMsgDlgType type = TMsgDlgType::mtError);
