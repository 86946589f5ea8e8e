#pragma once

#include "platform/SecretStore.h"

#include <QString>
#include <QTemporaryDir>

// A private settings store, secret store and program folder tree for one test.
class SettingsSandbox
{
public:
    SettingsSandbox();
    ~SettingsSandbox();

    QString root() const { return m_dir.path(); }
    QString home() const { return m_dir.path() + QStringLiteral("/home"); }
    QString documents() const { return home() + QStringLiteral("/Documents"); }
    QString userFile() const;   // the user's settings file
    QString systemFile() const; // the system-wide defaults file
    MemorySecretStore secrets;

private:
    QTemporaryDir m_dir;
};
