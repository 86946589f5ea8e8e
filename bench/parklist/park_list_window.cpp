// park_list_window [parks]: the real park list window over a prefix of that many parks (20,000
// by default) named from real park lists. Types into its search box key by key, as a user
// does, and prints the time from each key press to the end of the list's next paint: the key
// handled, the rows read again, the current park kept, the grid's visible rows painted.
// Runs on the platform Qt is given (QT_QPA_PLATFORM=offscreen, or a display such as Xvfb).
//
// The reference beside each figure, measured in the same run on the same window: the key with
// the list's reads forced to walk the ordering's index a page at a time (no ID list) and every
// search made by the engine (no copy of the names in memory), as the list read before.
#include "BenchParks.h"
#include "core/ui/vexaIBGRID.h"
#include "core/vexaConst.h"
#include "database/DbCreate.h"
#include "platform/EngineLockFolder.h"
#include "reference/ParkListQuery.h"
#include "reference/ui/ParkList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Times from a key press to the end of the next paint of the grid that follows the list's
// reread.
class PaintClock : public QObject
{
public:
    explicit PaintClock(QWidget *viewport) : m_viewport(viewport) { viewport->installEventFilter(this); }
    void start()
    {
        m_reread = false;
        m_done = -1;
        m_timer.start();
    }
    void reread() { m_reread = true; }
    double done() const { return m_done; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_viewport || event->type() != QEvent::Paint || !m_reread || m_done >= 0)
            return false;
        // The paint itself, then the time.
        m_viewport->removeEventFilter(this);
        QCoreApplication::sendEvent(m_viewport, event);
        m_viewport->installEventFilter(this);
        m_done = double(m_timer.nsecsElapsed()) / 1e6;
        return true;
    }

private:
    QWidget *m_viewport;
    QElapsedTimer m_timer;
    bool m_reread = false;
    double m_done = -1;
};

// Presses one key in the search box and waits for the list's repaint; the time in ms, or -1
// when the key gave no reread (the text is shorter than the refine length).
double pressKey(QLineEdit *box, PaintClock &clock, int key, const QString &text)
{
    clock.start();
    QApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QApplication::postEvent(box, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
    QElapsedTimer guard;
    guard.start();
    while (clock.done() < 0 && guard.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return clock.done();
}

} // namespace

int main(int argc, char **argv)
{
    useOwnEngineLockFolder(); // before the first database is opened
    QTemporaryDir dir;
    // A home of its own: the window keeps its position in the settings.
    qputenv("HOME", dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toUtf8());
    QApplication app(argc, argv);
    const int parks = argc > 1 ? std::atoi(argv[1]) : 20000;
    const QStringList names = benchparks::realNames();
    if (names.isEmpty())
        return 2;
    DbParams params;
    params.path = dir.filePath(QStringLiteral("bench.fdb"));
    params.user = QString::fromLatin1(kDefaultDatabaseOwner);
    createDatabaseAtVersion(params, kCurrentSchemaVersion);
    QSqlDatabase db = openDatabase(QStringLiteral("bench"), params);
    benchparks::fill(db, parks, names);

    auto *window = new TParkAdmin(db);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->resize(900, 700);
    window->setMaster(QStringLiteral("VK"), QString());
    window->OpenData();
    window->show();
    QApplication::processEvents();
    auto *box = window->findChild<QLineEdit *>(QStringLiteral("seSearchingLinks"));
    auto *grid = window->findChild<TvexaGrid *>(QStringLiteral("vexaGrid1"));
    ParkListQuery *query = window->query();
    box->setFocus();
    window->activateWindow();
    PaintClock clock(grid->viewport());
    QObject::connect(query, &ParkListQuery::rowsReread, &clock, [&clock] { clock.reread(); });
    std::printf("park list window, %d parks, platform %s: key press to the list repainted "
                "(goal: under 100 ms at 20k parks)\n",
                query->totalCount(), qPrintable(QGuiApplication::platformName()));

    // Starts mid-list, as a user who was on a park there.
    const qint64 mid = query->row(query->totalCount() / 2)->id;
    double worst[2] = {0, 0};
    for (const char *word : {"BARRINGTON", "KALBARRI", "NATIONAL"}) {
        // round -1: the word typed once untimed, so that neither timed round finds the
        // statements and pages colder than the other; 0: the ID list (as the program runs);
        // 1: the pages walked, as before.
        for (int round = -1; round < 2; ++round) {
            query->setIdListLimit(round == 1 ? 0 : ParkListQuery::kIdListLimit);
            query->setSearchInMemory(round != 1);
            box->clear();
            query->applySearchText(QString());
            QApplication::processEvents();
            query->setCurrentPark(mid);
            window->locate(mid);
            QApplication::processEvents();
            QStringList times;
            const QString w = QString::fromLatin1(word);
            for (const QChar c : w) {
                const double t = pressKey(box, clock, c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_A + (c.unicode() - 'A'),
                                          QString(c));
                if (t >= 0 && round >= 0) {
                    times << QString::number(t, 'f', 1);
                    worst[round] = std::max(worst[round], t);
                }
            }
            if (round < 0)
                continue;
            std::printf("  %-10s %s \"%s\" (%d parks): %s ms\n", round == 0 ? "now" : "reference", word,
                        qPrintable(box->text()), query->totalCount(), qPrintable(times.join(QStringLiteral(", "))));
        }
    }
    std::printf("  worst key to paint: %.1f ms (reference %.1f ms)\n", worst[0], worst[1]);
    delete window;
    return 0;
}
