#pragma once

#include "SeamFakes.h"
#include "TempDb.h"
#include "core/ActivityLog.h"

#include <QSqlDatabase>
#include <QString>

#include <gtest/gtest.h>

#include <utility>

// A test with scripted dialogs and an in-memory activity log installed, and a fresh database
// open under the connection name the test gives; TearDown takes the seams out again.
class SeamedDbTest : public ::testing::Test
{
protected:
    explicit SeamedDbTest(QString connection) : m_connection(std::move(connection)) {}

    void SetUp() override
    {
        setDialogPresenter(&dlg);
        setActivityLog(&log);
        db = tmp.open(m_connection);
    }
    void TearDown() override
    {
        setDialogPresenter(nullptr);
        setActivityLog(nullptr);
    }

    ScriptedDialogs dlg;
    MemoryActivityLog log;
    TempDb tmp;
    QSqlDatabase db;

private:
    QString m_connection;
};
