/*
 * Points Qt's native user and system settings paths, the program folders and the secret store into
 * one temporary folder for a test. The global settings and mrlCancel are reset both on
 * construction and on destruction, so a test starts from defaults and leaves none of its own
 * behind.
 */
#include "SettingsSandbox.h"

#include "core/Reg.h"
#include "core/vexaConst.h"

#include <QDir>
#include <QSettings>

SettingsSandbox::SettingsSandbox()
{
    QDir().mkpath(home());
    QDir().mkpath(m_dir.path() + QStringLiteral("/exe"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path() + QStringLiteral("/config"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, m_dir.path() + QStringLiteral("/sysconfig"));
    setProgramFolders({home(), documents(), m_dir.path() + QStringLiteral("/exe")});
    setSecretStore(&secrets);
    settings() = TSettings();
    mrlCancel = false;
}

SettingsSandbox::~SettingsSandbox()
{
    setSecretStore(nullptr);
    settings() = TSettings();
    mrlCancel = false;
}

QString SettingsSandbox::userFile() const
{
    return m_dir.path() + QStringLiteral("/config/vexa/TolvarConverter.conf");
}

QString SettingsSandbox::systemFile() const
{
    return m_dir.path() + QStringLiteral("/sysconfig/vexa/TolvarConverter.conf");
}
