#pragma once

#include <QSqlDatabase>
#include <QStringList>

// The user-defined metadata of a database as sorted lines (relations, columns, domains,
// indexes with their columns, constraints, triggers, procedures and their parameters,
// functions, generators, roles, privileges), with the names the engine makes up
// ("RDB$123", "INTEG_45") and the text of bodies replaced by what they stand for, so that
// two databases built by the same scripts in a different order compare equal.
QStringList schemaSnapshot(const QSqlDatabase &db);

// Lines of `actual` not in `expected` ("+ ...") and lines of `expected` not in `actual`
// ("- ..."); empty when they are alike.
QStringList snapshotDifferences(const QStringList &expected, const QStringList &actual);
