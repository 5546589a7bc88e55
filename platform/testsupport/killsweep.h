#pragma once
// A save road killed where a user's machine can kill it: a real SIGKILL of a
// child process (the test program run again, its test "KillSweep.DISABLED_Child")
// at each step the save takes on the disk, in turn (kv::SetSaveStepHook: each
// new file half written, each rename, each removal), on a copy of the same
// folder each time; then the program started again on that folder. What the
// start and the road's own checks then find must hold:
//   - each file the save writes is whole, as before the save or as the save
//     leaves it, and all of them on the same side;
//   - no other file changed (files a start remakes aside);
//   - nothing is left that neither the folder before nor after the save holds.
//   TEST(KillSweep, DISABLED_Child) { kv::test::RunKillChild(roads()); }
//   TEST(KillSweep, Roads) { for (const auto &r : roads()) kv::test::SweepKills(r); }
#include "platform/savefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace kv::test {

struct KillRoad
{
    const char *name;
    // Fills the folder `home` before the save (in the test's own process).
    std::function<void(const QString &home)> prepare;
    // In the child: the program brought to the save (what it writes then is
    // not counted), then `arm`, then the save itself.
    std::function<void(const QString &home, const std::function<void()> &arm)> save;
    // After a kill: the program started again on `home`, and every road to
    // the data walked (assertions inside).
    std::function<void(const QString &home)> restart;
    // Files a start makes again whatever they held (compared for nothing
    // but leftovers), by their path relative to `home`.
    std::function<bool(const QString &relative)> remade = [](const QString &) { return false; };
};

namespace killsweep {

inline const char *const kRoadVar = "KV_SWEEP_ROAD";
inline const char *const kStepVar = "KV_SWEEP_STEP";
inline const char *const kHomeVar = "KV_SWEEP_HOME";

using Snapshot = QMap<QString, QByteArray>;

inline Snapshot snapshot(const QString &home)
{
    Snapshot out;
    QDirIterator it(home, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        out[QDir(home).relativeFilePath(path)] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    }
    return out;
}

inline void copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        if (QFileInfo(path).isDir()) QDir().mkpath(target);
        else QFile::copy(path, target);
    }
}

struct Outcome
{
    bool killed = false;
    bool failed = false;   // the child's road raised, failed or died otherwise
};

inline Outcome runChild(const char *road, int step, const QString &home)
{
    const QByteArray exe = QFile::encodeName(QCoreApplication::applicationFilePath());
    QList<QByteArray> args = {exe, "--gtest_filter=KillSweep.DISABLED_Child", "--gtest_also_run_disabled_tests"};
    QList<QByteArray> env = {QByteArray(kRoadVar) + '=' + road, QByteArray(kStepVar) + '=' + QByteArray::number(step),
                             QByteArray(kHomeVar) + '=' + QFile::encodeName(home)};
    for (char **e = environ; *e; ++e)
        if (!QByteArray(*e).startsWith("KV_SWEEP_")) env << QByteArray(*e);
    std::vector<char *> argv, envp;
    for (QByteArray &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (QByteArray &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exe.constData(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return {false, true};
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFSIGNALED(status)) return {WTERMSIG(status) == SIGKILL, WTERMSIG(status) != SIGKILL};
    return {false, !WIFEXITED(status) || WEXITSTATUS(status) != 0};
}

}   // namespace killsweep

// The body of "KillSweep.DISABLED_Child": the road the environment names,
// killed at its step (0: not killed). Nothing outside a sweep's child.
inline void RunKillChild(const QList<KillRoad> &roads)
{
    using namespace killsweep;
    const char *name = std::getenv(kRoadVar);
    if (!name) GTEST_SKIP();
    const int killAt = std::atoi(std::getenv(kStepVar));
    for (const KillRoad &road : roads) {
        if (QString::fromUtf8(road.name) != QString::fromUtf8(name)) continue;
        int steps = 0;
        const auto arm = [&] {
            SetSaveStepHook([&](const char *, const QString &) {
                if (++steps == killAt) ::kill(::getpid(), SIGKILL);
            });
        };
        road.save(QString::fromLocal8Bit(std::getenv(kHomeVar)), arm);
        SetSaveStepHook({});
        return;
    }
    FAIL() << "no road " << name;
}

// The road saved whole once, then killed at each of its steps in turn.
inline void SweepKills(const KillRoad &road)
{
    using namespace killsweep;
    SCOPED_TRACE(road.name);
    // A kill is no power cut: what reached the system's cache stays. A file
    // system in memory, where there is one, spares the disk's syncs.
    const QString memory = QStringLiteral("/dev/shm");
    QTemporaryDir dir((QFileInfo(memory).isDir() && QFileInfo(memory).isWritable() ? memory : QDir::tempPath())
                      + QStringLiteral("/kv-sweep-XXXXXX"));
    const QString before = dir.filePath(QStringLiteral("before"));
    QDir().mkpath(before);
    road.prepare(before);
    const Snapshot old = snapshot(before);
    const QString whole = dir.filePath(QStringLiteral("whole"));
    copyFolder(before, whole);
    const Outcome done = runChild(road.name, 0, whole);
    ASSERT_FALSE(done.killed || done.failed) << "the save does not go through unkilled";
    const Snapshot saved = snapshot(whole);
    QStringList changed;
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        if (!road.remade(it.key()) && old.value(it.key(), "(none)") != it.value()) changed << it.key();
    for (auto it = old.cbegin(); it != old.cend(); ++it)
        if (!road.remade(it.key()) && !saved.contains(it.key())) changed << it.key();
    ASSERT_FALSE(changed.isEmpty()) << "the save changes nothing";

    bool sawOld = false;
    for (int step = 1;; ++step) {
        ASSERT_LT(step, 200) << "a save of two hundred steps";
        SCOPED_TRACE(testing::Message() << "killed at step " << step);
        const QString home = dir.filePath(QStringLiteral("k%1").arg(step));
        copyFolder(before, home);
        const Outcome out = runChild(road.name, step, home);
        ASSERT_FALSE(out.failed);
        if (!out.killed) break;
        road.restart(home);
        const Snapshot now = snapshot(home);
        int asOld = 0, asNew = 0;
        for (const QString &f : changed) {
            const QByteArray was = old.value(f, "(none)"), after = saved.value(f, "(none)"),
                             is = now.value(f, "(none)");
            if (is == was) ++asOld;
            else if (is == after) ++asNew;
            else ADD_FAILURE() << f.toStdString() << " is neither as it was nor as the save leaves it";
        }
        EXPECT_TRUE(asOld == changed.size() || asNew == changed.size())
            << asOld << " of the save's files as they were, " << asNew
            << " as it leaves them: " << changed.join(' ').toStdString();
        sawOld = sawOld || asOld == changed.size();
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            if (!old.contains(it.key()) && !saved.contains(it.key()))
                ADD_FAILURE() << "left behind: " << it.key().toStdString();
            else if (!road.remade(it.key()) && !changed.contains(it.key()) && old.value(it.key()) != it.value())
                ADD_FAILURE() << it.key().toStdString() << " changed by a save that does not write it";
        }
        QDir(home).removeRecursively();
    }
    EXPECT_TRUE(sawOld) << "no kill left the files as they were";
}

}   // namespace kv::test
