// The text file of an in-memory table, killed where a user's machine can kill
// it (platform/testsupport/killsweep.h: a real SIGKILL of a child at each step
// the write takes on the disk, in turn): the older file or the new one, whole,
// and nothing left behind once the program has started on the folder again.
#include "memdata/tests/memtest.h"

#include "platform/savefile.h"
#include "platform/testsupport/killsweep.h"

#include <gtest/gtest.h>

namespace {

QList<kv::test::KillRoad> roads()
{
    kv::test::KillRoad r;
    r.name = "in-memory table saved";
    r.prepare = [](const QString &home) {
        QFile f(home + QStringLiteral("/Модели.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("older");
    };
    r.save = [](const QString &home, const std::function<void()> &arm) {
        TMemData md;
        makeCodeName(md);
        addRow(md, 7, QStringLiteral("Шкаф"));
        addRow(md, 12, QStringLiteral("Стол"));
        arm();
        md.SaveToTextFile(home + QStringLiteral("/Модели.txt"));
    };
    // The start removes what a killed write left in the program's folders.
    r.restart = [](const QString &home) { kv::RemoveSaveLeftoversIn(home); };
    return {r};
}

TEST(KillSweep, DISABLED_Child) { kv::test::RunKillChild(roads()); }

TEST(KillSweep, TheTextFileOfAnInMemoryTableRecoversFromAKillAtEachStep)
{
    for (const kv::test::KillRoad &road : roads()) kv::test::SweepKills(road);
}

}   // namespace
