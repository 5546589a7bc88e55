// An installation made by an earlier version keeps the templates that
// version wrote into "Reports\": at start-up each one the program wrote
// (recognised by its bytes, whatever printer and day it was written with) is
// replaced by the current one, and every template the user made or changed
// stays byte for byte. The earlier templates under data/shipped/ were written
// by the earlier commits of the generator (scripts/shipped-template-history.sh).
#include "platform/error.h"
#include "platform/readfile.h"
#include "platform/savefile.h"
#include "report/building/report.h"
#include "report/model/memo.h"
#include "resources/reports.h"
#include "resources/shipped.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sys/stat.h>

using namespace kv;

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

QByteArray currentBytes(const QString &fileName)
{
    TrpReport r;
    findReportTemplate(fileName)->describe(r);
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    r.SaveToStream(b);
    return b.data();
}

// The same template as another installation writes it: another printer's
// name and other dates.
QByteArray writtenElsewhere(const QByteArray &bytes, const QByteArray &printer)
{
    const int length = quint8(bytes[5]) | quint8(bytes[6]) << 8;
    QByteArray out = bytes.left(5);
    out += char(printer.size() & 0xFF);
    out += char(printer.size() >> 8);
    out += printer;
    out += bytes.mid(7 + length);
    for (int i = 1; i <= 16; ++i) out[out.size() - i] = char(0x40 + i);
    return out;
}

// Every earlier template kept for the test: folder (the commit) / file name.
QStringList earlierTemplates()
{
    QStringList files;
    QDirIterator it(QStringLiteral(KV_TEST_DATA_DIR "/shipped"), {QStringLiteral("*.rpf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    files.sort();
    return files;
}

} // namespace

TEST(ShippedTemplates, EveryEarlierVersionIsReplacedByTheCurrentOne)
{
    const QStringList earlier = earlierTemplates();
    ASSERT_GE(earlier.size(), reportTemplates().size());
    for (const QString &path : earlier) {
        const QString name = QFileInfo(path).fileName();
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(findReportTemplate(name));
        const QByteArray old = readFile(path);
        const QByteArray now = currentBytes(name);
        ASSERT_NE(ShippedFingerprint(old), ShippedFingerprint(now));
        // as written on this machine, and on one with another printer and day
        for (const QByteArray &installed : {old, writtenElsewhere(old, "HP LaserJet (цех)")}) {
            QTemporaryDir dir;
            writeFile(dir.filePath(name), installed);
            const QStringList written = WriteMissingReports(dir.path());
            EXPECT_TRUE(written.contains(name));
            const QByteArray after = readFile(dir.filePath(name));
            EXPECT_EQ(ShippedFingerprint(after), ShippedFingerprint(now));
            TrpReport loaded;
            EXPECT_TRUE(loaded.LoadFromFile(dir.filePath(name)));
        }
    }
}

TEST(ShippedTemplates, TheUsersOwnTemplatesStayByteForByte)
{
    const QString name = QStringLiteral("Group2.rpf");
    const QStringList earlier = earlierTemplates().filter(QStringLiteral("/") + name);
    ASSERT_FALSE(earlier.isEmpty());
    const QByteArray old = readFile(earlier.first());
    // an earlier list the user changed in a designer: a title of its own
    QByteArray changed;
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(name), old);
        TrpReport r;
        ASSERT_TRUE(r.LoadFromFile(dir.filePath(name)));
        auto *memo = dynamic_cast<TrpMemoView *>(r.FindObject(QStringLiteral("Memo1")));
        ASSERT_TRUE(memo);
        memo->Memo = {QStringLiteral("Детали заказа")};
        r.SaveToFile(dir.filePath(name));
        changed = readFile(dir.filePath(name));
    }
    QByteArray oneByte = old;
    oneByte[oneByte.size() / 2] = char(oneByte[oneByte.size() / 2] ^ 1);
    struct Case
    {
        const char *what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"an earlier list with a title of the user's", changed},
        {"an earlier list with one byte of the user's", oneByte},
        {"the current list", currentBytes(name)},
        {"the current list as another installation wrote it", writtenElsewhere(currentBytes(name), "Office")},
        {"a file that is no template", QByteArray("Детали заказа\r\n").repeated(40)},
        {"an empty file", QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        writeFile(dir.filePath(name), c.bytes);
        const QStringList written = WriteMissingReports(dir.path());
        EXPECT_FALSE(written.contains(name));
        EXPECT_EQ(written.size(), reportTemplates().size() - 1);   // the missing ones
        EXPECT_EQ(readFile(dir.filePath(name)), c.bytes);
    }
    // A name in other letter case is the same template, kept under its own name.
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("GROUP2.RPF")), changed);
    EXPECT_FALSE(WriteMissingReports(dir.path()).contains(name));
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("GROUP2.RPF"))), changed);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(name)));
}

// A template the program cannot write (a folder or a pipe in its place, a
// write refused) or cannot read to tell whether it is its own keeps none of
// the others from being written: each is said, and stays as it was; without
// a list to say them in, they are raised after the others are written.
TEST(ShippedTemplates, OneThatCannotBeWrittenOrReadKeepsNoOtherBack)
{
    const QString name = QStringLiteral("Group.rpf");
    struct Case
    {
        const char *what;
        std::function<void(const QString &)> put;
        const char *said;
        int readErr = 0, writeErr = 0;
    };
    const Case cases[] = {
        {"a folder", [](const QString &f) { QDir().mkdir(f); }, "Под этим именем находится папка."},
        {"a pipe", [](const QString &f) { ::mkfifo(QFile::encodeName(f).constData(), 0600); }, "не файл"},
        {"a template of the user's the program may not read", [](const QString &f) { writeFile(f, "свой шаблон"); },
         "Нет прав доступа", EACCES},
        {"a write refused", [](const QString &) {}, "Недостаточно места на диске.", 0, ENOSPC},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString file = dir.filePath(name);
        c.put(file);
        const QFileInfo before(file);
        const auto reads = SetReadErrorHook([&](const QString &p) { return p == file ? c.readErr : 0; });
        const auto writes = SetWriteErrorHook([&](const QString &p) { return p == file ? c.writeErr : 0; });
        QStringList problems;
        const QStringList written = WriteMissingReports(dir.path(), &problems);
        SetReadErrorHook(reads);
        SetWriteErrorHook(writes);
        EXPECT_EQ(written.size(), reportTemplates().size() - 1);
        EXPECT_FALSE(written.contains(name));
        ASSERT_EQ(problems.size(), 1);
        EXPECT_TRUE(problems[0].contains(QDir::toNativeSeparators(file))) << problems[0].toStdString();
        EXPECT_TRUE(problems[0].contains(QString::fromUtf8(c.said))) << problems[0].toStdString();
        EXPECT_EQ(QFileInfo(file).exists(), before.exists());
        EXPECT_EQ(QFileInfo(file).isDir(), before.isDir());
        if (before.isFile()) {
            EXPECT_EQ(readFile(file), "свой шаблон");
        }
    }
    // Without the list: the others are written, then it is raised.
    QTemporaryDir dir;
    QDir().mkdir(dir.filePath(name));
    EXPECT_THROW(WriteMissingReports(dir.path()), Error);
    for (const ReportTemplate &t : reportTemplates())
        EXPECT_EQ(QFileInfo(dir.filePath(t.fileName)).isFile(), t.fileName != name) << t.fileName.toStdString();
}

// A template of the current version, as this installation or another wrote
// it, is not written again at the next start.
TEST(ShippedTemplates, TheCurrentVersionIsNotWrittenAgain)
{
    QTemporaryDir dir;
    ASSERT_EQ(WriteMissingReports(dir.path()).size(), reportTemplates().size());
    for (const ReportTemplate &t : reportTemplates()) {
        const QString path = dir.filePath(t.fileName);
        writeFile(path, writtenElsewhere(readFile(path), "Office"));
    }
    QList<QByteArray> before;
    for (const ReportTemplate &t : reportTemplates()) before << readFile(dir.filePath(t.fileName));
    EXPECT_TRUE(WriteMissingReports(dir.path()).isEmpty());
    for (int i = 0; i < reportTemplates().size(); ++i)
        EXPECT_EQ(readFile(dir.filePath(reportTemplates()[i].fileName)), before[i]) << reportTemplates()[i].fileName.toStdString();
    for (auto it = ShippedHistory().constBegin(); it != ShippedHistory().constEnd(); ++it)
        EXPECT_TRUE(findReportTemplate(it.key())) << it.key().toStdString();
}

// Every version the program writes is in the table before it ships: a change
// of a template's bytes adds the new fingerprint, so that the version it
// replaces now is recognised, and replaced, by the versions after it.
TEST(ShippedTemplates, TheCurrentVersionOfEveryTemplateIsInTheTable)
{
    for (const ReportTemplate &t : reportTemplates()) {
        const QByteArray print = ShippedFingerprint(currentBytes(t.fileName));
        ASSERT_FALSE(print.isEmpty()) << t.fileName.toStdString();
        EXPECT_TRUE(ShippedFingerprints(t.fileName).contains(QString::fromLatin1(print)))
            << t.fileName.toStdString() << " changed: add QStringLiteral(\"" << print.toStdString()
            << "\") to its list in resources/shipped_history.cpp";
    }
}
