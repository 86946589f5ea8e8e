/*
 * Template base for window tests, built from a window class and a connection name passed in by the
 * derived fixture. SetUp installs the scripted dialogs and a fixed default locale before opening
 * the database. TearDown deletes the window, restores the C locale and removes the presenter.
 * Every reading helper goes through `window`, so a test must set it first.
 */
#pragma once

// What the tally sheet and activation history tests share: a database of their own, scripted
// dialogs, and reading the window they open (a grid cell, the names, the totals boxes).
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "TempDb.h"
#include "conversion/ui/TallySheet.h"
#include "core/ui/vexaIBGRID.h"

#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

template <class Window>
class TallyWindowFixture : public ::testing::Test
{
protected:
    explicit TallyWindowFixture(const char *connectionName) : m_connectionName(connectionName) {}

    void SetUp() override
    {
        setDialogPresenter(&dlg);
        // US English makes the number and date text in cells and boxes the same on every machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        db = std::make_unique<TempDb>();
        conn = db->open(QString::fromLatin1(m_connectionName));
    }
    void TearDown() override
    {
        // Deleting a null window is harmless when a test never made one.
        delete window;
        QLocale::setDefault(QLocale::c());
        setDialogPresenter(nullptr);
    }

    template <class W = QLabel>
    W *child(const char *name) const
    {
        // `template` is required because the window type depends on the parameter. A missing child
        // is recorded as a test failure, but null is still returned.
        W *w = window->template findChild<W *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString cell(int row, int column) const { return window->model()->index(row, column).data().toString(); }
    QStringList names() const
    {
        QStringList out;
        for (int r = 0; r < window->model()->rowCount(); ++r)
            out << cell(r, TallyModel::PNAME);
        return out;
    }
    QStringList totals() const
    {
        QStringList out;
        for (const char *box : {"stSSB", "stDIGI", "stCW", "stFM", "stOTR", "stTotal", "stP2P"})
            out << child(box)->text();
        return out;
    }
    void clickTitle(int column)
    {
        QHeaderView *header = child<TvexaGrid>("vexaGrid1")->horizontalHeader();
        // Clicks 5 pixels into the column's header section, halfway down the header.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    }

    SettingsSandbox box;
    ScriptedDialogs dlg;
    std::unique_ptr<TempDb> db;
    QSqlDatabase conn;
    Window *window = nullptr;

private:
    const char *m_connectionName;
};
