// The materials and edge-banding tables damaged before a start (the file, its
// fields, one record's values): the start tells the user once which file and
// why, runs on, and leaves the file byte for byte; the materials window and
// the edge-banding dialog opened on them say so too and write nothing.
#include "app/shell/mainform.h"
#include "app/shell/startup.h"
#include "app/tests/scopedprinter.h"
#include "data/paths.h"
#include "data/testsupport/stockfiles.h"
#include "platform/db/dbffile.h"
#include "platform/ini.h"
#include "platform/readfile.h"
#include "platform/savefile.h"
#include "platform/testsupport/fakeui.h"
#include "platform/testsupport/scoped.h"
#include "resources/reports.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>

namespace {

QByteArray bytesOf(const QString &file)
{
    QFile in(file);
    return QFileInfo(file).isFile() && in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

struct DamagedStart : ::testing::Test
{
    const kv::test::ScopedEnginePrinter keepPrinter;
    QTemporaryDir tmp;
    kv::test::FakeUi ui;
    kv::Paths paths() const { return kv::Paths(tmp.path()); }

    int run(const std::function<void(TMainForm &)> &inside)
    {
        kv::StartOptions opt;
        opt.root = tmp.path();
        opt.instead = inside;
        opt.ui = &ui;
        return kv::RunApplication(*qobject_cast<QApplication *>(QCoreApplication::instance()), opt);
    }

    QByteArray tableOf(const char *name, const QList<QVariantList> &rows) const
    {
        kv::DbfFile t = kv::DbfFile::read(kv::Paths::FileIn(paths().PatternFolder(), QString::fromLatin1(name)));
        t.rows.clear();
        for (const QVariantList &r : rows) t.rows << kv::DbfRow{false, r};
        return t.serialize(QDate(2024, 3, 5));
    }
};

TEST_F(DamagedStart, ADamagedMaterialsOrEdgeBandingTableIsToldAndKept)
{
    EXPECT_EQ(run([](TMainForm &) {}), 0);
    const kv::Paths p = paths();
    const QByteArray materials = tableOf("Types.dbf", {{QStringLiteral("ЛДСП Бук"), 1}, {QStringLiteral("МДФ"), 2}});
    const QByteArray borders =
        tableOf("Borders.dbf", {{1, QStringLiteral("ПВХ 2"), 255.0, 20.0}, {2, QStringLiteral("ПВХ 0,4"), 0.0, 5.0}});
    struct Table
    {
        QString file;
        QByteArray good, other;
        const char *action;   // the window that opens it
        const char *number;   // a number field of it
    };
    const Table tables[] = {{p.OwnMaterialsTable(), materials, borders, "MaterialsAction", "CODE"},
                            {p.BordersTable(), borders, materials, "BordersAction", "PRIPUSK"}};
    // Every shape: of the file, of its fields, of one record's values.
    struct Shape
    {
        std::string what;
        std::function<bool(const Table &)> put;
        QString reason;
        bool folder = false;
    };
    for (const Table &t : tables) {
        std::vector<Shape> shapes;
        std::vector<kv::test::StockFileShape> files = kv::test::AnyTableShapes();
        files.push_back(kv::test::StockFileShapeNamed("the other table's file"));
        for (const kv::test::StockFileShape &shape : files) {
            const QString reason = shape.reasonSheets == kv::test::StockFileShapeNamed("the other table's file").reasonSheets
                                       ? QStringLiteral("не является таблицей ")
                                       : QString::fromUtf8(shape.reasonSheets);
            shapes.push_back({shape.what,
                              [shape](const Table &t) { return kv::test::PutShape(shape, t.file, t.good, t.other); },
                              reason, shape.folder});
        }
        for (const kv::test::ValueShape &shape : kv::test::ValueShapes()) {
            const QString field = QString::fromLatin1(shape.inCode ? "CODE" : t.number);
            shapes.push_back({shape.what,
                              [shape, field](const Table &t) {
                                  return kv::test::PutBack(t.file,
                                                           kv::test::WithFieldText(t.good, field, 1, shape.text));
                              },
                              kv::test::ValueReason(shape, field)});
        }
        for (const Shape &shape : shapes) {
            SCOPED_TRACE(t.file.toStdString() + ", " + shape.what);
            ASSERT_TRUE(kv::test::PutBack(p.OwnMaterialsTable(), materials));
            ASSERT_TRUE(kv::test::PutBack(p.BordersTable(), borders));
            ASSERT_TRUE(shape.put(t));
            const QByteArray damaged = bytesOf(t.file);
            ui.shown.clear();
            ui.onModal = [](QDialog &d) {
                // Opened as the user opens it, then "Сохранить" and "Да".
                d.show();
                for (const char *name : {"SaveAction", "OkAction"})
                    if (auto *a = d.findChild<QAction *>(QString::fromLatin1(name))) a->trigger();
                return int(QDialog::Accepted);
            };
            size_t atStart = 0;
            EXPECT_EQ(run([&](TMainForm &form) {
                          atStart = ui.shown.size();
                          form.Action(QString::fromLatin1(t.action))->trigger();
                      }),
                      0);
            EXPECT_EQ(atStart, 1u);
            ASSERT_GE(ui.shown.size(), 2u);
            for (const auto &box : ui.shown) {
                if (box.kind != kv::MsgKind::Error) continue;
                EXPECT_TRUE(box.text.contains(QDir::toNativeSeparators(t.file))) << box.text.toStdString();
                EXPECT_TRUE(box.text.contains(shape.reason)) << box.text.toStdString();
                EXPECT_TRUE(kv::test::InOwnWords(box.text)) << box.text.toStdString();
            }
            // Nothing saved over it: no code given anew, no record dropped.
            EXPECT_EQ(QFileInfo(t.file).isDir(), shape.folder);
            EXPECT_EQ(bytesOf(t.file), damaged);
        }
    }
}

// A folder (or a link to one) where the settings file belongs: the start
// says so once, in the program's words, and ends cleanly with the folder as
// it was; the main window made on it raises nothing out of its constructor.
TEST_F(DamagedStart, ASettingsFileThatCannotBeKeptIsToldOnceAndTheStartEnds)
{
    EXPECT_EQ(run([](TMainForm &) {}), 0);
    const kv::Paths p = paths();
    const QByteArray good = bytesOf(p.SettingsFile());
    for (const char *what : {"a folder in its place", "a link to a folder"}) {
        SCOPED_TRACE(what);
        const kv::test::StockFileShape &shape = kv::test::StockFileShapeNamed(what);
        ASSERT_TRUE(kv::test::PutShape(shape, p.SettingsFile(), good, {}));
        ui.shown.clear();
        bool inside = false;
        EXPECT_EQ(run([&](TMainForm &) { inside = true; }), 1);
        EXPECT_FALSE(inside);
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_EQ(ui.shown[0].kind, kv::MsgKind::Error);
        EXPECT_TRUE(ui.shown[0].text.contains(QDir::toNativeSeparators(p.SettingsFile()))) << ui.shown[0].text.toStdString();
        EXPECT_TRUE(kv::test::InOwnWords(ui.shown[0].text)) << ui.shown[0].text.toStdString();
        EXPECT_TRUE(QFileInfo(p.SettingsFile()).isDir());
        ui.shown.clear();
        EXPECT_NO_THROW({ TMainForm form(p, ui); });
    }
    ASSERT_TRUE(kv::test::PutBack(p.SettingsFile(), good));
    EXPECT_EQ(run([](TMainForm &) {}), 0);
}

// Every file the start reads or writes (the settings file, its backup, the
// shipped templates, the materials table), each as a folder, as a file the
// program may not read (through the read seam, which holds where the tests
// run as root), as one it may not write, and damaged: the user is told which
// file and why, and nothing the user had is replaced. Only a settings file
// that cannot be kept ends the start (its settings would be lost); the
// program starts on the others.
TEST_F(DamagedStart, EveryFileTheStartReadsOrWritesIsToldAndNothingTheUserHadIsReplaced)
{
    EXPECT_EQ(run([](TMainForm &) {}), 0);
    const kv::Paths p = paths();
    const QString settingsFile = p.SettingsFile(), backup = p.SettingsBackupFile();
    const QString group = kv::Paths::FileIn(p.ReportsFolder(), QStringLiteral("Group.rpf"));
    const QString types = p.OwnMaterialsTable();
    const QByteArray settings("[Default]\r\nVersion=2\r\nMill=6\r\nLIndent=12\r\n[Files]\r\n1=/home/a.kdx\r\n");
    const QByteArray olderSettings("[Default]\r\nVersion=2\r\nMill=5\r\n");
    const QByteArray shipped = bytesOf(group);
    const QByteArray materials = tableOf("Types.dbf", {{QStringLiteral("ЛДСП Бук"), 1}, {QStringLiteral("МДФ"), 2}});
    ASSERT_FALSE(shipped.isEmpty());
    const auto same = [](const QString &a, const QString &b) {
        return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
    };
    enum What { Folder, Unreadable, Unwritable, Damaged };
    struct Case
    {
        QString file;
        What what;
        bool ends;          // the start ends
        bool told = true;   // at the start
        QByteArray damaged = {};
    };
    const Case cases[] = {
        {settingsFile, Folder, true},
        {settingsFile, Unreadable, true},
        {settingsFile, Unwritable, false},
        {settingsFile, Damaged, false, true, QByteArray("\0\0\x01garbage", 10)},
        {backup, Folder, false},
        {backup, Unreadable, false},
        {backup, Unwritable, false},
        // The program's own copy of the settings, garbled: the settings in
        // hand take its place, as at every clean start.
        {backup, Damaged, false, false, QByteArray("\0\0\x01garbage", 10)},
        {group, Folder, false},
        {group, Unreadable, false},
        {group, Unwritable, false},
        // The user's own bytes: left as they are, told when the report is asked for.
        {group, Damaged, false, false, QByteArray("no template of ours")},
        {types, Folder, false},
        {types, Unreadable, false},
        {types, Damaged, false, true, kv::test::WithFieldText(materials, QStringLiteral("CODE"), 1, QByteArray("2x9"))},
    };
    const char *names[] = {"a folder", "unreadable", "unwritable", "damaged"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString() + ", " + names[c.what]);
        // Everything as the user had it.
        for (const auto &[file, bytes] : {std::pair{settingsFile, settings}, std::pair{backup, olderSettings},
                                          std::pair{group, shipped}, std::pair{types, materials}})
            ASSERT_TRUE(kv::test::PutBack(file, bytes));
        kv::TIniFile::ClearCache();
        if (c.what == Folder) {
            ASSERT_TRUE(QFile::remove(c.file));
            ASSERT_TRUE(QDir().mkdir(c.file));
        }
        if (c.what == Damaged) {
            ASSERT_TRUE(kv::test::PutBack(c.file, c.damaged));
        }
        // A template the program may not write is one it has to write: missing.
        if (c.what == Unwritable && c.file == group) {
            ASSERT_TRUE(QFile::remove(group));
        }
        const QByteArray before = bytesOf(c.file);
        const QByteArray backupBefore = bytesOf(backup);
        const auto reads = kv::test::ScopedHook(&kv::SetReadErrorHook, [&](const QString &path) {
            return c.what == Unreadable && same(path, c.file) ? EACCES : 0;
        });
        const auto writes = kv::test::ScopedHook(&kv::SetWriteErrorHook, [&](const QString &path) {
            return c.what == Unwritable && same(path, c.file) ? EACCES : 0;
        });
        ui.shown.clear();
        bool started = false;
        const int rc = run([&](TMainForm &) { started = true; });
        EXPECT_EQ(rc, c.ends ? 1 : 0);
        EXPECT_EQ(started, !c.ends);
        // Told once, whatever the start and the close write or read of it.
        int toldOfIt = 0;
        for (const auto &box : ui.shown) {
            EXPECT_TRUE(kv::test::InOwnWords(box.text)) << box.text.toStdString();
            if (box.kind == kv::MsgKind::Error && box.text.contains(QDir::toNativeSeparators(c.file))) ++toldOfIt;
        }
        EXPECT_EQ(toldOfIt, c.told ? 1 : 0);
        if (c.ends) {
            EXPECT_EQ(ui.shown.size(), 1u);
        }
        // Nothing the user had is replaced.
        EXPECT_EQ(QFileInfo(c.file).isDir(), c.what == Folder);
        if (c.file == settingsFile && c.what == Damaged) {
            // Kept aside; the backup's settings taken, and the backup then
            // follows the file that holds them.
            EXPECT_EQ(bytesOf(p.SettingsDamagedFile()), before);
            EXPECT_TRUE(bytesOf(settingsFile).contains("Mill=5"));
            EXPECT_EQ(bytesOf(backup), bytesOf(settingsFile));
            QFile::remove(p.SettingsDamagedFile());
        } else if (c.file == backup && c.what == Damaged) {
            EXPECT_EQ(bytesOf(backup), bytesOf(settingsFile));
        } else if (c.what != Folder) {
            EXPECT_EQ(bytesOf(c.file), before);
        }
        // A start that ends leaves the backup as it was; one that runs may
        // refresh it only from the settings the user had.
        if (c.file == settingsFile && c.what != Damaged) {
            EXPECT_TRUE(bytesOf(backup) == backupBefore || (!c.ends && bytesOf(backup) == settings));
        }
        if (c.what == Folder) {
            ASSERT_TRUE(QDir().rmdir(c.file));
        }
    }
    // All set right: the user's settings are there, and the backup takes them.
    for (const auto &[file, bytes] : {std::pair{settingsFile, settings}, std::pair{backup, olderSettings},
                                      std::pair{group, shipped}, std::pair{types, materials}})
        ASSERT_TRUE(kv::test::PutBack(file, bytes));
    kv::TIniFile::ClearCache();
    ui.shown.clear();
    EXPECT_EQ(run([](TMainForm &) {}), 0);
    for (const auto &box : ui.shown) ADD_FAILURE() << box.text.toStdString();
    EXPECT_TRUE(bytesOf(settingsFile).contains("LIndent=12"));
    EXPECT_EQ(bytesOf(backup), bytesOf(settingsFile));
}

// A shipped template that cannot be written (a folder in its place) keeps
// nothing from the user: told once at the start, the program starts with
// every window, and that report is told again when it is asked for; the
// folder stays as it was.
TEST_F(DamagedStart, AShippedTemplateThatCannotBeWrittenIsToldAndTheProgramStarts)
{
    EXPECT_EQ(run([](TMainForm &) {}), 0);
    const QString sheets = kv::Paths::FileIn(paths().ReportsFolder(), QStringLiteral("StdSheets.rpf"));
    ASSERT_TRUE(QFile::remove(sheets));
    ASSERT_TRUE(QDir().mkdir(sheets));
    const QString native = QDir::toNativeSeparators(sheets);
    ui.shown.clear();
    size_t atStart = 0;
    bool printed = false;
    EXPECT_EQ(run([&](TMainForm &form) {
                  atStart = ui.shown.size();
                  auto *print = form.findChild<QAbstractButton *>(QStringLiteral("tbPrintSheets"));
                  ASSERT_NE(print, nullptr);
                  print->click();
                  printed = true;
              }),
              0);
    EXPECT_TRUE(printed);
    ASSERT_EQ(atStart, 1u);
    EXPECT_TRUE(ui.shown[0].text.contains("Не удаётся записать шаблон отчёта \"" + native + "\""))
        << ui.shown[0].text.toStdString();
    EXPECT_TRUE(ui.shown[0].text.contains("Под этим именем находится папка.")) << ui.shown[0].text.toStdString();
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(ui.shown[1].kind, kv::MsgKind::Error);
    EXPECT_TRUE(ui.shown[1].text.contains(native)) << ui.shown[1].text.toStdString();
    EXPECT_TRUE(QFileInfo(sheets).isDir());
    // Every other template was written.
    for (const kv::ReportTemplate &t : kv::reportTemplates()) {
        if (t.fileName == QLatin1String("StdSheets.rpf")) continue;
        EXPECT_TRUE(QFileInfo(kv::Paths::FileIn(paths().ReportsFolder(), t.fileName)).isFile())
            << t.fileName.toStdString();
    }
}

}   // namespace
