// The first job on a real desktop: the program on an X display with a window
// manager, driven through its windows with the keyboard and the mouse, as the
// README tells a new user, to the maps printed into a PDF file. What is checked is what the user sees: windows that
// open usable inside the frame, captions that fit, a preview that fills its
// window, titles that name the program once. A picture of every step goes
// into the output folder. scripts/desktop-test.sh starts the display; on any
// other platform the test is skipped.
#include "app/cutting/raskroyoptions.h"
#include "app/materials/materialsform.h"
#include "app/models/modelsbase.h"
#include "app/materials/selectmaterial.h"
#include "app/partbase/raskroygroup.h"
#include "app/tests/shelfpartbase.h"
#include "app/results/formsheets.h"
#include "app/shell/mainform.h"
#include "app/shell/startup.h"
#include "app/stock/selectsheets.h"
#include "app/stock/statesview.h"
#include "app/stock/stockdialogs.h"
#include "app/stock/warehouse.h"
#include "app/common/appcontext.h"
#include "platform/testsupport/userinput.h"
#include "platform/ini.h"
#include "app/tests/desktopprogram.h"
#include "app/tests/roadsupport.h"
#include "app/tests/scopedprinter.h"
#include "app/tests/xframe.h"
#include "controls/dateedit.h"
#include "controls/speedbutton.h"
#include "controls/spinedit.h"
#include "data/datamodule.h"
#include "data/maps/mapdoc.h"
#include "data/paths.h"
#include "engine/raskroy.h"
#include "print/flows/fullstat.h"
#include "print/flows/printsetup.h"
#include "print/flows/printsetupadv.h"
#include "report/building/report.h"
#include "report/core/utils.h"
#include "report/model/memo.h"
#include "report/model/page.h"
#include "report/model/views.h"
#include "report/windows/dialogs.h"
#include "report/windows/enginectl.h"
#include "report/windows/preview.h"
#include "report/windows/printdialog.h"
#include "report/windows/winpos.h"
#include "resources/reports.h"
#include "platform/registry.h"
#include "toolbars/toolbarbutton.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTabWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

using namespace kv;
using namespace roadtest;

namespace {

const QString kProgram = QStringLiteral("Раскрой листового материала");
const QString kMaterial = QStringLiteral("ЛДСП Бук 16 мм");

// The title the window manager shows (what Qt made of the window's title).
QString shownTitle(QWidget *w)
{
    QProcess p;
    p.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w->window()->winId()),
                                     QStringLiteral("_NET_WM_NAME")});
    if (!p.waitForFinished(5000)) return QStringLiteral("<xprop failed>");
    const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    const qsizetype first = out.indexOf(QLatin1Char('"')), last = out.lastIndexOf(QLatin1Char('"'));
    if (first < 0 || last <= first) return QStringLiteral("<no title: %1>").arg(out);
    return out.mid(first + 1, last - first - 1).replace(QStringLiteral("\\\""), QStringLiteral("\""));
}

QString plainCaption(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

// Lets the window manager map, place and paint what the program showed.
void settle(int ms = 150)
{
    QApplication::processEvents();
    QTest::qWait(ms);
}

// Characters into whatever has the keyboard focus, as the keyboard sends them.
void typeKeys(const QString &text)
{
    for (QChar c : text) {
        QWidget *to = kv::test::WaitForKeys();
        ASSERT_NE(to, nullptr) << "no focus while typing " << text.toStdString();
        const Qt::Key code = c.isDigit() ? Qt::Key(Qt::Key_0 + c.digitValue()) : Qt::Key(0);
        QTest::sendKeyEvent(QTest::Click, to, code, QString(c), Qt::NoModifier);
    }
}

void pressKeyOnFocus(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    ASSERT_TRUE(kv::test::KeyToFocus(k, mods)) << "no focus for key " << k;
}

class Desktop : public DesktopProgramTest
{
protected:
    void SetUp() override
    {
        DesktopProgramTest::SetUp();
        if (IsSkipped()) return;
        keepShots();
    }

    Paths paths() const { return Paths(root); }

    static void expectTitleOnce(QWidget *w, const char *step)
    {
        const QString title = shownTitle(w);
        EXPECT_EQ(title.count(kProgram), 1) << step << ": " << title.toStdString();
    }

    static void expectTitleNotTwice(QWidget *w, const char *step)
    {
        const QString title = shownTitle(w);
        EXPECT_LE(title.count(kProgram), 1) << step << ": " << title.toStdString();
        EXPECT_EQ(title, w->window()->windowTitle()) << step;
    }

    // Every button shows a caption or a picture, and its caption whole.
    static void expectButtonsReadable(QWidget *w, const char *step)
    {
        QSet<QWidget *> named;   // a label beside it says what it does
        for (QLabel *l : w->findChildren<QLabel *>())
            if (l->buddy() && l->isVisible() && !l->text().isEmpty()) named.insert(l->buddy());
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
            if (named.contains(b)) continue;
            // The corner of a grid's headers is a button with nothing on it.
            if (!b->isVisible() || b->inherits("QTableCornerButton")) continue;
            const auto *tool = qobject_cast<QToolButton *>(b);
            const auto *speed = qobject_cast<TExSpeedButton *>(b);
            const bool picture = !b->icon().isNull() || (tool && tool->arrowType() != Qt::NoArrow)
                                 || (speed && !speed->Glyph().isNull());
            const QString text = plainCaption(b->text());
            EXPECT_TRUE(!text.isEmpty() || picture)
                << step << ": a blank button " << b->metaObject()->className() << " " << b->objectName().toStdString();
            if (!text.isEmpty() && !picture) {
                EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(text) + 4)
                    << step << ": the caption of " << b->objectName().toStdString() << " is cut: " << text.toStdString();
            }
        }
        for (TrpSpeedButton *b : w->findChildren<TrpSpeedButton *>()) {
            if (b->isVisible()) {
                EXPECT_TRUE(!b->Caption().isEmpty() || !b->Glyph().isNull()) << step << ": " << b->objectName().toStdString();
            }
        }
        for (TToolbarButton *b : w->findChildren<TToolbarButton *>()) {
            if (b->isVisible()) {
                EXPECT_FALSE(b->Caption().isEmpty()) << step << ": " << b->objectName().toStdString();
            }
        }
    }

    // The entries of every navigator stand apart: each text inside its own entry.
    static void expectNavigatorsApart(QWidget *w, const char *step)
    {
        for (TgwOutlookList *list : w->findChildren<TgwOutlookList *>()) {
            if (!list->isVisible() || list->Items()->Count() == 0) continue;
            list->repaint();
            const int last = list->GetBottomItem()->Index();
            for (int i = list->GetTopItem()->Index(); i <= last; ++i) {
                const TgwOutlookListItem *it = list->Items()->Item(i);
                if (it->ItemRect.top() >= list->height()) break;
                EXPECT_TRUE(it->DrawnTextRect.top() >= it->ItemRect.top() && it->DrawnTextRect.bottom() <= it->ItemRect.bottom())
                    << step << ": \"" << it->Text().toStdString() << "\" spills out of its entry";
                // Whole: no word of it cut at the entry's edge.
                EXPECT_FALSE(it->DrawnLines.join(QString()).contains(QChar(0x2026)))
                    << step << ": \"" << it->Text().toStdString() << "\" is cut: " << it->DrawnLines.join('|').toStdString();
                if (i < last) {
                    EXPECT_LE(it->ItemRect.bottom(), list->Items()->Item(i + 1)->ItemRect.top()) << step;
                }
            }
        }
    }

    // A child of the frame: at least 640 x 400, inside the frame's area.
    static void expectUsableChild(TMainForm &form, TMdiChild *c, const char *step)
    {
        ASSERT_NE(c, nullptr) << step;
        auto *sub = qobject_cast<QMdiSubWindow *>(c->parentWidget());
        ASSERT_NE(sub, nullptr) << step;
        const QRect area = form.MdiArea()->viewport()->rect();
        const QRect g = sub->geometry();
        EXPECT_GE(g.width(), 640) << step;
        EXPECT_GE(g.height(), 400) << step;
        EXPECT_TRUE(area.contains(g)) << step << ": " << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
        expectButtonsReadable(c, step);
        expectNavigatorsApart(c, step);
        expectTitleOnce(&form, step);
    }

    // A widget as a failure names it.
    static std::string describe(const QWidget *w)
    {
        const QString name = w->objectName().isEmpty() ? QString() : QLatin1Char(' ') + w->objectName();
        QString text;
        if (const auto *b = qobject_cast<const QAbstractButton *>(w)) text = b->text();
        else if (const auto *l = qobject_cast<const QLabel *>(w)) text = l->text();
        return QStringLiteral("%1%2%3 %4x%5 at %6,%7")
            .arg(QString::fromLatin1(w->metaObject()->className()), name,
                 text.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(text))
            .arg(w->width())
            .arg(w->height())
            .arg(w->x())
            .arg(w->y())
            .toStdString();
    }

    // The contents whole: every child shown lies inside its parent and is
    // at least as large as it can be used at (its minimum size hint and its
    // minimum size; a size it ignores aside). What a scrolling view holds
    // moves under its viewport and is left alone.
    static void expectContentsWhole(QWidget *d, const std::string &step)
    {
        for (QWidget *w : d->findChildren<QWidget *>()) {
            if (!w->isVisible() || w->isWindow()) continue;
            bool scrolled = false;
            for (QWidget *p = w->parentWidget(); p && p != d && !scrolled; p = p->parentWidget())
                if (auto *area = qobject_cast<QAbstractScrollArea *>(p->parentWidget()))
                    scrolled = p == area->viewport();
            if (scrolled) continue;
            const QWidget *parent = w->parentWidget();
            EXPECT_TRUE(parent->rect().contains(w->geometry()))
                << step << ": " << describe(w) << " out of " << describe(parent);
            // A view's headers and scroll bars are sized by the view (their
            // hint is a scroll area's, not what they show).
            if (qobject_cast<QAbstractScrollArea *>(w->parentWidget()) || w->inherits("QScrollBar")) continue;
            // A button with neither caption nor picture (a bar standing for
            // an edge) has nothing to cut: its own minimum size holds.
            const auto *button = qobject_cast<QAbstractButton *>(w);
            const bool blank = button && button->text().isEmpty() && button->icon().isNull();
            QSize hint = blank ? w->minimumSize() : w->minimumSizeHint();
            // A push button's hint is the style's default width for any
            // caption ("+" as wide as "Отмена"): its caption is checked
            // whole by expectButtonsReadable instead.
            if (qobject_cast<QPushButton *>(w)) hint.setWidth(0);
            const QSizePolicy policy = w->sizePolicy();
            const int minW = policy.horizontalPolicy() == QSizePolicy::Ignored ? w->minimumWidth()
                                                                                 : qMax(hint.width(), w->minimumWidth());
            const int minH = policy.verticalPolicy() == QSizePolicy::Ignored ? w->minimumHeight()
                                                                               : qMax(hint.height(), w->minimumHeight());
            EXPECT_TRUE(w->width() >= minW && w->height() >= minH)
                << step << ": " << describe(w) << " cut below " << minW << "x" << minH;
        }
    }

    // A dialog of its own: inside the screen, every button readable, its title whole.
    static void expectUsableDialog(QWidget *d, const char *step)
    {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d)) << step;
        // Until the window manager has framed it, as the X server tells:
        // Qt can be left with the margins of a window still being framed.
        std::optional<QRect> framedAt;
        for (int i = 0; i < 100 && !(framedAt = test::xFrame(d->winId())); ++i) settle(50);
        settle();
        if (const auto now = test::xFrame(d->winId())) framedAt = now;
        EXPECT_TRUE(framedAt.has_value()) << step << ": never framed";
        const QRect frame = framedAt.value_or(d->geometry());
        const QRect screen = d->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(frame)) << step;
        expectButtonsReadable(d, step);
        expectContentsWhole(d, step);
        expectTitleNotTwice(d, step);
        // The window manager cuts a title wider than the window's frame
        // less its icon and buttons (openbox: about 140 pixels, the title bold).
        QFont bold = d->font();
        bold.setBold(true);
        EXPECT_LE(QFontMetrics(bold).horizontalAdvance(d->windowTitle()) + 140, frame.width())
            << step << ": window " << d->width() << "x" << d->height() << ", frame " << frame.width() << "x" << frame.height();
    }

    void run(const std::function<void(TMainForm &)> &road) { DesktopProgramTest::run(road, 500); }

    // A real file dialog: the name typed, Enter.
    void answerFileDialog(const QString &name, const char *step)
    {
        onNextModal<QFileDialog>([this, name, step](QFileDialog &d) {
            settle();
            // Qt's own texts in the program's language.
            auto *label = d.findChild<QLabel *>(QStringLiteral("fileNameLabel"));
            ASSERT_NE(label, nullptr);
            EXPECT_NE(plainCaption(label->text()), QStringLiteral("File name:")) << step;
            shot(QString::fromLatin1(step));
            auto *edit = d.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            edit->setFocus();
            edit->selectAll();
            typeKeys(name);
            pressKeyOnFocus(Qt::Key_Return);
        });
    }
};

TEST_F(Desktop, TheFirstJobFromMaterialsToTheMapsInAPdfFile)
{
    const Order order = ReadOrder(QStringLiteral(KV_SOURCE_DIR "/bench/data/kitchen.txt"));
    ASSERT_EQ(order.parts.size(), 20u);
    run([&](TMainForm &form) {
        // The frame opens as large as the screen lets it, its title once.
        const QRect screen = form.screen()->availableGeometry();
        EXPECT_GE(form.frameGeometry().width(), screen.width() * 9 / 10);
        EXPECT_GE(form.frameGeometry().height(), screen.height() * 9 / 10);
        expectTitleOnce(&form, "start");
        shot(QStringLiteral("start"));

        // "Установки" -> "Материлы": the material typed, "Да".
        bool materials = false;
        onNextModal<TMaterialsForm>([&](TMaterialsForm &f) {
            expectUsableDialog(&f, "materials");
            f.grdMaterials->setFocus();
            typeKeys(kMaterial);
            pressKeyOnFocus(Qt::Key_Return);
            shot(QStringLiteral("materials"));
            f.OkAction->trigger();
            materials = true;
        });
        form.Action(QStringLiteral("MaterialsAction"))->trigger();
        ASSERT_TRUE(materials);

        // The models base from the toolbar: its sections in their bar; closed again.
        QTest::mouseClick(child<TToolbarButton>(&form, QStringLiteral("tbModels")), Qt::LeftButton);
        settle();
        auto *models = qobject_cast<TfrmModelsBase *>(form.ActiveChild());
        ASSERT_NE(models, nullptr);
        expectUsableChild(form, models, "models base");
        shot(QStringLiteral("models-base"));
        models->parentWidget()->close();
        settle();

        // The drawing styles of the maps: four kinds in a bar of their own.
        bool styles = false;
        onNextModal<TfrmPrintSetupAdv>([&](TfrmPrintSetupAdv &d) {
            expectUsableDialog(&d, "drawing styles");
            shot(QStringLiteral("drawing-styles"));
            d.reject();
            styles = true;
        });
        form.Action(QStringLiteral("MapsPrintSetupAction"))->trigger();
        ASSERT_TRUE(styles);

        // The warehouse from the toolbar: ten sheets added, two off-cuts typed.
        QTest::mouseClick(child<TToolbarButton>(&form, QStringLiteral("tbWareHouse")), Qt::LeftButton);
        settle();
        auto *w = qobject_cast<TfrmWareHouse *>(form.ActiveChild());
        ASSERT_NE(w, nullptr);
        expectUsableChild(form, w, "warehouse");
        clickNavigatorItem(child<TgwOutlookList>(w, QStringLiteral("olMaterials")), kMaterial);
        bool added = false;
        onNextModal<TfrmAddSheets>([&](TfrmAddSheets &d) {
            expectUsableDialog(&d, "add sheets");
            auto *length = child<TExSpinEdit>(&d, QStringLiteral("seLength"));
            auto *width = child<TExSpinEdit>(&d, QStringLiteral("seWidth"));
            auto *quantity = child<TExSpinEdit>(&d, QStringLiteral("seQuantity"));
            // The keyboard starts on the length.
            QWidget *focus = kv::test::WaitForKeys(&d);
            EXPECT_TRUE(focus && (focus == length || length->isAncestorOf(focus)));
            length->setFocus();
            length->selectAll();
            typeKeys(QString::number(order.sheetLength));
            pressKeyOnFocus(Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), width);
            width->selectAll();
            typeKeys(QString::number(order.sheetWidth));
            pressKeyOnFocus(Qt::Key_Tab);
            quantity->selectAll();
            typeKeys(QStringLiteral("10"));
            shot(QStringLiteral("add-sheets"));
            pressKeyOnFocus(Qt::Key_Return);
            added = true;
        });
        QTest::mouseClick(child<TExSpeedButton>(w, QStringLiteral("tbAddSheet")), Qt::LeftButton);
        ASSERT_TRUE(added);
        QTest::mouseClick(child<TExSpeedButton>(w, QStringLiteral("tbSaveSheets")), Qt::LeftButton);
        shot(QStringLiteral("warehouse-sheets"));
        child<QTabWidget>(w, QStringLiteral("pcWareHouse"))->setCurrentIndex(1);
        settle();
        expectButtonsReadable(w, "warehouse off-cuts");
        auto *scraps = child<TExDBGrid>(w, QStringLiteral("dbgScraps"));
        QTest::mouseClick(scraps->viewport(), Qt::LeftButton, {}, QPoint(40, 10));
        // Tab from cell to cell, over the date, into the next row.
        for (const QStringList &row : {QStringList{"О-1", "1900", "800", "1", ""}, QStringList{"О-2", "1200", "600", "2"}}) {
            for (const QString &cell : row) {
                typeKeys(cell);
                pressKeyOnFocus(Qt::Key_Tab);
            }
        }
        pressKeyOnFocus(Qt::Key_Up);
        shot(QStringLiteral("warehouse-offcuts"));
        EXPECT_EQ(form.Module()->tblScraps->RecordCount(), 2);
        QTest::mouseClick(child<TExSpeedButton>(w, QStringLiteral("tbSaveScraps")), Qt::LeftButton);
        EXPECT_FALSE(form.Module()->ScrapsModified);

        // "Новая" part base, maximised: the order typed with Tab between the cells.
        QTest::keyClick(&form, Qt::Key_N, Qt::ControlModifier);
        settle();
        auto *g = qobject_cast<TfrmRaskroyGroup *>(form.ActiveChild());
        ASSERT_NE(g, nullptr);
        expectUsableChild(form, g, "part base");
        g->parentWidget()->showMaximized();
        settle();
        clickNavigatorItem(child<TgwOutlookList>(g, QStringLiteral("OutlookList")), kMaterial);
        auto *grid = child<TExDBGrid>(g, QStringLiteral("DBGrid"));
        for (int c : {0, 1, 2, 3, 9, 10}) {
            TColumn *col = grid->Columns(c);
            EXPECT_GE(col->Width(), grid->fontMetrics().horizontalAdvance(col->Title) + 8)
                << "the title of column " << col->Title.toStdString() << " is cut";
        }
        // The grid has the keyboard when the window opens.
        grid->window()->activateWindow();
        settle();
        EXPECT_EQ(QApplication::focusWidget(), grid)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none") << " "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "");
        grid->setFocus();
        for (size_t i = 0; i < order.parts.size(); ++i) {
            const OrderPart &p = order.parts[i];
            for (const QString &cell : {p.name, QString::number(p.length), QString::number(p.width), QString::number(p.many)}) {
                typeKeys(cell);
                pressKeyOnFocus(Qt::Key_Tab);
            }
            if (p.rotate) QTest::mouseClick(child<QRadioButton>(g, QStringLiteral("rbRotate%1").arg(p.rotate)), Qt::LeftButton);
            grid->setFocus();
            if (i + 1 < order.parts.size()) {
                pressKeyOnFocus(Qt::Key_Down);
                pressKeyOnFocus(Qt::Key_Home);
            }
        }
        g->PostIfEditing();
        EXPECT_EQ(g->Document().table().RecordCount(), int(order.parts.size()));
        shot(QStringLiteral("part-base"));
        answerFileDialog(QStringLiteral("Кухня"), "save-part-base");
        pressKeyOnFocus(Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(g->DocumentFileName(), paths().GroupsFolder() + QStringLiteral("Кухня.kdx"));
        expectTitleOnce(&form, "part base saved");

        // Ctrl+R: the sheets from the warehouse (Enter chooses), the off-cuts used.
        bool options = false, chosen = false, statistics = false;
        onNextModal<TfrmRaskroyOptions>([&](TfrmRaskroyOptions &o) {
            expectUsableDialog(&o, "cutting options");
            shot(QStringLiteral("cutting-options"));
            o.chbUseScraps->setChecked(true);
            onNextModal<TFormSelectSheets>([&](TFormSelectSheets &s) {
                expectUsableDialog(&s, "select sheet");
                shot(QStringLiteral("select-sheet"));
                s.grdSheets->setFocus();
                pressKeyOnFocus(Qt::Key_Return);
                chosen = true;
            });
            QTest::mouseClick(child<QPushButton>(&o, QStringLiteral("bbBaseSheet")), Qt::LeftButton);
            EXPECT_EQ(o.edSheetWidth->text(), QString::number(order.sheetLength));
            EXPECT_EQ(o.edSheetHeight->text(), QString::number(order.sheetWidth));
            onNextModal<TfrmFullStat>([&](TfrmFullStat &f) {
                expectUsableDialog(&f, "statistics");
                shot(QStringLiteral("statistics"));
                statistics = true;
                f.accept();
            });
            options = true;
            o.OkAction->trigger();
        });
        // While the run goes on: the count in the frame's status line, the
        // progress bar inside the results window at the size it opened with.
        bool runSeen = false;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto *running = qobject_cast<TFormSheets *>(form.ActiveChild());
            if (runSeen || !running || !running->Running() || running->ProgressBar()->isHidden() ||
                form.statusBar()->currentMessage().isEmpty())
                return;
            runSeen = true;
            QProgressBar *bar = running->ProgressBar();
            EXPECT_TRUE(bar->isVisible());
            const QRect shown(bar->mapTo(running, QPoint(0, 0)), bar->size());
            EXPECT_TRUE(running->rect().contains(shown)) << shown.x() << "," << shown.y();
            EXPECT_TRUE(form.statusBar()->currentMessage().startsWith(QStringLiteral("Осталось неразложено деталей: ")))
                << form.statusBar()->currentMessage().toStdString();
            // The save button holds the abort action alone: no drop-down arrow.
            auto *save = running->findChild<QToolButton *>(QStringLiteral("tbSave"));
            EXPECT_EQ(save->defaultAction(), running->AbortRaskroyAction);
            EXPECT_EQ(save->actions().size(), 1);
            shot(QStringLiteral("results-running"));
        });
        watch.start();
        grid->setFocus();
        pressKeyOnFocus(Qt::Key_R, Qt::ControlModifier);
        settle();
        watch.stop();
        EXPECT_TRUE(runSeen);
        EXPECT_TRUE(form.statusBar()->currentMessage().isEmpty());
        ASSERT_TRUE(options);
        EXPECT_TRUE(chosen);
        EXPECT_TRUE(statistics);
        auto *r = qobject_cast<TFormSheets *>(form.ActiveChild());
        ASSERT_NE(r, nullptr);
        ASSERT_FALSE(r->Document().Tabs.empty());
        auto *resultsSub = qobject_cast<QMdiSubWindow *>(r->parentWidget());
        // The frame was maximised: so is the new window, and it restores to a usable size.
        EXPECT_TRUE(resultsSub->isMaximized());
        expectUsableChild(form, r, "results");
        shot(QStringLiteral("results-maximised"));
        resultsSub->showNormal();
        settle();
        expectUsableChild(form, r, "results restored");
        shot(QStringLiteral("results"));

        // "Принять": the question answered with the mouse.
        bool asked = false;
        onNextModal<QMessageBox>([&](QMessageBox &m) {
            expectUsableDialog(&m, "accept question");
            shot(QStringLiteral("accept"));
            asked = true;
            for (QAbstractButton *b : m.buttons())
                if (plainCaption(b->text()) == QStringLiteral("Да")) QTest::mouseClick(b, Qt::LeftButton);
        });
        r->ApplyAction->trigger();
        EXPECT_TRUE(asked);
        EXPECT_FALSE(r->ApplyAction->isEnabled());
        form.Action(QStringLiteral("SaveSheetsAction"))->trigger();
        form.Action(QStringLiteral("SaveScrapsAction"))->trigger();

        // The maps saved; the preview of their printing fills its window.
        form.MdiArea()->setActiveSubWindow(resultsSub);
        form.updateActions();
        answerFileDialog(QStringLiteral("Кухня"), "save-maps");
        form.Action(QStringLiteral("SaveMapsAction"))->trigger();
        EXPECT_EQ(r->windowTitle(), QStringLiteral("Карты раскроя: Кухня.map"));
        bool previewed = false;
        const TrpPreviewZoom zoomBefore = rpPreviewZoom();
        rpPreviewZoom().Mode = 2;   // "whole page" chosen in an earlier preview
        onNextModal<TfrmPrintSetup>([&](TfrmPrintSetup &s) {
            expectUsableDialog(&s, "print setup");
            shot(QStringLiteral("print-setup"));
            onNextModal<TrpPreviewForm>([&](TrpPreviewForm &p) {
                // It opens maximised, at the zoom last chosen.
                EXPECT_TRUE(QTest::qWaitForWindowExposed(&p));
                settle(500);
                EXPECT_TRUE(p.isMaximized());
                EXPECT_EQ(p.ZoomMode(), 2);
                expectButtonsReadable(&p, "preview");
                expectTitleNotTwice(&p, "preview");
                const TrpRect page = p.PageRect(0);
                EXPECT_GE(double(page.Bottom - page.Top), 0.8 * p.PBox->height());
                EXPECT_GE(p.PBox->width(), p.width() * 9 / 10);
                shot(QStringLiteral("preview"));
                previewed = true;
                // The engine's texts in the program's language; the page
                // number follows the page Page Down brings into the view.
                EXPECT_EQ(p.SaveBtn->Caption(), QStringLiteral("Сохранить"));
                EXPECT_EQ(p.Label1->text(), QStringLiteral("Стр. 1/%1").arg(p.PageCount()));
                if (p.PageCount() > 1) {
                    p.PBox->setFocus();
                    for (int i = 0; i < 20 && p.CurPage() == 1; ++i) QTest::keyClick(p.PBox, Qt::Key_PageDown);
                    EXPECT_EQ(p.Label1->text(), QStringLiteral("Стр. 2/%1").arg(p.PageCount()));
                    shot(QStringLiteral("preview-page-down"));
                    QTest::keyClick(p.PBox, Qt::Key_Home, Qt::ControlModifier);
                }
                // "Print" on the virtual printer: a PDF file the user names.
                onNextModal<TrpPrintForm>([&](TrpPrintForm &d) {
                    expectUsableDialog(&d, "print dialog");
                    shot(QStringLiteral("print-dialog"));
                    onNextModal<QFileDialog>([&](QFileDialog &f) {
                        settle();
                        shot(QStringLiteral("pdf-file"));
                        f.setDirectory(tmp.path());
                        auto *edit = f.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                        ASSERT_NE(edit, nullptr);
                        edit->setFocus();
                        edit->selectAll();
                        typeKeys(QStringLiteral("maps"));
                        pressKeyOnFocus(Qt::Key_Return);
                    });
                    QTest::mouseClick(child<QPushButton>(&d, QStringLiteral("OkB")), Qt::LeftButton);
                });
                ASSERT_TRUE(p.PrintBtn->isEnabled());
                QTest::mouseClick(p.PrintBtn, Qt::LeftButton);
                settle();
                pressKeyOnFocus(Qt::Key_Escape);
            });
            QTest::mouseClick(child<QPushButton>(&s, QStringLiteral("bbOk")), Qt::LeftButton);
        });
        r->PrintAction->trigger();
        rpPreviewZoom() = zoomBefore;
        EXPECT_TRUE(previewed);
        // One page a map.
        EXPECT_EQ(pdfPages(tmp.path() + QStringLiteral("/maps.pdf")), int(r->Document().Tabs.size()));
        QFile::copy(tmp.path() + QStringLiteral("/maps.pdf"), out + QStringLiteral("/maps.pdf"));

        // The frame's keys: Ctrl+Tab to the next window (the keyboard goes
        // with it), Ctrl+F4 closes the active one.
        form.MdiArea()->setActiveSubWindow(resultsSub);
        settle();
        pressKeyOnFocus(Qt::Key_Tab, Qt::ControlModifier);
        settle();
        TMdiChild *next = form.ActiveChild();
        EXPECT_NE(next, r);
        EXPECT_TRUE(next && next->isAncestorOf(QApplication::focusWidget()));
        // "Каскад": every window stays one to work in.
        form.Action(QStringLiteral("CascadeAction"))->trigger();
        settle();
        for (TMdiChild *c : form.Children()) expectUsableChild(form, c, "cascade");
        shot(QStringLiteral("cascade"));
        QPointer<TfrmRaskroyGroup> group(g);
        form.MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(g->parentWidget()));
        settle();
        pressKeyOnFocus(Qt::Key_F4, Qt::ControlModifier);
        settle();
        EXPECT_TRUE(group.isNull());   // saved: it closes without a question
        shot(QStringLiteral("closed-one"));
    });
}


// Templates a user spoiled: each road says why in a box of its own and opens
// no preview; a protected template asks for its password first.
TEST_F(Desktop, SpoiledTemplatesAreToldAndOpenNoPreview)
{
    run([&](TMainForm &form) {
        const QString reports = paths().ReportsFolder();
        auto spoil = [&](const QString &name, const std::function<void(TrpReport &)> &change) {
            const QString file = Paths::FileIn(reports, name);
            TrpReport r;
            ASSERT_TRUE(r.LoadFromFile(file));
            change(r);
            r.SaveToFile(file);
        };
        {   // the first byte of the standard sheets' list changed
            QFile f(Paths::FileIn(reports, QStringLiteral("StdSheets.rpf")));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.write(QByteArray(1, char(0x7F)));
        }
        spoil(QStringLiteral("WareHouseInfo.rpf"), [](TrpReport &r) {
            for (int p = 0; p < r.Pages().Count(); ++p)
                for (const auto &v : r.Pages().GetPage(p)->Views())
                    if (auto *m = dynamic_cast<TrpMemoView *>(v.get()); m && m->Memo.join(' ').contains('['))
                        m->Memo << QStringLiteral("[NOSUCHNAME]");
        });
        {   // the maps' template cut short in the middle of an object
            QFile f(Paths::FileIn(reports, QStringLiteral("RskMaps.rpf")));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.resize(f.size() / 2));
        }
        spoil(QStringLiteral("Scraps.rpf"), [](TrpReport &r) {
            r.Info.Protected = true;
            r.Info.Password = QStringLiteral("Цех-7");
        });
        auto previews = [] {
            int n = 0;
            for (QWidget *w : QApplication::topLevelWidgets()) n += w->isVisible() && qobject_cast<TrpPreviewForm *>(w);
            return n;
        };
        // The box of a road: its text, a picture, OK.
        auto box = [&](const char *step, const QString &expected, bool &seen) {
            onNextModal<QMessageBox>([&, step, expected](QMessageBox &m) {
                expectUsableDialog(&m, step);
                EXPECT_TRUE(m.text().contains(expected)) << step << ": " << m.text().toStdString();
                shot(QString::fromLatin1(step));
                seen = true;
                m.accept();
            });
        };

        QTest::mouseClick(child<TToolbarButton>(&form, QStringLiteral("tbWareHouse")), Qt::LeftButton);
        settle();
        ASSERT_NE(qobject_cast<TfrmWareHouse *>(form.ActiveChild()), nullptr);
        bool damaged = false;
        box("damaged-sheets-list", LoadEngineString(55345), damaged);
        form.Action(QStringLiteral("PrintSheetsAction"))->trigger();
        settle();
        EXPECT_TRUE(damaged);
        EXPECT_EQ(previews(), 0);

        bool unknown = false;
        box("unknown-name-statistics", QStringLiteral("NOSUCHNAME"), unknown);
        form.Action(QStringLiteral("WHStatisticsAction"))->trigger();
        settle();
        EXPECT_TRUE(unknown);
        EXPECT_EQ(previews(), 0);

        // A job's maps: "Печать", OK in the print settings, the box.
        auto *maps = qobject_cast<TFormSheets *>(form.CreateResultsWindow(false));
        ASSERT_NE(maps, nullptr);
        {
            engine::TRaskroy e;
            e.ResetRaskroy();
            e.P.StdSheetLength = 2800;
            e.P.StdSheetWidth = 2070;
            e.Detals.Add("Бок", 720, 560, 4, 1);
            e.RaskroyFromStock();
            e.RaskroyNextSheet();
            ASSERT_GT(e.ResultMaps.Count(), 0);
            const engine::TSheetsList &m = *e.ResultMaps.Items(0);
            maps->AddMapTab(MapCaption(0, 0, m.Quantity, QString::fromStdString(m.Name)), 1, m, e.Detals, 4, QString());
            maps->SetJobMaterials({1});
            maps->EndRun();
        }
        settle();
        bool setup = false, mapsTold = false;
        onNextModal<TfrmPrintSetup>([&](TfrmPrintSetup &d) {
            setup = true;
            box("damaged-maps", LoadEngineString(55345), mapsTold);
            d.bbOkClick();
        });
        maps->PrintAction->trigger();
        settle();
        EXPECT_TRUE(setup);
        EXPECT_TRUE(mapsTold);
        EXPECT_EQ(previews(), 0);
        maps->SetShuttingDown();
        maps->close();
        settle();

        bool prompted = false, refused = false;
        onNextModal<TrpPasswForm>([&](TrpPasswForm &d) {
            expectUsableDialog(&d, "password");
            EXPECT_EQ(QApplication::focusWidget(), d.E1);
            typeKeys(QStringLiteral("цех-7"));
            shot(QStringLiteral("password"));
            prompted = true;
            box("wrong-password", QStringLiteral("Неверный пароль"), refused);
            d.OK->click();
        });
        form.Action(QStringLiteral("PrintScrapsAction"))->trigger();
        settle();
        EXPECT_TRUE(prompted);
        EXPECT_TRUE(refused);
        EXPECT_EQ(previews(), 0);

        // The part-base list's template emptied (0 bytes, as a full disk leaves it).
        {
            QFile f(Paths::FileIn(reports, QStringLiteral("Group2.rpf")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        }
        QPointer<TfrmRaskroyGroup> group(OpenShelfPartBase(form.Context()));
        settle();
        form.MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(group->parentWidget()));
        form.updateActions();
        bool empty = false;
        box("empty-part-base-list", QStringLiteral("Файл шаблона отчета \"Group2.rpf\" пуст."), empty);
        form.Action(QStringLiteral("PrintListAction"))->trigger();
        settle();
        EXPECT_TRUE(empty);
        EXPECT_EQ(previews(), 0);
        if (group) {
            group->SetShuttingDown();
            group->parentWidget()->close();
        }
        settle();
    });
}

// The part-base list damaged as a byte, an edit or a script damages it:
// "Печать" -> "список" ends with the preview of a few pages or with a box
// that says why, and the part base stays open.
TEST_F(Desktop, ADamagedPartBaseListEndsThroughPrint)
{
    run([&](TMainForm &form) {
        const QString file = Paths::FileIn(paths().ReportsFolder(), QStringLiteral("Group2.rpf"));
        auto edit = [&](const std::function<void(TrpReport &)> &change) {
            TrpReport r;
            ASSERT_TRUE(r.LoadFromFile(file));
            change(r);
            r.SaveToFile(file);
        };
        auto nameCell = [](TrpReport &r) {
            return dynamic_cast<TrpMemoView *>(r.FindObject(QStringLiteral("Memo10")));
        };
        struct Damage
        {
            const char *step;
            std::function<void()> apply;
        };
        const Damage damages[] = {
            {"part-list-byte-1669",
             [&] {
                 QFile f(file);
                 ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                 ASSERT_GT(f.size(), 1669);
                 f.seek(1669);
                 const char was = f.peek(1).at(0);
                 f.write(QByteArray(1, was == char(0xFF) ? char(0) : char(0xFF)));
             }},
            {"part-list-line-spacing-1000",
             [&] {
                 edit([&](TrpReport &r) {
                     if (TrpMemoView *m = nameCell(r)) m->LineSpacing = 1000;
                 });
             }},
            {"part-list-script-frame-500",
             [&] {
                 edit([](TrpReport &r) {
                     if (auto *b = dynamic_cast<TrpBandView *>(r.FindObject(QStringLiteral("MasterData1"))))
                         b->PrintScript = QStringList{QStringLiteral("Memo10.FrameWidth := 500")};
                 });
             }},
            {"part-list-500pt-on-a-label",
             [&] {
                 edit([&](TrpReport &r) {
                     TrpPage *p = r.Pages().GetPage(0);
                     p->SetPaper(256, 600, 400, -1, 0);
                     p->MarginLeft = p->MarginTop = p->MarginRight = p->MarginBottom = 5;
                     if (TrpMemoView *m = nameCell(r)) m->Font.size = 500;
                 });
             }},
        };
        for (const Damage &d : damages) {
            SCOPED_TRACE(d.step);
            QFile::remove(file);
            WriteMissingReports(paths().ReportsFolder());
            d.apply();
            QPointer<TfrmRaskroyGroup> group(OpenShelfPartBase(form.Context()));
            settle();
            form.MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(group->parentWidget()));
            form.updateActions();
            bool ended = false;
            int pages = -1;
            onNextModal<QDialog>([&](QDialog &w) {
                ended = true;
                shot(QString::fromLatin1(d.step));
                if (auto *p = qobject_cast<TrpPreviewForm *>(&w)) {
                    pages = p->PageCount();
                    p->reject();
                } else if (auto *m = qobject_cast<QMessageBox *>(&w)) {
                    EXPECT_FALSE(m->text().isEmpty());
                    m->accept();
                } else {
                    ADD_FAILURE() << w.metaObject()->className();
                    w.reject();
                }
            });
            form.Action(QStringLiteral("PrintListAction"))->trigger();
            settle();
            EXPECT_TRUE(ended);
            // one part of two shelves
            if (pages >= 0) {
                EXPECT_LE(pages, 20);
            }
            ASSERT_TRUE(group);
            EXPECT_EQ(group->Document().table().RecordCount(), 1);
            group->SetShuttingDown();
            group->parentWidget()->close();
            settle();
        }
    });
}

// The part-base list's template with the line spacing one damaged byte
// gives (1000) and frames 500 wide, under its repeated titles: the reader
// holds both to what a page lays out, "Печать" -> "список" builds and the
// preview opens, as it did with the template whole.
TEST_F(Desktop, ADamagedPartBaseListTemplateStillBuildsItsPreview)
{
    run([&](TMainForm &form) {
        {
            TrpReport designed;
            findReportTemplate(QStringLiteral("Group2.rpf"))->describe(designed);
            for (const auto &v : designed.Pages().GetPage(0)->Views())
                if (auto *m = dynamic_cast<TrpMemoView *>(v.get())) {
                    m->LineSpacing = 1000;
                    m->FrameWidth = 500;
                }
            designed.SaveToFile(Paths::FileIn(paths().ReportsFolder(), QStringLiteral("Group2.rpf")));
        }
        QPointer<TfrmRaskroyGroup> group(OpenShelfPartBase(form.Context()));
        settle();
        ASSERT_FALSE(group.isNull());
        form.MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(group->parentWidget()));
        form.updateActions();
        bool listed = false;
        onNextModal<TrpPreviewForm>([&](TrpPreviewForm &p) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&p));
            settle(300);
            EXPECT_GT(p.PageCount(), 0);
            EXPECT_LE(p.PageCount(), 20);
            shot(QStringLiteral("damaged-part-base-list"));
            listed = true;
            pressKeyOnFocus(Qt::Key_Escape);
        });
        form.Action(QStringLiteral("PrintListAction"))->trigger();
        settle();
        EXPECT_TRUE(listed);
        if (group) {
            group->SetShuttingDown();
            group->parentWidget()->close();
        }
        settle();
    });
}

// The settings file's value of a key, as it is on the disk now.
QString storedValue(const QString &file, const QString &section, const QString &key)
{
    TIniFile::ClearCache();
    TIniFile ini(file);
    return ini.ReadString(section, key, QString());
}

// Waits until the window manager has framed a window, as the X server
// tells, and given it the keyboard (late on a busy machine: the keys typed
// before would go elsewhere, and a field would lose the keyboard under them).
bool framed(QWidget *w)
{
    for (int i = 0; i < 200 && !test::xFrame(w->winId()); ++i) settle(50);
    static_cast<void>(QTest::qWaitForWindowActive(w, 5000));
    settle(300);
    return test::xFrame(w->winId()).has_value();
}

// The window on the screen where it was stored, as the X server has it,
// however late the window manager frames it.
void expectFrame(QWidget *w, const QRect &expected, const std::string &at)
{
    const QRect got = test::frameOnScreen(w, expected, 10000);
    EXPECT_EQ(got, expected) << at << " " << w->metaObject()->className() << " at " << got.x() << "," << got.y() << " "
                             << got.width() << "x" << got.height();
}

QRect normRect(const QString &text)
{
    const QStringList v = text.split(QLatin1Char(','));
    if (v.size() != 4) return {};
    return QRect(QPoint(v[0].toInt(), v[1].toInt()), QPoint(v[2].toInt() - 1, v[3].toInt() - 1));
}

// Each window that remembers its place opens where it was closed, its frame
// as large as before, and stores the same rectangle again: three starts of
// the program, each opening a dialog loaded before it is shown and a window
// loaded as it is shown.
TEST_F(Desktop, WindowsKeepTheirRectangleOverOpeningsAndClosings)
{
    struct Stored
    {
        const char *section;
        const char *normPos;
    };
    const Stored stored[] = {
        {"Main_Form", "120,90,1020,790"},
        {"SelMatDlg", "300,200,760,560"},
        {"Materials_Window", "250,150,850,550"},
        {"Detals_Group", "10,10,690,430"},
        {"ViewWHs", "200,120,760,470"},
    };
    const QString file = paths().SettingsFile();
    QDir().mkpath(root);
    {
        const int ppi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch());
        TIniFile::ClearCache();
        TIniFile ini(file);
        for (const Stored &st : stored) {
            const QString sec = QString::fromLatin1(st.section);
            ini.WriteInteger(sec, QStringLiteral("Flags"), 0);
            ini.WriteInteger(sec, QStringLiteral("ShowCmd"), 1);
            ini.WriteInteger(sec, QStringLiteral("PixelsPerInch"), ppi);
            ini.WriteString(sec, QStringLiteral("NormPos"), QString::fromLatin1(st.normPos));
        }
        ini.UpdateFile();
    }
    for (int start = 1; start <= 3; ++start) {
        const std::string at = "start " + std::to_string(start);
        run([&](TMainForm &form) {
            expectFrame(&form, normRect(QString::fromLatin1(stored[0].normPos)), at);
            AppContext &ctx = form.Context();

            bool chooser = false;
            onNextModal<TfrmSelectMaterialDlg>([&](TfrmSelectMaterialDlg &d) {
                expectFrame(&d, normRect(QString::fromLatin1(stored[1].normPos)), at);
                if (start == 1) shot(QStringLiteral("material-chooser"));
                chooser = true;
                QTest::mouseClick(d.bbCancel, Qt::LeftButton);
            });
            ExecuteSelectMaterialDlg(ctx, 1, &form);
            EXPECT_TRUE(chooser) << at;

            bool materials = false;
            onNextModal<TMaterialsForm>([&](TMaterialsForm &f) {
                expectFrame(&f, normRect(QString::fromLatin1(stored[2].normPos)), at);
                materials = true;
                f.reject();
            });
            form.Action(QStringLiteral("MaterialsAction"))->trigger();
            EXPECT_TRUE(materials) << at;

            // A child of the frame: its rectangle inside the frame's area.
            // A new part base is untitled and so unsaved: closing it asks,
            // "No" closes it.
            form.Action(QStringLiteral("NewAction"))->trigger();
            settle(300);
            TMdiChild *child = form.ActiveChild();
            ASSERT_NE(child, nullptr) << at;
            auto *sub = qobject_cast<QMdiSubWindow *>(child->parentWidget());
            ASSERT_NE(sub, nullptr) << at;
            EXPECT_EQ(sub->geometry(), normRect(QString::fromLatin1(stored[3].normPos))) << at;
            if (start == 1) shot(QStringLiteral("part-base"));
            const QPointer<TMdiChild> closing(child);
            // The question is answered once it is on the screen, however late
            // on a busy machine; a click that came before the window manager
            // placed the box is made again.
            QString asked;
            QTimer answer;
            QElapsedTimer sinceClick;
            int clicks = 0;
            QObject::connect(&answer, &QTimer::timeout, [&asked, &sinceClick, &clicks] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!box || !box->windowHandle() || !box->windowHandle()->isExposed()) return;
                if (sinceClick.isValid() && sinceClick.elapsed() < 500) return;
                asked = box->text();
                ++clicks;
                sinceClick.start();
                for (QAbstractButton *b : box->buttons())
                    if (box->buttonRole(b) == QMessageBox::NoRole) {
                        EXPECT_TRUE(box->rect().contains(QRect(b->mapTo(box, QPoint()), b->size())))
                            << "the box stands " << box->width() << "x" << box->height() << ", its button out of reach";
                        QTest::mouseClick(b, Qt::LeftButton);
                    }
            });
            answer.start(20);
            child->CloseChild();
            waitFor([&closing] { return closing.isNull(); });
            answer.stop();
            EXPECT_TRUE(asked.startsWith(QStringLiteral("Сохранить изменения в документе"))) << at << " " << asked.toStdString();
            EXPECT_TRUE(closing.isNull()) << at << ", clicks on the box: " << clicks;

            // The saved warehouse states: loaded as it shows, stored as it goes.
            TfrmWareHouse *house = nullptr;
            for (TMdiChild *c : form.Children())
                if (auto *w = qobject_cast<TfrmWareHouse *>(c)) house = w;
            ASSERT_NE(house, nullptr) << at;
            bool states = false;
            onNextModal<TfrmViewWareHouses>([&](TfrmViewWareHouses &v) {
                expectFrame(&v, normRect(QString::fromLatin1(stored[4].normPos)), at);
                states = true;
                v.reject();
            });
            house->ViewWareHouseStates();
            EXPECT_TRUE(states) << at;
        });
        for (const Stored &st : stored) {
            EXPECT_EQ(storedValue(file, QString::fromLatin1(st.section), QStringLiteral("NormPos")),
                      QString::fromLatin1(st.normPos))
                << at << " " << st.section;
        }
    }
}

// A date the calendar has not (31 February) typed into the off-cut filter and
// "Да" pressed, by a mouse click or by Alt+Д: one message, then the dialog
// still open with the date as typed and the keyboard in it; the press did
// nothing else.
TEST_F(Desktop, ABadDateHoldsTheClickOnYes)
{
    struct Press
    {
        const char *how;
        QString message;
    };
    const Press presses[] = {
        {"mouse", QStringLiteral("''31.02.2026'' - неверная дата")},
        // The field never lost the keyboard: the dialog's own check speaks.
        {"Alt+Д", QString()},
    };
    for (const Press &p : presses) {
        run([&](TMainForm &form) {
            TfrmInputDateFilter d(&form);
            d.SetRange({QDate(2026, 2, 1), QDate(2026, 2, 28)});
            d.show();
            framed(&d);
            auto *from = child<TDateEdit>(&d, QStringLiteral("dtFrom"));
            from->setFocus();
            from->selectAll();
            typeKeys(QStringLiteral("31022026"));
            EXPECT_EQ(from->text(), QStringLiteral("31.02.2026"));
            // Every box that comes is counted and answered with its button.
            QStringList boxes;
            QTimer answer;
            QObject::connect(&answer, &QTimer::timeout, [&] {
                auto *m = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!m || m->property("kvCounted").toBool()) return;
                m->setProperty("kvCounted", true);
                boxes << m->text();
                if (!p.message.isEmpty()) shot(QStringLiteral("bad-date"));
                if (!m->buttons().isEmpty()) QTest::mouseClick(m->buttons().constFirst(), Qt::LeftButton);
            });
            answer.start(20);
            auto *yes = child<QPushButton>(&d, QStringLiteral("bbOk"));
            auto press = [&] {
                if (p.message.isEmpty()) {
                    QWidget *to = kv::test::WaitForKeys(&d);
                    if (!to) {
                        ADD_FAILURE() << "the dialog never took the keys";
                        to = &d;
                    }
                    QTest::sendKeyEvent(QTest::Click, to, Qt::Key(0x0414), QStringLiteral("д"), Qt::AltModifier);
                } else
                    QTest::mouseClick(yes, Qt::LeftButton);
            };
            press();
            settle(600);
            // The window manager gives the dialog the keyboard back once the
            // box is gone: late on a busy machine.
            (void)QTest::qWaitForWindowActive(&d, 5000);
            settle();
            answer.stop();
            ASSERT_EQ(boxes.size(), 1) << p.how << ": " << boxes.join(QStringLiteral(" | ")).toStdString();
            if (!p.message.isEmpty()) {
                EXPECT_EQ(boxes[0], p.message);
            }
            EXPECT_TRUE(d.isVisible()) << p.how;
            EXPECT_NE(d.result(), int(QDialog::Accepted)) << p.how;
            EXPECT_EQ(from->text(), QStringLiteral("31.02.2026")) << p.how;
            EXPECT_EQ(QApplication::focusWidget(), from) << p.how;
            // Mended, the same press closes it with the dates.
            from->selectAll();
            typeKeys(QStringLiteral("10022026"));
            press();
            settle();
            EXPECT_EQ(d.result(), int(QDialog::Accepted)) << p.how;
            EXPECT_EQ(d.Range().from, QDate(2026, 2, 10)) << p.how;
        });
    }
}

} // namespace

// Every dialog of the menus at its first opening on a fresh program folder:
// inside the screen, its buttons readable and its title whole under the
// window manager; the options dialog's colours dialog too.
TEST_F(Desktop, EveryDialogOfTheMenusOpensWholeTheFirstTime)
{
    run([&](TMainForm &form) {
        // Answers the dialogs that open while `open` runs: checks each, looks
        // inside with `inside`, then cancels it.
        auto check = [&](const QString &step, const std::function<void()> &open,
                         const std::function<void(QDialog &)> &inside = {}) {
            QStringList seen;
            auto done = std::make_shared<bool>(false);
            QPointer<QDialog> last;
            // A dialog open when it starts (the one a button of is clicked)
            // is none that it opens.
            const QPointer<QDialog> outer = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            auto *timer = new QTimer;
            timer->setInterval(20);
            QObject::connect(timer, &QTimer::timeout, [&, done, timer] {
                if (*done) return;
                auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                if (!d || d == last || d == outer) return;
                last = d;
                timer->stop();
                const QByteArray name = (step + QLatin1Char(' ') + d->windowTitle()).toUtf8();
                expectUsableDialog(d, name.constData());
                shot(step + QLatin1Char('-') + QString::number(seen.size()));
                // The pages behind tabs too, each as it is shown.
                for (QTabWidget *tabs : d->findChildren<QTabWidget *>()) {
                    if (!tabs->isVisible()) continue;
                    const int current = tabs->currentIndex();
                    for (int i = 0; i < tabs->count(); ++i) {
                        if (i == current) continue;
                        tabs->setCurrentIndex(i);
                        settle();
                        expectContentsWhole(d, name.toStdString() + " tab \"" + tabs->tabText(i).toStdString() + "\"");
                        shot(step + QStringLiteral("-tab") + QString::number(i));
                    }
                    tabs->setCurrentIndex(current);
                }
                seen << d->windowTitle();
                if (inside && seen.size() == 1) inside(*d);
                if (last) last->reject();
                timer->start();
            });
            timer->start();
            open();
            *done = true;
            timer->stop();
            timer->deleteLater();
            EXPECT_FALSE(seen.isEmpty()) << step.toStdString() << ": no dialog opened";
        };
        // The drawing styles on each kind's page, chosen in their navigator.
        const std::function<void(QDialog &)> stylePages = [&](QDialog &d) {
            auto *list = d.findChild<TgwOutlookList *>(QStringLiteral("OutlookList"));
            ASSERT_NE(list, nullptr);
            const QString name = d.windowTitle();
            for (const QString &kind : {QStringLiteral("Детали"), QStringLiteral("Резы"), QStringLiteral("Остатки"),
                                        QStringLiteral("Отходы")}) {
                clickNavigatorItem(list, kind);
                settle();
                expectContentsWhole(&d, (name + QLatin1Char(' ') + kind).toStdString());
                shot(QStringLiteral("styles-") + kind);
            }
        };
        const char *actions[] = {"OptionsAction",    "MapsPrintSetupAction", "PageSetupAction",
                                 "ScrapsParamsAction", "MinSheetsAction",    "MaterialsAction",
                                 "BordersAction",    "DetalNamesAction",     "SwitchMaterialsAction",
                                 "AboutAction"};
        for (const char *a : actions) {
            QAction *action = form.Action(QString::fromLatin1(a));
            ASSERT_NE(action, nullptr) << a;
            std::function<void(QDialog &)> inside;
            if (QByteArray(a) == "OptionsAction")
                inside = [&](QDialog &d) {
                    auto *colors = d.findChild<QPushButton *>(QStringLiteral("bbColors"));
                    if (!colors) return;
                    // The colours sit on a page of their own: shown, then clicked.
                    for (QTabWidget *tabs : d.findChildren<QTabWidget *>())
                        for (int i = 0; i < tabs->count(); ++i)
                            if (tabs->widget(i)->isAncestorOf(colors)) tabs->setCurrentIndex(i);
                    settle();
                    check(QStringLiteral("colours"), [colors] { colors->click(); });
                };
            if (QByteArray(a) == "MapsPrintSetupAction") inside = stylePages;
            check(QString::fromLatin1(a), [action] { action->trigger(); }, inside);
        }

        // The print set-up of the maps, and the drawing styles from it.
        check(QStringLiteral("print-setup"), [&form] {
            Owned<TfrmPrintSetup> d(new TfrmPrintSetup(form.ui(), form.Settings().Ini(), &form));
            d->Execute();
        }, [&](QDialog &d) {
            auto *advanced = d.findChild<QPushButton *>(QStringLiteral("bbAdvanced"));
            ASSERT_NE(advanced, nullptr);
            check(QStringLiteral("print-setup-styles"), [advanced] { advanced->click(); }, stylePages);
        });

        // The labels of off-cuts from the warehouse, of parts from a part base.
        TfrmWareHouse *house = nullptr;
        for (TMdiChild *c : form.Children())
            if (auto *w = qobject_cast<TfrmWareHouse *>(c)) house = w;
        ASSERT_NE(house, nullptr);
        form.MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(house->parentWidget()));
        form.updateActions();
        check(QStringLiteral("scraps-labels"), [&form] { form.Action(QStringLiteral("PrintScrapsLabelsAction"))->trigger(); });
        form.Action(QStringLiteral("NewAction"))->trigger();
        settle(300);
        TMdiChild *base = form.ActiveChild();
        ASSERT_NE(qobject_cast<TfrmRaskroyGroup *>(base), nullptr);
        form.updateActions();
        check(QStringLiteral("parts-labels"), [&form] { form.Action(QStringLiteral("PrintDetalsLabelsAction"))->trigger(); });
        // Untitled and so unsaved: "No" closes it.
        onNextModal<QMessageBox>([](QMessageBox &m) {
            for (QAbstractButton *b : m.buttons())
                if (m.buttonRole(b) == QMessageBox::NoRole) b->click();
        });
        base->CloseChild();
        settle();
    });
}
