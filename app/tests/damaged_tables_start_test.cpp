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
#include "platform/testsupport/fakeui.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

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
            shapes.push_back({shape.what, [shape](const Table &t) { return kv::test::PutShape(shape, t.file, t.good, t.other); },
                              reason, shape.folder});
        }
        for (const kv::test::ValueShape &shape : kv::test::ValueShapes()) {
            const QString field = QString::fromLatin1(shape.inCode ? "CODE" : t.number);
            shapes.push_back({shape.what,
                              [shape, field](const Table &t) {
                                  return kv::test::PutBack(t.file, kv::test::WithFieldText(t.good, field, 1, shape.text));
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

}   // namespace
