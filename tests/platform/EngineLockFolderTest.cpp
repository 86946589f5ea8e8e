// The folder the database engine keeps its lock files in: which one is chosen, which ones are
// refused and left as they were, and the engine files of a killed run cleaned only while no
// other process of ours uses the folder.
#include "platform/EngineLockFolder.h"

#include "CaseTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Any owner other than the effective user counts as another user in these cases.
const uid_t kOtherUid = 65534; // nobody

// All candidate places sit under one temporary root, so each case starts empty. ownTemp carries
// the effective uid in its name, e.g. tmp/tolvar-firebird-1000 for uid 1000.
struct Layout
{
    QString root;
    QString run() const { return root + QStringLiteral("/run"); }
    QString tmp() const { return root + QStringLiteral("/tmp"); }
    QString cache() const { return root + QStringLiteral("/cache"); }
    QString ownTemp() const { return tmp() + QStringLiteral("/tolvar-firebird-%1").arg(::geteuid()); }
};

struct Mode
{
    uid_t owner = 0;
    mode_t mode = 0;
    bool link = false;
};

// lstat reports a link as a link instead of following it. A missing path gives owner uid_t(-1),
// mode 0 and no link. Masking with 07777 keeps the permission and special bits and drops the file
// type, so a plain directory compares equal to 0700.
Mode modeOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {uid_t(-1), 0, false};
    return {st.st_uid, mode_t(st.st_mode & 07777), S_ISLNK(st.st_mode)};
}

// The mode is set explicitly after mkpath because mkpath's result depends on the umask. A failed
// ASSERT only returns from this helper, which is why callers check HasFatalFailure.
void makeFolder(const QString &path, mode_t mode, uid_t owner = ::geteuid())
{
    ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
    // Giving a folder away needs root, as the tests run in CI.
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), owner, gid_t(-1)), 0) << path.toStdString();
}

// Opening for writing creates the file empty, or empties an existing one; it is closed when f goes
// out of scope.
void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

// One entry of the choice table; its leading name part names the instantiated test.
struct ChoiceCase : NamedCase
{
    // Prepares the places; runtimeDir, tempDir and cacheDir start as run/, tmp/ and cache/.
    std::function<void(const Layout &, EngineLockPlaces &)> prepare;
    // The folder that must be chosen; empty: none.
    std::function<QString(const Layout &)> chosen;
    // What a refused place must still look like afterwards.
    std::function<void(const Layout &)> untouched;
};

// The cases give the order of preference: a user-set firebirdLock is used as given and not
// created, then run/tolvar-firebird, then tmp/tolvar-firebird-<uid>, then cache/tolvar-firebird. A
// place owned by another user, open to others or the group, or a link is passed over and left with
// its owner, mode and contents.
const ChoiceCase kChoices[] = {
    {{"UsersFolderIsKept"},
     [](const Layout &l, EngineLockPlaces &p) { p.firebirdLock = l.root + QStringLiteral("/mine"); },
     [](const Layout &l) { return l.root + QStringLiteral("/mine"); },
     [](const Layout &l) {
         EXPECT_TRUE(QDir(l.run()).isEmpty());
         EXPECT_TRUE(QDir(l.tmp()).isEmpty());
         // The user's folder is reported as chosen but never created.
         EXPECT_FALSE(QFileInfo::exists(l.root + QStringLiteral("/mine")));
     }},
    {{"RuntimeFolder"},
     [](const Layout &, EngineLockPlaces &) {},
     [](const Layout &l) { return l.run() + QStringLiteral("/tolvar-firebird"); },
     [](const Layout &l) { EXPECT_TRUE(QDir(l.tmp()).isEmpty()); }},
    {{"NoRuntimeFolder"},
     [](const Layout &, EngineLockPlaces &p) { p.runtimeDir.clear(); },
     [](const Layout &l) { return l.ownTemp(); },
     [](const Layout &l) { EXPECT_TRUE(QDir(l.run()).isEmpty()); }},
    {{"RuntimeFolderOfAnotherUser"},
     [](const Layout &l, EngineLockPlaces &) { makeFolder(l.run(), 0700, kOtherUid); },
     [](const Layout &l) { return l.ownTemp(); },
     [](const Layout &l) {
         // A refused runtime folder gets nothing created inside it and keeps its foreign owner.
         EXPECT_TRUE(QDir(l.run()).isEmpty());
         EXPECT_EQ(modeOf(l.run()).owner, kOtherUid);
     }},
    {{"RuntimeFolderWritableByOthers"},
     [](const Layout &l, EngineLockPlaces &) { makeFolder(l.run(), 0777); },
     [](const Layout &l) { return l.ownTemp(); },
     [](const Layout &l) { EXPECT_TRUE(QDir(l.run()).isEmpty()); }},
    {{"OwnFolderFromAnEarlierRun"},
     [](const Layout &l, EngineLockPlaces &p) {
         // Clearing runtimeDir removes the first choice, so the temp folder is tried.
         p.runtimeDir.clear();
         makeFolder(l.ownTemp(), 0700);
         // A file left from an earlier run stays: reusing the folder does not empty it.
         touch(l.ownTemp() + QStringLiteral("/notes"));
     },
     [](const Layout &l) { return l.ownTemp(); },
     [](const Layout &l) { EXPECT_TRUE(QFileInfo::exists(l.ownTemp() + QStringLiteral("/notes"))); }},
    {{"TempFolderOfAnotherUser"},
     [](const Layout &l, EngineLockPlaces &p) {
         p.runtimeDir.clear();
         makeFolder(l.ownTemp(), 0700, kOtherUid);
     },
     [](const Layout &l) { return l.cache() + QStringLiteral("/tolvar-firebird"); },
     [](const Layout &l) {
         // The mode is the expected 0700, so the foreign owner alone causes the refusal.
         EXPECT_EQ(modeOf(l.ownTemp()).owner, kOtherUid);
         EXPECT_EQ(modeOf(l.ownTemp()).mode, 0700u);
         EXPECT_TRUE(QDir(l.ownTemp()).isEmpty());
     }},
    {{"TempFolderOpenToTheGroup"},
     [](const Layout &l, EngineLockPlaces &p) {
         p.runtimeDir.clear();
         makeFolder(l.ownTemp(), 0770);
     },
     [](const Layout &l) { return l.cache() + QStringLiteral("/tolvar-firebird"); },
     [](const Layout &l) {
         // Our own folder is still refused when the group may write to it, and its 0770 mode is
         // not repaired.
         EXPECT_EQ(modeOf(l.ownTemp()).mode, 0770u);
         EXPECT_TRUE(QDir(l.ownTemp()).isEmpty());
     }},
    {{"TempFolderIsALink"},
     [](const Layout &l, EngineLockPlaces &p) {
         p.runtimeDir.clear();
         makeFolder(l.root + QStringLiteral("/elsewhere"), 0700);
         // The link's target is ours and 0700, yet the link is refused and nothing is created in
         // the target.
         ASSERT_TRUE(QFile::link(l.root + QStringLiteral("/elsewhere"), l.ownTemp()));
     },
     [](const Layout &l) { return l.cache() + QStringLiteral("/tolvar-firebird"); },
     [](const Layout &l) {
         EXPECT_TRUE(modeOf(l.ownTemp()).link);
         EXPECT_TRUE(QDir(l.root + QStringLiteral("/elsewhere")).isEmpty());
     }},
    {{"CacheFolderMadeWithItsParents"},
     [](const Layout &l, EngineLockPlaces &p) {
         p.runtimeDir.clear();
         // Making the temp name a link refuses the temp step, so the cache is reached;
         // cache/deeper does not exist yet and is created together with its parents.
         ASSERT_TRUE(QFile::link(l.root, l.ownTemp()));
         p.cacheDir = l.cache() + QStringLiteral("/deeper");
     },
     [](const Layout &l) { return l.cache() + QStringLiteral("/deeper/tolvar-firebird"); },
     [](const Layout &) {}},
    {{"NothingUsable"},
     [](const Layout &l, EngineLockPlaces &p) {
         p.runtimeDir.clear();
         ASSERT_TRUE(QFile::link(l.root, l.ownTemp()));
         touch(l.root + QStringLiteral("/a-file"));
         // The cache path is a regular file, so no place is usable; the problem text must then
         // name the refused link, as checked below.
         p.cacheDir = l.root + QStringLiteral("/a-file");
     },
     [](const Layout &) { return QString(); },
     [](const Layout &l) { EXPECT_TRUE(modeOf(l.ownTemp()).link); }},
};

class EngineLockChoice : public ::testing::TestWithParam<ChoiceCase>
{
};

TEST_P(EngineLockChoice, ChoosesAFolderOfTheUsersOwn)
{
    const ChoiceCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Layout l{dir.path()};
    // All three places start as our own 0700 folders before prepare changes them.
    for (const QString &f : {l.run(), l.tmp(), l.cache()})
        makeFolder(f, 0700);
    // The leading empty string means no user-set lock folder; ownership is checked against the uid
    // given last.
    EngineLockPlaces places{QString(), l.run(), l.tmp(), l.cache(), ::geteuid()};
    c.prepare(l, places);
    // A fatal ASSERT inside prepare only leaves the lambda, so the test stops here instead of
    // claiming from a half-made layout.
    if (HasFatalFailure())
        return;

    const EngineLockFolder claim = claimEngineLockFolder(places);
    const QString expected = c.chosen(l);
    EXPECT_EQ(claim.path, expected);
    // Three outcomes: with nothing chosen the problem must name the link; a user-set folder is not
    // checked on disk; any folder the claim made must be a real directory of ours, mode 0700,
    // holding a tolvar-users file.
    if (expected.isEmpty()) {
        EXPECT_TRUE(claim.problem.contains(l.ownTemp() + QStringLiteral(" is a link"))) << claim.problem.toStdString();
    } else if (claim.fromUser) {
        EXPECT_TRUE(claim.problem.isEmpty());
    } else {
        EXPECT_TRUE(claim.problem.isEmpty()) << claim.problem.toStdString();
        const Mode m = modeOf(expected);
        EXPECT_FALSE(m.link);
        EXPECT_EQ(m.owner, ::geteuid());
        EXPECT_EQ(m.mode, 0700u);
        EXPECT_TRUE(QFileInfo::exists(expected + QStringLiteral("/tolvar-users")));
    }
    c.untouched(l);
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineLockChoice, ::testing::ValuesIn(kChoices), CaseName());

// Engine files left by a killed run go when the folder is claimed and no process of ours uses
// it; while one does, they are its own and stay. Other files are never touched.
TEST(EngineLockFolder, StaleEngineFilesGoOnlyWhenNoOneUsesTheFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Layout l{dir.path()};
    makeFolder(l.tmp(), 0700);
    const EngineLockPlaces places{QString(), QString(), l.tmp(), QString(), ::geteuid()};
    makeFolder(l.ownTemp(), 0700);
    for (const char *name : {"fb_init", "fb_user_mapping", "fb_lock_1234", "notes"})
        touch(l.ownTemp() + QLatin1Char('/') + QLatin1String(name));

    EngineLockFolder first = claimEngineLockFolder(places);
    ASSERT_EQ(first.path, l.ownTemp());
    // fb_init, fb_user_mapping and fb_lock_1234 are removed (3), while notes stays and the claim
    // adds tolvar-users; entryList sorts by name.
    EXPECT_EQ(first.staleRemoved, 3);
    EXPECT_EQ(QDir(l.ownTemp()).entryList(QDir::Files), (QStringList{"notes", "tolvar-users"}));

    // The first process's engine at work; a second start beside it leaves its files alone.
    touch(l.ownTemp() + QStringLiteral("/fb_user_mapping"));
    {
        // The second claim lives only inside this block, so it is released at the closing brace.
        const EngineLockFolder second = claimEngineLockFolder(places);
        EXPECT_EQ(second.path, l.ownTemp());
        EXPECT_EQ(second.staleRemoved, 0);
        EXPECT_TRUE(QFileInfo::exists(l.ownTemp() + QStringLiteral("/fb_user_mapping")));
    }
    // Still held by the first after the second ended.
    EXPECT_EQ(claimEngineLockFolder(places).staleRemoved, 0);

    // Assigning an empty claim releases the first one, as if its process had ended.
    first = EngineLockFolder(); // the first process ends
    const EngineLockFolder next = claimEngineLockFolder(places);
    // With no holder left, the recreated fb_user_mapping counts as stale and is the only file
    // removed.
    EXPECT_EQ(next.staleRemoved, 1);
    EXPECT_FALSE(QFileInfo::exists(l.ownTemp() + QStringLiteral("/fb_user_mapping")));
    EXPECT_TRUE(QFileInfo::exists(l.ownTemp() + QStringLiteral("/notes")));
}

// The environment: a FIREBIRD_LOCK already set stays as it is; without one the engine is sent
// to the claimed folder.
TEST(EngineLockFolder, SetsTheEnginesFolderUnlessTheUserDid)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Both variables are process-wide, so their values are saved here and restored at the end.
    const QByteArray savedLock = qgetenv("FIREBIRD_LOCK");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QString runtime = dir.path() + QStringLiteral("/run");
    makeFolder(runtime, 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));

    qputenv("FIREBIRD_LOCK", QFile::encodeName(dir.path() + QStringLiteral("/set-by-the-user")));
    // An empty return means no problem was reported; the user's FIREBIRD_LOCK is neither changed
    // nor acted on.
    EXPECT_EQ(useOwnEngineLockFolder(), QString());
    EXPECT_EQ(qEnvironmentVariable("FIREBIRD_LOCK"), dir.path() + QStringLiteral("/set-by-the-user"));
    EXPECT_TRUE(QDir(runtime).isEmpty());

    qunsetenv("FIREBIRD_LOCK");
    EXPECT_EQ(useOwnEngineLockFolder(), QString());
    // With FIREBIRD_LOCK unset, the folder claimed under XDG_RUNTIME_DIR is exported for the
    // engine.
    EXPECT_EQ(qEnvironmentVariable("FIREBIRD_LOCK"), runtime + QStringLiteral("/tolvar-firebird"));
    EXPECT_TRUE(QFileInfo::exists(runtime + QStringLiteral("/tolvar-firebird/tolvar-users")));

    for (const auto &[name, value] :
         {std::pair{"FIREBIRD_LOCK", savedLock}, std::pair{"XDG_RUNTIME_DIR", savedRuntime}}) {
        // qgetenv returns a null array for an unset variable, so those are unset again rather than
        // set to empty.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}

} // namespace
