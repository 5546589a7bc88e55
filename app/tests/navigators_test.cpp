// The side bars of the six windows that hold one: the page button, the list
// set up alike, the pictures the lists draw, and any material shown at once.
#include "app/common/programimages.h"
#include "app/cutting/raskroyoptions.h"
#include "app/models/modelsbase.h"
#include "app/partbase/raskroygroup.h"
#include "app/results/formsheets.h"
#include "app/stock/warehouse.h"
#include "app/tests/appfixture.h"
#include "data/maps/mapdoc.h"
#include "data/materials/materials.h"
#include "engine/raskroy.h"
#include "engine/testsupport/mixedjob.h"
#include "platform/db/query.h"
#include "platform/testsupport/userinput.h"
#include "data/matoptions.h"
#include "data/settings.h"
#include "platform/testsupport/scoped.h"
#include "print/flows/printsetupadv.h"
#include "widgets/imagelist.h"
#include "widgets/outlookbar.h"
#include "widgets/outlooklist.h"
#include "widgets/shapebtn.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QApplication>
#include <QDialog>
#include <QFontInfo>
#include <QFontMetrics>

#include <functional>
#include <memory>

using namespace kv;

namespace {

// An image with more than one colour in it: something is drawn there.
bool HasPicture(const QImage &image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first) return true;
    return false;
}

// The visible items of a list, each with its glyph drawn.
void ExpectGlyphsDrawn(TgwCustomOutlookList *list, const char *window)
{
    ASSERT_GT(list->Items()->Count(), 0) << window;
    list->resize(120, 400);
    list->UpdateHitRects();
    const QImage shot = list->grab().toImage();
    for (int i = 0; i < list->Items()->Count(); ++i) {
        TgwOutlookListItem *it = list->Items()->Item(i);
        const QRect glyph = list->GetItemRect(it, 1);
        if (glyph.bottom() >= shot.height()) break;
        EXPECT_TRUE(list->Images()->isValidIndex(it->ImageIndex())) << window << " " << i;
        EXPECT_TRUE(HasPicture(list->Images()->image(it->ImageIndex()))) << window << " " << i;
        EXPECT_TRUE(HasPicture(shot.copy(glyph))) << window << " " << i;
    }
}

} // namespace

TEST(Navigators, FiveWindowsSetTheirBarAndListUpAlike)
{
    AppFixture app(true);
    TOptimSettings off;
    off.Enabled = false;
    PackOptimSettings(app.ini(), MaterialSection(2), off);
    const struct {
        const char *window;
        std::function<QWidget *()> make;
        const char *list;
        const char *caption;
        bool autoBold;
        bool pageClick;
    } cases[] = {
        {"results", [&] { return new TFormSheets(app.ctx); }, "OutlookList", "Материалы", false, true},
        {"warehouse", [&] { return new TfrmWareHouse(app.ctx); }, "olMaterials", "Материалы", true, true},
        {"part base", [&] { return new TfrmRaskroyGroup(app.ctx); }, "OutlookList", "Материалы", true, true},
        {"cutting options",
         [&] {
             auto *d = new TfrmRaskroyOptions(app.ctx);
             d->SetJob({"1", "2"}, {"ДСП", "МДФ"}, {});
             return d;
         },
         "OutlookList", "Материалы", true, true},
        {"models base", [&] { return new TfrmModelsBase(app.ctx); }, "olSections", "Разделы", false, false},
    };
    for (const auto &c : cases) {
        std::unique_ptr<QWidget> w(c.make());
        auto *bar = w->findChild<TgwOutlookBar *>(QStringLiteral("OutlookBar"));
        ASSERT_NE(bar, nullptr) << c.window;
        EXPECT_EQ(bar->AutoBold(), c.autoBold) << c.window;
        EXPECT_TRUE(bar->ShowButtons()) << c.window;
        EXPECT_EQ(bar->ButtonSize(), 20) << c.window;
        ASSERT_EQ(bar->OutlookItems()->Count(), 1) << c.window;
        TgwOutlookPage *page = bar->OutlookItems()->Page(0);
        TgwShapeBtn *button = page->ShapeButton();
        ASSERT_NE(button, nullptr) << c.window;
        EXPECT_EQ(button->Caption(), QString::fromUtf8(c.caption)) << c.window;
        EXPECT_TRUE(button->Down()) << c.window;
        EXPECT_EQ(button->GroupIndex(), 1) << c.window;
        EXPECT_TRUE(button->font().bold()) << c.window;
        EXPECT_EQ(button->DitherColor(), gw::clWhite) << c.window;
        EXPECT_EQ(bool(button->OnClick), c.pageClick) << c.window;

        TgwOutlookList *list = page->List;
        ASSERT_NE(list, nullptr) << c.window;
        EXPECT_EQ(list->objectName(), QString::fromLatin1(c.list)) << c.window;
        EXPECT_EQ(list->ItemSpacing(), 22) << c.window;
        EXPECT_EQ(list->BorderStyle(), gw::bsNone) << c.window;
        EXPECT_EQ(list->HotTrackStyle, gw::hsItemHilite) << c.window;
        EXPECT_EQ(list->ClickStyle, gw::csSelect) << c.window;
        EXPECT_EQ(list->ItemLayout(), gw::blGlyphLeft) << c.window;
        EXPECT_EQ(list->Images(), &ProgramImages()) << c.window;
        EXPECT_NE(list->PopupMenu, nullptr) << c.window;
        EXPECT_TRUE(bool(list->OnItemClick)) << c.window;
        EXPECT_FALSE(bool(list->OnItemChange)) << c.window;
    }
}

TEST(Navigators, TheDrawingStylesDialogKeepsItsOwnChooser)
{
    AppFixture app;
    TfrmPrintSetupAdv d(app.ui, app.ini());
    auto *bar = d.findChild<TgwOutlookBar *>(QStringLiteral("gwOutlookBar1"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->width(), 121);
    EXPECT_FALSE(bar->ShowButtons());
    TgwOutlookPage *page = bar->OutlookItems()->Page(0);
    EXPECT_EQ(page->Button->Caption(), QStringLiteral("Настройка"));
    EXPECT_TRUE(page->Button->isHidden());
    TgwOutlookList *list = page->List;
    EXPECT_EQ(list->ItemSpacing(), 6);
    EXPECT_EQ(list->BorderStyle(), gw::bsNone);
    EXPECT_EQ(list->HotTrackStyle, gw::hsItemHilite);
    EXPECT_EQ(list->ItemLayout(), gw::blGlyphTop);
    EXPECT_EQ(list->PopupMenu, nullptr);
    ExpectGlyphsDrawn(list, "drawing styles");
}

TEST(Navigators, TheListsDrawTheirPictures)
{
    AppFixture app(true);
    TfrmWareHouse stock(app.ctx);
    stock.show();
    ExpectGlyphsDrawn(stock.findChild<TgwOutlookList *>(QStringLiteral("olMaterials")), "warehouse");
}

TEST(Navigators, CuttingOptionsShowWhichMaterialsAreOn)
{
    AppFixture app;
    TOptimSettings off;
    off.Enabled = false;
    PackOptimSettings(app.ini(), MaterialSection(3), off);
    TfrmRaskroyOptions d(app.ctx);
    d.SetJob({"1", "2", "3"}, {"ДСП", "МДФ", "ХДФ"}, {});
    bool checked = false;
    const auto hook = kv::test::ScopedSet(app.ui.onModal, [&](QDialog &dialog) {
        auto &f = dynamic_cast<TfrmRaskroyOptions &>(dialog);
        TgwOutlookList *list = f.OutlookList;
        EXPECT_EQ(list->Items()->Item(1)->ImageIndex(), img::MaterialOn);
        EXPECT_EQ(list->Items()->Item(2)->ImageIndex(), img::MaterialOff);
        ExpectGlyphsDrawn(list, "cutting options");
        // Items 1 and 2 are neither selected nor hot: only the picture differs.
        const QImage shot = list->grab().toImage();
        const QImage on = shot.copy(list->GetItemRect(list->Items()->Item(1), 1));
        const QImage off = shot.copy(list->GetItemRect(list->Items()->Item(2), 1));
        EXPECT_EQ(on.size(), off.size());
        EXPECT_NE(on, off);
        // Switching a material off changes its picture at once.
        f.ShowMaterial(2);
        f.chbEnabled->click();
        EXPECT_EQ(list->Items()->Item(1)->ImageIndex(), img::MaterialOff);
        checked = true;
        return int(QDialog::Rejected);
    });
    d.Execute();
    EXPECT_TRUE(checked);
}

// The navigators draw in the small type they were laid out for, at the
// widths the windows give them on a fresh folder: "<все материалы>" (in the
// cutting options, which list no such entry, a job's material) whole in its
// entry, broken between its words and never cut, its letters on the screen
// as wide as its lines; and the bold page caption with room on its button.
// The warehouse grows rather than squeeze its navigator below its width
// beside the buttons of its pages.
TEST(Navigators, NamesAndCaptionsFitAtTheWindowsWidths)
{
    AppFixture app(true);
    const struct {
        const char *window;
        std::function<QWidget *()> make;
        const char *list;
        int width;
        const char *entry, *drawn;   // the entry looked at and its lines as drawn
    } cases[] = {
        {"results", [&] { return new TFormSheets(app.ctx); }, "OutlookList", 105, "<все материалы>",
         "<все|материалы>"},
        {"warehouse", [&] { return new TfrmWareHouse(app.ctx); }, "olMaterials", 100, "<все материалы>",
         "<все|материалы>"},
        {"part base", [&] { return new TfrmRaskroyGroup(app.ctx); }, "OutlookList", 105, "<все материалы>",
         "<все|материалы>"},
        {"cutting options",
         [&] {
             auto *d = new TfrmRaskroyOptions(app.ctx);
             d->SetJob({"1", "2"}, {"ЛДСП Бук 16 мм", "МДФ"}, {});
             d->FormShow();
             return d;
         },
         "OutlookList", 105, "ЛДСП Бук 16 мм", "ЛДСП Бук 16|мм"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.window);
        std::unique_ptr<QWidget> w(c.make());
        auto *bar = w->findChild<TgwOutlookBar *>(QStringLiteral("OutlookBar"));
        ASSERT_NE(bar, nullptr);
        w->show();
        QApplication::processEvents();
        EXPECT_EQ(bar->width(), c.width);
        auto *list = w->findChild<TgwOutlookList *>(QString::fromLatin1(c.list));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(QFontInfo(list->font()).pixelSize(), 11);
        EXPECT_EQ(QFontInfo(list->font()).family(), QStringLiteral("Liberation Sans"));
        // The bold caption leaves room on its button.
        TgwCustomBitBtn *button = bar->OutlookItems()->Page(0)->Button;
        EXPECT_TRUE(button->font().bold());
        EXPECT_EQ(QFontInfo(button->font()).pixelSize(), 11);
        EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(button->Caption()) + 8, button->width());
        TgwOutlookListItem *item = nullptr;
        for (int i = 0; i < list->Items()->Count(); ++i)
            if (list->Items()->Item(i)->Text() == QString::fromUtf8(c.entry)) item = list->Items()->Item(i);
        ASSERT_NE(item, nullptr);
        item->SetSelected(false);   // white letters on the list's grey
        const QImage shot = list->grab().toImage();
        EXPECT_EQ(item->DrawnLines.join(QLatin1Char('|')), QString::fromUtf8(c.drawn));
        // Its letters: as wide as its longest line, clear of the list's edge.
        const QFontMetrics fm(list->font());
        int widest = 0;
        for (const QString &line : std::as_const(item->DrawnLines)) widest = std::max(widest, fm.horizontalAdvance(line));
        int left = shot.width(), right = -1;
        for (int y = item->DrawnTextRect.top(); y <= item->DrawnTextRect.bottom(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (qGray(shot.pixel(x, y)) > 200) left = std::min(left, x), right = std::max(right, x);
        EXPECT_GE(right - left + 1, widest - 2);
        EXPECT_LE(right, shot.width() - 3);
        if (qEnvironmentVariableIsSet("KV_DIALOG_SHOTS"))
            bar->grab().save(qEnvironmentVariable("KV_DIALOG_SHOTS") + QStringLiteral("navigator_%1.png").arg(QString::fromLatin1(c.window)));
    }
}

// A workshop's long list of materials, in the results, warehouse, part base
// and cutting options windows: whichever material a window turns to (the
// warehouse's stored one at its start, the one chosen in the finder
// of the page button, the one chosen in the navigator's menu) is selected
// and drawn whole in the list at once, the last of the list as the first.
TEST(Navigators, AnyMaterialOfALongListIsDrawnInItsNavigatorAtOnce)
{
    AppFixture app;
    const int n = 300;
    auto name = [](int code) { return QStringLiteral("ЛДСП %1").arg(code, 3, 10, QChar('0')); };
    for (int c = 1; c <= n; ++c)
        Query::Exec("Insert into " + Query::QuotePath(app.paths.OwnMaterialsTable()) + " Values(?, ?)", {name(c), c});
    MaterialsService materials(app.paths, *app.settings, app.ui, app.module.get());
    app.ctx.setMaterials(&materials);
    app.ini().WriteInteger(QStringLiteral("Scraps_Window"), QStringLiteral("Material"), n);

    auto drawn = [](TgwOutlookList *list, int code) -> std::string {
        QApplication::processEvents();
        for (int i = 0; i < list->Items()->Count(); ++i) {
            TgwOutlookListItem *it = list->Items()->Item(i);
            if (it->Tag != code) continue;
            if (!it->GetSelected()) return "not selected";
            const QRect r = list->GetItemRect(it, 0);
            if (r.isEmpty() || !list->rect().contains(r)) return "not in sight";
            return {};
        }
        return "not listed";
    };
    // The finder answered as a user does: the name typed, "Да" clicked.
    auto find = [&](QWidget *window, int code) {
        app.ui.onModal = [&](QDialog &d) {
            d.show();
            auto *edit = d.findChild<QLineEdit *>(QStringLiteral("edMaterial"));
            edit->setFocus();
            for (QChar ch : name(code))   // Cyrillic letters as a Russian keyboard sends them
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
            kv::test::UserClick(d.findChild<QAbstractButton *>(QStringLiteral("bbOk")));
            return d.result();
        };
        auto *bar = window->findChild<TgwOutlookBar *>(QStringLiteral("OutlookBar"));
        TgwShapeBtn *button = bar->OutlookItems()->Page(0)->ShapeButton();
        button->OnClick(button);
        app.ui.onModal = nullptr;
    };
    // The navigator's menu opened and its item chosen.
    auto menu = [&](TgwOutlookList *list, int code) {
        QMenu *m = list->PopupMenu;
        m->popup(list->mapToGlobal(QPoint(10, 10)));
        QApplication::processEvents();
        for (QAction *a : m->actions())
            if (a->data().toInt() == code) a->trigger();
        m->hide();
    };

    // A run whose maps are of the last material, the job of every material.
    engine::TRaskroy run;
    kvtest::LoadMixedJob(run);
    kvtest::RunMixedJob(run);
    const struct {
        const char *window;
        std::function<QWidget *()> make;
        const char *list;
    } cases[] = {
        {"results",
         [&] {
             auto *f = new TFormSheets(app.ctx);
             f->setAttribute(Qt::WA_DeleteOnClose, false);
             const engine::TSheetsList &map = *run.ResultMaps.Items(0);
             f->AddMapTab(MapCaption(0, 0, map.Quantity, QString::fromStdString(map.Name)), n, map, run.Detals, 4,
                          QStringLiteral("Заказ 12"));
             std::vector<int> codes;
             for (int c = 1; c <= n; ++c) codes.push_back(c);
             f->SetJobMaterials(codes);
             return f;
         },
         "OutlookList"},
        {"warehouse", [&] { return new TfrmWareHouse(app.ctx); }, "olMaterials"},
        {"part base", [&] { return new TfrmRaskroyGroup(app.ctx); }, "OutlookList"},
        {"cutting options",
         [&] {
             auto *d = new TfrmRaskroyOptions(app.ctx);
             QStringList codes, names;
             for (int c = 1; c <= n; ++c) codes << QString::number(c), names << name(c);
             d->SetJob(codes, names, {});
             d->FormShow();
             return d;
         },
         "OutlookList"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.window);
        std::unique_ptr<QWidget> w(c.make());
        w->resize(800, 500);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        auto *list = w->findChild<TgwOutlookList *>(QLatin1String(c.list));
        ASSERT_NE(list, nullptr);
        if (std::string(c.window) == "warehouse") {
            EXPECT_EQ(drawn(list, n), "") << "the stored material at start";
        }
        for (int code : {n, 1, n - 1, n / 2, n}) {
            find(w.get(), code);
            EXPECT_EQ(drawn(list, code), "") << "found: " << code;
            menu(list, code == 1 ? n : 1);
            EXPECT_EQ(drawn(list, code == 1 ? n : 1), "") << "from the menu: " << (code == 1 ? n : 1);
        }
    }
}
