#include "app/results/formsheets.h"
#include "app/results/mapctrls.h"
#include "app/results/resultsdialogs.h"
#include "controls/speedbutton.h"
#include "print/flows/fullstat.h"
#include "print/flows/printsetup.h"

#include "app/tests/appfixture.h"
#include "data/matoptions.h"
#include "engine/raskroy.h"
#include "engine/testsupport/mixedjob.h"
#include "platform/ui.h"
#include "widgets/gwcolors.h"
#include "widgets/outlooklist.h"
#include "platform/testsupport/realfontdialog.h"
#include "platform/testsupport/scoped.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

using namespace kv;
using namespace kv::engine;

namespace {

class ResultsWindow : public AppTest
{
protected:
    TRaskroy e;
    std::unique_ptr<TFormSheets> w;
    void SetUp() override
    {
        kvtest::LoadMixedJob(e);
        kvtest::RunMixedJob(e);
        w = std::make_unique<TFormSheets>(app.ctx);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->resize(900, 700);
    }
    void fill(int materials = 1)
    {
        int32_t n = 0;
        std::vector<int> codes;
        for (int i = 0; i < e.ResultMaps.Count(); ++i) {
            const TSheetsList &m = *e.ResultMaps.Items(i);
            const int code = materials == 1 ? 7 : (i % 2 ? 8 : 7);
            w->AddMapTab(MapCaption(w->TabCount(), n, m.Quantity, QString::fromStdString(m.Name)), code, m,
                         e.Detals, 4, QStringLiteral("Заказ 12"));
            n += m.Quantity;
        }
        codes.push_back(7);
        if (materials > 1)
            codes.push_back(8);
        w->SetJobMaterials(codes);
    }
};

// In the frame, maximised and back: the maps take the scale of the page as it
// is after each change, never the one it had before.
TEST_F(ResultsWindow, MapsFollowThePageWhenTheWindowIsMaximisedAndRestored)
{
    fill();
    QMdiArea area;
    area.resize(1200, 900);
    area.show();
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    QMdiSubWindow *sub = area.addSubWindow(w.get());
    sub->resize(700, 500);
    sub->show();
    QApplication::processEvents();
    auto expected = [&] {
        int32_t mw = 0, mh = 0;
        w->Document().MaxSheetSize(mw, mh);
        TMapPage *p = w->Page(w->ActivePage());
        return MapScale(p->width(), p->height(), 2 * p->BarHeight(), mw, mh);
    };
    const double small = w->Scale();
    EXPECT_DOUBLE_EQ(small, expected());
    sub->showMaximized();
    QApplication::processEvents();
    EXPECT_GT(w->Scale(), small);
    EXPECT_DOUBLE_EQ(w->Scale(), expected());
    sub->showNormal();
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(w->Scale(), small);
    TMapPage *p = w->Page(w->ActivePage());
    EXPECT_LE(p->Sheet()->width(), p->width());
    area.removeSubWindow(w.get());
    w->setParent(nullptr);
}

// The accept action's hint is "Применить раскрой"; its tool button keeps a
// hint of its own, "Принять раскрой", however often the action changes.
// The row of many tabs is wider than the window: its arrows scroll it, and a
// click, the arrow keys and the wheel choose a tab, skipping the tabs the
// navigator hides. The page chosen is the only one shown, and its maps are at
// the window's scale even when the window changed size while it was hidden.
TEST_F(ResultsWindow, TheTabRowReachesEveryTabAndItsPageIsLaidOutWhenShown)
{
    w->show();
    w->resize(700, 500);
    for (int i = 0; i < 8; ++i)
        fill(2);
    QApplication::processEvents();
    auto *pages = w->findChild<TMapPageControl *>(QStringLiteral("PageControl"));
    ASSERT_NE(pages, nullptr);
    TMapTabStrip *row = pages->tabBar();
    const int n = w->PageCount();
    ASSERT_GE(n, 30);
    auto *right = row->findChild<QToolButton *>(QStringLiteral("ScrollRight"));
    auto *left = row->findChild<QToolButton *>(QStringLiteral("ScrollLeft"));
    ASSERT_TRUE(right && left);
    EXPECT_TRUE(right->isVisible() && left->isVisible());
    EXPECT_EQ(pages->currentIndex(), n - 1);   // the last map added
    auto shownAlone = [&](int tab) {
        for (int i = 0; i < n; ++i)
            if (w->Page(i)->isVisible() != (i == tab)) return false;
        return true;
    };
    // Laid out at the scale the window has now, its bar panels made.
    auto laidOut = [&](int tab) {
        TSheetCtrl *s = w->Page(tab)->Sheet();
        const MapTab &t = w->Document().Tabs[size_t(tab)];
        const MapPart &p = t.Parts.at(0);
        const QLabel *panel = w->Page(tab)->Bar5()->findChild<QLabel *>(QStringLiteral("Panel0"));
        // What is on screen: the first part drawn in its colour where it lies.
        const QImage shot = s->grab().toImage();
        const QPoint mid(ToPixels(p.RealLeft + p.RealWidth / 2, w->Scale()), ToPixels(p.RealTop + p.RealHeight / 2, w->Scale()));
        if (shot.pixelColor(mid) != gw::toQColor(gw::Color(p.BrushColor)) || shot.pixelColor(mid) == gw::toQColor(gw::Color(t.Color)))
            return false;
        return s->size() == QSize(ToPixels(t.RealWidth, w->Scale()), ToPixels(t.RealHeight, w->Scale())) &&
               s->Items().at(0)->geometry() == QRect(ToPixels(p.RealLeft, w->Scale()), ToPixels(p.RealTop, w->Scale()),
                                                     ToPixels(p.RealWidth, w->Scale()), ToPixels(p.RealHeight, w->Scale())) &&
               panel && panel->isVisible() && panel->text() == w->Page(tab)->Bar5()->PanelText(0);
    };
    EXPECT_TRUE(shownAlone(n - 1));
    EXPECT_TRUE(laidOut(n - 1));

    const double before = w->Scale();
    w->resize(1100, 800);   // while every other page is hidden
    QApplication::processEvents();
    ASSERT_NE(w->Scale(), before);
    // A tab out of sight is brought into the row by its arrows, then clicked.
    auto clickTab = [&](int tab) {
        for (int i = 0; i < n && row->tabRect(tab).left() < 0; ++i)
            QTest::mouseClick(left, Qt::LeftButton);
        for (int i = 0; i < n && row->tabRect(tab).right() >= left->x(); ++i)
            QTest::mouseClick(right, Qt::LeftButton);
        QTest::mouseClick(row, Qt::LeftButton, {}, row->tabRect(tab).center());
    };
    // The first tab is out of sight until the row is scrolled back.
    EXPECT_LT(row->tabRect(0).left(), 0);
    for (int i = 0; i < n && left->isEnabled(); ++i)
        QTest::mouseClick(left, Qt::LeftButton);
    EXPECT_EQ(row->tabRect(0).left(), 0);

    auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(10, 5), row->mapToGlobal(QPointF(10, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(row, &e);
    };
    struct Step { const char *what; std::function<void()> act; int tab; };
    const Step steps[] = {
        {"click on the second tab", [&] { QTest::mouseClick(row, Qt::LeftButton, {}, row->tabRect(1).center()); }, 1},
        {"right arrow key", [&] { QTest::keyClick(row, Qt::Key_Right); }, 2},
        {"wheel turned down", [&] { wheel(-120); }, 3},
        {"wheel turned up", [&] { wheel(120); }, 2},
        {"left arrow key", [&] { QTest::keyClick(row, Qt::Key_Left); }, 1},
        {"left arrow key at the first tab", [&] { QTest::keyClick(row, Qt::Key_Left), QTest::keyClick(row, Qt::Key_Left); }, 0},
        {"the last tab, the row scrolled to it", [&] { clickTab(n - 1); }, n - 1},
    };
    for (const Step &st : steps) {
        st.act();
        QApplication::processEvents();
        EXPECT_EQ(pages->currentIndex(), st.tab) << st.what;
        EXPECT_EQ(w->ActivePage(), st.tab) << st.what;
        EXPECT_TRUE(shownAlone(st.tab)) << st.what;
        EXPECT_TRUE(laidOut(st.tab)) << st.what;
        EXPECT_TRUE(row->rect().contains(row->tabRect(st.tab))) << st.what;
    }

    // With one material shown the keys go from one of its tabs to the next.
    w->FillMaterialsList();
    TgwOutlookList *nav = w->Navigator();
    w->OutlookListItemClick(nav, nav->Items()->Item(2));   // material 8
    std::vector<int> of8;
    for (int i = 0; i < n; ++i)
        if (w->Document().Tabs[size_t(i)].MaterialCode == 8) of8.push_back(i);
    ASSERT_GE(of8.size(), 3u);
    EXPECT_TRUE(pages->isTabVisible(of8[0]) && !pages->isTabVisible(of8[0] + 1));
    clickTab(of8[0]);
    EXPECT_EQ(pages->currentIndex(), of8[0]);
    for (size_t k = 1; k < 3; ++k) {
        QTest::keyClick(row, Qt::Key_Right);
        EXPECT_EQ(pages->currentIndex(), of8[k]) << k;
        EXPECT_TRUE(shownAlone(of8[k])) << k;
    }
    // A hidden tab takes no room and no click.
    EXPECT_TRUE(row->tabRect(of8[0] + 1).isNull());
    EXPECT_EQ(row->tabRect(of8[1]).right() + 1, row->tabRect(of8[2]).left());
    EXPECT_EQ(row->tabAt(row->tabRect(of8[2]).center()), of8[2]);
}

TEST_F(ResultsWindow, AcceptButtonKeepsItsOwnHint)
{
    QWidget *button = w->findChild<QWidget *>("tbApply");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(w->ApplyAction->toolTip(), "Применить раскрой");
    for (const bool on : {false, true, false}) {
        w->ApplyAction->setEnabled(on);
        EXPECT_EQ(button->toolTip(), "Принять раскрой") << on;
    }
}

// "Шрифт" starts on the family the map's font is drawn in; confirmed as it
// is, the map keeps its font's name ("MS Sans Serif" is drawn in another
// family); a size and a colour chosen are taken.
TEST_F(ResultsWindow, TheFontButtonKeepsAnUnchangedNameAndTakesAChange)
{
    w->show();
    fill();
    ASSERT_EQ(w->Document().Display.Font.name, QStringLiteral("MS Sans Serif"));
    QString offered;
    app.ui.onFontColor = [&](QFont &f, QColor &) {
        offered = f.family();
        return true;
    };
    w->FontAction->trigger();
    EXPECT_EQ(offered, DrawnFontFamily(QStringLiteral("MS Sans Serif")));
    EXPECT_EQ(w->Document().Display.Font.name, QStringLiteral("MS Sans Serif"));
    app.ui.onFontColor = [&](QFont &f, QColor &c) {
        f.setPointSize(12);
        c = QColor(255, 0, 0);
        return true;
    };
    w->FontAction->trigger();
    EXPECT_EQ(w->Document().Display.Font.name, QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(w->Document().Display.Font.size, 12);
    EXPECT_EQ(w->Document().Display.Font.color, 0x0000FF);
    EXPECT_EQ(w->Page(0)->Sheet()->MapFont().pointSize(), 12);
}

// "Шрифт" runs the real font dialog with Qt's Russian texts; OK without a
// change opens on the window's font and leaves the font the map file keeps
// as it was.
TEST_F(ResultsWindow, TheRealFontDialogConfirmedUnchangedKeepsTheMapFont)
{
    w->show();
    fill();
    kv::test::RealFontDialogs dialogs(app.ui);
    for (const kv::test::StoredFont &st : kv::test::StoredFonts()) {
        SCOPED_TRACE(st.what());
        IniFont stored = app.settings->MapFont();
        stored.name = st.family;
        stored.size = st.size;
        stored.bold = st.bold;
        stored.italic = st.italic;
        app.settings->SetMapFont(stored);
        w->FormShow();   // the window takes the font of the settings
        ASSERT_EQ(w->Document().Display.Font, stored);
        dialogs.shown.clear();
        w->FontAction->trigger();
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].family(), DrawnFontFamily(st.family));
        EXPECT_EQ(dialogs.shown[0].pointSize(), st.size);
        EXPECT_EQ(dialogs.shown[0].bold(), st.bold);
        EXPECT_EQ(dialogs.shown[0].italic(), st.italic);
        EXPECT_EQ(w->Document().Display.Font, stored);
        EXPECT_EQ(w->Page(0)->Sheet()->MapFont().italic(), st.italic);
    }
}

// The window's "Шрифт", its real dialog answered with real keys and clicks:
// Esc leaves the maps' font as it was, also after a size was typed; Enter
// and OK take the size typed.
TEST_F(ResultsWindow, TheFontDialogTakesEscAsCancelAndEnterAsOk)
{
    w->show();
    fill();
    kv::test::RealFontDialogs dialogs(app.ui);
    for (const kv::test::FontAnswer &a : kv::test::FontAnswers()) {
        SCOPED_TRACE(a.what());
        IniFont stored = app.settings->MapFont();
        stored.name = QStringLiteral("Arial");
        stored.size = 10;
        app.settings->SetMapFont(stored);
        w->FormShow();
        dialogs.shown.clear();
        dialogs.answer = a;
        w->FontAction->trigger();
        ASSERT_EQ(dialogs.shown.size(), 1u);
        const int want = a.confirms() && a.size ? a.size : 10;
        EXPECT_EQ(w->Document().Display.Font.size, want);
        EXPECT_EQ(w->Page(0)->Sheet()->MapFont().pointSize(), want);
    }
}

TEST_F(ResultsWindow, TabsMapControlsAndStatusBars)
{
    SetNumberDigits(2, 3);
    w->show();
    fill();
    ASSERT_EQ(w->PageCount(), e.ResultMaps.Count());
    TMapPageControl *pages = w->findChild<TMapPageControl *>(QStringLiteral("PageControl"));
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->tabText(0), QStringLiteral("1: Лист 1 (OST-3)"));
    for (int i = 0; i < w->PageCount(); ++i) {
        TMapPage *p = w->Page(i);
        const MapTab &t = w->Document().Tabs[size_t(i)];
        TSheetCtrl *s = p->Sheet();
        EXPECT_EQ(s->pos(), QPoint(4, 4));
        EXPECT_EQ(s->Items().size(), int(t.Parts.size() + t.Scraps.size() + t.Cuts.size()));
        // Every sheet fits its page above the two bars at the common scale.
        EXPECT_GT(w->Scale(), 0);
        EXPECT_LE(s->width(), p->width());
        EXPECT_LE(4 + s->height(), p->height() - 2 * p->BarHeight() + 1);
        EXPECT_EQ(p->Bar5()->PanelText(0), QStringLiteral("Лист: %1x%2").arg(t.RealWidth).arg(t.RealHeight));
        EXPECT_EQ(p->Bar5()->PanelText(1), QStringLiteral("Количество: %1").arg(t.Quantity));
    }
    // The information of a tab is the texts of its bars.
    const QString info = w->MapInfoText(0);
    EXPECT_TRUE(info.startsWith(QStringLiteral("Информация\r\rЛист: 600x1500\rМатериал: ")));
    EXPECT_TRUE(info.contains(QStringLiteral("\rРезов: ")));
    kv::test::ScopedAnswers answers(app.ui);
    w->MapInfo(0);
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].kind, MsgKind::Information);
    EXPECT_EQ(answers.shown()[0].text, info);
}

// The pop-up of the map opens on the tab's header, on the sheet and on any
// empty spot of the page; each time for the shown tab.
TEST_F(ResultsWindow, TheMapPopupOpensAnywhereOnThePage)
{
    w->show();
    fill();
    TMapPageControl *pages = w->findChild<TMapPageControl *>(QStringLiteral("PageControl"));
    pages->setCurrentIndex(1);
    TMapPage *page = w->Page(1);
    TSheetCtrl *sheet = page->Sheet();
    struct Case { const char *where; QWidget *target; QPoint pos; };
    const Case cases[] = {
        {"header", pages->tabBar(), pages->tabBar()->tabRect(1).center()},
        {"sheet corner", sheet, QPoint(1, 1)},
        {"right of the sheet", page, QPoint(page->width() - 3, 10)},
        {"page bar", page->Bar4(), QPoint(5, 5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        w->ppmRaskroyMap->hide();
        QContextMenuEvent ev(QContextMenuEvent::Mouse, c.pos, c.target->mapToGlobal(c.pos));
        QApplication::sendEvent(c.target, &ev);
        EXPECT_TRUE(w->ppmRaskroyMap->isVisible());
        w->ppmRaskroyMap->hide();
    }
}

TEST_F(ResultsWindow, RatioOneIsOnePixelPerMillimetreAndHitTesting)
{
    fill();
    TSheetCtrl *s = w->Page(0)->Sheet();
    const MapTab &t = s->Tab();
    s->SetRatio(1.0);
    EXPECT_EQ(s->size(), QSize(t.RealWidth, t.RealHeight));
    ASSERT_FALSE(t.Parts.empty());
    const MapPart &p = t.Parts[0];
    auto *dc = qobject_cast<TDetalCtrl *>(s->Items()[0]);
    ASSERT_TRUE(dc);
    EXPECT_EQ(dc->geometry(), QRect(p.RealLeft, p.RealTop, p.RealWidth, p.RealHeight));
    EXPECT_EQ(s->HitTest(QPoint(p.RealLeft + 5, p.RealTop + 5)), (MapHit{MapItemKind::Detal, 0}));
    EXPECT_EQ(s->HintAt(QPoint(p.RealLeft + 5, p.RealTop + 5)), DetalHint(p));
    s->SetRatio(0.5);
    EXPECT_EQ(dc->geometry(), QRect(ToPixels(p.RealLeft, 0.5), ToPixels(p.RealTop, 0.5), ToPixels(p.RealWidth, 0.5),
                                    ToPixels(p.RealHeight, 0.5)));
    // A cut lies over whatever it crosses, while it is shown.
    s->SetRatio(1.0);
    ASSERT_FALSE(t.Cuts.empty());
    const MapCut &c = t.Cuts[0];
    const QPoint onCut(c.RealLeft + c.RealWidth / 2, c.RealTop + c.RealHeight / 2);
    w->SetMillLinesMode(1);
    EXPECT_EQ(s->HitTest(onCut), (MapHit{MapItemKind::MillLine, 0}));
    w->SetMillLinesMode(0);
    EXPECT_NE(s->HitTest(onCut).kind, MapItemKind::MillLine);
    EXPECT_EQ(s->HitTest(QPoint(-1, -1)), MapHit());
    // A cut's information gives its length, not the kerf.
    EXPECT_TRUE(s->HintOf({MapItemKind::MillLine, 0}).contains(QStringLiteral("Длина: %1 мм").arg(c.Length())));
}

TEST_F(ResultsWindow, ScaleStaysPositiveInATinyWindow)
{
    fill();
    w->show();
    w->resize(30, 30);
    QApplication::processEvents();
    w->FormResize();
    EXPECT_TRUE(std::isfinite(w->Scale()));
    EXPECT_GT(w->Scale(), 0);
}

TEST_F(ResultsWindow, CutLineModeFromSettingsFallsBackToZero)
{
    struct Case { int stored; int mode; const char *caption; };
    const Case cases[] = {{1, 1, "Резы: Рисовать"}, {2, 2, "Резы: Последний лист"}, {3, 0, "Резы: Не рисовать"},
                          {-4, 0, "Резы: Не рисовать"}};
    for (const Case &c : cases) {
        app.ini().WriteInteger("SheetParams", "MillState", c.stored);
        TFormSheets f(app.ctx);
        f.setAttribute(Qt::WA_DeleteOnClose, false);
        f.FormShow();
        EXPECT_EQ(f.Document().Display.MillLinesMode, c.mode) << c.stored;
        EXPECT_EQ(f.tbMillLines->text(), QString::fromUtf8(c.caption));
        EXPECT_TRUE(f.findChild<QAction *>(QStringLiteral("miMillLines%1").arg(c.mode))->isChecked());
    }
}

TEST_F(ResultsWindow, NavigatorShowsTheTabsOfOneMaterial)
{
    fill(2);
    w->show();
    w->FillMaterialsList();
    TgwOutlookList *nav = w->Navigator();
    ASSERT_EQ(nav->Items()->Count(), 3); // all, 7, 8
    EXPECT_EQ(nav->Items()->Item(0)->Tag, 999);
    w->SetMillLinesMode(2);
    w->OutlookListItemClick(nav, nav->Items()->Item(2));
    TMapPageControl *pages = w->findChild<TMapPageControl *>(QStringLiteral("PageControl"));
    int lastOf8 = -1;
    for (int i = 0; i < w->PageCount(); ++i) {
        const bool of8 = w->Document().Tabs[size_t(i)].MaterialCode == 8;
        EXPECT_EQ(pages->isTabVisible(i), of8);
        if (of8)
            lastOf8 = i;
    }
    for (int i = 0; i < w->PageCount(); ++i)
        for (const MapCut &c : w->Document().Tabs[size_t(i)].Cuts)
            EXPECT_EQ(c.Visible, i == lastOf8);
    // Totals follow the visible tabs.
    double parts8 = 0;
    for (const MapTab &t : w->Document().Tabs)
        if (t.MaterialCode == 8)
            parts8 += t.DetalsSquare * t.Quantity;
    EXPECT_DOUBLE_EQ(w->Document().SumDetalsSquare(), parts8);
}

// The statistics name the material as the navigator shows it: one the base
// does not know by its code, not by nothing.
TEST_F(ResultsWindow, StatisticsNameTheMaterialAsTheNavigatorShowsIt)
{
    fill(2);
    w->show();
    w->FillMaterialsList();
    TgwOutlookList *nav = w->Navigator();
    ASSERT_EQ(nav->Items()->Count(), 3);
    QStringList names;
    const auto hook = kv::test::ScopedSet(app.ui.onModal, [&](QDialog &d) {
        if (auto *f = qobject_cast<TfrmFullStat *>(&d)) names << f->lbMatName->text();
        return int(QDialog::Rejected);
    });
    for (int i : {0, 2}) {
        nav->Items()->Item(i)->SetSelected(true);
        w->OutlookListItemClick(nav, nav->Items()->Item(i));
        w->StatisticAction->trigger();
    }
    EXPECT_EQ(names, (QStringList{"<все материалы>", "8"}));
}

TEST_F(ResultsWindow, OffCutMenuRenamesAndSwitchesKind)
{
    fill();
    w->Document().Modified = false;
    int tab = -1, idx = -1;
    for (int t = 0; t < w->PageCount() && tab < 0; ++t)
        for (int i = 0; i < int(w->Document().Tabs[size_t(t)].Scraps.size()); ++i)
            if (w->Document().Tabs[size_t(t)].Scraps[size_t(i)].ScrapType == stNormalScrap) {
                tab = t, idx = i;
                break;
            }
    ASSERT_GE(tab, 0);
    QMenu *m = w->PreparePopup(tab, {MapItemKind::Scrap, idx});
    ASSERT_EQ(m, w->ppmScrap);
    QAction *change = m->findChild<QAction *>(QStringLiteral("miChangeScrapName"));
    QAction *normal = m->findChild<QAction *>(QStringLiteral("miScrapNormal"));
    EXPECT_TRUE(change->isVisible());
    EXPECT_TRUE(normal->isChecked());

    const auto hook = kv::test::ScopedSet(app.ui.onModal, [](QDialog &dialog) {
        auto &d = dynamic_cast<TfrmChangeScrapName &>(dialog);
        EXPECT_EQ(d.edScrapName->text(), QString());
        // Typed longer than the off-cut table holds: cut at 20.
        auto type = [&](const QString &text) {
            for (QChar c : text) {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(d.edScrapName, &press);
            }
        };
        type(QStringLiteral("ОСТАТОК-КУХНЯ-2026-123456"));
        EXPECT_EQ(d.edScrapName->text(), QStringLiteral("ОСТАТОК-КУХНЯ-2026-1"));
        d.edScrapName->clear();
        type(QStringLiteral("ОСТ-77"));
        return int(QDialog::Accepted);
    });
    change->trigger();
    const MapScrap &s = w->Document().Tabs[size_t(tab)].Scraps[size_t(idx)];
    EXPECT_EQ(s.ScrapName, QStringLiteral("ОСТ-77"));
    EXPECT_EQ(s.Text, QStringLiteral("ОСТ-77"));
    EXPECT_TRUE(w->Document().Modified);

    // A code of a map file longer than the edit holds shows cut; "OK" with
    // it as shown keeps the code whole (acceptance cuts it apart from the
    // others), a code typed over it is taken.
    const QString fromFile = QStringLiteral("ОСТАТОК-ШКАФ-КУХНЯ-ВЕРХНИЙ-ЯРУС-ЛЕВАЯ-СТОРОНА-0012");
    w->Document().RenameScrap(tab, idx, fromFile);
    w->Document().Modified = false;
    for (const QString &typed : {QString(), QStringLiteral("ОСТ-78")}) {
        SCOPED_TRACE(typed.toStdString());
        const auto again = kv::test::ScopedSet(app.ui.onModal, [&](QDialog &dialog) {
            auto &d = dynamic_cast<TfrmChangeScrapName &>(dialog);
            EXPECT_EQ(d.edScrapName->text(), fromFile.left(20));
            if (!typed.isEmpty()) {
                d.edScrapName->selectAll();
                for (QChar c : typed) {
                    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                    QApplication::sendEvent(d.edScrapName, &press);
                }
            }
            return int(QDialog::Accepted);
        });
        w->PreparePopup(tab, {MapItemKind::Scrap, idx});
        change->trigger();
        EXPECT_EQ(s.ScrapName, typed.isEmpty() ? fromFile : typed);
        EXPECT_EQ(w->Document().Modified, !typed.isEmpty());
    }

    const double total = w->Document().Tabs[size_t(tab)].TotalSquare;
    normal->trigger(); // usable -> waste
    EXPECT_EQ(s.ScrapType, stLostScrap);
    EXPECT_DOUBLE_EQ(w->Document().Tabs[size_t(tab)].TotalSquare, total);
    EXPECT_FALSE(w->PreparePopup(tab, {MapItemKind::Scrap, idx})
                     ->findChild<QAction *>(QStringLiteral("miChangeScrapName"))
                     ->isVisible());
    normal->trigger(); // back
    EXPECT_EQ(s.ScrapType, stNormalScrap);
    EXPECT_EQ(s.Text, QStringLiteral("ОСТ-78"));
    EXPECT_TRUE(w->Page(tab)->Bar4()->PanelText(2).startsWith(QStringLiteral("Остаток: ")));
}

// Every command of every pop-up menu of the maps, reached with no menu opened
// over an item, or over an item the maps no longer have: nothing is said and
// nothing changes; opened over a real item, the command speaks of it.
TEST_F(ResultsWindow, MapMenuCommandsActOnlyOnAnItemTheMapsHave)
{
    fill();
    w->Document().Modified = false;
    QList<QAction *> commands;
    for (QMenu *m : {w->ppmDetal, w->ppmScrap, w->ppmMillLine, w->ppmRaskroyMap})
        for (QAction *a : m->actions())
            if (!a->isSeparator()) commands << a;
    ASSERT_FALSE(commands.isEmpty());
    const int tabs = w->PageCount();
    const auto &first = w->Document().Tabs.front();
    const MapHit gone[] = {{MapItemKind::Detal, int(first.Parts.size())},
                           {MapItemKind::Scrap, int(first.Scraps.size())},
                           {MapItemKind::MillLine, int(first.Cuts.size())},
                           {MapItemKind::Detal, -1}};
    for (QAction *a : commands) {
        SCOPED_TRACE(a->objectName().toStdString());
        app.ui.shown.clear();
        a->trigger();
        for (const MapHit &hit : gone) EXPECT_EQ(w->PreparePopup(0, hit), nullptr);
        EXPECT_EQ(w->PreparePopup(tabs, {MapItemKind::Sheet, tabs}), nullptr);
        a->trigger();
        EXPECT_TRUE(app.ui.shown.empty()) << app.ui.shown.front().text.toStdString();
        EXPECT_FALSE(w->Document().Modified);
    }
    // Over a part that exists, its description.
    ASSERT_FALSE(first.Parts.empty());
    app.ui.shown.clear();
    ASSERT_EQ(w->PreparePopup(0, {MapItemKind::Detal, 0}), w->ppmDetal);
    w->ppmDetal->findChild<QAction *>(QStringLiteral("miDetalInfo"))->trigger();
    ASSERT_EQ(app.ui.shown.size(), 1u);
    EXPECT_EQ(app.ui.shown.front().kind, kv::MsgKind::Information);
}

TEST_F(ResultsWindow, ClosingAskToSaveAModifiedWindow)
{
    // A job that laid nothing out leaves a modified window without maps: it
    // closes without the question.
    {
        ASSERT_TRUE(w->Document().Modified);
        kv::test::ScopedAnswers none(app.ui);
        EXPECT_TRUE(w->CloseQuery());
        EXPECT_TRUE(none.shown().empty());
    }
    fill();
    struct Case { ModalResult answer; bool closes; int saves; };
    const Case cases[] = {{ModalResult::Cancel, false, 0}, {ModalResult::No, true, 0}, {ModalResult::Yes, true, 1}};
    const QString file = app.root() + "Maps/Заказ.map";
    app.ui.onFile = [&](const FileChoice &) { return file; };
    for (const Case &c : cases) {
        app.ui.files.clear();
        w->Document().Modified = true;
        kv::test::ScopedAnswers answers(app.ui, {c.answer});
        EXPECT_EQ(w->CloseQuery(), c.closes);
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_TRUE(answers.shown()[0].text.contains(QStringLiteral("были изменеы")));
        EXPECT_EQ(int(app.ui.files.size()), c.saves);
        EXPECT_EQ(QFileInfo::exists(file), c.saves > 0);
    }
    w->Document().Modified = false;
    kv::test::ScopedAnswers none(app.ui);
    EXPECT_TRUE(w->CloseQuery());
    EXPECT_TRUE(none.shown().empty());
}

TEST_F(ResultsWindow, SwitchesReachTheControlsAndTheButtons)
{
    fill();
    w->SetShowBorders(true);
    w->SetShowScrapsText(true);
    EXPECT_TRUE(w->BorderAction->isChecked());
    EXPECT_TRUE(w->ScrapsAction->isChecked());
    for (const MapTab &t : w->Document().Tabs) {
        for (const MapPart &p : t.Parts)
            EXPECT_TRUE(p.ShowBorder);
        for (const MapScrap &s : t.Scraps)
            EXPECT_EQ(s.ShowText, s.ScrapType == stNormalScrap);
    }
    w->SetToolsEnabled(false);
    EXPECT_FALSE(w->SaveAction->isEnabled());
    EXPECT_FALSE(w->tbMillLines->isEnabled());
}

TEST_F(ResultsWindow, ElementColoursDialog)
{
    TfrmAdvResult d(app.ui);
    MapColors c;
    c.Sheet = 1, c.Detal = 2, c.Lost = 3, c.Scrap = 4, c.Mill = 5, c.Border = 99;
    d.SetColors(c);
    const auto hook = kv::test::ScopedSet(app.ui.onColor, [](QColor &col) {
        EXPECT_EQ(gw::fromQColor(col), 4); // preset to the swatch
        col = gw::toQColor(0x123456);
        return true;
    });
    d.ChangeElementColor(TfrmAdvResult::Scrap);
    MapColors back;
    back.Border = 77;
    d.GetColors(back);
    EXPECT_EQ(back.Scrap, 0x123456u);
    EXPECT_EQ(back.Sheet, 1u);
    EXPECT_EQ(back.Mill, 5u);
    EXPECT_EQ(back.Border, 77u);
}

// A picture of a results window for the eye: edge marks, off-cut labels, cuts.
TEST_F(ResultsWindow, Screenshot)
{
    app.ini().WriteInteger("SheetParams", "FontSize", 8);
    app.ini().WriteString("SheetParams", "FontName", "Liberation Sans");
    TScrapSettings limits; // strips narrower than 150 mm are waste
    limits.CheckLength = limits.CheckHeight = true;
    limits.Length = limits.Height = 150;
    PackScrapSettings(app.ini(), MaterialSection(7), limits);
    w->show();
    fill();
    for (MapTab &t : w->Document().Tabs)
        for (MapPart &p : t.Parts) {
            p.LeftBorderColor = p.RightBorderColor = 0x00A000;
            p.TopBorderColor = p.BottomBorderColor = 0xC000C0;
        }
    w->SetShowBorders(true);
    w->SetShowScrapsText(true);
    w->SetMillLinesMode(1);
    w->resize(1000, 760);
    QApplication::processEvents();
    w->FormResize();
    const QImage img = w->grab().toImage();
    EXPECT_FALSE(img.isNull());
    EXPECT_TRUE(w->ProgressBar()->isHidden() || !w->ProgressBar()->isVisible());
    if (const QByteArray dir = qgetenv("KV_SCREENSHOT_DIR"); !dir.isEmpty())
        img.save(QString::fromLocal8Bit(dir) + "/results_window.png");
}

} // namespace
