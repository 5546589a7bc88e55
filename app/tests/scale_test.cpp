// A workshop's job at scale through the running program: hundreds of maps
// over dozens of materials hold the whole part base, every tab shows its own
// map and material, and accepting the variant leaves the stock exact.
#include "app/common/mdichild.h"
#include "app/cutting/raskroyoptions.h"
#include "app/results/formsheets.h"
#include "app/shell/mainform.h"
#include "app/shell/startup.h"
#include "data/datamodule.h"
#include "data/paths.h"
#include "data/settings.h"
#include "data/stock/accept.h"
#include "data/testsupport/workshop.h"
#include "platform/db/dbffile.h"
#include "platform/db/tablestore.h"
#include "platform/ini.h"
#include "platform/testsupport/fakeui.h"
#include "widgets/outlooklist.h"

#include <QAction>
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace kv;

namespace {

using Stock = std::map<int, std::map<QString, int>>;   // material -> "LxW" -> sheets

// Gives the key both the stock tables and the map tabs are counted under, so they can be compared:
// 2800 and 2070 give "2800x2070".
QString sizeOf(int l, int w) { return QStringLiteral("%1x%2").arg(l).arg(w); }

// What a stock table holds, by material and size (every row of a size added).
Stock stockOf(const QString &table)
{
    // Reads the table file straight from disk, so it shows what was saved rather than what an open
    // table holds.
    const DbfFile f = DbfFile::read(table);
    // Finds a column by name regardless of case, giving -1 when there is no such column.
    auto field = [&](const char *name) {
        for (int i = 0; i < f.fields.size(); ++i)
            if (f.fields[i].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return i;
        return -1;
    };
    const int l = field("LENGTH"), w = field("WIDTH"), many = field("MANY"), code = field("CODE");
    Stock s;
    for (const DbfRow &r : f.rows) {
        // Deleted rows and rows of count 0 add nothing. This keeps the result free of zero
        // entries, like the maps `add` builds, so the two can be compared with ==.
        if (r.deleted) continue;
        const int n = qRound(r.values[many].toDouble());
        if (n != 0)
            s[qRound(r.values[code].toDouble())][sizeOf(qRound(r.values[l].toDouble()), qRound(r.values[w].toDouble()))] += n;
    }
    return s;
}

// Adds `n` sheets of a size, then removes the size when its count reaches 0 and the material when
// it has no sizes left. Example: {1: {"2800x2070": 3}} plus -3 becomes {}.
void add(Stock &s, int code, const QString &size, int n)
{
    if ((s[code][size] += n) == 0) s[code].erase(size);
    if (s[code].empty()) s.erase(code);
}

TEST(Scale, AWorkshopJobOfHundredsOfMapsIsWholeAndItsAcceptanceLeavesTheStockExact)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    PrepareProgramFolder(root);
    Paths paths(root);
    kvtest::Workshop shop;
    {
        Settings settings(paths.SettingsFile());
        TModule module(&paths, &settings);
        module.EnsureTables();
        shop = kvtest::MakeWorkshop(paths, settings.Ini(), 60, 600);
    }
    TableStore::clearRegistry();
    TIniFile::ClearCache();
    // The stock expected at the end, starting as the workshop's own sheets and off-cuts.
    Stock sheets, scraps;
    for (const auto &[code, sizes] : shop.sheets)
        for (const auto &[size, n] : sizes) add(sheets, code, size, n);
    for (const auto &[code, sizes] : shop.scraps)
        for (const auto &[size, n] : sizes) add(scraps, code, size, n);

    test::FakeUi ui;
    // Says Yes to the acceptance question and No to any question containing "Сохранить?". Every
    // other message gets Ok.
    ui.onMessage = [](const ShownMessage &m) {
        if (m.text == QString::fromUtf16(kAcceptQuestion)) return ModalResult::Yes;
        return m.text.contains(QStringLiteral("Сохранить?")) ? ModalResult::No : ModalResult::Ok;
    };
    // The cutting options are taken as they stand through their Ok action. Any other modal window
    // is accepted.
    ui.onModal = [](QDialog &d) {
        if (auto *o = qobject_cast<TfrmRaskroyOptions *>(&d)) {
            o->OkAction->trigger();
            return o->result();
        }
        return int(QDialog::Accepted);   // the statistics at the end of the job
    };
    // Kept outside the lambda so it can still be checked after the program has returned.
    int maps = 0;
    StartOptions opt;
    opt.root = root;
    opt.ui = &ui;
    opt.instead = [&](TMainForm &form) {
        form.resize(1200, 800);
        ASSERT_NE(form.OpenGroupWindow(shop.header), nullptr);
        form.Action(QStringLiteral("CuttingAction"))->trigger();
        // The last results window among the children is the one this cut opened.
        TFormSheets *r = nullptr;
        for (TMdiChild *c : form.Children())
            if (auto *s = qobject_cast<TFormSheets *>(c)) r = s;
        ASSERT_NE(r, nullptr);
        QApplication::processEvents();
        const MapDocument &doc = r->Document();
        maps = int(doc.Tabs.size());
        EXPECT_GE(maps, 200);

        // Every copy of every part is on a map, and nothing more.
        int64_t copies = 0;
        double area = 0;
        std::set<int> materials;
        for (const MapTab &t : doc.Tabs) {
            // A tab repeated Quantity times counts each of its parts that many times: 3 parts on a
            // tab of Quantity 4 give 12 copies.
            copies += int64_t(t.Parts.size()) * t.Quantity;
            for (const MapPart &p : t.Parts) area += double(p.Area()) * t.Quantity;
            materials.insert(t.MaterialCode);
        }
        EXPECT_EQ(copies, shop.copies);
        EXPECT_DOUBLE_EQ(area, shop.area);
        EXPECT_EQ(int(materials.size()), shop.materials);

        // One tab per map, each with its caption, its map and its material's name.
        auto *pages = r->findChild<TMapPageControl *>(QStringLiteral("PageControl"));
        ASSERT_NE(pages, nullptr);
        ASSERT_EQ(pages->count(), maps);
        ASSERT_EQ(r->PageCount(), maps);
        EXPECT_EQ(pages->currentIndex(), maps - 1);   // the last map made is shown
        for (int i = 0; i < maps; ++i) {
            const MapTab &t = doc.Tabs[size_t(i)];
            EXPECT_EQ(pages->tabText(i), t.Caption) << i;
            EXPECT_EQ(pages->widget(i), r->Page(i)) << i;
            EXPECT_EQ(r->Page(i)->Sheet()->TabIndex(), i);
            // The material code is padded to four digits, so code 7 shows as "ЛДСП 0007".
            EXPECT_EQ(r->Page(i)->Bar4()->PanelText(0),
                      QStringLiteral("Материал: ЛДСП %1").arg(t.MaterialCode, 4, 10, QLatin1Char('0')))
                << i;
            EXPECT_EQ(r->Page(i)->Bar5()->PanelText(1), QStringLiteral("Количество: %1").arg(t.Quantity)) << i;
        }
        EXPECT_EQ(r->Navigator()->Items()->Count(), shop.materials + 1);

        // What the variant takes and leaves.
        for (const MapTab &t : doc.Tabs) {
            // Each tab takes Quantity sheets of its size, from the off-cuts when IsScraps is set
            // and from the sheets otherwise. Each normal scrap on the tab returns Quantity
            // off-cuts of its own size.
            const QString size = sizeOf(t.RealWidth, t.RealHeight);
            add(t.IsScraps ? scraps : sheets, t.MaterialCode, size, -t.Quantity);
            for (const MapScrap &s : t.Scraps)
                if (s.ScrapType == stNormalScrap) add(scraps, t.MaterialCode, sizeOf(s.RealWidth, s.RealHeight), t.Quantity);
        }
        // Accepting disables the action, so the same variant cannot be taken from the stock twice.
        r->ApplyAction->trigger();
        EXPECT_FALSE(r->ApplyAction->isEnabled());
        QApplication::processEvents();
        // The map shown stays shown, alone.
        EXPECT_EQ(pages->currentIndex(), maps - 1);
        for (int i = 0; i < maps; ++i) EXPECT_EQ(r->Page(i)->isHidden(), i != maps - 1) << i;
        // Both tables are saved so the files read after the run hold the accepted stock.
        form.Action(QStringLiteral("SaveSheetsAction"))->trigger();
        form.Action(QStringLiteral("SaveScrapsAction"))->trigger();
    };
    ASSERT_EQ(RunApplication(*qobject_cast<QApplication *>(QCoreApplication::instance()), opt), 0);
    TableStore::clearRegistry();
    TIniFile::ClearCache();
    // An ASSERT inside the lambda returns only from the lambda. If the run stopped early, `maps`
    // is still 0 and this check fails the test.
    ASSERT_GE(maps, 200);
    // Nothing went wrong on the way: the questions asked and nothing else.
    for (const ShownMessage &m : ui.shown)
        EXPECT_TRUE(m.kind == MsgKind::Confirmation || m.kind == MsgKind::Warning) << m.text.toStdString();
    // The saved files must match the expected stock exactly, down to the last sheet of each size
    // and material.
    EXPECT_EQ(stockOf(paths.SheetsTable()), sheets);
    EXPECT_EQ(stockOf(paths.ScrapsTable()), scraps);
}

} // namespace
