/*
 * Tests the application context that AppFixture builds, how an MDI child closes, how window layout
 * is read from and written to the settings file, guarded slots, and finding a child window by
 * kind. TfrmProbe is a child window that counts its close questions and close steps and can be
 * made to refuse or throw, so tests close it through its sub-window and read the counters. The
 * layout tests write settings text and clear the ini cache, and some also override the screen,
 * before showing windows and checking their geometry and what is written back. Each test builds
 * its own AppFixture, and the tests that show children add a FakeMainWindow for them to appear in.
 */
#include "app/common/appcontext.h"
#include "app/common/mdichild.h"
#include "app/partbase/raskroygroup.h"
#include "app/results/formsheets.h"
#include "app/stock/warehouse.h"
#include "app/tests/appfixture.h"
#include "app/tests/fakemainwindow.h"
#include "controls/dbgrid.h"
#include "controls/winlayout.h"
#include "platform/error.h"
#include "platform/ui.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A child window whose behaviour on close is steered by public fields. The second base argument is
// the name of the settings section that LayoutKeptUnderTheClassNameSection expects to be written.
class TfrmProbe : public TMdiChild
{
public:
    explicit TfrmProbe(AppContext &ctx, ChildKind kind = ChildKind::Other)
        : TMdiChild(ctx, QStringLiteral("TfrmProbe")), m_kind(kind)
    {
        setWindowTitle("Проба");
        resize(300, 200);
    }
    ChildKind Kind() const override { return m_kind; }
    // The question is counted before it throws or answers, so a throwing question still adds to
    // `asked`. When failQuery is set, the thrown kv::Error is expected to reach the user as
    // exactly one message while the window stays open.
    bool CloseQuery() override
    {
        ++asked;
        if (failQuery) throw kv::Error("Сбой при закрытии");
        return allowClose;
    }
    void FormClose() override { ++closed; }
    void Boom() { throw kv::Error("Сбой команды"); }

    // These fields are public so the tests can set and read them directly, with no accessors.
    ChildKind m_kind;
    bool allowClose = true;
    bool failQuery = false;
    int asked = 0;
    int closed = 0;
};

TEST(AppFixture, MakesAProgramFolderWithTablesAndSettings)
{
    // The default fixture gives a context that points at the fixture's own paths, module and
    // services, and has no main window.
    AppFixture app;
    EXPECT_TRUE(QFile::exists(app.paths.SettingsFile()));
    EXPECT_TRUE(QDir(app.paths.AutoRunFolder()).exists());
    EXPECT_TRUE(QFile::exists(app.paths.SheetsTable()));
    EXPECT_EQ(&app.ctx.paths(), &app.paths);
    EXPECT_EQ(&app.ctx.module(), app.module.get());
    EXPECT_EQ(app.ctx.mainWindow(), nullptr);
    EXPECT_EQ(&app.ctx.materials(), app.materials.get());
    EXPECT_EQ(&app.ctx.borders(), app.borders.get());
    EXPECT_EQ(&app.ctx.stock(), app.stock.get());
    // Before the start-up sets the services, a clear error.
    app.ctx.setMaterials(nullptr);
    app.ctx.setBorders(nullptr);
    app.ctx.setStock(nullptr);
    EXPECT_FALSE(app.ctx.hasMaterials());
    EXPECT_FALSE(app.ctx.hasStock());
    EXPECT_THROW(app.ctx.materials(), kv::Error);
    EXPECT_THROW(app.ctx.borders(), kv::Error);
    // A try/catch is used instead of EXPECT_THROW so the exact message of the stock error can be
    // compared.
    try {
        app.ctx.stock();
        ADD_FAILURE() << "no stock service, no error";
    } catch (const kv::Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Ошибка при обращении к складу!"));
    }
}

TEST(MdiChild, CloseQuestionDecidesAndTheCloseStepRunsOnce)
{
    // allow is the answer CloseQuery gives, fail makes it throw, and shuttingDown calls
    // SetShuttingDown before the close. closes means the window was deleted, closeSteps counts
    // FormClose calls, which can only be read while the window survives, and messages counts the
    // boxes shown.
    struct Case { bool allow; bool fail; bool shuttingDown; bool closes; int closeSteps; int messages; };
    const Case cases[] = {
        {true, false, false, true, 1, 0},
        {false, false, false, false, 0, 0},
        {true, true, false, false, 0, 1},     // a failing question keeps the window, with the message
        {false, false, true, true, 0, 0},     // shut-down: neither asked here nor the close step
    };
    // A fresh fixture and frame for each case, so neither the counters nor the recorded messages
    // carry over from one case to the next.
    for (const Case &c : cases) {
        AppFixture app;
        FakeMainWindow frame(app.ctx);
        kv::test::ScopedAnswers answers(app.ui);
        auto *w = new TfrmProbe(app.ctx);
        // The QPointer becomes null when the window is deleted, and that is how the test tells
        // whether the close went through.
        QPointer<TfrmProbe> guard(w);
        w->ShowChild();
        w->allowClose = c.allow;
        w->failQuery = c.fail;
        if (c.shuttingDown) w->SetShuttingDown();
        const int closedBefore = w->closed;
        w->parentWidget()->close();   // the sub-window, as the frame's close box does
        // The deletion is deferred, so the pending deferred-delete events are flushed here;
        // otherwise the guard would still be set.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(guard.isNull(), c.closes) << c.allow << c.fail << c.shuttingDown;
        // A window that was kept is reset so that any later close of it neither refuses nor
        // throws.
        if (guard) {
            EXPECT_EQ(w->closed - closedBefore, c.closeSteps);
            w->allowClose = true;
            w->failQuery = false;
        }
        EXPECT_EQ(int(answers.shown().size()), c.messages);
    }
}

TEST(MdiChild, LayoutKeptUnderTheClassNameSection)
{
    AppFixture app;
    FakeMainWindow frame(app.ctx);
    frame.area.show();
    auto *w = new TfrmProbe(app.ctx);
    w->ShowChild();
    ASSERT_EQ(frame.Children().size(), 1);
    EXPECT_EQ(frame.Children().front(), w);
    // The geometry is set on the sub-window and then closed. The second probe shown afterwards
    // must come back at 333x222 from the section written on that close.
    w->parentWidget()->setGeometry(20, 30, 333, 222);
    w->parentWidget()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(app.ini().SectionExists("TfrmProbe"));
    EXPECT_TRUE(frame.Children().isEmpty());

    auto *again = new TfrmProbe(app.ctx);
    again->ShowChild();
    EXPECT_EQ(again->parentWidget()->size(), QSize(333, 222));
}

// A part-base window whose place was saved in a larger frame, at its lower
// right: it comes back whole inside the frame's window area, whether the
// frame shows before it or after it (a start, where the frame takes its size
// late), and the place the user then gives it is kept.
TEST(MdiChild, AWindowSavedInALargerFrameComesBackWholeInside)
{
    for (bool frameFirst : {true, false}) {
        SCOPED_TRACE(frameFirst ? "the frame shown first" : "the frame shown after");
        AppFixture app(true);
        // A fixed 1280x1024 screen with 1280x1000 usable. The deleter attached to the unique_ptr
        // clears the override when the scope ends, even when an ASSERT returns early.
        const kv::LayoutScreen screen{QSize(1280, 1024), kv::CurrentLayoutScreen().pixelsPerInch, {QRect(0, 0, 1280, 1000)}};
        kv::SetLayoutScreenOverride(&screen);
        const std::unique_ptr<const kv::LayoutScreen, void (*)(const kv::LayoutScreen *)> restore(
            &screen, [](const kv::LayoutScreen *) { kv::SetLayoutScreenOverride(nullptr); });
        {
            QFile f(app.paths.SettingsFile());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // NormPos is left,top,right,bottom, so 600,400,1500,1050 is a 900x650 window whose
            // right edge at 1500 lies beyond the frame's window area.
            f.write(("[Detals_Group]\r\nFlags=0\r\nShowCmd=1\r\nPixelsPerInch=" + QString::number(screen.pixelsPerInch)
                     + "\r\nNormPos=600,400,1500,1050\r\n")
                        .toLatin1());
        }
        // The cache is cleared so the file just written is read, not an earlier copy of the
        // settings.
        kv::TIniFile::ClearCache();
        FakeMainWindow frame(app.ctx);
        if (frameFirst) frame.area.show();
        kv::test::ScopedAnswers answers(app.ui, {}, kv::ModalResult::No);
        auto *group = new TfrmRaskroyGroup(app.ctx);
        ASSERT_TRUE(group->NewGroup());
        group->ShowChild();
        if (!frameFirst) frame.area.show();
        // The wait lets the late placement run before the geometry is checked, which matters most
        // when the frame is shown after the window.
        QTest::qWait(50);
        QWidget *sub = group->parentWidget();
        const QRect area = frame.area.viewport()->rect();
        EXPECT_TRUE(area.contains(sub->geometry())) << sub->geometry().x() << "," << sub->geometry().y() << " "
                                                    << sub->width() << "x" << sub->height();
        // The saved width is 900, and the window may shrink only as far as fitting requires, never
        // below 600.
        EXPECT_GE(sub->width(), 600);   // shrunk only where it must
        EXPECT_FALSE(sub->isMaximized());
        // Moved by the user: the frame's next size leaves it where it was put.
        sub->setGeometry(20, 30, 500, 400);
        frame.area.resize(900, 650);
        QTest::qWait(50);
        EXPECT_EQ(sub->geometry(), QRect(20, 30, 500, 400));
        group->parentWidget()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(MdiChild, WindowsOfAnExistingInstallationKeepTheirSections)
{
    // A settings file as an earlier installation left it: the part-base
    // window under [Detals_Group], the results window under [SheetParams]
    // (each at least as large as its content needs: smaller is not restored).
    AppFixture app(true);
    // A screen that shows them (a stored window is no larger than the screen).
    const kv::LayoutScreen screen{QSize(1280, 1024), kv::CurrentLayoutScreen().pixelsPerInch, {QRect(0, 0, 1280, 1000)}};
    kv::SetLayoutScreenOverride(&screen);
    const std::unique_ptr<const kv::LayoutScreen, void (*)(const kv::LayoutScreen *)> restore(
        &screen, [](const kv::LayoutScreen *) { kv::SetLayoutScreenOverride(nullptr); });
    const QString ppi = QString::number(screen.pixelsPerInch);
    // The eleven column widths run from 60 to 70, so a column restored from the wrong key would
    // show up in the check.
    QString text = "[Detals_Group]\r\nOutLook_Width=130\r\n";
    for (int i = 0; i < 11; ++i) text += QStringLiteral("ColWidth%1=%2\r\n").arg(i).arg(60 + i);
    text += "Flags=0\r\nShowCmd=1\r\nPixelsPerInch=" + ppi + "\r\nMinMaxPos=-1,-1,-1,-1\r\nNormPos=12,24,1012,624\r\n"
            "[SheetParams]\r\nMillState=1\r\nFontSize=9\r\nOutLook_Width=140\r\n"
            "Flags=0\r\nShowCmd=1\r\nPixelsPerInch=" + ppi + "\r\nMinMaxPos=-1,-1,-1,-1\r\nNormPos=30,40,730,560\r\n";
    {
        QFile f(app.paths.SettingsFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toLatin1());
    }
    kv::TIniFile::ClearCache();
    FakeMainWindow frame(app.ctx);
    frame.area.resize(1100, 700);   // a frame that holds them whole
    frame.area.show();
    kv::test::ScopedAnswers answers(app.ui, {}, kv::ModalResult::No);

    auto *group = new TfrmRaskroyGroup(app.ctx);
    ASSERT_TRUE(group->NewGroup());
    group->ShowChild();
    // NormPos 12,24,1012,624 becomes QRect(12,24,1000,600), since width is right minus left and
    // height is bottom minus top.
    EXPECT_EQ(group->parentWidget()->geometry(), QRect(12, 24, 1000, 600));
    EXPECT_EQ(group->findChild<QWidget *>("OutlookBar")->width(), 130);
    auto *grid = group->findChild<TExDBGrid *>("DBGrid");
    for (int i = 0; i < 11; ++i) EXPECT_EQ(grid->Columns(i)->Width(), 60 + i) << i;
    // These changes made after the restore are what the checks further down expect written back:
    // ColWidth0 becomes 101, and NormPos becomes 16,28,1016,628, keeping the size of 1000x600.
    grid->Columns(0)->SetWidth(101);
    group->parentWidget()->move(16, 28);

    auto *maps = new TFormSheets(app.ctx);
    maps->ShowChild();
    EXPECT_EQ(maps->parentWidget()->geometry(), QRect(30, 40, 700, 520));
    EXPECT_EQ(maps->findChild<QWidget *>("OutlookBar")->width(), 140);

    // The warehouse keeps its size with its other keys, under [Scraps_Window].
    auto *stock = new TfrmWareHouse(app.ctx);
    stock->ShowChild();
    // After this close the warehouse is still expected among the frame's children once deferred
    // deletions are flushed, and no TfrmWareHouse section is expected in the settings.
    stock->parentWidget()->close();

    for (TMdiChild *w : {static_cast<TMdiChild *>(group), static_cast<TMdiChild *>(maps)}) w->parentWidget()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(frame.Children(), QList<TMdiChild *>{stock});

    // Written back under the same sections, nothing under the class names.
    kv::TIniFile &ini = app.ini();
    EXPECT_EQ(ini.ReadString("Detals_Group", "NormPos", ""), "16,28,1016,628");
    EXPECT_EQ(ini.ReadInteger("Detals_Group", "ColWidth0", 0), 101);
    EXPECT_EQ(ini.ReadInteger("Detals_Group", "ColWidth10", 0), 70);
    EXPECT_EQ(ini.ReadInteger("Detals_Group", "OutLook_Width", 0), 130);
    EXPECT_EQ(ini.ReadString("SheetParams", "NormPos", ""), "30,40,730,560");
    EXPECT_EQ(ini.ReadInteger("SheetParams", "OutLook_Width", 0), 140);
    EXPECT_EQ(ini.ReadInteger("SheetParams", "MillState", 0), 1);
    EXPECT_EQ(ini.ReadInteger("SheetParams", "FontSize", 0), 9);
    // The windows of an earlier installation keep their old section names, so no sections named
    // after the classes may appear.
    EXPECT_FALSE(ini.SectionExists("TfrmRaskroyGroup"));
    EXPECT_FALSE(ini.SectionExists("TFormSheets"));
    EXPECT_FALSE(ini.SectionExists("TfrmWareHouse"));
}

TEST(MdiChild, FreshPartBaseWindowColumnsAre120Wide)
{
    AppFixture app;
    FakeMainWindow frame(app.ctx);
    TfrmRaskroyGroup w(app.ctx);
    auto *grid = w.findChild<TExDBGrid *>("DBGrid");
    // A window with no saved layout has 11 columns, each 120 wide.
    ASSERT_EQ(grid->ColumnCount(), 11);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(grid->Columns(i)->Width(), 120) << i;
}

TEST(MdiChild, GuardedSlotShowsTheMessageInsteadOfThrowing)
{
    AppFixture app;
    kv::test::ScopedAnswers answers(app.ui);
    TfrmProbe w(app.ctx);
    QPushButton button(&w);
    // GuardedSlot wraps Boom so that the thrown kv::Error becomes a single Error message carrying
    // its text, rather than an exception escaping the click.
    QObject::connect(&button, &QPushButton::clicked, &w, w.GuardedSlot(&TfrmProbe::Boom));
    button.click();
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text, "Сбой команды");
    EXPECT_EQ(answers.shown()[0].kind, kv::MsgKind::Error);
}

TEST(MainWindowInterface, FindsTheFirstChildOfAKind)
{
    AppFixture app;
    FakeMainWindow frame(app.ctx);
    // a and c are both of kind PartBase, so the search must return a, the one shown first. A kind
    // with no window gives nullptr.
    auto *a = new TfrmProbe(app.ctx, ChildKind::PartBase);
    auto *b = new TfrmProbe(app.ctx, ChildKind::Warehouse);
    auto *c = new TfrmProbe(app.ctx, ChildKind::PartBase);
    for (TfrmProbe *w : {a, b, c}) w->ShowChild();
    EXPECT_EQ(frame.FindChildOfKind(ChildKind::PartBase), a);
    EXPECT_EQ(frame.FindChildOfKind(ChildKind::Warehouse), b);
    EXPECT_EQ(frame.FindChildOfKind(ChildKind::Results), nullptr);
    // The probe does not override CommandEnabled, so Save is reported as disabled.
    EXPECT_FALSE(a->CommandEnabled(MainCommand::Save));   // a window takes no command unless it says so
}

} // namespace
