// The windows' actions over many materials reach each file once, and a kill
// at any of their writes leaves every file old or new, whole: the per-job
// options file of the cutting options dialog (made, sizes of every material,
// the stock check, the copy back into the settings, the materials left out
// of the run), "Минимум листов" (one number for every row, OK) and the switch
// of the materials base.
#include "app/cutting/joboptions.h"
#include "app/cutting/raskroyjob.h"
#include "app/materials/matbasechange.h"
#include "app/stock/minsheets.h"
#include "app/tests/appfixture.h"
#include "controls/dateedit.h"
#include "controls/dbgrid.h"
#include "controls/spinedit.h"
#include "data/matoptions.h"
#include "data/stock/minsheets.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/db/tablestore.h"
#include "platform/savefile.h"
#include "platform/testsupport/scoped.h"
#include "platform/testsupport/writeroad.h"

#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace kv;

namespace {

constexpr int kMaterials = 30;

QStringList codes()
{
    QStringList out;
    for (int c = 1; c <= kMaterials; ++c) out << QString::number(c);
    return out;
}

QList<StdSheetRow> sheetsOf(int code)
{
    return {StdSheetRow{2800 + code, 1830, code % 3}};   // a third of them have none
}

class OneWriteRoads : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::unique_ptr<AppFixture> app;
    std::unique_ptr<TfrmMinSheetsQuantity> dialog;   // goes before the folder it works in
    std::unique_ptr<TIniFile> job;
    QString jobFile;

    // A fresh program folder with `kMaterials` materials, their options and
    // minimums, then `prepare`.
    std::function<void()> fresh(std::function<void()> prepare = {})
    {
        return [this, prepare] {
            dialog.reset();
            job.reset();
            app.reset();
            TableStore::clearRegistry();
            TIniFile::ClearCache();
            QDir(dir.filePath("k")).removeRecursively();
            app = std::make_unique<AppFixture>(dir.filePath("k"), true);
            const QString insert = "Insert into " + Query::QuotePath(app->paths.OwnMaterialsTable()) + " Values(?, ?)";
            app->ini().Update([&] {
                for (int c = 1; c <= kMaterials; ++c) {
                    Query::Exec(insert, {QStringLiteral("Плита %1").arg(c, 2, 10, QChar('0')), c});
                    TOptimSettings o;
                    o.Enabled = c % 4 != 0;
                    o.Standart = true;
                    o.SheetWidth = 2750 + c, o.SheetHeight = 1830;
                    PackOptimSettings(app->ini(), MaterialSection(c), o);
                    SetMinSheets(*app->settings, c, c % 5);
                }
            });
            jobFile = app->paths.TempFolder() + QStringLiteral("Korvalt.tmp");
            job = std::make_unique<TIniFile>(jobFile);
            if (prepare) prepare();
            TIniFile::ClearCache();
        };
    }
    void makeJob() { PrepareJobFile(app->ini(), *job, codes(), {QStringLiteral("3=Заказ 17")}); }
};

TEST_F(OneWriteRoads, EachFileOfAnActionIsWrittenOnceAndAKillLeavesItOldOrNew)
{
    auto jobFiles = [this] { return QStringList{jobFile}; };
    auto settingsFile = [this] { return QStringList{app->paths.SettingsFile()}; };
    const test::WriteRoad roads[] = {
        {"the job file made", fresh(), [this] { makeJob(); }, jobFiles},
        {"sheet sizes of every material", fresh([this] { makeJob(); }), [this] { AutoBounds(*job, codes(), sheetsOf); },
         jobFiles},
        {"the stock check of OK", fresh([this] { makeJob(); }),
         [this] {
             // Every material with sheets in stock, the last one without.
             EXPECT_FALSE(CheckJobStock(*job, codes(), {}, [](int c) {
                              return c == kMaterials ? QList<StdSheetRow>() : QList<StdSheetRow>{{2750 + c, 1830, 4}};
                          }).isEmpty());
         },
         jobFiles},
        {"the job's options into the settings", fresh([this] {
             makeJob();
             for (const QString &c : codes()) SetOptimExSearch(*job, MaterialSection(c.toInt()), 700);
         }),
         [this] { CopyJobToSettings(*job, app->ini()); }, settingsFile},
        {"materials switched off leave the job", fresh([this] { makeJob(); }),
         [this] { EXPECT_EQ(EnabledJobMaterials(jobFile).size(), size_t(kMaterials - kMaterials / 4)); }, jobFiles},
        {"one minimum for every row of \"Минимум листов\"", fresh([&] {
             dialog = std::make_unique<TfrmMinSheetsQuantity>(app->ctx);
             dialog->show();
             for (int c = 1; c <= kMaterials; ++c) {
                 ASSERT_TRUE(dialog->GotoMaterial(c));
                 dialog->grdQuantity->SelectedRows().SetCurrentRowSelected(true);
             }
         }),
         [&] {
             const auto answer =
                 test::ScopedSet(app->ui.onModal, test::AsShown([](QDialog &d) {
                                     d.findChild<TExSpinEdit *>(QStringLiteral("seQuantity"))->setValue(9);
                                     d.findChild<QPushButton *>(QStringLiteral("bbOk"))->click();
                                 }));
             dialog->QuantityActionExecute();
         },
         [&] { return QStringList{dialog->tblQuantity->FullPath()}; }},
        {"\"Минимум листов\" closed with OK", fresh([&] {
             dialog = std::make_unique<TfrmMinSheetsQuantity>(app->ctx);
             dialog->show();
             Query::Exec("Update " + Query::QuotePath(dialog->tblQuantity->FullPath()) + " q Set q.\"Quantity\"=8");
             dialog->tblQuantity->Refresh();
         }),
         [&] { dialog->bbOkClick(); }, settingsFile},
        {"the external base chosen", fresh([this] {
             QDir().mkpath(app->root() + QStringLiteral("/ext"));
             QFile f(app->root() + QStringLiteral("/ext/ListMat.ini"));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("[Materials]\r\n1=A\r\n");
         }),
         [this] {
             TfrmMatBaseChange f(app->ctx);
             f.rbExternalBase->setChecked(true);
             f.cedPath->setText(app->root() + QStringLiteral("/ext"));
             f.bbOkClick();
         },
         settingsFile},
    };
    for (const test::WriteRoad &r : roads) test::CheckWriteRoad(r);
    // The last road, run through: both keys changed together.
    EXPECT_EQ(app->settings->Get(key::BaseType), 1);
    EXPECT_EQ(app->settings->Get(key::BasePath), app->root() + QStringLiteral("/ext"));
}

// A run after a kill: what the file holds is what the dialog shows, old or
// new, for every material alike (never some rows old and others new).
TEST_F(OneWriteRoads, MinimumsAreAllOldOrAllNewAfterAFailedOk)
{
    fresh()();
    dialog = std::make_unique<TfrmMinSheetsQuantity>(app->ctx);
    Query::Exec("Update " + Query::QuotePath(dialog->tblQuantity->FullPath()) + " q Set q.\"Quantity\"=8");
    dialog->tblQuantity->Refresh();
    {
        const auto full = test::ScopedHook(&SetWriteErrorHook, [](const QString &) { return ENOSPC; });
        dialog->bbOkClick();
    }
    EXPECT_NE(dialog->result(), QDialog::Accepted);   // told, and the dialog stays
    ASSERT_FALSE(app->ui.shown.empty());
    TIniFile::ClearCache();
    for (int c = 1; c <= kMaterials; ++c) EXPECT_EQ(GetMinSheets(*app->settings, c), c % 5) << c;
    dialog->bbOkClick();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    for (int c = 1; c <= kMaterials; ++c) EXPECT_EQ(GetMinSheets(*app->settings, c), 8) << c;
}

}   // namespace
