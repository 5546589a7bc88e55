// The ".xlsx" writer: a real workbook comes out, a failure leaves the old file.
// libgsf's headers come first: GLib uses names that Qt defines as macros.
#include <gsf/gsf-infile-zip.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>

#include "platform/error.h"
#include "platform/savefile.h"
#include "platform/spreadsheet.h"
#include "platform/testsupport/filesizelimit.h"
#include "platform/testsupport/scopedmount.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace kv;

TEST(Spreadsheet, WritesAWorkbookThroughATemporaryName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Кухня.xlsx");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    XlsxSpreadsheet sheet(path, "База деталей");
    sheet.SetCell(1, 1, QStringLiteral("База деталей"));
    sheet.SetCell(10, 2, 716);
    sheet.SetCell(0, 0, "ignored");   // rows and columns count from 1
    EXPECT_EQ(QFile(path).size(), 3);  // nothing replaced before Close
    sheet.Close();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("PK"));   // a zip package
    EXPECT_TRUE(bytes.contains("xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(bytes.contains("xl/sharedStrings.xml"));
    EXPECT_FALSE(QFile::exists(path + ".tmp"));
}


namespace {

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The sheet's XML as a spreadsheet program finds it in the package.
QByteArray sheetXml(const QString &path)
{
    const QByteArray bytes = bytesOf(path);
    GsfInput *input = gsf_input_memory_new(reinterpret_cast<const guint8 *>(bytes.constData()), bytes.size(), FALSE);
    GsfInfile *zip = gsf_infile_zip_new(input, nullptr);
    QByteArray xml;
    if (zip) {
        const char *names[] = {"xl", "worksheets", "sheet1.xml", nullptr};
        if (GsfInput *sheet = gsf_infile_child_by_aname(zip, names)) {
            const gsf_off_t size = gsf_input_size(sheet);
            if (const guint8 *data = gsf_input_read(sheet, size_t(size), nullptr))
                xml = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
            g_object_unref(sheet);
        }
        g_object_unref(zip);
    }
    g_object_unref(input);
    return xml;
}

// A part base of 3,007 rows: its sheet part is far larger than the package.
void fill(SpreadsheetSink &sheet)
{
    for (int r = 1; r <= 3007; ++r) {
        sheet.SetCell(r, 1, QStringLiteral("Деталь %1").arg(r));
        sheet.SetCell(r, 2, 700 + r % 50);
        sheet.SetCell(r, 3, 400.5);
    }
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

}   // namespace

// A disk that fills at any point of the export (the package, or the sheet's
// parts the library writes first and reads back): the workbook is written
// whole, or the failure is raised with its reason, the old file as it was,
// nothing left beside it, and the user's own files around it untouched.
TEST(Spreadsheet, AFullDiskAnywhereIsToldWithItsReasonAndLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Кухня.xlsx");
    writeBytes(path, "old workbook");
    writeBytes(path + "~backup", "the user's");
    writeBytes(dir.filePath("Кухня.xlsx~abc123"), "the user's too");
    const QStringList before = entries(dir.path());
    int told = 0, written = 0;
    for (long long limit : {100LL, 4000LL, 30000LL, 60000LL, 120000LL, 250000LL, 600000LL, 1LL << 30}) {
        SCOPED_TRACE(limit);
        writeBytes(path, "old workbook");
        QString error, reason;
        {
            const test::FileSizeLimit full(limit);
            try {
                XlsxSpreadsheet sheet(path, "База деталей");
                fill(sheet);
                sheet.Close();
            } catch (const Error &e) {
                error = e.message();
                reason = e.cause();
            }
        }
        EXPECT_EQ(entries(dir.path()), before);
        EXPECT_EQ(bytesOf(path + "~backup"), "the user's");
        EXPECT_EQ(bytesOf(dir.filePath("Кухня.xlsx~abc123")), "the user's too");
        if (!error.isEmpty()) {
            ++told;
            EXPECT_EQ(reason, FileErrorReason(EFBIG));
            EXPECT_EQ(error, WriteErrorText(path, FileErrorReason(EFBIG)));
            EXPECT_EQ(bytesOf(path), "old workbook");
        } else {
            ++written;
            const QByteArray xml = sheetXml(path);
            EXPECT_EQ(xml.count("<row "), 3007);
            EXPECT_TRUE(xml.trimmed().endsWith("</worksheet>"));
        }
    }
    EXPECT_GT(told, 0);
    EXPECT_GT(written, 0);
}

// A real full disk, and a full temporary folder: the library's scratch
// files stay beside the target and go, so only the target's disk counts.
TEST(Spreadsheet, AFullFileSystemIsToldAndAFullTemporaryFolderDoesNotMatter)
{
    QTemporaryDir dir, tmp;
    test::ScopedTmpfs disk(dir.path(), "64k");
    test::ScopedTmpfs temp(tmp.path(), "16k");
    if (!disk.mounted() || !temp.mounted()) GTEST_SKIP() << "no small file system can be mounted here";
    writeBytes(tmp.filePath("filler"), QByteArray(16 * 1024, 'x'));
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    const QString path = dir.filePath("Кухня.xlsx");
    writeBytes(path, "old workbook");
    const QStringList before = entries(dir.path()), beforeTmp = entries(tmp.path());
    try {
        XlsxSpreadsheet sheet(path);
        fill(sheet);
        sheet.Close();
        ADD_FAILURE() << "written on a full disk";
    } catch (const Error &e) {
        EXPECT_EQ(e.cause(), FileErrorReason(ENOSPC));
    }
    EXPECT_EQ(bytesOf(path), "old workbook");
    EXPECT_EQ(entries(dir.path()), before);
    // Room on the target's disk, none in the temporary folder.
    QFile::remove(path);
    {
        XlsxSpreadsheet sheet(path);
        for (int r = 1; r <= 40; ++r) sheet.SetCell(r, 1, QStringLiteral("Деталь %1").arg(r));
        EXPECT_NO_THROW(sheet.Close());
    }
    EXPECT_EQ(sheetXml(path).count("<row "), 40);
    EXPECT_EQ(entries(tmp.path()), beforeTmp);
    if (oldTmp.isNull()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", oldTmp);
}

TEST(Spreadsheet, AMissingFolderIsToldWithItsReason)
{
    try {
        XlsxSpreadsheet sheet("/nonexistent-folder/x.xlsx");
        sheet.SetCell(1, 1, "x");
        sheet.Close();
        ADD_FAILURE() << "no failure";
    } catch (const Error &e) {
        EXPECT_EQ(e.cause(), FileErrorReason(ENOENT));
    }
}

TEST(Spreadsheet, MemorySinkKeepsCells)
{
    MemorySpreadsheet m;
    m.SetCell(2, 3, "a");
    m.Close();
    EXPECT_EQ(m.Cell(2, 3).toString(), "a");
    EXPECT_FALSE(m.Cell(1, 1).isValid());
    EXPECT_TRUE(m.closed);
}
