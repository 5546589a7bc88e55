#pragma once
// One user action that changes files, checked for what a kill leaves: run
// once with every write let through, then again and again with its n-th
// write failing as a kill at that step would leave it (the new bytes in a
// temporary file, not in place), n = 1, 2, ... until a run goes through.
// Every write of the action may be the one that fails, whatever its file
// (copies and temporary tables too). After every run each file is whole, the
// one before the action or the one after it; and, run through, the action
// reached each of `files` the number of times it says (once, for a loop over
// many keys or rows). `swapped` files are replaced whole by a rename: they
// are checked old or new, not counted.
//   kv::test::CheckWriteRoad({"minimum stock stored", start, act, files});
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/savefile.h"
#include "platform/testsupport/scoped.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace kv::test {

struct WriteRoad
{
    const char *what;
    std::function<void()> start;          // the state before, made anew for every run
    std::function<void()> act;            // the action; a failure may raise kv::Error or be told
    std::function<QStringList()> files;   // the files it changes (asked after start)
    int writesEach = 1;                   // writes of each of `files` it makes
    std::function<QStringList()> swapped = {};
};

inline QByteArray BytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool SameFile(const QString &a, const QString &b)
{
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath()
           || (QFileInfo::exists(a) && QFileInfo(a).canonicalFilePath() == QFileInfo(b).canonicalFilePath());
}

inline void CheckWriteRoad(const WriteRoad &r)
{
    SCOPED_TRACE(r.what);
    // Files stamped with the date or the time compare from run to run.
    const FixedClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 30)));
    auto snapshot = [](const QStringList &files) {
        QList<QByteArray> out;
        for (const QString &f : files) out << BytesOf(f);
        return out;
    };
    r.start();
    const QStringList counted = r.files();
    const QStringList files = counted + (r.swapped ? r.swapped() : QStringList());
    const QList<QByteArray> before = snapshot(files);
    QHash<QString, int> writes;
    {
        const auto hook = ScopedHook(&SetWriteErrorHook, [&](const QString &p) {
            for (const QString &f : counted)
                if (SameFile(p, f)) ++writes[f];
            return 0;
        });
        r.act();
    }
    const QList<QByteArray> after = snapshot(files);
    for (qsizetype i = 0; i < files.size(); ++i)
        EXPECT_NE(before[i], after[i]) << files[i].toStdString() << " unchanged";
    for (const QString &f : counted) EXPECT_EQ(writes.value(f), r.writesEach) << f.toStdString();
    for (int failAt = 1;; ++failAt) {
        r.start();
        int n = 0;
        bool failed = false;
        {
            const auto hook = ScopedHook(&SetWriteErrorHook, [&](const QString &) {
                if (++n != failAt) return 0;
                failed = true;
                return EIO;
            });
            try {
                r.act();
            } catch (const Error &) {
                // Raised or told: either way the files are checked.
            }
        }
        const QList<QByteArray> now = snapshot(files);
        for (qsizetype i = 0; i < files.size(); ++i)
            EXPECT_TRUE(now[i] == before[i] || now[i] == after[i])
                << files[i].toStdString() << " is neither old nor new after write " << failAt << " failed";
        if (!failed) break;
        ASSERT_LT(failAt, 60);
    }
}

}   // namespace kv::test
