// Commands over several selected rows store all of them or none: a row the database refuses
// ends the command with a message naming that row, nothing of it is kept, the program carries
// on and the next command works.
#include "CaseTable.h"
#include "ContactLogFixture.h"
#include "SeamFakes.h"
#include "SettingsSandbox.h"
#include "TempDb.h"
#include "conversion/TallyStore.h"
#include "conversion/ui/Activations.h"
#include "conversion/ui/SOTAHistory.h"
#include "conversion/ui/TallySheet.h"
#include "core/AppException.h"
#include "core/ui/vexaIBGRID.h"
#include "core/vexaConst.h"
#include "database/Db.h"

#include <QAction>
#include <QLocale>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace {

struct Activation
{
    const char *name, *wwff, *pota, *date; // date as "YYYYMMDD"
};

// Newest first, as the windows list them: the refused row is the second of three.
const Activation kRows[] = {{"Charlie Park", "VKFF-0001", "VK-0001", "20240301"},
                            {"Bravo Park", "VKFF-0002", "VK-0002", "20231120"},
                            {"Alpha Park", "VKFF-0003", "VK-0003", "20230105"}};

const LoggedContact kSota[] = {{"2024-03-05 08:00:00", "14.062", "CW", "VK3ABC", "SOTA", "SOTA", "VK3/VC-001"},
                               {"2024-03-04 07:00:00", "7.09", "SSB", "vk2xyz/p", "SOTA", "SOTA", "VK2/HU-002"},
                               {"2024-03-03 06:00:00", "", "FM", "VK1AA", "SOTA", "SOTA", "VK1/AC-003"}};

// A trigger that refuses to delete one row, as a database with rules of its own would.
QStringList keepOnDelete(const char *table, const char *column, const char *value)
{
    return {QStringLiteral("CREATE EXCEPTION E_TEST_KEPT 'This row is kept'"),
            QStringLiteral("CREATE TRIGGER T_TEST_KEEP FOR %1 BEFORE DELETE AS BEGIN IF (OLD.%2 = '%3') THEN "
                           "EXCEPTION E_TEST_KEPT; END")
                .arg(QLatin1String(table), QLatin1String(column), QLatin1String(value))};
}

struct MultiRowCase : NamedCase
{
    QStringList refusal;                         // statements that make the database refuse row 2
    std::function<QWidget *(QSqlDatabase)> open; // the window, with its rows read
    const char *command;
    const char *count;    // counts what the command changes
    int before, afterTwo; // the count before, and after it ran on rows 1 and 3
    QString rowName;      // how the message names the refused row
    QString done;         // the message after it ran on rows 1 and 3
};

class AllOrNothing : public ::testing::TestWithParam<MultiRowCase>
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        setDialogPresenter(&dlg);
        AppExceptionHooks hooks;
        hooks.terminate = [this] { ++terminations; };
        setAppExceptionHooks(hooks);
        db = std::make_unique<TempDb>();
        conn = db->open(QStringLiteral("all-or-nothing"));
        for (const Activation &a : kRows) {
            const ContactCounts counts{1, 0, 0, 0, 0, 1, 0};
            TallyStore::SaveToTally(conn, QString::fromUtf8(a.name), QString::fromUtf8(a.wwff),
                                    QString::fromUtf8(a.pota), QString::fromUtf8(a.date), counts);
            TallyStore::SaveToLSActvns(
                conn, QString::fromUtf8(a.wwff), QString::fromUtf8(a.pota), QString::fromUtf8(a.name),
                QDateTime(QDate::fromString(QString::fromUtf8(a.date), QStringLiteral("yyyyMMdd")), QTime(0, 0)),
                counts);
        }
        for (const LoggedContact &c : kSota)
            insertContact(conn, c);
    }
    void TearDown() override
    {
        delete window;
        setAppExceptionHooks({});
        setDialogPresenter(nullptr);
        QLocale::setDefault(QLocale::c());
    }

    int count(const char *sql) const
    {
        DbQuery q(conn, QString::fromLatin1(sql));
        q.exec();
        return q.next() ? q.value(0).toInt() : -1;
    }
    // Selects the rows and runs the command as the program does: what it throws goes to the
    // program's error handler.
    void run(const char *command, const QList<int> &rows)
    {
        auto *grid = window->findChild<TvexaGrid *>(QStringLiteral("vexaGrid1"));
        ASSERT_NE(grid, nullptr);
        grid->selectionModel()->setCurrentIndex(grid->model()->index(rows.first(), 1), QItemSelectionModel::Clear);
        for (int r : rows)
            grid->selectionModel()->select(grid->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        dlg.answer(ModalResult::mrOk);
        auto *action = window->findChild<QAction *>(QString::fromLatin1(command));
        ASSERT_NE(action, nullptr) << command;
        try {
            action->trigger();
        } catch (const std::exception &e) {
            AppException(e);
        }
    }

    SettingsSandbox box;
    ScriptedDialogs dlg;
    std::unique_ptr<TempDb> db;
    QSqlDatabase conn;
    QWidget *window = nullptr;
    int terminations = 0;
};

TEST_P(AllOrNothing, ARefusedSecondRowLeavesNoneDoneAndTheProgramRunning)
{
    const MultiRowCase &c = GetParam();
    for (const QString &sql : c.refusal)
        DbQuery(conn).exec(sql);
    window = c.open(conn);
    window->show();
    ASSERT_EQ(count(c.count), c.before);

    run(c.command, {0, 1, 2});

    EXPECT_EQ(count(c.count), c.before) << "part of the command was stored";
    EXPECT_EQ(terminations, 0);
    EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join('|').toStdString();
    ASSERT_EQ(dlg.dialogs.size(), 2) << dlg.captions().join('|').toStdString();
    const DialogRequest &error = dlg.dialogs.at(1);
    EXPECT_EQ(error.caption, QStringLiteral("Database Error"));
    EXPECT_TRUE(error.lines.join('\n').contains(c.rowName)) << error.lines.join('\n').toStdString();
    EXPECT_FALSE(error.lines.contains(QStringLiteral("Click OK to exit the application now.")));

    // The next command of the window works.
    dlg.dialogs.clear();
    run(c.command, {0, 2});
    EXPECT_EQ(count(c.count), c.afterTwo);
    EXPECT_EQ(dlg.captions().size(), 1) << dlg.captions().join('|').toStdString();
    EXPECT_EQ(dlg.messages, QStringList{c.done});
    EXPECT_EQ(terminations, 0);
}

const QString kBravo = QStringLiteral("The activation of Bravo Park (VKFF-0002, VK-0002) on 20.11.2023");

INSTANTIATE_TEST_SUITE_P(
    MultiRowCommands, AllOrNothing,
    ::testing::Values(
        MultiRowCase{
            "TallySaveToMyActivations",
            {QStringLiteral("DELETE FROM LSACTVNS"),
             QStringLiteral("ALTER TABLE LSACTVNS ADD CONSTRAINT CHK_TEST_REFUSED CHECK (PNAME <> 'Bravo Park')")},
            [](QSqlDatabase db) { return new TTallySheet(db); },
            "SaveToMyActivations1",
            "SELECT COUNT(*) FROM LSACTVNS",
            0,
            2,
            kBravo,
            QStringLiteral("2 activations saved")},
        MultiRowCase{"TallyDelete", keepOnDelete("ACTTALLY", "PNAME", "Bravo Park"),
                     [](QSqlDatabase db) { return new TTallySheet(db); }, "Delete1", "SELECT COUNT(*) FROM ACTTALLY", 3,
                     1, kBravo, QStringLiteral("2 transactions deleted")},
        MultiRowCase{"ActivationsDelete", keepOnDelete("LSACTVNS", "PNAME", "Bravo Park"),
                     [](QSqlDatabase db) { return new TActivations(db); }, "Delete1", "SELECT COUNT(*) FROM LSACTVNS",
                     3, 1, kBravo, QStringLiteral("2 activations deleted")},
        MultiRowCase{"SotaLogDelete", keepOnDelete("SPOTS", "DXCALL", "vk2xyz/p"),
                     [](QSqlDatabase db) {
                         auto *w = new TSOTAHistory(db);
                         w->OpenData(1);
                         return w;
                     },
                     "Delete1", "SELECT COUNT(*) FROM SPOTS WHERE WWFFID='SOTA'", 3, 1,
                     QStringLiteral("The SOTA QSO with vk2xyz/p of 04.03.2024 07:00:00"),
                     QStringLiteral("2 QSOs deleted")}),
    CaseName());

} // namespace
