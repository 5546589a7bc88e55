// The census of typed values. Every window and dialog of the program is
// opened by walking (census.h), every field in it that takes a number or a
// date is found by walking its widget tree, and each is typed as a Russian
// user types ("12,5", "12.5", "2750,5", "150126", " 15.01.2026", "0", "")
// and left by every road out of it: OK, Enter, Tab, another page, another
// row. The program takes the value the one number reader or the one date
// reader gives (rounded where the field's value is rounded), and the next
// opening shows it; or the user is told and nothing is stored. Never a
// tenfold number, never another date. A field added later is in the census
// without anyone listing it.
#include "app/shell/mainform.h"
#include "app/shell/startup.h"
#include "app/tests/census.h"
#include "app/tests/dialogroads.h"
#include "app/tests/modelsfolder.h"
#include "app/tests/roadsupport.h"
#include "app/tests/scopedprinter.h"
#include "data/paths.h"
#include "data/settings.h"
#include "platform/db/query.h"
#include "platform/testsupport/locale.h"
#include "platform/registry.h"
#include "app/results/mapcommands.h"
#include "data/maps/mapdoc.h"
#include "data/maps/mapfiles.h"
#include "widgets/outlooklist.h"
#include "controls/dateedit.h"
#include "controls/spinedit.h"
#include "platform/dates.h"
#include "platform/text.h"
#include "platform/typednumber.h"
#include "report/windows/winpos.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace kv;
using namespace census;

namespace {

// The program folder of the census: a material, an edge banding, a standard
// sheet and an off-cut in stock, a models base with a model.
void prepareFolder(const QString &root)
{
    const Paths paths(root);
    kv::test::WriteFolderWithAModel(paths, QStringLiteral("Кухни"), QStringLiteral("Шкаф"));
    Query::Exec(QStringLiteral("Insert into ") + Query::QuotePath(paths.OwnMaterialsTable()) +
                    QStringLiteral(" Values(?, ?)"),
                {QStringLiteral("ДСП 16 мм"), 1});
    Query::Exec(QStringLiteral("Insert into ") + Query::QuotePath(paths.BordersTable()) +
                    QStringLiteral(" Values(1, ?, 255, 2)"),
                {QStringLiteral("ПВХ 2 мм")});
    Query::Exec(QStringLiteral("Insert into ") + Query::QuotePath(paths.SheetsTable()) +
                QStringLiteral(" Values(2750, 2070, 5, 1)"));
    Query::Exec(QStringLiteral("Insert into ") + Query::QuotePath(paths.ScrapsTable()) +
                QStringLiteral(" Values('К-1', 500, 300, 1, 1, '05.03.2024')"));
}

class TypedCensus : public ::testing::Test
{
protected:
    const kv::test::ScopedEnginePrinter keepPrinter;
    kv::test::ScopedLocale russian{"ru_RU.UTF-8"};
    // In memory where the system has it: thousands of settings written each
    // to disk would take minutes, and nothing here is about the disk.
    QTemporaryDir tmp{QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                          ? QStringLiteral("/dev/shm/kv_census-XXXXXX")
                          : QDir::tempPath() + QStringLiteral("/kv_census-XXXXXX")};
    QString root;
    CensusUi ui;
    // The program's digit counts are the process's: the census types them.
    const int lenDigits = LenDigitsValue(), sqrDigits = SqrDigitsValue();

    void SetUp() override
    {
        if (!russian.ok()) GTEST_SKIP() << "the Russian locale is not installed";
        root = tmp.path() + QStringLiteral("/Korvalt");
        rpSetWindowPositionStore(tmp.path() + QStringLiteral("/ReportEngine.ini"));
        kv::Registry::SetStoreFile(tmp.path() + QStringLiteral("/registry.ini"));
        prepareFolder(root);
    }
    void TearDown() override
    {
        SetNumberDigits(lenDigits, sqrDigits);
        CloseModelsBase();   // its lock file goes with the folder
        rpSetWindowPositionStore(QString());
        kv::Registry::SetStoreFile(QString());
    }

    void run(const std::function<void(TMainForm &)> &road)
    {
        StartOptions opt;
        opt.root = root;
        opt.ui = &ui;
        opt.instead = [&](TMainForm &form) {
            form.resize(1024, 768);
            road(form);
        };
        auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
        ASSERT_NE(app, nullptr);
        RunApplication(*app, opt);
    }
};

// Every kind of window open: a part base with a part, the models base, a
// results window with a map; the warehouse on the material.
void openEveryWindow(TMainForm &form, CensusUi &ui, const QString &folder)
{
    form.Action(QStringLiteral("NewAction"))->trigger();
    if (auto *g = form.ActiveChild()) {
        roadtest::clickNavigatorItem(g->findChild<TgwOutlookList *>(QStringLiteral("OutlookList")),
                                     QStringLiteral("ДСП 16 мм"));
        TExDBGrid *grid = g->findChild<TExDBGrid *>(QStringLiteral("DBGrid"));
        grid->setFocus();
        roadtest::typeRow(grid, {QStringLiteral("Полка"), QStringLiteral("600"), QStringLiteral("300"),
                                 QStringLiteral("2")});
        QTest::keyClick(roadtest::typingTarget(grid), Qt::Key_Up);
        const QString file = folder + QStringLiteral("/Полки.kdx");
        const auto answer = kv::test::ScopedSet(ui.onFile, [&](FileChoice &) { return file; });
        form.Action(QStringLiteral("SaveAction"))->trigger();
        ui.openable[QStringLiteral("kdx")] = file;
    }
    form.Action(QStringLiteral("ModelsBaseAction"))->trigger();
    MapDocument doc;
    MapTab tab;
    tab.MaterialCode = 1;
    tab.Caption = QStringLiteral("Лист 1");
    tab.RealWidth = 2750, tab.RealHeight = 2070;
    MapPart part;
    part.Title = QStringLiteral("Полка");
    part.RealWidth = 600, part.RealHeight = 300;
    tab.Parts = {part};
    MapScrap left;
    left.RealLeft = 600;
    left.RealWidth = 2150, left.RealHeight = 2070;
    left.ScrapType = stNormalScrap;
    tab.Scraps = {left};
    doc.Tabs = {tab};
    const QString mapFile = folder + QStringLiteral("/Карты.map");
    SaveMapsToFile(doc, mapFile);
    ui.openable[QStringLiteral("map")] = mapFile;
    OpenMapsFile(form.Context(), mapFile, &form);
    if (TMdiChild *w = form.ShowWarehouseWindow())
        roadtest::clickNavigatorItem(w->findChild<TgwOutlookList *>(QStringLiteral("olMaterials")),
                                     QStringLiteral("ДСП 16 мм"));
    QApplication::processEvents();
}

// ---------------------------------------------------------------- what is typed

// The texts a Russian user types, and a plain whole number.
const QStringList kTyped = {QStringLiteral("12,5"),   QStringLiteral("12.5"),        QStringLiteral("2750,5"),
                            QStringLiteral("150126"), QStringLiteral(" 15.01.2026"), QStringLiteral("0"),
                            QString(),                QStringLiteral("7")};

enum class Leave { ClickOk, Enter, TabThenOk, OtherPageThenOk };
const char *leaveName(Leave l)
{
    switch (l) {
    case Leave::ClickOk: return "OK clicked";
    case Leave::Enter: return "Enter";
    case Leave::TabThenOk: return "Tab, then OK";
    case Leave::OtherPageThenOk: return "another page, then OK";
    }
    return "";
}

// A field that takes a number or a date, found in a window's widget tree.
struct TypedField
{
    enum Kind { Spin, Date, Plain } kind;
    QString name;
};

// A plain edit takes a number when it shows one: as a user sees it.
bool showsANumber(const QLineEdit *e) { return ReadNumber(e->text()).has_value(); }

std::vector<TypedField> fieldsOf(QWidget &w)
{
    std::vector<TypedField> out;
    std::set<QString> names;
    for (QWidget *c : w.findChildren<QWidget *>()) {
        if (c->objectName().isEmpty() || !names.insert(c->objectName()).second) continue;
        if (auto *spin = qobject_cast<TExSpinEdit *>(c)) {
            if (spin->EditorEnabled() && !spin->isReadOnly()) out.push_back({TypedField::Spin, c->objectName()});
        } else if (auto *date = qobject_cast<TDateEdit *>(c)) {
            if (date->DirectInput() && !date->ReadOnly()) out.push_back({TypedField::Date, c->objectName()});
        } else if (auto *e = qobject_cast<QLineEdit *>(c)) {
            if (e->metaObject() == &QLineEdit::staticMetaObject && !e->isReadOnly() && showsANumber(e))
                out.push_back({TypedField::Plain, c->objectName()});
        }
    }
    return out;
}

// What the field holds, read as the field reads it: a number, or a date as
// its day count (NaN: nothing).
double readingOf(QWidget *w)
{
    if (auto *spin = qobject_cast<TExSpinEdit *>(w)) return spin->Value();
    if (auto *date = qobject_cast<TDateEdit *>(w)) {
        const QDate d = date->Date();
        return d.isValid() ? double(d.toJulianDay()) : std::nan("");
    }
    if (auto *e = qobject_cast<QLineEdit *>(w)) return ReadNumber(e->text()).value_or(std::nan(""));
    return std::nan("");
}

// What the field must hold when it takes `typed`, by the one reader of its
// kind; none when the field must tell of it.
std::optional<double> expectedOf(QWidget *w, const QString &typed)
{
    if (auto *date = qobject_cast<TDateEdit *>(w)) {
        Q_UNUSED(date);
        const QDate d = ReadDate(typed);
        if (!d.isValid()) return std::nullopt;
        return double(d.toJulianDay());
    }
    std::optional<double> n = ReadNumber(typed);
    if (!n) return std::nullopt;
    if (auto *spin = qobject_cast<TExSpinEdit *>(w)) {
        const bool whole = *n == std::floor(*n);
        if (spin->RoundFraction()) n = roundHalfEven(*n);
        else if (!whole && spin->ValueType() != TExSpinEdit::vtFloat) return std::nullopt;
        if (spin->ClampValue(*n) != *n) return std::nullopt;   // beyond its bounds: told
    }
    return n;
}

bool sameReading(double a, double b, QWidget *w)
{
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    // A float spin shows its decimals: what comes back from a file is that.
    if (auto *spin = qobject_cast<TExSpinEdit *>(w); spin && spin->ValueType() == TExSpinEdit::vtFloat)
        return std::abs(a - b) <= 0.5 * std::pow(10.0, -spin->Decimal()) + 1e-9;
    return a == b;
}

// The button that confirms a dialog.
QAbstractButton *okOf(QDialog &d)
{
    for (QDialogButtonBox *box : d.findChildren<QDialogButtonBox *>())
        for (QAbstractButton *b : box->buttons())
            if (box->buttonRole(b) == QDialogButtonBox::AcceptRole && b->isVisible()) return b;
    QAbstractButton *fallback = nullptr;
    for (QPushButton *b : d.findChildren<QPushButton *>()) {
        if (!b->isVisible()) continue;
        const QString t = plain(b->text());
        if (t == QStringLiteral("Да") || t == QStringLiteral("ОК") || t == QStringLiteral("OK")) return b;
        if (b->isDefault() && !fallback) fallback = b;
    }
    return fallback;
}

// Another page of the dialog than the one holding `field`: another tab, or
// another entry of its navigator; false when it has none.
bool turnToAnotherPage(QDialog &d, QWidget *field)
{
    for (QTabWidget *tabs : d.findChildren<QTabWidget *>()) {
        if (!tabs->isAncestorOf(field) || tabs->count() < 2) continue;
        int other = -1;
        for (int i = 0; i < tabs->count() && other < 0; ++i)
            if (!tabs->widget(i)->isAncestorOf(field) && tabs->isTabEnabled(i) && tabs->isTabVisible(i)) other = i;
        if (other < 0) continue;
        QTabBar *bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(other).center());
        return true;
    }
    for (TgwOutlookList *list : d.findChildren<TgwOutlookList *>()) {
        if (!list->isVisible() || list->Items()->Count() < 2) continue;
        for (int i = 0; i < list->Items()->Count(); ++i) {
            TgwOutlookListItem *item = list->Items()->Item(i);
            if (item->GetSelected() || item == list->GetSelectedItem()) continue;
            list->MakeVisible(item);
            QTest::mouseClick(list, Qt::LeftButton, {}, list->GetItemRect(item, 0).center());
            return true;
        }
    }
    return false;
}

// A greyed field is put in use by the switch that enables it.
void putInUse(QDialog &d, QWidget *field)
{
    for (QAbstractButton *b : d.findChildren<QAbstractButton *>()) {
        if (field->isEnabled()) return;
        if (!b->isCheckable() || !b->isEnabled()) continue;
        bringIntoView(b);
        const bool was = b->isChecked();
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
        QApplication::processEvents();
        if (!field->isEnabled() && qobject_cast<QCheckBox *>(b) && b->isChecked() != was)
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
    }
}

// Types `text` over the field as a user does: a click into it, its text
// selected and gone, the keys.
void typeOver(QWidget *field, const QString &text)
{
    bringIntoView(field);
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(4, field->height() / 2));
    if (auto *e = qobject_cast<QLineEdit *>(field)) {
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        if (auto *date = qobject_cast<TDateEdit *>(field)) {   // a mask: every place emptied
            Q_UNUSED(date);
            e->selectAll();
            QTest::keyClick(e, Qt::Key_Delete);
            e->home(false);
        }
    }
    for (QChar c : text) QTest::keyClick(field, c.toLatin1() ? c.toLatin1() : ' ');
    QApplication::processEvents();
}

// ---------------------------------------------------------------- the census

class Census
{
public:
    Census(TMainForm &form, CensusUi &ui, const QString &root) : m_walker(form, ui), m_ui(ui), m_root(root) {}

    QStringList problems;
    int trials = 0;

    // Every field of the dialog at the road's end, each text, each road out.
    void dialog(const Road &road)
    {
        std::vector<TypedField> fields;
        // The first opening, closed as cancelled: what the fields show, and
        // what the dialog writes by itself (window layouts) written once.
        const bool opened = m_walker.walk(road, [&](QDialog &d) {
            show(d);
            fields = fieldsOf(d);
            for (const TypedField &f : fields)
                if (QWidget *w = d.findChild<QWidget *>(f.name)) m_seen[key(road, f)] = {readingOf(w)};
        });
        if (!opened) problems << road.text() + QStringLiteral(": the road no longer opens it");
        for (const TypedField &f : fields)
            for (const QString &typed : kTyped) text(road, f, typed);
    }

    // The size of the font dialog at the road's end: each text, each road
    // out. A size is a whole number the program holds (1 to 255): any other
    // text is told, the dialog stays and nothing is stored.
    void font(const Road &road)
    {
        const QString k = road.text() + QStringLiteral("/size");
        for (const QString &typed : kTyped) {
            std::vector<Leave> left = {Leave::ClickOk, Leave::Enter, Leave::TabThenOk};
            while (!left.empty()) {
                bool worked = false;
                m_walker.walk(road, {}, [&](QFontDialog &chooser) {
                    worked = true;
                    QDialog *d = qobject_cast<QDialog *>(chooser.window());
                    AttachUi(d, &m_ui);
                    d->activateWindow();
                    QApplication::processEvents();
                    QPointer<QDialog> self(d);
                    QPointer<QLineEdit> size;
                    for (QLineEdit *e : chooser.findChildren<QLineEdit *>())
                        if (qobject_cast<const QIntValidator *>(e->validator())) size = e;
                    const QString where = road.text() + QStringLiteral(": size \"") + typed + '"';
                    if (!size) {
                        problems << where + QStringLiteral(": no size field");
                        left.clear();
                        return;
                    }
                    const double shown = ReadNumber(size->text()).value_or(std::nan(""));
                    std::vector<double> &seen = m_seen[k];
                    if (seen.empty()) seen.push_back(shown);
                    if (std::find(seen.begin(), seen.end(), shown) == seen.end())
                        problems << where + QStringLiteral(": opens showing %1, never taken").arg(shown);
                    QAbstractButton *ok = nullptr;
                    for (QDialogButtonBox *box : d->findChildren<QDialogButtonBox *>())
                        if (QPushButton *b = box->button(QDialogButtonBox::Ok); b && b->isVisible()) ok = b;
                    while (!left.empty() && self && d->isVisible() && size) {
                        const Leave leave = left.front();
                        left.erase(left.begin());
                        const QString what = where + QStringLiteral(", ") + QLatin1String(leaveName(leave));
                        const qsizetype messages = m_ui.messages.size();
                        const dialogroads::Snapshot before = dialogroads::snapshotOf(m_root);
                        typeOver(size, typed);
                        ++trials;
                        const std::optional<double> n = ReadNumber(typed);
                        const bool holds = n && *n == std::floor(*n) && *n >= 1 && *n <= 255;
                        if (leave == Leave::Enter) QTest::keyClick(size, Qt::Key_Return);
                        else {
                            if (leave == Leave::TabThenOk) QTest::keyClick(size, Qt::Key_Tab);
                            if (ok && self && d->isVisible()) QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
                        }
                        QApplication::processEvents();
                        const bool told = m_ui.messages.size() > messages && self && d->isVisible();
                        if (told) {
                            if (holds) problems << what + QStringLiteral(": told of a size it holds");
                            const QStringList stored = dialogroads::differing(before, dialogroads::snapshotOf(m_root));
                            if (!stored.isEmpty())
                                problems << what + QStringLiteral(": told, yet stored ") + stored.join(QLatin1Char(' '));
                            continue;
                        }
                        if (!holds) problems << what + QStringLiteral(": taken without a word");
                        else seen.push_back(*n);
                    }
                });
                if (!worked) {
                    problems << road.text() + QStringLiteral(": the road no longer opens it");
                    return;
                }
            }
        }
    }

    // Every number and date column of every grid in `host` (a window, or
    // the dialog at the road's end): each text typed into a cell of the first
    // row and left by another row, Tab or Enter. The field takes the value
    // the one reader gives, or the user is told and the row keeps its value.
    struct Column
    {
        QString grid, field;
        int index;
        bool date;
    };

    // The columns of `host`'s grids a user types numbers or dates into.
    static std::vector<Column> columnsOf(QWidget &host)
    {
        std::vector<Column> out;
        for (TExDBGrid *g : host.findChildren<TExDBGrid *>()) {
            DataSet *ds = g->DataSet();
            if (!ds || !ds->Active() || g->ReadOnly() || !(g->Options() & dgEditing)) continue;
            for (int c = 0; c < g->ColumnCount(); ++c) {
                TColumn *col = g->Columns(c);
                Field *f = col ? col->Field() : nullptr;
                if (!f || !col->Visible() || col->ReadOnly || !f->CanModify()) continue;
                const bool date = f->DataType() == FieldType::Date || f->DataType() == FieldType::DateTime;
                if (date || isNumericType(f->DataType())) out.push_back({g->objectName(), col->FieldName, c, date});
            }
        }
        return out;
    }

    static QString leaveText(Qt::Key leave)
    {
        return leave == Qt::Key_Down  ? QStringLiteral("another row")
               : leave == Qt::Key_Tab ? QStringLiteral("Tab")
                                      : QStringLiteral("Enter");
    }

    // The grids of a window: the cell left by another row, Tab or Enter.
    void grids(QWidget &host, const QString &where)
    {
        for (const Column &c : columnsOf(host))
            for (const QString &typed : kTyped)
                for (Qt::Key leave : {Qt::Key_Down, Qt::Key_Tab, Qt::Key_Return})
                    if (auto *g = host.findChild<TExDBGrid *>(c.grid))
                        cell(*g, c.index, c.date, typed, leave, nullptr,
                             QStringLiteral("%1: %2.%3 \"%4\", %5")
                                 .arg(where, c.grid, c.field, typed, leaveText(leave)));
    }

    // The grids of the dialog at the road's end: the cell left by another
    // row, Tab or Enter, and then the dialog's OK.
    void dialogGrids(const Road &road)
    {
        std::vector<Column> columns;
        m_walker.walk(road, [&](QDialog &d) {
            show(d);
            columns = columnsOf(d);
        });
        for (const Column &c : columns)
            for (const QString &typed : kTyped)
                for (Qt::Key leave : {Qt::Key_Down, Qt::Key_Tab, Qt::Key_Return})
                    m_walker.walk(road, [&](QDialog &d) {
                        show(d);
                        if (auto *g = d.findChild<TExDBGrid *>(c.grid))
                            cell(*g, c.index, c.date, typed, leave, &d,
                                 QStringLiteral("%1: %2.%3 \"%4\", %5, then OK")
                                     .arg(road.text(), c.grid, c.field, typed, leaveText(leave)));
                    });
    }

private:
    static double valueOf(const QVariant &v, bool date)
    {
        if (!v.isValid() || v.isNull()) return std::nan("");
        if (date) return double((v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate()).toJulianDay());
        return v.toDouble();
    }

    void cell(TExDBGrid &g, int col, bool date, const QString &typed, Qt::Key leave, QDialog *dialog,
              const QString &what)
    {
        DataSet *ds = g.DataSet();
        ds->First();
        if (ds->IsEmpty()) return;
        const Bookmark row = ds->GetBookmark();
        Field *f = g.Columns(col)->Field();
        const double before = valueOf(f->Value(), date);
        bringIntoView(&g);
        g.setFocus();
        g.SetSelectedIndex(col);
        g.ShowEditor();
        auto *editor = qobject_cast<QLineEdit *>(g.InplaceEditor());
        if (!editor) {
            if (auto *combo = qobject_cast<QComboBox *>(g.InplaceEditor())) editor = combo->lineEdit();
        }
        if (!editor) return;
        ++trials;
        const qsizetype messages = m_ui.messages.size();
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        for (QChar c : typed) QTest::keyClick(editor, c.toLatin1());
        const int rowBefore = ds->ViewCurrentRow();
        QTest::keyClick(editor, leave);
        QApplication::processEvents();
        // No other row to go to (the grid keeps its rows as they are): no road.
        if (leave == Qt::Key_Down && m_ui.messages.size() == messages && g.EditorMode() &&
            ds->ViewCurrentRow() == rowBefore) {
            g.HideEditor(false);
            if (ds->State() != DataSetState::Browse) ds->Cancel();
            return;
        }
        QPointer<QDialog> open(dialog);
        if (dialog && m_ui.messages.size() == messages)
            if (QAbstractButton *b = okOf(*dialog)) QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        if (dialog && m_ui.messages.size() == messages)
            for (QAction *a : dialog->findChildren<QAction *>())
                if (plain(a->text()) == QStringLiteral("Да") && a->isEnabled() && open && open->isVisible()) a->trigger();
        QApplication::processEvents();
        const bool told = m_ui.messages.size() > messages;
        // The row as it is kept: what was posted, or what the edit holds.
        std::optional<double> expected;
        if (date) {
            const QDate d = ReadDate(typed);
            if (d.isValid()) expected = double(d.toJulianDay());
        } else if (isIntegerType(f->DataType())) {
            expected = ReadWholeNumber(typed, Fraction::Told);
        } else {
            expected = ReadNumber(typed);
        }
        if (told) {
            g.HideEditor(false);
            if (ds->State() != DataSetState::Browse) ds->Cancel();
            ds->GotoBookmark(row);
            const double after = valueOf(f->Value(), date);
            if (!(after == before || (std::isnan(after) && std::isnan(before))))
                problems << what + QStringLiteral(": told, yet the row holds %1 (was %2)").arg(after).arg(before);
            return;
        }
        // Another row: the row left was posted; a new row the move appended is none of it.
        if (ds->State() == DataSetState::Insert) {
            g.HideEditor(false);
            ds->Cancel();
        }
        if (ds->State() == DataSetState::Browse) ds->GotoBookmark(row);
        const double read = valueOf(f->Value(), date);
        g.HideEditor(false);
        // The row is put back: a value its table refuses (a length of 0) is
        // the table's to tell when the row is posted.
        if (ds->State() != DataSetState::Browse) ds->Cancel();
        if (typed.trimmed().isEmpty()) {
            if (!std::isnan(read) && read != 0) problems << what + QStringLiteral(": emptied, the row holds %1").arg(read);
            return;
        }
        if (!expected) {
            problems << what + QStringLiteral(": taken without a word, the row holding %1").arg(read);
            return;
        }
        if (read != *expected) problems << what + QStringLiteral(": taken as %1, typed as %2").arg(read).arg(*expected);
    }

    static QString key(const Road &road, const TypedField &f) { return road.text() + QLatin1Char('/') + f.name; }

    static void show(QDialog &d)
    {
        d.show();
        d.activateWindow();
        QApplication::processEvents();
    }

    // `typed` into the field, left by every road: a road that tells keeps
    // the dialog open for the next one, one that takes the text ends it.
    void text(const Road &road, const TypedField &f, const QString &typed)
    {
        std::vector<Leave> left = {Leave::ClickOk, Leave::Enter, Leave::TabThenOk, Leave::OtherPageThenOk};
        while (!left.empty()) {
            const bool opened = m_walker.walk(road, [&](QDialog &d) {
                show(d);
                QPointer<QDialog> self(&d);
                QPointer<QWidget> w = d.findChild<QWidget *>(f.name);
                const QString where = road.text() + QStringLiteral(": ") + f.name + QStringLiteral(" \"") + typed + '"';
                if (!w) {
                    problems << where + QStringLiteral(": the field is not there");
                    left.clear();
                    return;
                }
                // What the opening shows is what was there, or a value taken before.
                const double shown = readingOf(w);
                bool known = false;
                for (double v : m_seen[key(road, f)]) known = known || sameReading(v, shown, w);
                if (!known) problems << where + QStringLiteral(": opens showing %1, never taken").arg(shown);
                putInUse(d, w);
                if (!w->isEnabled()) {
                    left.clear();
                    return;
                }
                while (!left.empty() && self && d.isVisible() && w) {
                    const Leave leave = left.front();
                    left.erase(left.begin());
                    leaveBy(road, f, d, w, typed, leave, where + QStringLiteral(", ") + QLatin1String(leaveName(leave)));
                }
                if (!self || !d.isVisible() || !w) return;
                // Left open after telling: closed as cancelled, as a user
                // does. A dialog that keeps what it holds when closed keeps
                // what its field reads.
                const double atClose = readingOf(w);
                const std::optional<double> expected = expectedOf(w, typed);
                const dialogroads::Snapshot before = dialogroads::snapshotOf(m_root);
                d.reject();
                if (dialogroads::differing(before, dialogroads::snapshotOf(m_root)).isEmpty()) return;
                if (typed.trimmed().isEmpty() || (expected && sameReading(atClose, *expected, w)))
                    m_seen[key(road, f)].push_back(atClose);
                else if (w && qobject_cast<TExSpinEdit *>(w) && !static_cast<TExSpinEdit *>(w.data())->OutOfRange())
                    m_seen[key(road, f)].push_back(atClose);
            });
            if (!opened) break;
        }
    }

    // One road out of the field, with `typed` typed over it first.
    void leaveBy(const Road &road, const TypedField &f, QDialog &d, QWidget *w, const QString &typed, Leave leave,
                 const QString &what)
    {
        QPointer<QDialog> self(&d);
        QPointer<QWidget> field(w);
        const qsizetype messages = m_ui.messages.size();
        const dialogroads::Snapshot before = dialogroads::snapshotOf(m_root);
        typeOver(w, typed);
        const std::optional<double> expected = expectedOf(w, typed);
        ++trials;
        auto ok = [&] {
            if (!self || !d.isVisible() || m_ui.messages.size() > messages) return;
            if (QAbstractButton *b = okOf(d)) QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        };
        switch (leave) {
        case Leave::ClickOk: ok(); break;
        case Leave::Enter: QTest::keyClick(w, Qt::Key_Return); break;
        case Leave::TabThenOk:
            QTest::keyClick(w, Qt::Key_Tab);
            ok();
            break;
        case Leave::OtherPageThenOk:
            if (!turnToAnotherPage(d, w)) return;
            QApplication::processEvents();
            ok();
            break;
        }
        QApplication::processEvents();
        if (!field) return;
        if (m_ui.messages.size() > messages && self && d.isVisible()) {
            // Told: nothing stored by the road.
            const QStringList stored = dialogroads::differing(before, dialogroads::snapshotOf(m_root));
            if (!stored.isEmpty()) problems << what + QStringLiteral(": told, yet stored ") + stored.join(QLatin1Char(' '));
            return;
        }
        const double read = readingOf(field);
        std::vector<double> &seen = m_seen[key(road, f)];
        // An empty field reads as the field's nothing (its minimum, no date, today).
        if (typed.trimmed().isEmpty()) {
            seen.push_back(read);
            return;
        }
        const std::optional<double> number = ReadNumber(typed);
        const bool fraction = number && *number != std::floor(*number);
        // A plain edit whose text is no number, or a whole number its dialog
        // puts back to what it showed, is read as its dialog's rule has it
        // ("1 when it is not one", the first map): the text as it stands.
        if (f.kind == TypedField::Plain && !fraction) {
            bool shownBefore = false;
            for (double v : seen) shownBefore = shownBefore || v == read;
            if (std::isnan(read) || shownBefore || (expected && read == *expected)) {
                seen.push_back(std::isnan(read) ? 0.0 : read);
                return;
            }
        }
        if (!expected) {
            problems << what + QStringLiteral(": taken without a word, the field reading %1").arg(read);
            seen.push_back(read);
            return;
        }
        seen.push_back(*expected);
        if (!sameReading(read, *expected, field))
            problems << what + QStringLiteral(": taken as %1, typed as %2").arg(read).arg(*expected);
    }

    Walker m_walker;
    CensusUi &m_ui;
    QString m_root;
    std::map<QString, std::vector<double>> m_seen;
};

TEST_F(TypedCensus, EveryNumberAndDateFieldOfEveryWindowTakesWhatWasMeantOrTells)
{
    // The windows and the roads to them, found in a program of their own:
    // finding them presses every button once.
    std::vector<Road> roads;
    run([&](TMainForm &form) {
        openEveryWindow(form, ui, tmp.path());
        ui.saveFolder = tmp.path();
        Discovery found(form, ui);
        found.walkAll();
        roads = found.roads;
    });
    ASSERT_FALSE(roads.empty());
    // The census in another program, on a folder made as the first was.
    root = tmp.path() + QStringLiteral("/Census");
    prepareFolder(root);
    ui.messages.clear();
    run([&](TMainForm &form) {
        openEveryWindow(form, ui, tmp.path());
        Census census(form, ui, root);
        // KV_CENSUS_LIST set: the windows walked and the trials in each.
        const bool list = qEnvironmentVariableIsSet("KV_CENSUS_LIST");
        for (const Road &r : roads) {
            const int before = census.trials;
            QElapsedTimer t;
            t.start();
            if (r.font()) census.font(r);
            else census.dialog(r);
            if (list) std::printf("%4d %5lld ms %s\n", census.trials - before, t.elapsed(), qPrintable(r.text()));
        }
        for (TMdiChild *c : form.Children()) {
            const int before = census.trials;
            census.grids(*c, QStringLiteral("[") + c->ClassName() + QLatin1Char(']'));
            if (list) std::printf("%4d [%s] grids\n", census.trials - before, qPrintable(c->ClassName()));
        }
        for (const Road &r : roads) {
            if (r.font()) continue;
            const int before = census.trials;
            census.dialogGrids(r);
            if (list && census.trials > before)
                std::printf("%4d %s grids\n", census.trials - before, qPrintable(r.text()));
        }
        EXPECT_GT(census.trials, 0);
        EXPECT_TRUE(census.problems.isEmpty()) << census.problems.join(QLatin1Char('\n')).toStdString();
    });
}

} // namespace
