#pragma once

#include <QAction>
#include <QMenu>
#include <QString>

// A popup menu's command with its object name (the handle the windows' tests find it by),
// calling `slot` of `receiver` when chosen.
template <class Receiver, class Slot>
QAction *addNamedAction(QMenu *menu, const char *name, const QString &caption, Receiver *receiver, Slot slot)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    QObject::connect(a, &QAction::triggered, receiver, slot);
    return a;
}
