// A results window of 1,500 maps in the running program under a real window
// manager (scripts/desktop-test.sh starts the display): the tab row scrolled
// with its arrows and the wheel, tabs chosen by mouse and keys, the program's
// window given back its size and maximised again by the window manager while
// other tabs are hidden. Each page chosen is the only one shown and holds its map at
// the window's scale, drawn; pictures of the steps go to KV_DESKTOP_OUT.
#include "app/results/formsheets.h"
#include "app/results/mapcommands.h"
#include "app/results/mapctrls.h"
#include "app/results/mappages.h"
#include "app/tests/desktopprogram.h"
#include "data/maps/mapfiles.h"
#include "widgets/gwcolors.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QScreen>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace kv;

namespace {

class DesktopResults : public DesktopProgramTest
{
protected:
    void SetUp() override
    {
        DesktopProgramTest::SetUp();
        if (IsSkipped()) return;
        keepShots(QStringLiteral("results-1500"));
    }
};

// 1,500 maps of three sheet sizes over two materials, each with two parts,
// an off-cut and a cut; the captions number them.
MapDocument manyMaps(int n)
{
    MapDocument doc;
    doc.Tabs.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        MapTab t;
        t.MaterialCode = i % 2 ? 12 : 7;
        t.Caption = QStringLiteral("%1: Лист %1").arg(i + 1);
        t.RealWidth = 2800 - 50 * (i % 3), t.RealHeight = 2070;
        t.Quantity = 1 + i % 4;
        MapPart a;
        a.Title = QStringLiteral("Бок%1").arg(i + 1);
        a.RealWidth = 720, a.RealHeight = 560;
        MapPart b = a;
        b.Title = QStringLiteral("Полка%1").arg(i + 1);
        b.RealLeft = 724;
        MapScrap s;
        s.RealTop = 564;
        s.RealWidth = t.RealWidth, s.RealHeight = t.RealHeight - 564;
        s.ScrapType = stNormalScrap;
        MapCut c;
        c.RealTop = 560, c.RealWidth = t.RealWidth, c.RealHeight = 4, c.MillOrient = true;
        t.Parts = {a, b};
        t.Scraps = {s};
        t.Cuts = {c};
        doc.Tabs.push_back(t);
    }
    doc.MaterialCodes = {7, 12};
    return doc;
}

} // namespace

TEST_F(DesktopResults, AThousandAndAHalfMapsScrolledChosenAndResizedUnderTheWindowManager)
{
    run(
        [&](TMainForm &form) {
            const int n = 1500;
            const QString file = QDir(tmp.path()).filePath(QStringLiteral("Большой заказ.map"));
            SaveMapsToFile(manyMaps(n), file);
            TFormSheets *r = OpenMapsFile(form.Context(), file, &form);
            ASSERT_NE(r, nullptr);
            ASSERT_EQ(r->PageCount(), n);
            if (auto *sub = qobject_cast<QMdiSubWindow *>(r->parentWidget())) sub->showMaximized();
            QTest::qWait(300);
            auto *pages = r->findChild<TMapPageControl *>(QStringLiteral("PageControl"));
            ASSERT_NE(pages, nullptr);
            TMapTabStrip *row = pages->tabBar();
            auto *right = row->findChild<QToolButton *>(QStringLiteral("ScrollRight"));
            auto *left = row->findChild<QToolButton *>(QStringLiteral("ScrollLeft"));
            ASSERT_TRUE(right && left);
            EXPECT_TRUE(right->isVisible());

            auto shownAlone = [&](int tab) {
                for (int i = 0; i < n; ++i)
                    if (r->Page(i)->isVisible() != (i == tab)) return false;
                return true;
            };
            // The page of `tab` as the screen shows it: its sheet at the
            // window's scale, its first part in the part's colour where it
            // lies, its status bar telling its sheet.
            auto expectLaidOut = [&](int tab, const char *step) {
                TSheetCtrl *s = r->Page(tab)->Sheet();
                const MapTab &t = r->Document().Tabs[size_t(tab)];
                const double k = r->Scale();
                EXPECT_EQ(s->size(), QSize(ToPixels(t.RealWidth, k), ToPixels(t.RealHeight, k))) << step;
                const MapPart &p = t.Parts[1];
                const QRect part(ToPixels(p.RealLeft, k), ToPixels(p.RealTop, k), ToPixels(p.RealWidth, k),
                                 ToPixels(p.RealHeight, k));
                EXPECT_EQ(s->Items().at(1)->geometry(), part) << step;
                // Inside the page, wholly.
                EXPECT_TRUE(r->Page(tab)->rect().contains(s->geometry())) << step;
                const QImage seen = QGuiApplication::primaryScreen()
                                        ->grabWindow(0, s->mapToGlobal(part.center()).x(), s->mapToGlobal(part.center()).y(), 1, 1)
                                        .toImage();
                EXPECT_EQ(seen.pixelColor(0, 0), gw::toQColor(gw::Color(p.BrushColor))) << step;
                EXPECT_EQ(r->Page(tab)->Bar5()->PanelText(0),
                          QStringLiteral("Лист: %1x%2").arg(t.RealWidth).arg(t.RealHeight))
                    << step;
            };
            EXPECT_EQ(pages->currentIndex(), 0);   // a file opens on its first map
            EXPECT_TRUE(shownAlone(0));
            expectLaidOut(0, "opened");
            shot(QStringLiteral("opened"));

            // The row scrolled with its arrow, by the mouse, far along.
            for (int i = 0; i < 40; ++i) QTest::mouseClick(right, Qt::LeftButton);
            QTest::qWait(100);
            EXPECT_LT(row->tabRect(0).right(), 0);
            int far = -1;
            for (int i = 0; i < n && far < 0; ++i)
                if (row->rect().contains(row->tabRect(i)) && i > 20) far = i;
            ASSERT_GT(far, 20);
            QTest::mouseClick(row, Qt::LeftButton, {}, row->tabRect(far).center());
            QTest::qWait(150);
            EXPECT_EQ(pages->currentIndex(), far);
            EXPECT_TRUE(shownAlone(far));
            expectLaidOut(far, "clicked far along");
            shot(QStringLiteral("far-tab"));

            // The program's window (it opens maximised) given back its normal
            // size by the window manager while on this tab; the next one,
            // chosen by key, takes the new scale.
            const double big = r->Scale();
            form.showNormal();
            ASSERT_TRUE(waitFor([&] { return !form.isMaximized() && r->Scale() != big; }));
            QTest::qWait(300);
            expectLaidOut(far, "restored");
            QTest::keyClick(row, Qt::Key_Right);
            QTest::qWait(150);
            EXPECT_EQ(pages->currentIndex(), far + 1);
            expectLaidOut(far + 1, "key right after restoring");
            shot(QStringLiteral("restored"));

            // Maximised again, then the wheel turned on the row.
            const double small = r->Scale();
            form.showMaximized();
            ASSERT_TRUE(waitFor([&] { return form.isMaximized() && r->Scale() != small; }));
            QTest::qWait(300);
            QWheelEvent up(QPointF(10, 5), row->mapToGlobal(QPointF(10, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(row, &up);
            QApplication::sendEvent(row, &up);
            QTest::qWait(150);
            EXPECT_EQ(pages->currentIndex(), far - 1);
            EXPECT_TRUE(shownAlone(far - 1));
            expectLaidOut(far - 1, "wheel after maximising");
            EXPECT_TRUE(row->rect().contains(row->tabRect(far - 1)));
            shot(QStringLiteral("maximised"));

            // The last map, reached by the arrows, and the first again.
            for (int i = 0; i < n && row->tabRect(n - 1).right() >= right->x(); ++i)
                QTest::mouseClick(right, Qt::LeftButton);
            QTest::mouseClick(row, Qt::LeftButton, {}, row->tabRect(n - 1).center());
            QTest::qWait(150);
            EXPECT_EQ(pages->currentIndex(), n - 1);
            expectLaidOut(n - 1, "the last tab");
            shot(QStringLiteral("last-tab"));
            for (int i = 0; i < n && left->isEnabled(); ++i) QTest::mouseClick(left, Qt::LeftButton);
            QTest::mouseClick(row, Qt::LeftButton, {}, row->tabRect(0).center());
            QTest::qWait(150);
            EXPECT_EQ(pages->currentIndex(), 0);
            expectLaidOut(0, "the first tab again");
            shot(QStringLiteral("first-tab-again"));

            r->CloseWindow();
            QTest::qWait(200);
        },
        500);
}
