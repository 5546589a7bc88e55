// The program started over an installation made by an earlier version: the
// list templates that version wrote give way to the current ones, and a
// template the user changed stays as it is, byte for byte.
#include "app/shell/startup.h"
#include "data/paths.h"
#include "platform/testsupport/fakeui.h"
#include "resources/shipped.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ShippedAtStart, AnEarlierInstallationGetsTheCurrentListsAndKeepsTheUsersOwn)
{
    // The oldest part-base list kept for the tests: fixed columns, as the
    // versions before the lists fitted themselves to the margins wrote it.
    QDirIterator it(QStringLiteral(KV_SOURCE_DIR "/resources/tests/data/shipped"), {QStringLiteral("Group2.rpf")},
                    QDir::Files, QDirIterator::Subdirectories);
    QString fixed;
    while (it.hasNext())
        if (const QString path = it.next(); !readFile(path).contains("KvColW")) fixed = path;
    ASSERT_FALSE(fixed.isEmpty());
    const QByteArray oldList = readFile(fixed);
    ASSERT_TRUE(kv::IsShippedTemplate(QStringLiteral("Group2.rpf"), oldList));
    // a label template the user laid out anew: no version of the program wrote it
    QByteArray ownLabels = readFile(fixed.section(QLatin1Char('/'), 0, -2) + QStringLiteral("/ScrapsLbl.rpf"));
    if (ownLabels.isEmpty()) ownLabels = oldList;
    ownLabels[ownLabels.size() / 2] = char(ownLabels[ownLabels.size() / 2] ^ 0x20);

    QTemporaryDir tmp;
    const kv::Paths paths(tmp.path());
    QDir().mkpath(paths.ReportsFolder());
    auto put = [&](const QString &name, const QByteArray &bytes) {
        QFile f(QDir(paths.ReportsFolder()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    put(QStringLiteral("Group2.rpf"), oldList);
    put(QStringLiteral("ScrapsLbl.rpf"), ownLabels);

    kv::test::FakeUi ui;
    kv::StartOptions opt;
    opt.root = tmp.path();
    opt.ui = &ui;
    bool ran = false;
    opt.instead = [&](TMainForm &) { ran = true; };
    EXPECT_EQ(kv::RunApplication(*qobject_cast<QApplication *>(QCoreApplication::instance()), opt), 0);
    ASSERT_TRUE(ran);
    const QByteArray list = readFile(QDir(paths.ReportsFolder()).filePath(QStringLiteral("Group2.rpf")));
    EXPECT_NE(kv::ShippedFingerprint(list), kv::ShippedFingerprint(oldList));
    // the current list: it fits its columns to the margins at every print
    EXPECT_TRUE(list.contains("KvColW"));
    EXPECT_FALSE(oldList.contains("KvColW"));
    EXPECT_EQ(readFile(QDir(paths.ReportsFolder()).filePath(QStringLiteral("ScrapsLbl.rpf"))), ownLabels);
}
