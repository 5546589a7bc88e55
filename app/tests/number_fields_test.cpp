// Every number field of every dialog and panel, typed out of range with real
// keys and left by every road a user takes out of it: a click on the
// dialog's OK, Enter, Tab, Shift+Tab, another page, another material, an
// action "for all materials", a double click on a day. The real message box
// shows (the program's own, with the Russian translators of the test main);
// while it is up the field is in sight with its text kept, and a click on its
// button answers it. The dialog stays open and nothing is stored. The
// window's close is Cancel: it goes without a word and stores nothing.
#include "app/common/optionform.h"
#include "app/common/smalldialogs.h"
#include "app/cutting/raskroyoptions.h"
#include "app/stock/stockdialogs.h"
#include "app/tests/appfixture.h"
#include "data/settings.h"
#include "controls/calendar.h"
#include "controls/spinedit.h"
#include "platform/testsupport/userinput.h"
#include "platform/ui.h"
#include "print/flows/labeldialogs.h"
#include "print/flows/pageform.h"
#include "print/flows/printsetup.h"
#include "print/flows/printsetupadv.h"
#include "report/windows/printdialog.h"
#include "widgets/outlooklist.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace kv;
using kv::test::UserClick;

namespace {

// The ways a user leaves a field. The test runs the first five on every dialog; the others run
// only where a dialog's `roads` names them, and that dialog's `road` callback carries them out.
enum class Road { ClickOk, Enter, Tab, ShiftTab, WindowClose, OtherPage, OtherMaterial, ForAll, DoubleClickDay };

// Gives each road a readable name for SCOPED_TRACE, so a failure names the road it happened on. A
// value outside the enumerators falls through the switch and gets an empty name.
std::string roadName(Road r)
{
    switch (r) {
    case Road::ClickOk: return "OK clicked";
    case Road::Enter: return "Enter";
    case Road::Tab: return "Tab";
    case Road::ShiftTab: return "Shift+Tab";
    case Road::WindowClose: return "the window's close (as Cancel)";
    case Road::OtherPage: return "another page, then OK";
    case Road::OtherMaterial: return "another material";
    case Road::ForAll: return "the action for all materials";
    case Road::DoubleClickDay: return "a double click on a day";
    }
    return {};
}

// The real boxes of the test's service, each answered with a click on its
// button once it is seen: what it said and how the field looked meanwhile.
class RealBoxes
{
public:
    // One record for each box answered. It holds the box's text, whether the watched field was
    // visible at that moment, and what the field held. The record is taken before the box is
    // clicked, so it shows the screen as the user saw it with the box up.
    struct Seen
    {
        QString text;
        bool fieldVisible = false;
        QString fieldText;
    };

    // Turns on `realMessages` for this object's lifetime. It then polls every 5 ms, because a
    // timer fires from whatever event loop is running, including one a modal box runs. This lets
    // the test see the box and answer it while the box blocks the code under test.
    explicit RealBoxes(kv::test::FakeUi &ui) : m_ui(ui)
    {
        m_ui.realMessages = true;
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start();
    }
    // Turns the flag back off, so the boxes stop being real once this object goes out of scope.
    ~RealBoxes() { m_ui.realMessages = false; }
    // The timer's slot captures `this`, so the object must stay at one address. Copying is
    // therefore deleted.
    RealBoxes(const RealBoxes &) = delete;
    RealBoxes &operator=(const RealBoxes &) = delete;

    // The field to watch, set by the caller before it takes a road. QPointer makes it read null if
    // the field is destroyed first; the snapshot then records it as not visible with empty text.
    QPointer<QLineEdit> field;
    // The boxes in the order they appeared. Refused roads are expected to leave exactly one entry;
    // the window's close is expected to leave none.
    std::vector<Seen> seen;

private:
    // Runs on each tick. It ignores anything that is not a visible QMessageBox, and it ignores the
    // box it already answered, because that box can still be active on the next ticks while it
    // closes. A box with buttons gets a real click on its first button; a box without buttons is
    // rejected.
    void answer()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box == m_answered) return;
        m_answered = box;
        seen.push_back({box->text(), field && field->isVisible(), field ? field->text() : QString()});
        const QList<QAbstractButton *> buttons = box->buttons();
        if (buttons.isEmpty()) box->reject();
        else UserClick(buttons.first());
    }

    kv::test::FakeUi &m_ui;
    QTimer m_timer;
    // Becomes null when the answered box is deleted, so a later box can never be mistaken for it.
    QPointer<QMessageBox> m_answered;
};

// Shows the window and waits until it is active. Key clicks and the focus check after the first
// click need an active window. EXPECT rather than ASSERT lets the case carry on and report the
// window's object name.
void showActive(QWidget &w)
{
    w.show();
    w.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w)) << w.objectName().toStdString();
}

// Presses the item of a navigator as a user does.
void clickItem(TgwOutlookList *list, int index)
{
    // Takes the item by index; a missing item stops only this helper.
    TgwOutlookListItem *item = list->Items()->Item(index);
    ASSERT_NE(item, nullptr);
    // Refreshes the hit rectangles first, so the click lands on the item as it is laid out now
    // rather than as it was last measured.
    list->UpdateHitRects();
    kv::test::UserMouse(kv::test::MouseAct::Click, list, item->HitRect.center());
}

// Reads the whole file, or gives an empty array if it cannot be opened. So a file that is missing
// both before and after compares equal, but a file that appears in between does not.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One field to test: `name` is the object name of the TExSpinEdit, `typed` is the keys typed into
// it, and `message` is the text the box must show.
struct NumberField
{
    const char *name;
    const char *typed;
    QString message;   // as the box shows it
};

// A dialog: `open` reaches it by its own road and hands it to `work`; the
// dialog is closed as cancelled afterwards. `before` readies a field (a page
// turned to, a switch that enables it); `road` takes the extra roads.
struct Dialog
{
    // Title used in the failure trace.
    const char *what;
    std::function<void(AppFixture &, const std::function<void(QDialog &)> &work)> open;
    // Object name of the confirming button, which differs between dialogs (bbOk, bbYes, bbPrint,
    // BBOk).
    const char *ok;
    std::vector<NumberField> fields;
    // Roads beyond the five common ones.
    std::vector<Road> roads;
    // May be null. When set, it is called with the field before the field is clicked, in both the
    // warm-up and the real pass.
    std::function<void(QDialog &, TExSpinEdit *)> before;
    // Called only for the extra roads in `roads`. It is null in every entry whose `roads` is
    // empty.
    std::function<void(QDialog &, Road)> road;
};

// Runs `work` on a dialog a caller shows modally through the service.
void throughService(AppFixture &app, const std::function<void(QDialog &)> &work, const std::function<void()> &show)
{
    // Replaces the modal run. The result is set to Rejected first, so a dialog that `work` leaves
    // unconfirmed reports Rejected to the caller. A dialog still open afterwards is rejected,
    // which ends every case as a cancel. The hook captures `work` by reference; this is sound
    // because `show` runs inside this call.
    app.ui.onModal = [&](QDialog &d) {
        d.setResult(QDialog::Rejected);
        work(d);
        if (d.isVisible()) d.reject();
        return d.result();
    };
    show();
    // Clears the hook, so a later modal in the same fixture is not routed to this `work`.
    app.ui.onModal = nullptr;
}

// Runs `work` on a dialog made for the test, closed with Cancel afterwards.
void made(AppFixture &app, QDialog *d, const std::function<void(QDialog &)> &work)
{
    // Owns the dialog, so it is deleted on return even when an ASSERT inside `work` leaves early.
    std::unique_ptr<QDialog> owned(d);
    AttachUi(d, &app.ui);
    d->setResult(QDialog::Rejected);
    work(*d);
    if (d->isVisible()) d->reject();
}

// Builds the text a box is expected to show: the caption, a newline, then the range; without a
// caption, only the range. For example, told("Длина, мм", "Введите число от 0 до 32767.") gives
// "Длина, мм\nВведите число от 0 до 32767.".
QString told(const char *caption, const char *range)
{
    const QString r = QString::fromUtf8(range);
    return caption ? QString::fromUtf8(caption) + QLatin1Char('\n') + r : r;
}

// The dialogs with number fields. Each typed value lies outside its field's range, for example
// "11" where 10 is the top and "-1" where 0 is the bottom. Some fields are tried on both sides.
std::vector<Dialog> everyDialog()
{
    // One range message shared by both digit fields, and one by all four page indents.
    const QString digits = told(nullptr, "Введите число от 0 до 10."),
                  thousand = told(nullptr, "Введите число от 0 до 1000.");
    std::vector<Dialog> all;
    all.push_back({"Параметры по умолчанию",
                   [](AppFixture &app, const std::function<void(QDialog &)> &work) {
                       TOptionForm form(app.ui, *app.settings);
                       // Fixed one-item lists stand in for the border and material choices the
                       // form asks for.
                       form.BorderList = [] { return QList<TOptionForm::CodeName>{{3, "Кромка ПВХ"}}; };
                       form.MaterialList = [] { return QList<TOptionForm::CodeName>{{7, "ЛДСП Бук"}}; };
                       throughService(app, work, [&] { form.Execute(true); });
                   },
                   "bbOk",
                   {{"seLenDigits", "11", digits},
                    {"seSqrDigits", "-1", digits},
                    {"seMill", "1001", told(nullptr, "Введите число от 0.0 до 1000.0.")},
                    {"LeftIndent", "5000", thousand},
                    {"RightIndent", "-5", thousand},
                    {"TopIndent", "1001", thousand},
                    {"BottomIndent", "99999999999", thousand}},
                   {Road::OtherPage},
                   [](QDialog &d, TExSpinEdit *field) {
                       // Walks up from the field through its parents until one is a page of
                       // pcOptions, then clicks that page's tab. Only the page itself matches
                       // indexOf, so at most one tab is clicked.
                       auto *pages = d.findChild<QTabWidget *>("pcOptions");
                       for (QWidget *w = field; w; w = w->parentWidget())
                           if (pages->indexOf(w) >= 0) {
                               QTabBar *bar = pages->tabBar();
                               UserClick(bar);   // the window's focus, then the page's own tab
                               kv::test::UserMouse(kv::test::MouseAct::Click, bar,
                                                   bar->tabRect(pages->indexOf(w)).center());
                           }
                   },
                   [](QDialog &d, Road) {
                       auto *pages = d.findChild<QTabWidget *>("pcOptions");
                       QTabBar *bar = pages->tabBar();
                       // Page 0 goes to page 2 and any other page goes to page 0, so the page
                       // always changes before OK is clicked.
                       const int other = pages->currentIndex() == 0 ? 2 : 0;
                       kv::test::UserMouse(kv::test::MouseAct::Click, bar, bar->tabRect(other).center());
                       UserClick(d.findChild<QAbstractButton *>("bbOk"));
                   }});
    all.push_back({"Параметры разложения",
                   [](AppFixture &app, const std::function<void(QDialog &)> &work) {
                       TfrmRaskroyOptions d(app.ctx);
                       // Any material gets an empty list of sheets.
                       d.SheetsOf = [](int) { return QList<kv::StdSheetRow>(); };
                       // Two materials, so that "another material" has a second navigator item to
                       // turn to.
                       d.SetJob({"1", "2"}, {"ДСП", "МДФ"}, {});
                       throughService(app, work, [&] { d.Execute(); });
                   },
                   "bbOk",
                   {{"seExSearch", "-5", told(nullptr, "Введите число от 0 до 2147483647.")},
                    {"seExSearch", "99999999999", told(nullptr, "Введите число от 0 до 2147483647.")}},
                   {Road::OtherMaterial, Road::ForAll},
                   nullptr,
                   [](QDialog &d, Road r) {
                       auto &f = static_cast<TfrmRaskroyOptions &>(d);
                       // Another material is navigator item 1. The action for all materials is the
                       // bbDepthAll button.
                       if (r == Road::OtherMaterial) clickItem(f.OutlookList, 1);
                       else UserClick(d.findChild<QWidget *>("bbDepthAll"));
                   }});
    all.push_back({"Слияние",
                   [](AppFixture &app, const std::function<void(QDialog &)> &work) {
                       made(app, new TMergeForm, work);
                   },
                   "bbYes",
                   {{"seCount", "101", told(nullptr, "Введите число от 1 до 100.")},
                    {"seCount", "0", told(nullptr, "Введите число от 1 до 100.")}},
                   {}, nullptr, nullptr});
    all.push_back({"Изменение количества",
                   [](AppFixture &app, const std::function<void(QDialog &)> &work) {
                       // The parent window lives in this lambda. `made` deletes the dialog before
                       // `models` goes out of scope, so the parent never deletes its child a
                       // second time.
                       QWidget models;
                       models.show();
                       auto *d = new TfrmChangeQuantity(&models);
                       // An in-range starting quantity, which the typed value replaces.
                       d->SetQuantity(2);
                       made(app, d, work);
                   },
                   "bbOk",
                   {{"seQuantity", "70000", told(nullptr, "Введите число от 0 до 65535.")}},
                   {}, nullptr, nullptr});
    all.push_back({"Добавление листов",
                   [](AppFixture &app, const std::function<void(QDialog &)> &work) {
                       auto *d = new TfrmAddSheets;
                       // One material, with code 1 chosen.
                       d->SetMaterials({{1, "ДСП"}}, 1);
                       made(app, d, work);
                   },
                   "bbOk",
                   {{"seLength", "40000", told("Длина, мм", "Введите число от 0 до 32767.")},
                    {"seWidth", "-5", told("Ширина, мм", "Введите число от 0 до 32767.")},
                    {"seQuantity", "70000", told("Количество", "Введите число от 0 до 65535.")}},
                   {}, nullptr, nullptr});
    all.push_back({"Количество листов",
                   [](AppFixture &app, const std::function<void(QDialog &)> &work) {
                       // -1 is the expected return, since every case ends with the dialog
                       // rejected.
                       throughService(app, work, [&] { EXPECT_EQ(ExecuteChangeSheetsQuantity(app.ui, 5), -1); });
                   },
                   "bbOk",
                   {{"seQuantity", "1000001", told("Количество листов", "Введите число от 0 до 1000000.")}},
                   {}, nullptr, nullptr});
    {
        // One range message shared by the four length fields.
        const QString mm = told(nullptr, "Введите число от 0 до 1000000000.");
        all.push_back({"Параметры поступления остатков",
                       [](AppFixture &app, const std::function<void(QDialog &)> &work) {
                           auto *d = new TfmClearScraps;
                           TScrapSettings s;
                           // Every check is turned on, so each field is enabled. The case asserts
                           // that the field is enabled before it types.
                           s.CheckLength = s.CheckHeight = s.CheckSquare = s.CheckSquareWidth = s.CheckSquareHeight =
                               true;
                           d->Load(s);
                           made(app, d, work);
                       },
                       "bbOk",
                       {{"seWidth", "1000000001", mm},
                        {"seHeight", "-1", mm},
                        {"seSquare", "3000", told(nullptr, "Введите число от 0.000 до 2147.483.")},
                        {"seSquareWidth", "99999999999", mm},
                        {"seSquareHeight", "-300", mm}},
                       {}, nullptr, nullptr});
    }
    all.push_back({"Маркировка остатков",
                   [](AppFixture &app, const std::function<void(QDialog &)> &work) {
                       auto *d = new TfrmInputMarkerData;
                       // Loaded with its first flag on. The greyed test loads it off and must
                       // click chbNumbering before seMaxNumber is enabled.
                       d->Load(TMarkSettings{true, "A", "", 0});
                       made(app, d, work);
                   },
                   "bbOk",
                   {{"seMaxNumber", "0", told(nullptr, "Введите число от 1 до 2147483647.")}},
                   {}, nullptr, nullptr});
    all.push_back({"Выбор дня",
                   [](AppFixture &app, const std::function<void(QDialog &)> &work) {
                       TfrmSelectDate d;
                       AttachUi(&d, &app.ui);
                       QDate date(2024, 3, 15);
                       // Execute must report false for a cancel.
                       throughService(app, work, [&] { EXPECT_FALSE(d.Execute(app.ui, date)); });
                       // The date passed in must come back unchanged, which shows nothing was
                       // taken from the dialog.
                       EXPECT_EQ(date, QDate(2024, 3, 15));
                   },
                   "bbOk",
                   {{"seYear", "20270", told(nullptr, "Введите число от 1900 до 2999.")},
                    {"seYear", "1850", told(nullptr, "Введите число от 1900 до 2999.")}},
                   {Road::DoubleClickDay}, nullptr,
                   [](QDialog &d, Road) {
                       auto *calendar = d.findChild<TExCalendar *>("Calendar");
                       // A double click on a day cell of the calendar grid; this dialog treats it
                       // as a way to confirm.
                       QTest::mouseDClick(calendar, Qt::LeftButton, {}, calendar->CellRect(3, 3).center());
                   }});
    all.push_back({"Параметры печати раскроя",
                   [](AppFixture &app, const std::function<void(QDialog &)> &work) {
                       // This dialog is not run through the service. FormShow is called directly,
                       // `work` gets the dialog itself, and a dialog still open afterwards is
                       // rejected.
                       TfrmPrintSetup d(app.ui, app.ini());
                       d.FirstMap = 1, d.LastMap = 3, d.CurrentMap = 1;
                       d.FormShow();
                       work(d);
                       if (d.isVisible()) d.reject();
                   },
                   "bbOk",
                   {{"seMapQuantity", "6", told(nullptr, "Введите число от 1 до 5.")},
                    {"seMapQuantity", "0", told(nullptr, "Введите число от 1 до 5.")}},
                   {},
                   [](QDialog &d, TExSpinEdit *) {
                       auto *other = d.findChild<QRadioButton *>("rbOtherMap");   // "другое" enables the field
                       // The click lands 8 px in, on the radio's indicator rather than in the
                       // middle of its label.
                       kv::test::UserMouse(kv::test::MouseAct::Click, other, QPoint(8, other->height() / 2));
                   },
                   nullptr});
    all.push_back({"Дополнительные параметры печати",
                   [](AppFixture &app, const std::function<void(QDialog &)> &work) {
                       TfrmPrintSetupAdv d(app.ui, app.ini());
                       throughService(app, work, [&] { EXPECT_FALSE(d.Execute()); });
                   },
                   "bbOk",
                   {{"seMillPenWidth", "50", told("Толщина линий реза", "Введите число от 1 до 10.")}},
                   {Road::OtherPage},
                   [](QDialog &d, TExSpinEdit *) { clickItem(static_cast<TfrmPrintSetupAdv &>(d).OutlookList, 1); },
                   [](QDialog &d, Road) {
                       clickItem(static_cast<TfrmPrintSetupAdv &>(d).OutlookList, 0);
                       UserClick(d.findChild<QAbstractButton *>("bbOk"));
                   }});
    // One entry for each label dialog; `parts` picks the subclass. Both are held through the
    // TfrmPrintLabel base and given to `work` directly.
    for (bool parts : {true, false}) {
        all.push_back({parts ? "Печать ярлычков деталей" : "Печать ярлычков остатков",
                       [parts](AppFixture &app, const std::function<void(QDialog &)> &work) {
                           // The print context is built with empty statistics lookups.
                           const PrintContext ctx{app.paths, *app.settings, StatLookups{}, app.ui};
                           std::unique_ptr<TfrmPrintLabel> d;
                           if (parts) d = std::make_unique<TfrmPrintDetalsLabel>(ctx);
                           else d = std::make_unique<TfrmPrintScrapsLabel>(ctx);
                           work(*d);
                           if (d->isVisible()) d->reject();
                       },
                       "bbPrint",
                       {{"seWidth", "99999", told(nullptr, "Введите число от 0 до 1000.")},
                        {"seHeight", "-1", told(nullptr, "Введите число от 0 до 1000.")}},
                       {}, nullptr, nullptr});
    }
    // Here the confirming button is named "BBOk", and the margins go in and out through an array.
    all.push_back({"Параметры страницы",
                   [](AppFixture &app, const std::function<void(QDialog &)> &work) {
                       TPageForm d(app.ui);
                       int margins[4] = {10, 10, 10, 10};
                       throughService(app, work, [&] { EXPECT_FALSE(d.Edit(margins)); });
                       // Every margin must still be 10 after the cancel.
                       for (int m : margins) EXPECT_EQ(m, 10);
                   },
                   "BBOk",
                   {{"TopFld", "101", told(nullptr, "Введите число от 0 до 100.")},
                    {"LeftFld", "-1", told(nullptr, "Введите число от 0 до 100.")},
                    {"RightFld", "500", told(nullptr, "Введите число от 0 до 100.")},
                    {"BottomFld", "99999999999", told(nullptr, "Введите число от 0 до 100.")}},
                   {}, nullptr, nullptr});
    return all;
}

} // namespace

// Tries every field of every dialog on each road: the five common ones plus the dialog's own extra
// roads. Each combination gets a fresh fixture, so the files start the same every time.
TEST(NumberFields, ANumberOutOfRangeIsToldOnEveryRoadWithTheFieldInSightAndNothingIsStored)
{
    for (const Dialog &dl : everyDialog()) {
        for (const NumberField &f : dl.fields) {
            std::vector<Road> roads{Road::ClickOk, Road::Enter, Road::Tab, Road::ShiftTab, Road::WindowClose};
            roads.insert(roads.end(), dl.roads.begin(), dl.roads.end());
            for (Road road : roads) {
                SCOPED_TRACE(std::string(dl.what) + " / " + f.name + " / \"" + f.typed + "\" / " + roadName(road));
                AppFixture app;
                // Joins the settings file and the job-options file with "|", so a change to either
                // one shows in a single comparison.
                auto stored = [&app] {
                    return bytesOf(app.paths.SettingsFile()) + "|" + bytesOf(app.paths.JobOptionsFile());
                };
                // Opened, readied and closed once, so that what a close writes anyway is there before.
                dl.open(app, [&](QDialog &d) {
                    showActive(d);
                    if (dl.before) dl.before(d, d.findChild<TExSpinEdit *>(QLatin1String(f.name)));
                });
                const QByteArray before = stored();
                // Created only after the warm-up, so the warm-up neither shows real boxes nor
                // records any.
                RealBoxes boxes(app.ui);
                // Set only at the end of `work`. An ASSERT inside the lambda returns from the
                // lambda alone, and this flag shows that it did.
                bool worked = false;
                dl.open(app, [&](QDialog &d) {
                    showActive(d);
                    auto *field = d.findChild<TExSpinEdit *>(QLatin1String(f.name));
                    ASSERT_NE(field, nullptr);
                    // Registered before any typing, so each box's snapshot is of this field.
                    boxes.field = field;
                    if (dl.before) dl.before(d, field);
                    ASSERT_TRUE(field->isVisible());
                    ASSERT_TRUE(field->isEnabled());
                    // Clicked 4 px in on its left, as a user would click into the text; the field
                    // must then hold the focus.
                    kv::test::UserMouse(kv::test::MouseAct::Click, field, QPoint(4, field->height() / 2));
                    ASSERT_TRUE(field->hasFocus());
                    // Selecting all and pressing Backspace empties the field, so only the typed
                    // keys remain. The field must keep them as typed, with no rewriting while the
                    // user types.
                    field->selectAll();
                    QTest::keyClick(field, Qt::Key_Backspace);
                    QTest::keyClicks(field, QLatin1String(f.typed));
                    ASSERT_EQ(field->text(), QLatin1String(f.typed));
                    switch (road) {
                    case Road::ClickOk: UserClick(d.findChild<QAbstractButton *>(QLatin1String(dl.ok))); break;
                    case Road::Enter: QTest::keyClick(field, Qt::Key_Return); break;
                    case Road::Tab: QTest::keyClick(field, Qt::Key_Tab); break;
                    case Road::ShiftTab: QTest::keyClick(field, Qt::Key_Backtab, Qt::ShiftModifier); break;
                    case Road::WindowClose: d.close(); break;
                    default: dl.road(d, road); break;
                    }
                    // Lets queued handling run before the checks. A box shown meanwhile is
                    // answered by the timer from inside its own loop.
                    QApplication::processEvents();
                    if (road == Road::WindowClose) {
                        // A close cancels: no word of the field, the dialog gone.
                        EXPECT_TRUE(boxes.seen.empty()) << boxes.seen.front().text.toStdString();
                        EXPECT_FALSE(d.isVisible());
                        worked = true;
                        return;
                    }
                    // Exactly one box. A road that both takes the focus away and confirms must
                    // still tell the user only once.
                    ASSERT_EQ(boxes.seen.size(), 1u);
                    EXPECT_EQ(boxes.seen[0].text, f.message);
                    // While the box was up, the field was on screen and still held the typed text.
                    // After the box, the dialog is still open and the text is still there.
                    EXPECT_TRUE(boxes.seen[0].fieldVisible);
                    EXPECT_EQ(boxes.seen[0].fieldText, QLatin1String(f.typed));
                    EXPECT_TRUE(d.isVisible());
                    EXPECT_EQ(field->text(), QLatin1String(f.typed));
                    worked = true;
                });
                EXPECT_TRUE(worked);
                // Both files must match their bytes from after the warm-up, so any write caused by
                // the bad value shows up.
                EXPECT_TRUE(stored() == before) << "stored: " << stored().toStdString();
            }
        }
    }
}

// "Выбор дня": a year typed digit by digit stays as typed at every digit
// (never "1900", "2999", "299927"), the calendar waits for a year of its
// range and then follows it, and a double click on a day takes that year.
TEST(NumberFields, AYearTypedDigitByDigitIsNeverRewrittenAndTheCalendarFollowsIt)
{
    AppFixture app;
    TfrmSelectDate d;
    AttachUi(&d, &app.ui);
    QDate date(2024, 3, 15);
    QDate clicked;
    // All the typing happens inside the modal run, since the calendar and field exist only while
    // the dialog is open.
    app.ui.onModal = [&](QDialog &dlg) {
        dlg.setResult(QDialog::Rejected);
        showActive(dlg);
        auto *year = dlg.findChild<TExSpinEdit *>("seYear");
        auto *calendar = dlg.findChild<TExCalendar *>("Calendar");
        kv::test::UserMouse(kv::test::MouseAct::Click, year, QPoint(4, year->height() / 2));
        year->selectAll();
        QTest::keyClick(year, Qt::Key_Backspace);
        // After the old year is cleared, the field must stay empty, not fill in a year of its own.
        EXPECT_EQ(year->text(), "");
        QString typed;
        // Types "2027" one key at a time. The texts "2", "20" and "202" fall outside 1900 to 2999,
        // so the calendar must stay at 2024 until the fourth digit. The text must never be
        // rewritten on the way.
        for (char c : std::string("2027")) {
            typed += QLatin1Char(c);
            QTest::keyClick(year, c);
            EXPECT_EQ(year->text(), typed);
            EXPECT_EQ(calendar->Model().CalendarDate().year(), typed == "2027" ? 2027 : 2024) << typed.toStdString();
        }
        // A single click on a day cell picks that day in the followed year. The double click on
        // the same cell then confirms it.
        const QRect day = calendar->CellRect(3, 3);
        QTest::mouseClick(calendar, Qt::LeftButton, {}, day.center());
        clicked = calendar->Model().CalendarDate();
        QTest::mouseDClick(calendar, Qt::LeftButton, {}, day.center());
        if (dlg.isVisible()) dlg.reject();
        return dlg.result();
    };
    // Execute must report the confirmation from the double click.
    EXPECT_TRUE(d.Execute(app.ui, date));
    app.ui.onModal = nullptr;
    EXPECT_EQ(clicked.year(), 2027);
    // The date handed back is the one clicked, and its year is 2027.
    EXPECT_EQ(date, clicked);
    // The service shows nothing along the way.
    EXPECT_TRUE(app.ui.shown.empty());
}

// The report engine's print dialog: a number of copies typed beyond what it
// takes ("0", "-1", a letter), and OK clicked or Enter pressed: the real box
// says so in Russian with the field in sight and its text kept, the dialog
// stays and prints nothing; the window's close cancels it without a word.
TEST(NumberFields, TheReportPrintDialogTellsCopiesOutOfRangeOnEveryRoad)
{
    // "0" and "-1" are below the minimum, and "x" is not a number. Each is tried on OK, Enter and
    // the window's close.
    for (const char *typed : {"0", "-1", "x"}) {
        for (Road road : {Road::ClickOk, Road::Enter, Road::WindowClose}) {
            SCOPED_TRACE(std::string("\"") + typed + "\" / " + roadName(road));
            AppFixture app;
            RealBoxes boxes(app.ui);
            TrpPrintForm d;
            AttachUi(&d, &app.ui);
            showActive(d);
            // E1 is the copies field.
            QLineEdit *copies = d.E1;
            boxes.field = copies;
            kv::test::UserMouse(kv::test::MouseAct::Click, copies, QPoint(4, copies->height() / 2));
            copies->selectAll();
            QTest::keyClick(copies, Qt::Key_Backspace);
            QTest::keyClicks(copies, QLatin1String(typed));
            ASSERT_EQ(copies->text(), QLatin1String(typed));
            switch (road) {
            case Road::ClickOk: UserClick(d.findChild<QAbstractButton *>("OkB")); break;
            case Road::Enter: QTest::keyClick(copies, Qt::Key_Return); break;
            default: d.close(); break;
            }
            QApplication::processEvents();
            // On no road may the dialog be accepted.
            EXPECT_NE(d.result(), int(QDialog::Accepted));
            if (road == Road::WindowClose) {
                EXPECT_TRUE(boxes.seen.empty());
                EXPECT_FALSE(d.isVisible());
                continue;
            }
            ASSERT_EQ(boxes.seen.size(), 1u);
            EXPECT_EQ(boxes.seen[0].text, QStringLiteral("Число копий должно быть целым числом от 1 до 999."));
            EXPECT_TRUE(boxes.seen[0].fieldVisible);
            EXPECT_EQ(boxes.seen[0].fieldText, QLatin1String(typed));
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(copies->text(), QLatin1String(typed));
            // Closes the dialog still left open after the refusal, so no box or modal state leaks
            // into the next combination.
            d.reject();
        }
    }
}

namespace {

// Types into a field as a user does: a click into it, the old text gone, the keys.
void typeInto(QLineEdit *field, const char *typed)
{
    // Same click-then-clear sequence as the main test, so the field has focus and holds only the
    // typed keys.
    kv::test::UserMouse(kv::test::MouseAct::Click, field, QPoint(4, field->height() / 2));
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, QLatin1String(typed));
}

void clickRadio(QDialog &d, const char *name)
{
    // Looked up as any QAbstractButton, so check boxes such as cbMillDraw or chbLength work too.
    // The click lands 8 px in, on the indicator. A failed ASSERT leaves only this helper.
    auto *b = d.findChild<QAbstractButton *>(QLatin1String(name));
    ASSERT_NE(b, nullptr) << name;
    kv::test::UserMouse(kv::test::MouseAct::Click, b, QPoint(8, b->height() / 2));
}

}   // namespace

// Every field that holds a decimal, typed as a Russian user writes it ("3,6",
// "0,5") and left by every road: what is stored is the number meant ("Mill"
// 4, never 36; 0.5 m², never 5 m²), with no word to the user.
TEST(NumberFields, ADecimalTypedWithACommaIsStoredAsTheUserMeantIt)
{
    // Three ways to leave a decimal field: OK, Enter, or Tab and then OK.
    enum class Leave { ClickOk, Enter, TabThenOk };
    for (Leave leave : {Leave::ClickOk, Leave::Enter, Leave::TabThenOk}) {
        auto road = [leave](QDialog &d, QLineEdit *field, const char *ok) {
            if (leave == Leave::Enter) {
                QTest::keyClick(field, Qt::Key_Return);
                return;
            }
            // Tab first moves the focus off the field, so the value is taken on leaving the field
            // before OK is clicked.
            if (leave == Leave::TabThenOk) QTest::keyClick(field, Qt::Key_Tab);
            UserClick(d.findChild<QAbstractButton *>(QLatin1String(ok)));
        };
        {
            // The trace shows the leave as its number: 0, 1 or 2.
            SCOPED_TRACE("Толщина фрезы / \"3,6\" / " + std::to_string(int(leave)));
            AppFixture app;
            TOptionForm form(app.ui, *app.settings);
            form.BorderList = [] { return QList<TOptionForm::CodeName>{}; };
            form.MaterialList = [] { return QList<TOptionForm::CodeName>{{7, "ЛДСП Бук"}}; };
            bool accepted = false;
            app.ui.onModal = [&](QDialog &d) {
                d.setResult(QDialog::Rejected);
                showActive(d);
                // Turns to the technology page directly, which is where seMill sits.
                d.findChild<QTabWidget *>("pcOptions")->setCurrentWidget(d.findChild<QWidget *>("tsTechnology"));
                auto *field = d.findChild<TExSpinEdit *>("seMill");
                typeInto(field, "3,6");
                // The comma shows as a point as soon as it is typed.
                EXPECT_EQ(field->text(), "3.6");
                road(d, field, "bbOk");
                QApplication::processEvents();
                if (d.isVisible()) d.reject();
                return d.result();
            };
            accepted = form.Execute(true);
            app.ui.onModal = nullptr;
            EXPECT_TRUE(accepted);
            EXPECT_TRUE(app.ui.shown.empty());
            // The stored setting is 4, that is 3.6 rounded, not 36 from a dropped comma.
            EXPECT_EQ(app.settings->Get(key::Mill), 4);
        }
        {
            SCOPED_TRACE("площадью меньше / \"0,5\" / " + std::to_string(int(leave)));
            AppFixture app;
            TfmClearScraps d;
            AttachUi(&d, &app.ui);
            TScrapSettings s;
            s.CheckSquare = true;
            // A starting value that the typed one must replace.
            s.Square = 2000000;
            d.Load(s);
            showActive(d);
            auto *field = d.findChild<TExSpinEdit *>("seSquare");
            typeInto(field, "0,5");
            EXPECT_EQ(field->text(), "0.5");
            road(d, field, "bbOk");
            QApplication::processEvents();
            EXPECT_EQ(d.result(), int(QDialog::Accepted));
            EXPECT_TRUE(app.ui.shown.empty());
            // 0.5 m² is stored as 500000, not as 5 m².
            EXPECT_EQ(d.Read().Square, 500000);
        }
    }
}

// Every dialog that greys fields: bad text typed into a field while it was in
// use (beyond its range, no number), then the field greyed by the choice that
// takes it out of use, and OK clicked or Enter pressed. Nothing is told of the
// greyed field, the dialog closes as confirmed, and the field's stored value
// is the one it had (never the bad text as if it were used).
TEST(NumberFields, AGreyedFieldWithBadTextNeverBlocksAndIsNotStoredAsUsed)
{
    // A field that can be greyed. `use` enables it, `grey` disables it again, and `held` reads
    // what the dialog or the settings keep for it.
    struct Greyed
    {
        const char *what;
        const char *field, *typed, *ok;
        // Runs `work` on the dialog shown; then `held` tells what it stores for the field.
        std::function<void(AppFixture &, const std::function<void(QDialog &)> &work)> open;
        // Three entries pass the same check box as both `use` and `grey`: the first click turns it
        // on and the second turns it off.
        std::function<void(QDialog &)> use, grey;
        std::function<QString(AppFixture &, QDialog &)> held;
    };
    using Work = std::function<void(QDialog &)>;
    const Greyed all[] = {
        {"Параметры печати раскроя / другое, then по одной на листе", "seMapQuantity", "9", "bbOk",
         [](AppFixture &app, const Work &work) {
             TfrmPrintSetup d(app.ui, app.ini());
             d.FirstMap = 1, d.LastMap = 3, d.CurrentMap = 1;
             d.FormShow();
             work(d);
         },
         [](QDialog &d) { clickRadio(d, "rbOtherMap"); }, [](QDialog &d) { clickRadio(d, "rbOneMap"); },
         [](AppFixture &, QDialog &d) {
             // The print setup reports the quantity it would use through Options().
             return QString::number(static_cast<TfrmPrintSetup &>(d).Options().MapQuantity);
         }},
        {"Дополнительные параметры печати / Рисовать резы off", "seMillPenWidth", "50", "bbOk",
         [](AppFixture &app, const Work &work) {
             TfrmPrintSetupAdv d(app.ui, app.ini());
             throughService(app, work, [&] { d.Execute(); });
         },
         [](QDialog &d) { clickItem(static_cast<TfrmPrintSetupAdv &>(d).OutlookList, 1); },
         [](QDialog &d) { clickRadio(d, "cbMillDraw"); },
         [](AppFixture &, QDialog &d) {
             return QString::number(static_cast<TfrmPrintSetupAdv &>(d).Styles().MillPen.width);
         }},
        {"Параметры поступления остатков / длиной меньше off", "seWidth", "-5", "bbOk",
         [](AppFixture &app, const Work &work) {
             TfmClearScraps d;
             AttachUi(&d, &app.ui);
             TScrapSettings s;
             // Only the length is set, so the check box starts off and `use` has to turn it on.
             s.Length = 300;
             d.Load(s);
             work(d);
         },
         [](QDialog &d) { clickRadio(d, "chbLength"); }, [](QDialog &d) { clickRadio(d, "chbLength"); },
         [](AppFixture &, QDialog &d) { return QString::number(static_cast<TfmClearScraps &>(d).Read().Length); }},
        {"Параметры поступления остатков / площадью меньше off", "seSquare", "3000", "bbOk",
         [](AppFixture &app, const Work &work) {
             TfmClearScraps d;
             AttachUi(&d, &app.ui);
             TScrapSettings s;
             s.Square = 250000;
             d.Load(s);
             work(d);
         },
         [](QDialog &d) { clickRadio(d, "chbSquare"); }, [](QDialog &d) { clickRadio(d, "chbSquare"); },
         [](AppFixture &, QDialog &d) { return QString::number(static_cast<TfmClearScraps &>(d).Read().Square); }},
        {"Маркировка остатков / Сквозная нумерация off", "seMaxNumber", "0", "bbOk",
         [](AppFixture &app, const Work &work) {
             TfrmInputMarkerData d;
             AttachUi(&d, &app.ui);
             d.Load(TMarkSettings{false, "A", "", 6});
             work(d);
         },
         [](QDialog &d) { clickRadio(d, "chbNumbering"); }, [](QDialog &d) { clickRadio(d, "chbNumbering"); },
         [](AppFixture &, QDialog &d) {
             return QString::number(static_cast<TfrmInputMarkerData &>(d).Read().MarkMaxNumber);
         }},
        {"Параметры по умолчанию / Без ограничений", "EditPropilLen", "abc", "bbOk",
         [](AppFixture &app, const Work &work) {
             // Written before the form opens; `held` reads it back from the settings, not from the
             // dialog.
             app.settings->Set(key::PropilLen, 2500);
             TOptionForm form(app.ui, *app.settings);
             form.BorderList = [] { return QList<TOptionForm::CodeName>{}; };
             form.MaterialList = [] { return QList<TOptionForm::CodeName>{{7, "ЛДСП Бук"}}; };
             throughService(
                 app,
                 [&](QDialog &d) {
                     d.findChild<QTabWidget *>("pcOptions")->setCurrentWidget(d.findChild<QWidget *>("tsTechnology"));
                     work(d);
                 },
                 [&] { form.Execute(true); });
         },
         [](QDialog &d) { clickRadio(d, "RBPropilLen"); }, [](QDialog &d) { clickRadio(d, "RBTechNotUsed"); },
         [](AppFixture &app, QDialog &) { return QString::number(app.settings->Get(key::PropilLen)); }},
    };
    for (const Greyed &g : all) {
        for (bool enter : {false, true}) {
            SCOPED_TRACE(std::string(g.what) + (enter ? " / Enter" : " / OK clicked"));
            AppFixture app;
            QString before, after;
            bool worked = false;
            g.open(app, [&](QDialog &d) {
                d.setResult(QDialog::Rejected);
                showActive(d);
                // Read after the dialog is shown but before any typing, so the comparison is with
                // the value the dialog started with.
                before = g.held(app, d);
                g.use(d);
                auto *field = d.findChild<QLineEdit *>(QLatin1String(g.field));
                ASSERT_NE(field, nullptr);
                ASSERT_TRUE(field->isEnabled());
                typeInto(field, g.typed);
                ASSERT_EQ(field->text(), QLatin1String(g.typed));
                g.grey(d);
                ASSERT_FALSE(field->isEnabled());
                // A greyed field gives up the focus, so Enter goes to whatever widget now has it,
                // or to the dialog when none does.
                if (enter)
                    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &d, Qt::Key_Return);
                else UserClick(d.findChild<QAbstractButton *>(QLatin1String(g.ok)));
                QApplication::processEvents();
                // Nothing may be told about the greyed field. The streamed front() is evaluated
                // only when the list is not empty.
                EXPECT_TRUE(app.ui.shown.empty()) << app.ui.shown.front().text.toStdString();
                EXPECT_EQ(d.result(), int(QDialog::Accepted));
                EXPECT_FALSE(d.isVisible());
                // The greyed field still shows the bad text; only the stored value must ignore it.
                EXPECT_EQ(field->text(), QLatin1String(g.typed));
                after = g.held(app, d);
                worked = true;
            });
            EXPECT_TRUE(worked);
            // The value read after the confirm must equal the one read before any typing.
            EXPECT_EQ(after, before);
        }
    }
}
