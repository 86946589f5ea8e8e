// The copy the upgrade ladder takes of the database first, on a disk too small for it: the
// message names the copy and the disk's reason, and no copy or part of one is left.
#include "SmallDisk.h"
#include "database/LadderBackup.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cstring>

TEST(LadderBackup, ACopyOnAFullDiskSaysWhyAndLeavesNothing)
{
    for (const SmallDisk::Kind kind : {SmallDisk::Kind::Tmpfs, SmallDisk::Kind::Seam}) {
        SmallDisk disk(kind);
        SCOPED_TRACE(kindName(disk.kind()));
        const QString database = disk.path() + QStringLiteral("/tolvar.fdb");
        const QByteArray bytes = QByteArray("database page ").repeated(2000); // 28 KB
        {
            QFile f(database);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(bytes), bytes.size());
        }
        disk.fillLeaving(4096); // the copy is cut part way
        const LadderBackup backup(database);
        try {
            LadderBackup(database).take();
            ADD_FAILURE() << "copied onto a full disk";
        } catch (const AppError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Cannot create file \"%1\". %2")
                                       .arg(backup.backupPath(), QString::fromLocal8Bit(std::strerror(ENOSPC))));
        }
        EXPECT_FALSE(backup.exists());
        QStringList left = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        left.removeAll(QStringLiteral(".filler"));
        EXPECT_EQ(left, QStringList{QStringLiteral("tolvar.fdb")});
    }
}
