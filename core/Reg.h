#pragma once

#include "core/vexaConst.h"

#include <QList>
#include <QMap>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

class QSettings;

// Where the program's folders come from on this computer.
struct ProgramFolders
{
    QString home;      // the user's home folder
    QString documents; // the desktop's documents folder
    QString exeDir;    // the program file's folder
};
ProgramFolders systemProgramFolders();
ProgramFolders programFolders();
void setProgramFolders(const ProgramFolders &folders); // tests point these at temporary folders

// The store: QSettings (organisation "vexa", application "TolvarConverter"); defaults of
// our own platform values come from the system-wide file of the same name.
std::unique_ptr<QSettings> openSettingsStore();

QString GetDocumentDirectory();

// Loads only CheckParksOnStart (the splash needs it before anything else).
void Read_RegistryStartup(TSettings &s = settings());
// Makes sure the program folders exist, then loads every stored value. Throws AppError
// ("R01: ..." / "R03: ...") when a root folder cannot be made.
void Read_Registry(TSettings &s = settings());
// Saves every value; a secret only when it differs from what the keyring holds.
void Write_Registry(TSettings &s = settings());
// A stored value by its key "Section/Name": the variable of the settings table that holds it,
// else the value the store had (serviceValues), else `def`. A spot source keeps its switch and
// address this way, so that a new one needs no variable of its own.
bool settingFlag(const TSettings &s, const QString &key, bool def);
QString settingText(const TSettings &s, const QString &key, const QString &def);
// Sets a switch: the table's variable, else serviceValues (saved by Write_Registry unless the
// section is Platform, which the program never writes).
void setSettingFlag(TSettings &s, const QString &key, bool on);

// The stored values' defaults, from the one table of settings (folders and LastSOTA are
// computed at load).
void applySettingDefaults(TSettings &s);
// The values an administrator sets (section [Platform], never written by the program): each
// name with its default as the settings file would hold it (empty: not set).
QList<std::pair<QString, QString>> administratorSettings();

// Window positions under Forms/<caption>.
struct FormPosition
{
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const FormPosition &) const = default;
};
FormPosition readFormPosition(const QString &caption, const FormPosition &current);
void writeFormPosition(const QString &caption, const FormPosition &pos);
// The stored position, or nullopt when the window has never stored its left and top edges.
std::optional<FormPosition> storedFormPosition(const QString &caption);
// The column widths the user gave a grid of the window (by column), stored beside its position.
QMap<int, int> readColumnWidths(const QString &caption, const QString &grid);
void writeColumnWidths(const QString &caption, const QString &grid, const QMap<int, int> &widths);
// Keeps a window whose left or top edge is off the screen on it.
FormPosition keepOnScreen(FormPosition pos, const QSize &screen);

// Text forms of the stored date-time ("dd.mm.yyyy", then " hh:nn:ss" unless midnight).
QString dateTimeToStoreText(const QDateTime &dt);
QDateTime dateTimeFromStoreText(const QString &text, bool *ok = nullptr);
