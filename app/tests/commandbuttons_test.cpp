// The command buttons of the windows that carry a row of them (part base,
// models base and its sections, results, warehouse, materials) are flat
// speed buttons: no frame until the mouse is over them, their captions whole
// and in full colour, menus dropped down from the buttons that have one, and
// a click carries out the button's command.
#include "app/materials/materialsform.h"
#include "app/models/modeldialogs.h"
#include "app/models/modelsbase.h"
#include "app/partbase/raskroygroup.h"
#include "app/results/formsheets.h"
#include "app/stock/warehouse.h"
#include "app/tests/appfixture.h"
#include "controls/speedbutton.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Button {
    const char *name;
    const char *menu;   // the drop-down menu's name; "" any menu; none: no menu
};

// Not under the mouse: the face colour to the edge, no frame line.
void ExpectNoFrame(TExSpeedButton *b, const char *name)
{
    const QImage img = b->grab().toImage();
    for (int y : {2, img.height() / 2, img.height() - 3})
        EXPECT_EQ(img.pixelColor(0, y), img.pixelColor(2, y)) << name << " y " << y;
    EXPECT_EQ(img.pixelColor(img.width() / 2, 0), img.pixelColor(img.width() / 2, 2)) << name;
}

TEST(CommandButtons, AreFlatSpeedButtonsInEveryWindow)
{
    AppFixture app(true);
    std::unique_ptr<QWidget> group(new TfrmRaskroyGroup(app.ctx));
    std::unique_ptr<QWidget> models(new TfrmModelsBase(app.ctx));
    std::unique_ptr<QWidget> results(new TFormSheets(app.ctx));
    std::unique_ptr<QWidget> warehouse(new TfrmWareHouse(app.ctx));
    std::unique_ptr<QWidget> materials(new TMaterialsForm(app.ctx));
    std::unique_ptr<QWidget> sections(new TfrmElementSections(app.ctx));
    const struct {
        QWidget *window;
        const char *what;
        std::vector<Button> buttons;
    } windows[] = {
        {group.get(), "part base",
         {{"bbDelete", nullptr}, {"bbSave", nullptr}, {"bbMerge", nullptr}, {"bbPrint", "ppmPrint"},
          {"bbExcel", nullptr}, {"bbCopy", nullptr}, {"bbRaskroy", nullptr}, {"bbChangeMaterial", nullptr},
          {"bbAllBorders", nullptr}, {"bbNoBorders", nullptr}}},
        {models.get(), "models base",
         {{"btnCreate", nullptr}, {"btnQuantity", nullptr}, {"btnSelection", ""}, {"btnSections", ""},
          {"btnModel", ""}, {"btnPrint", nullptr}, {"btnExport", nullptr}, {"btnClose", nullptr}}},
        {results.get(), "results",
         {{"tbSave", nullptr}, {"tbPrint", nullptr}, {"tbApply", nullptr}, {"tbStatistic", nullptr},
          {"tbBordersInfo", nullptr}, {"tbBorder", nullptr}, {"tbScraps", nullptr}, {"tbHints", nullptr},
          {"tbFont", nullptr}, {"tbMillLines", "pmMillLines"}}},
        {warehouse.get(), "warehouse",
         {{"tbAddSheet", nullptr}, {"tbDelSheet", nullptr}, {"tbSaveSheets", nullptr}, {"tbPrintSheets", nullptr},
          {"tbMinSheets", nullptr}, {"tbCheckSheets", nullptr}, {"tbDelScrap", nullptr}, {"tbSaveScraps", nullptr},
          {"tbPrintScraps", nullptr}, {"tbScrapsParams", nullptr}, {"tbClearScraps", nullptr},
          {"tbMarkScraps", nullptr}, {"tbFilterScraps", nullptr}}},
        {sections.get(), "models base sections", {{"btnAdd", nullptr}, {"btnEdit", nullptr}, {"btnDelete", nullptr}}},
        {materials.get(), "materials",
         {{"tbSave", nullptr}, {"tbDelete", nullptr}, {"tbCancelEdit", nullptr}, {"tbOk", nullptr},
          {"tbCancel", nullptr}}},
    };
    for (const auto &w : windows) {
        w.window->resize(900, 500);
        w.window->show();
        QApplication::processEvents();
        for (const Button &c : w.buttons) {
            SCOPED_TRACE(std::string(w.what) + " " + c.name);
            auto *b = w.window->findChild<TExSpeedButton *>(QString::fromLatin1(c.name));
            ASSERT_NE(b, nullptr);
            EXPECT_TRUE(b->Flat());
            EXPECT_FALSE(b->GrayedInactive());
            const QString caption = QString(b->Caption()).remove(QLatin1Char('&'));
            EXPECT_FALSE(caption.isEmpty());
            EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(caption));
            EXPECT_EQ(b->DropDownMenu() != nullptr, c.menu != nullptr);
            if (c.menu && *c.menu) {
                EXPECT_EQ(b->DropDownMenu()->objectName(), QString::fromLatin1(c.menu));
            }
            if (b->isVisible() && !b->underMouse()) ExpectNoFrame(b, c.name);
        }
        if (qEnvironmentVariableIsSet("KV_DIALOG_SHOTS"))
            w.window->grab().save(qEnvironmentVariable("KV_DIALOG_SHOTS") +
                                  QStringLiteral("buttons-%1.png").arg(QString::fromLatin1(w.what)));
    }

    // A click with the mouse or the keyboard carries out the command.
    auto *save = group->findChild<TExSpeedButton *>(QStringLiteral("bbSave"));
    ASSERT_NE(save->defaultAction(), nullptr);
    int fired = 0;
    QObject::connect(save->defaultAction(), &QAction::triggered, [&] { ++fired; });
    save->defaultAction()->setEnabled(true);
    save->Click();
    save->click();
    EXPECT_EQ(fired, 2);
    auto *filter = warehouse->findChild<TExSpeedButton *>(QStringLiteral("tbFilterScraps"));
    warehouse->findChild<QTabWidget *>(QStringLiteral("pcWareHouse"))->setCurrentIndex(1);
    QApplication::processEvents();
    int dialogs = 0;
    app.ui.onModal = [&](QDialog &) {
        ++dialogs;
        return int(QDialog::Rejected);
    };
    QTest::mouseClick(filter, Qt::LeftButton);
    EXPECT_EQ(dialogs, 1) << "the date filter dialog";
}

// Not under the mouse, a flat command button shows the page it stands on,
// whatever the style paints there (the warehouse's tab pages are lighter
// than a window): no box of another grey around its caption. Every button
// of every window, every page of their tabs shown as the user turns to it.
TEST(CommandButtons, FlatButtonsShowThePageTheyStandOn)
{
    AppFixture app(true);
    std::unique_ptr<QWidget> windows[] = {
        std::make_unique<TfrmRaskroyGroup>(app.ctx), std::make_unique<TfrmModelsBase>(app.ctx),
        std::make_unique<TFormSheets>(app.ctx),      std::make_unique<TfrmWareHouse>(app.ctx),
        std::make_unique<TMaterialsForm>(app.ctx),   std::make_unique<TfrmElementSections>(app.ctx)};
    for (const auto &w : windows) {
        w->resize(900, 500);
        w->show();
        QApplication::processEvents();
        QTest::mouseMove(w.get(), QPoint(w->width() - 2, w->height() - 2));   // the mouse over none of them
        std::vector<QTabWidget *> tabs;
        for (QTabWidget *t : w->findChildren<QTabWidget *>()) tabs.push_back(t);
        const int pages = tabs.empty() ? 1 : tabs.front()->count();
        for (int page = 0; page < pages; ++page) {
            if (!tabs.empty()) {
                QTabBar *bar = tabs.front()->tabBar();
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
                QApplication::processEvents();
            }
            const QImage shot = w->grab().toImage();
            int seen = 0;
            for (TExSpeedButton *b : w->findChildren<TExSpeedButton *>()) {
                if (!b->isVisibleTo(w.get()) || !b->Flat() || b->Down()) continue;
                const std::string name = std::string(w->metaObject()->className()) + " page " + std::to_string(page)
                                         + " " + b->objectName().toStdString();
                const QPoint at = b->mapTo(w.get(), QPoint(0, 0));
                // Just inside the button, away from its caption, and the page just beside it.
                const QColor inside = shot.pixelColor(at + QPoint(1, 1)),
                             beside = shot.pixelColor(at + QPoint(1, b->height() + 1));
                EXPECT_EQ(inside.name(), beside.name()) << name;
                ++seen;
            }
            EXPECT_GT(seen, 0) << w->metaObject()->className() << " page " << page;
        }
    }
}

// The three switches of the results window latch down with their state and
// come up again, whichever way they are changed.
TEST(CommandButtons, TheResultsSwitchesLatchDown)
{
    AppFixture app;
    TFormSheets w(app.ctx);
    w.show();
    QApplication::processEvents();
    for (const char *name : {"tbBorder", "tbScraps", "tbHints"}) {
        SCOPED_TRACE(name);
        auto *b = w.findChild<TExSpeedButton *>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr);
        QAction *a = b->defaultAction();
        ASSERT_TRUE(a->isCheckable());
        EXPECT_FALSE(a->isChecked());
        EXPECT_FALSE(b->Down());
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_TRUE(a->isChecked());
        EXPECT_TRUE(b->Down());
        EXPECT_EQ(b->FaceState(), TExSpeedButton::bfsExclusive);
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_FALSE(a->isChecked());
        EXPECT_FALSE(b->Down());
        a->setChecked(true);   // as the window's switches set it
        EXPECT_TRUE(b->Down());
        a->setChecked(false);
        EXPECT_FALSE(b->Down());
    }
}

} // namespace
