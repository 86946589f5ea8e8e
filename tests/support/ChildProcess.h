#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// The children a test starts (the peers on loopback, the Firebird server).

// Starts `program` and reads its standard output until `ready`, given all of it so far, says
// the child is up. False with `error` set when it does not start or says nothing in time;
// the child's error output then names the cause after `what`.
bool startChildUntilReady(QProcess &process, const QString &program, const QStringList &args,
                          const std::function<bool(const QByteArray &out)> &ready, const QString &what, QString &error);

// Asks a running child to end, and kills it when it has not after `graceMs`.
void stopChild(QProcess &process, int graceMs = 5000);
