// The dialogs the program's windows open (the warehouse's day chooser, the
// models base, the part base, the results window, the printer and the
// report preview), each reached by its own button or command under the
// program's Russian translators and a real window manager
// (scripts/desktop-test.sh): after a change made with the keys, Esc leaves
// with nothing stored and the window manager's close acts as Cancel; OK
// stores and the next opening shows it; Enter does what OK does.
#include "app/models/modelsbase.h"
#include "app/partbase/raskroygroup.h"
#include "app/results/formsheets.h"
#include "app/results/mapcommands.h"
#include "app/results/mapctrls.h"
#include "app/shell/mainform.h"
#include "app/stock/warehouse.h"
#include "app/tests/desktopwm.h"
#include "app/tests/dialogroads.h"
#include "app/tests/modelsfolder.h"
#include "app/tests/roadsupport.h"
#include "app/tests/xframe.h"
#include "controls/lookuplist.h"
#include "data/datamodule.h"
#include "data/maps/mapfiles.h"
#include "data/models/modelbase.h"
#include "data/models/modelfiles.h"
#include "data/partbase/partbasedoc.h"
#include "data/paths.h"
#include "data/settings.h"
#include "platform/db/query.h"
#include "widgets/outlooklist.h"
#include "report/output/exportfilter.h"
#include "report/output/textexports.h"
#include "report/windows/preview.h"
#include "report/windows/enginectl.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QFontComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <optional>

using namespace kv;
using namespace roadtest;
using namespace dialogroads;

namespace {

// One dialog of a window and how a user meets it.
struct DialogRow
{
    std::string name;
    // The user's road that opens it; returns once it has closed again.
    std::function<void()> open;
    // What the user gets of it beside the program folder's files (a quantity
    // shown, a font drawn, a search made); empty for the files alone.
    std::function<QString()> outcome = {};
    // The field changed with the keys; the dialog's first one when not given.
    std::function<QWidget *(QDialog &)> field = {};
    // OK (and so Enter) may be pressed in the test's program folder: it
    // stores; false where it starts more (a print, a cutting job).
    bool confirmable = true;
    // The next opening shows what OK kept; false for a dialog that opens
    // anew on what the window holds (a new model, the material to replace).
    bool remembers = true;
    // What OK keeps shows only at the next opening (the text searched for).
    bool keptInside = false;
    // The button that does what OK does, when it is neither the default one nor "bbOk".
    const char *okButton = nullptr;
    // What the field shows and how the keys change it, for a field the
    // shared ones do not know (a lookup list).
    std::function<QString(QWidget *)> shown = {};
    std::function<void(QWidget *)> change = {};
    // Closing keeps the dialog's state however it closes (the print
    // settings of the maps): Esc and the window manager's close store the
    // change, and the next opening shows it.
    bool cancelKeeps = false;
    // Arms the answer to what OK goes on to open (the preview of a print),
    // for as long as the handle it gives back is held.
    std::function<std::shared_ptr<bool>()> answerOk = {};
};

// The next modal dialog other than the one in front now, from inside its loop.
std::shared_ptr<bool> onNextNewDialog(std::function<void(QDialog &)> f)
{
    const QPointer<QWidget> outer = QApplication::activeModalWidget();
    // A file chooser or a question on the way is answered by the road itself.
    return onModalWhere<QDialog>(
        [outer](QDialog &d) {
            return &d != outer && d.isVisible() && !qobject_cast<QFileDialog *>(&d) && !qobject_cast<QMessageBox *>(&d);
        },
        std::move(f));
}

// Closes the next modal preview (what a print's OK goes on to), until the
// handle it gives back is let go of.
std::shared_ptr<bool> closeNextPreview()
{
    return onModalWhere<TrpPreviewForm>([](TrpPreviewForm &p) { return p.isVisible(); },
                                        [](TrpPreviewForm &p) { p.close(); });
}

// Answers the next file chooser with `filter` (its index among the
// choices, from 0) and the file `path`.
std::shared_ptr<bool> answerFileChooser(int filter, const QString &path)
{
    return onModalWhere<QFileDialog>([](QFileDialog &f) { return f.isVisible(); },
                                     [filter, path](QFileDialog &f) {
                                         f.selectNameFilter(f.nameFilters().value(filter));
                                         f.selectFile(path);
                                         QMetaObject::invokeMethod(&f, "accept");
                                     });
}

// The size field of the font chooser: its text a number.
QLineEdit *fontSizeField(QDialog &fonts)
{
    for (QLineEdit *e : fonts.findChildren<QLineEdit *>()) {
        bool number = false;
        e->text().toInt(&number);
        if (number && e->isVisible() && !qobject_cast<QFontComboBox *>(e->parentWidget())) return e;
    }
    return nullptr;
}

class DesktopWindowDialogs : public DesktopWindowManagerTest
{
protected:
    void TearDown() override
    {
        CloseModelsBase();   // the program leaves the base open for the next window
        DesktopWindowManagerTest::TearDown();
    }

    // Esc, the window manager's close, OK and Enter in one dialog, each after
    // a change of its field with the keys.
    void walk(const DialogRow &row)
    {
        const std::string &name = row.name;
        const auto state = [&] {
            Snapshot s = snapshotOf(root);
            s.files.erase(QStringLiteral("Korvalt.tmp"));   // made anew each time the cutting options show
            if (row.outcome) s.settings[QStringLiteral("outcome")] = row.outcome();
            return s;
        };
        // Opens the dialog by its road and walks `road` in it.
        const auto open = [&](const std::string &step, const std::function<void(QDialog &, QWidget *)> &road) {
            bool opened = false;
            const auto polling = onNextNewDialog([&](QDialog &d) {
                opened = true;
                EXPECT_TRUE(QTest::qWaitForWindowActive(&d)) << step;
                waitFor([&] { return test::xFrame(d.winId()).has_value(); }, 5000);
                QWidget *field = row.field ? row.field(d) : firstField(d);
                EXPECT_NE(field, nullptr) << step << ": no field to change";
                if (field) road(d, field);
                // Left open by the road: the check has failed; closed here.
                if (d.isVisible()) d.reject();
            });
            row.open();
            EXPECT_TRUE(opened) << step << ": no dialog opened";
        };
        const auto shownIn = [&](QWidget *field) { return row.shown ? row.shown(field) : dialogroads::shownIn(field); };
        const auto changeField = [&](QWidget *field) {
            const QString was = shownIn(field);
            if (row.change) row.change(field);
            else changeWithKeys(field);
            return shownIn(field) != was;
        };
        QString before, changed, again;
        std::shared_ptr<bool> answering;   // held until the road that armed it has ended

        // Stored by a cancelling road (nothing, or the change where closing keeps it).
        const auto storedByCancel = [&](const Snapshot &was, const char *road) {
            const QStringList stored = differing(was, state());
            if (row.cancelKeeps) {
                EXPECT_FALSE(stored.isEmpty()) << name << ": " << road << " kept nothing";
            } else {
                EXPECT_EQ(stored.join(' ').toStdString(), "") << name << ": stored after " << road;
            }
        };
        Snapshot files = state();
        open(name + ", Esc", [&](QDialog &d, QWidget *field) {
            before = shownIn(field);
            EXPECT_TRUE(changeField(field)) << name << ": the keys changed nothing";
            if (row.cancelKeeps) before = shownIn(field);
            test::UserKey(field, Qt::Key_Escape);
            EXPECT_TRUE(waitFor([&] { return !d.isVisible(); }, 3000)) << name << ": Esc left it open";
        });
        storedByCancel(files, "Esc");

        files = state();
        open(name + ", window manager's close", [&](QDialog &d, QWidget *field) {
            EXPECT_EQ(shownIn(field), before) << name << ": the next opening after Esc shows otherwise";
            changeField(field);
            if (row.cancelKeeps) before = shownIn(field);
            wm.close(d.winId());
            EXPECT_TRUE(waitFor([&] { return !d.isVisible(); }, 5000))
                << name << ": the window manager's close left it open";
        });
        storedByCancel(files, "the window manager's close");
        if (!row.confirmable) return;

        files = state();
        open(name + ", OK", [&](QDialog &d, QWidget *field) {
            EXPECT_EQ(shownIn(field), before) << name << ": the next opening after the window manager's close shows otherwise";
            if (row.answerOk) answering = row.answerOk();
            changeField(field);
            changed = shownIn(field);
            QPushButton *ok = nullptr;
            for (QPushButton *b : d.findChildren<QPushButton *>())
                if (b->isVisible() && (row.okButton ? b->objectName() == QLatin1String(row.okButton)
                                                    : b->isDefault() || b->objectName() == QLatin1String("bbOk")))
                    ok = b;
            ASSERT_NE(ok, nullptr) << name << ": no OK button";
            test::UserClick(ok);
            EXPECT_TRUE(waitFor([&] { return !d.isVisible(); }, 3000)) << name << ": OK left it open";
        });
        const Snapshot afterOk = state();
        const QStringList storedByOk = differing(files, afterOk);
        if (!row.keptInside) {
            EXPECT_FALSE(storedByOk.isEmpty()) << name << ": OK stored nothing";
        }

        open(name + ", Enter", [&](QDialog &d, QWidget *field) {
            if (row.remembers) {
                EXPECT_EQ(shownIn(field), changed) << name << ": the next opening does not show what OK stored";
            }
            changeField(field);
            again = shownIn(field);
            if (row.answerOk) answering = row.answerOk();
            test::UserKey(field, Qt::Key_Return);
            EXPECT_TRUE(waitFor([&] { return !d.isVisible(); }, 3000)) << name << ": Enter left it open";
        });
        if (!row.keptInside) {
            EXPECT_FALSE(differing(afterOk, state()).isEmpty())
                << name << ": Enter stored nothing (OK stored " << storedByOk.join(' ').toStdString() << ")";
        }
        open(name + ", after Enter", [&](QDialog &d, QWidget *field) {
            if (row.remembers) {
                EXPECT_EQ(shownIn(field), again) << name << ": the next opening does not show what Enter stored";
            }
            test::UserKey(&d, Qt::Key_Escape);
        });
    }

    // A window that only tells (its one button closes it): Esc, the window
    // manager's close and Enter each close it, and nothing is stored.
    void walkNotice(const std::string &name, const std::function<void()> &open)
    {
        enum Road { Esc, WindowManager, Enter };
        for (const Road road : {Esc, WindowManager, Enter}) {
            const std::string step =
                name + (road == Esc ? ", Esc" : road == WindowManager ? ", window manager's close" : ", Enter");
            const Snapshot before = snapshotOf(root);
            bool opened = false;
            const auto polling = onNextNewDialog([&](QDialog &d) {
                opened = true;
                EXPECT_TRUE(QTest::qWaitForWindowActive(&d)) << step;
                waitFor([&] { return test::xFrame(d.winId()).has_value(); }, 5000);
                QWidget *at = d.focusWidget() ? d.focusWidget() : &d;
                if (road == Esc) test::UserKey(at, Qt::Key_Escape);
                if (road == Enter) test::UserKey(at, Qt::Key_Return);
                if (road == WindowManager) wm.close(d.winId());
                EXPECT_TRUE(waitFor([&] { return !d.isVisible(); }, 5000)) << step << ": left it open";
                if (d.isVisible()) d.reject();
            });
            open();
            EXPECT_TRUE(opened) << step << ": no window opened";
            EXPECT_EQ(differing(before, snapshotOf(root)).join(' ').toStdString(), "") << step << ": stored";
        }
    }

    // Walks the rows `inner` makes of the dialog `openOuter` opens, which
    // stays open beneath each of them; then leaves it with Esc.
    void walkInside(const std::string &outerName, const std::function<void()> &openOuter,
                    const std::function<std::vector<DialogRow>(QDialog &)> &inner)
    {
        bool opened = false;
        const auto polling = onNextNewDialog([&](QDialog &outer) {
            opened = true;
            EXPECT_TRUE(QTest::qWaitForWindowActive(&outer)) << outerName;
            for (DialogRow &row : inner(outer)) {
                row.name = outerName + " / " + row.name;
                SCOPED_TRACE(row.name);
                walk(row);
                EXPECT_TRUE(outer.isVisible()) << row.name << ": the dialog beneath closed with it";
            }
            if (outer.isVisible()) test::UserKey(&outer, Qt::Key_Escape);
            EXPECT_TRUE(waitFor([&] { return !outer.isVisible(); }, 3000)) << outerName << ": Esc left it open";
        });
        openOuter();
        EXPECT_TRUE(opened) << outerName << ": no dialog opened";
    }

    // The font samples of a dialog, as they draw.
    static QString samples(QDialog &d)
    {
        QStringList out;
        for (QWidget *w : d.findChildren<QWidget *>())
            if (w->objectName().startsWith(QLatin1String("pnl")) || w->objectName() == QLatin1String("lbExample"))
                out << w->objectName() + QLatin1Char('=') + w->font().toString();
        return out.join(QLatin1Char(' '));
    }

    // Answers every message box that shows meanwhile with its first button
    // or `pressing`, and keeps its text.
    struct Boxes
    {
        QStringList texts;
        QString pressing;
        QTimer timer;
        Boxes()
        {
            QObject::connect(&timer, &QTimer::timeout, [this] {
                auto *m = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!m || m->property("kvSeen").toBool() || !m->isVisible()) return;
                m->setProperty("kvSeen", true);
                texts << m->text();
                QAbstractButton *press = m->buttons().isEmpty() ? nullptr : m->buttons().constFirst();
                for (QAbstractButton *b : m->buttons())
                    if (b->text().remove(QLatin1Char('&')) == pressing) press = b;
                if (press) press->click();
            });
            timer.start(20);
        }
    };

    // The program folder of the rows: one material, one off-cut, a models
    // base with a section and a model.
    void prepareFolder()
    {
        const Paths paths(root);
        test::WriteFolderWithAModel(paths, QStringLiteral("Кухни"), QStringLiteral("Стол"));
        Query::Exec(QStringLiteral("Insert into ") + Query::QuotePath(paths.OwnMaterialsTable()) +
                        QStringLiteral(" Values(?, ?)"),
                    {QStringLiteral("ДСП 16 мм"), 1});
        Query::Exec(QStringLiteral("Insert into ") + Query::QuotePath(paths.OwnMaterialsTable()) +
                        QStringLiteral(" Values(?, ?)"),
                    {QStringLiteral("МДФ 19 мм"), 2});
    }
};

} // namespace

TEST_F(DesktopWindowDialogs, EscEnterAndTheWindowManagersCloseInTheDialogsOfTheWindows)
{
    prepareFolder();
    // Every question meanwhile and at the end ("Сохранить?") answered "Нет".
    Boxes boxes;
    boxes.pressing = QStringLiteral("Нет");
    run(
        [&](TMainForm &form) {
            const auto front = [&](TMdiChild *c) {
                form.MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(c->parentWidget()));
                form.updateActions();
                QApplication::processEvents();
            };
            const auto trigger = [&](const char *action) {
                QAction *a = form.Action(QString::fromLatin1(action));
                ASSERT_NE(a, nullptr) << action;
                form.updateActions();
                EXPECT_TRUE(a->isEnabled()) << action << " is disabled";
                a->trigger();
            };
            std::vector<DialogRow> rows;

            // The warehouse: "Выбор дня" from the date of an off-cut.
            TfrmWareHouse *house = form.findChild<TfrmWareHouse *>();
            ASSERT_NE(house, nullptr);
            TModule &mod = *form.Module();
            mod.tblScraps->AppendRecord({QStringLiteral("О-1"), 800.0, 600.0, 1.0, 1.0, QDate(2024, 3, 5)});
            mod.tblSheets->AppendRecord({2800.0, 2070.0, 3.0, 1.0});
            mod.tblSheets->AppendRecord({3660.0, 1830.0, 2.0, 1.0});
            const auto scrapDate = [&] {
                return mod.tblScraps->FieldByName(QStringLiteral("DATE"))->AsDate().toString(Qt::ISODate);
            };
            rows.push_back({"Выбор дня",
                            [&] {
                                front(house);
                                house->dbgScrapsEditButtonClick();
                            },
                            scrapDate,
                            [](QDialog &d) -> QWidget * { return d.findChild<TExSpinEdit *>(QStringLiteral("seYear")); }});

            // The warehouse's materials button: the finder opens on the
            // material shown, letters typed go to the first that begins so.
            DialogRow find{"Поиск материала",
                           [&] {
                               front(house);
                               test::UserClick(house->findChild<QWidget *>(QStringLiteral("bbMaterials")));
                           },
                           [house] { return QString::number(house->CurrentMaterial()); },
                           [](QDialog &d) -> QWidget * { return d.findChild<QLineEdit *>(QStringLiteral("edMaterial")); }};
            find.shown = [](QWidget *w) {
                auto *list = w->window()->findChild<QListWidget *>(QStringLiteral("lbxMaterials"));
                return list && list->currentItem() ? list->currentItem()->text() : QString();
            };
            find.change = [shown = find.shown](QWidget *w) {
                w->setFocus(Qt::TabFocusReason);
                test::UserKey(w, Qt::Key_A, Qt::ControlModifier);
                const QChar other = shown(w).startsWith(QStringLiteral("ДСП")) ? QChar(0x041C) : QChar(0x0414);   // М or Д
                QTest::sendKeyEvent(QTest::Click, w->window()->windowHandle(), Qt::Key_unknown, other, Qt::NoModifier);
                QApplication::processEvents();
            };
            rows.push_back(find);

            // The models base: the quantity panel and the section name.
            trigger("ModelsBaseAction");
            auto *models = form.findChild<TfrmModelsBase *>();
            ASSERT_NE(models, nullptr);
            auto *list = models->findChild<QTreeWidget *>(QStringLiteral("lvwElements"));
            ASSERT_NE(list, nullptr);
            const auto quantityShown = [list] {
                return list->topLevelItemCount() ? list->topLevelItem(0)->text(1) : QString();
            };
            rows.push_back({"Кол-во",
                            [&, list] {
                                front(models);
                                list->setCurrentItem(list->topLevelItem(0));
                                test::UserClick(models->findChild<QAbstractButton *>(QStringLiteral("btnQuantity")));
                            },
                            quantityShown});
            // A model's own properties: its name typed (before a new section shows none).
            rows.push_back({"Изменить свойства модели",
                            [&, list] {
                                front(models);
                                list->setCurrentItem(list->topLevelItem(0));
                                models->findChild<QAction *>(QStringLiteral("ModelPropsAction"))->trigger();
                            },
                            [list] { return list->topLevelItemCount() ? list->topLevelItem(0)->text(0) : QString(); },
                            [](QDialog &d) -> QWidget * { return d.findChild<QLineEdit *>(QStringLiteral("edName")); }});
            DialogRow section{"Добавить новый раздел", [&] {
                                  front(models);
                                  models->findChild<QAction *>(QStringLiteral("AddSectionAction"))->trigger();
                              }};
            section.remembers = false;
            // A name of its own each time: a name taken is asked again.
            section.change = [n = std::make_shared<int>(0)](QWidget *w) {
                w->setFocus(Qt::TabFocusReason);
                test::UserKey(w, Qt::Key_A, Qt::ControlModifier);
                for (const QChar ch : QStringLiteral("Раздел %1").arg(++*n))
                    QTest::sendKeyEvent(QTest::Click, w->window()->windowHandle(), Qt::Key_unknown, ch, Qt::NoModifier);
                QApplication::processEvents();
            };
            rows.push_back(section);
            // The section just added, renamed: the navigator shows its name.
            rows.push_back({"Изменить название раздела",
                            [&] {
                                front(models);
                                models->findChild<QAction *>(QStringLiteral("RenameSectionAction"))->trigger();
                            },
                            [models] {
                                TgwOutlookListItem *it = models->findChild<TgwOutlookList *>()->GetSelectedItem();
                                return it ? it->Text() : QString();
                            }});

            // A part base with two parts of the first material.
            trigger("NewAction");
            ASSERT_TRUE(waitFor([&] { return qobject_cast<TfrmRaskroyGroup *>(form.ActiveChild()) != nullptr; }, 3000));
            auto *base = qobject_cast<TfrmRaskroyGroup *>(form.ActiveChild());
            PartBaseDocument *doc = PartBaseDocument::OpenDocuments().last();
            doc->table().AppendRecord({QStringLiteral("Полка"), 600, 300, 4, 0, 0, 0, 0, 0, 1});
            doc->table().AppendRecord({QStringLiteral("Бок"), 720, 560, 2, 0, 0, 0, 0, 0, 1});
            base->UpdateRecordControls();
            const auto materialsOfParts = [doc] {
                QStringList out;
                Table &t = doc->table();
                for (t.First(); !t.Eof(); t.Next()) out << t.FieldByName(QStringLiteral("MATERIAL"))->AsString();
                return out.join(QLatin1Char(','));
            };
            DialogRow addModel{"Добавить модель", [&] {
                                   front(base);
                                   trigger("AddModelAction");
                               }};
            // The section chosen with the mouse first; the name is typed.
            addModel.field = [](QDialog &d) -> QWidget * {
                auto *sections = d.findChild<QListWidget *>(QStringLiteral("lbxSections"));
                if (!sections || sections->count() == 0) return nullptr;
                test::UserMouse(test::MouseAct::Click, sections->viewport(),
                                sections->visualItemRect(sections->item(0)).center());
                return d.findChild<QLineEdit *>(QStringLiteral("edName"));
            };
            addModel.remembers = false;
            rows.push_back(addModel);
            // From all materials: every part takes the material chosen.
            DialogRow replace{"Заменить материал",
                              [&] {
                                  front(base);
                                  clickNavigatorItem(base->findChild<TgwOutlookList *>(), QStringLiteral("<все материалы>"));
                                  trigger("ReplaceMaterialAction");
                              },
                              materialsOfParts,
                              [](QDialog &d) -> QWidget * { return d.findChild<TExDBLookupList *>(QStringLiteral("dblMaterials")); }};
            replace.okButton = "bbReplace";
            replace.remembers = false;
            replace.shown = [](QWidget *w) { return static_cast<TExDBLookupList *>(w)->LookupValue(); };
            // Another material than the parts have, by the arrows.
            replace.change = [&](QWidget *w) {
                auto *l = static_cast<TExDBLookupList *>(w);
                w->setFocus(Qt::TabFocusReason);
                const QString now = materialsOfParts().section(QLatin1Char(','), 0, 0);
                for (const Qt::Key k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up})
                    if (l->LookupValue().isEmpty() || l->LookupValue() == now) test::UserKey(w, k);
            };
            rows.push_back(replace);
            rows.push_back({"Параметры разложения",
                            [&] {
                                front(base);
                                trigger("CuttingAction");
                            },
                            {},
                            {},
                            false});
            // Another part base merged in: its two questions answered "Да",
            // the file chosen; the copies are typed.
            const QString other = [&] {
                const Paths paths(root);
                PartBaseDocument d(paths);
                d.NewGroup();
                d.table().AppendRecord({QStringLiteral("Дверь"), 700, 400, 1, 0, 0, 0, 0, 0, 2});
                const QString header = paths.GroupsFolder() + QStringLiteral("Другая.kdx");
                d.SaveToFile(header);
                return header;
            }();
            const auto partsOfBase = [doc] {
                QStringList out;
                Table &t = doc->table();
                for (t.First(); !t.Eof(); t.Next())
                    out << t.FieldByName(QStringLiteral("NAME"))->AsString() + QLatin1Char('*') +
                               t.FieldByName(QStringLiteral("MANY"))->AsString();
                return out.join(QLatin1Char(','));
            };
            DialogRow merge{"Слияние",
                            [&, other] {
                                front(base);
                                boxes.pressing = QStringLiteral("Да");
                                const auto answering = answerFileChooser(0, other);
                                trigger("MergeAction");
                                boxes.pressing = QStringLiteral("Нет");
                            },
                            partsOfBase};
            merge.remembers = false;   // one copy offered each time

            // The results window of a map file.
            MapDocument maps;
            MapTab tab;
            tab.MaterialCode = 1;
            tab.Caption = QStringLiteral("Лист 1");
            tab.RealWidth = 2750, tab.RealHeight = 1830;
            tab.Quantity = 1;
            MapPart part;
            part.Title = QStringLiteral("Полка");
            part.RealWidth = 600, part.RealHeight = 300;
            part.LeftBorder = part.TopBorder = 1;   // edge banding to tell of
            tab.Parts = {part};
            MapScrap rest;
            rest.RealTop = 300;
            rest.RealWidth = 2750, rest.RealHeight = 1530;
            rest.ScrapType = stNormalScrap;
            tab.Scraps = {rest};
            maps.Tabs = {tab};
            const QString mapFile = QDir(tmp.path()).filePath(QStringLiteral("Карты.map"));
            SaveMapsToFile(maps, mapFile);
            TFormSheets *results = OpenMapsFile(form.Context(), mapFile, &form);
            ASSERT_NE(results, nullptr);
            const auto mapFont = [results] {
                const auto &f = results->Document().Display.Font;
                return f.name + QLatin1Char(' ') + QString::number(f.size);
            };
            const auto fontSize = [](QDialog &d) -> QWidget * {
                QLineEdit *size = nullptr;
                waitFor([&] { return (size = fontSizeField(d)) != nullptr; }, 3000);
                return size;
            };
            rows.push_back({"Шрифт карт", [&] {
                                front(results);
                                results->FontAction->trigger();
                            },
                            mapFont, fontSize});
            const auto scrapName = [results] { return results->Document().Tabs.at(0).Scraps.at(0).ScrapName; };
            rows.push_back({"Изменить шифр",
                            [&] {
                                front(results);
                                MapHit hit;
                                hit.kind = MapItemKind::Scrap;
                                hit.index = 0;
                                QMenu *menu = results->PreparePopup(0, hit);
                                ASSERT_NE(menu, nullptr);
                                for (QAction *a : menu->actions())
                                    if (a->text() == QStringLiteral("Изменить шифр")) a->trigger();
                            },
                            scrapName});

            // The printer's own dialog. Its first field is the file name while
            // the printer is a file; on a print queue that one is off and the
            // fields are behind its options button.
            const auto printerField = [](QDialog &d) -> QWidget * {
                if (QWidget *w = firstField(d)) return w;
                for (QPushButton *b : d.findChildren<QPushButton *>())
                    if (b->isVisible() && b->text().contains(QStringLiteral(">>"))) {
                        QTest::mouseClick(b, Qt::LeftButton);
                        QApplication::processEvents();
                        break;
                    }
                return firstField(d);
            };
            rows.push_back({"Параметры принтера", [&] { trigger("PrinterSetupAction"); }, {}, printerField, false});

            for (const DialogRow &row : rows) {
                SCOPED_TRACE(row.name);
                walk(row);
            }
            // The merge applies the base's cached rows before its dialog, as
            // its question says: applied here first, the dialog alone is walked.
            doc->ApplyUpdates();
            walk(merge);

            // The results' statistics and edge banding, and the edge banding from the statistics.
            walkNotice("Статистика", [&] {
                front(results);
                results->StatisticAction->trigger();
            });
            walkNotice("Расход кромки", [&] {
                front(results);
                results->BordersInfoAction->trigger();
            });
            bool stats = false;
            const auto polling = onNextNewDialog([&](QDialog &outer) {
                stats = true;
                walkNotice("Статистика / Кромка", [&outer] {
                    test::UserClick(outer.findChild<QPushButton *>(QStringLiteral("bbBorders")));
                });
                EXPECT_TRUE(outer.isVisible()) << "the statistics closed with the edge banding";
                outer.reject();
            });
            front(results);
            results->StatisticAction->trigger();
            EXPECT_TRUE(stats) << "no statistics shown";

            // The print settings of the maps keep their state however they
            // close; OK goes on to the preview.
            DialogRow printSetup{"Параметры печати раскроя",
                                 [&] {
                                     front(results);
                                     results->PrintAction->trigger();
                                 },
                                 {},
                                 [](QDialog &d) -> QWidget * { return d.findChild<QCheckBox *>(QStringLiteral("cbxMillsStat")); }};
            printSetup.cancelKeeps = true;
            printSetup.answerOk = closeNextPreview;
            walk(printSetup);

            // The dialogs opened from dialogs: each leaves the one beneath open.
            walkInside("Параметры печати раскроя", [&] {
                front(results);
                results->PrintAction->trigger();
            }, [&](QDialog &outer) {
                DialogRow font{"Шрифт", [&outer] { test::UserClick(outer.findChild<QPushButton *>(QStringLiteral("bbFont"))); },
                               [&outer] { return samples(outer); }, fontSize};
                DialogRow styles{"Дополнительно", [&outer] {
                                     test::UserClick(outer.findChild<QPushButton *>(QStringLiteral("bbAdvanced")));
                                 }};
                return std::vector<DialogRow>{font, styles};
            });
            for (const char *labels : {"PrintDetalsLabelsAction", "PrintScrapsLabelsAction"}) {
                walkInside(labels, [&] {
                    front(QByteArray(labels) == "PrintDetalsLabelsAction" ? static_cast<TMdiChild *>(base) : house);
                    trigger(labels);
                }, [&](QDialog &outer) {
                    DialogRow font{"Параметры шрифта",
                                   [&outer] { test::UserClick(outer.findChild<QPushButton *>(QStringLiteral("bbFont"))); },
                                   {}, fontSize};
                    font.keptInside = true;   // the labels' font is written when their dialog closes
                    DialogRow page{"Параметры страницы", [&outer] {
                                       test::UserClick(outer.findChild<QPushButton *>(QStringLiteral("bbPageParams")));
                                   }};
                    return std::vector<DialogRow>{font, page};
                });
            }
            walkInside("Параметры разложения", [&] {
                front(base);
                trigger("CuttingAction");
            }, [&](QDialog &outer) {
                DialogRow options{"Параметры", [&outer] {
                                      test::UserClick(outer.findChild<QPushButton *>(QStringLiteral("bbOptions")));
                                  }};
                // The warehouse's sheets of the material: the one chosen with
                // the arrows sizes the sheet of the options.
                DialogRow sheets{"База листов",
                                 [&outer] { test::UserClick(outer.findChild<QPushButton *>(QStringLiteral("bbBaseSheet"))); },
                                 [&outer] {
                                     return outer.findChild<QLineEdit *>(QStringLiteral("edSheetWidth"))->text() + QLatin1Char('x') +
                                            outer.findChild<QLineEdit *>(QStringLiteral("edSheetHeight"))->text();
                                 },
                                 [](QDialog &d) -> QWidget * { return d.findChild<QWidget *>(QStringLiteral("grdSheets")); }};
                sheets.remembers = false;   // opens on the first sheet
                sheets.shown = [&mod](QWidget *) {
                    return mod.tblSheets2->FieldByName(QStringLiteral("LENGTH"))->AsString();
                };
                // Another sheet than the options show, where there is one.
                sheets.change = [&outer, shown = sheets.shown](QWidget *w) {
                    w->setFocus(Qt::TabFocusReason);
                    const QString was = shown(w);
                    test::UserKey(w, Qt::Key_Down);
                    if (shown(w) == was) test::UserKey(w, Qt::Key_Up);
                    if (shown(w) == outer.findChild<QLineEdit *>(QStringLiteral("edSheetWidth"))->text())
                        test::UserKey(w, Qt::Key_Up);
                };
                return std::vector<DialogRow>{options, sheets};
            });

            // The exports of the part base's list, each with its options.
            bool listed = false;
            onNextModal<TrpPreviewForm>([&](TrpPreviewForm &p) {
                listed = true;
                ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
                const auto click = [&p](const char *button) {
                    auto *b = p.findChild<TrpTBButton *>(QString::fromLatin1(button));
                    ASSERT_NE(b, nullptr) << button;
                    test::UserClick(b);
                };
                // The options of every export, after the file is chosen: they
                // are kept however the dialog closes, and OK writes the file.
                std::vector<DialogRow> exports;
                for (int i = 0; i < rpExportFilters().size(); ++i) {
                    const TrpExportFilterInfo &info = rpExportFilters().at(i);
                    auto *filter = dynamic_cast<TrpTextExport *>(info.Filter);
                    if (!filter || !filter->ShowDialog) continue;
                    DialogRow e{info.Description.toStdString(),
                                [&, i, mask = info.Mask, n = std::make_shared<int>(0)] {
                                    const QString path = QDir(root).filePath(
                                        QStringLiteral("Export/список%1%2").arg(++*n).arg(mask.mid(1)));
                                    const auto answering = answerFileChooser(i + 1, path);
                                    click("SaveBtn");
                                },
                                [filter] {
                                    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                                        .arg(filter->KillEmptyLines)
                                        .arg(filter->ConvertToOEM)
                                        .arg(filter->ExportFrames)
                                        .arg(filter->UsePseudographic)
                                        .arg(filter->PageBreaks)
                                        .arg(filter->ScaleX())
                                        .arg(filter->ScaleY());
                                }};
                    e.cancelKeeps = true;
                    exports.push_back(e);
                }
                EXPECT_FALSE(exports.empty()) << "no export offered";
                for (const DialogRow &row : exports) {
                    SCOPED_TRACE(row.name);
                    walk(row);
                    EXPECT_TRUE(p.isVisible()) << row.name << ": the preview closed with its dialog";
                }
                p.close();
            });
            front(base);
            trigger("PrintListAction");
            EXPECT_TRUE(listed) << "no list of parts previewed";

            // The report preview's own dialogs, over the list of standard sheets.
            bool previewed = false;
            onNextModal<TrpPreviewForm>([&](TrpPreviewForm &p) {
                previewed = true;
                ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
                const auto pageShown = [&p] { return p.findChild<QLabel *>(QStringLiteral("Label1"))->text(); };
                const auto click = [&p](const char *button) {
                    auto *b = p.findChild<TrpTBButton *>(QString::fromLatin1(button));
                    ASSERT_NE(b, nullptr) << button;
                    test::UserClick(b);
                };
                DialogRow search{"Поиск", [&] { click("FindBtn"); }, pageShown};
                search.keptInside = true;
                const DialogRow previewRows[] = {
                    search,
                    {"Печать", [&] { click("PrintBtn"); }, {}, {}, false},
                    {"Параметры страницы", [&] { click("PageSetupBtn"); }, pageShown, {}, false},
                };
                for (const DialogRow &row : previewRows) {
                    SCOPED_TRACE(row.name);
                    if (row.name != "Поиск" && !p.findChild<TrpTBButton *>(QStringLiteral("PrintBtn"))->isEnabled())
                        continue;   // no printer
                    if (row.name == "Параметры страницы" &&
                        !p.findChild<TrpTBButton *>(QStringLiteral("PageSetupBtn"))->isVisible())
                        continue;   // the list offers no page setup
                    walk(row);
                    EXPECT_TRUE(p.isVisible()) << row.name << ": the preview closed with its dialog";
                }
                p.close();
            });
            front(house);
            trigger("PrintSheetsAction");
            EXPECT_TRUE(previewed) << "no preview opened";
        },
        500);
}

// The questions of the windows, under the window manager: Esc and the
// window manager's close give the answer that changes nothing (a sheet
// stays, a part base stays open with its rows); Enter gives the first one
// (the sheet is deleted, the part base saved and closed).
TEST_F(DesktopWindowDialogs, QuestionsAnswerEscEnterAndTheWindowManagersClose)
{
    prepareFolder();
    std::optional<Boxes> atTheEnd;
    run(
        [&](TMainForm &form) {
            enum Road { Esc, WindowManager, Enter };
            const auto roadName = [](Road r) {
                return r == Esc ? "Esc" : r == WindowManager ? "the window manager's close" : "Enter";
            };
            // Answers the next question by `road`; tells whether one was asked.
            const auto answer = [&](Road road, bool &asked) {
                roadtest::onNextModal<QMessageBox>([&, road](QMessageBox &m) {
                    asked = true;
                    EXPECT_TRUE(QTest::qWaitForWindowActive(&m)) << roadName(road);
                    waitFor([&] { return test::xFrame(m.winId()).has_value(); }, 5000);
                    QWidget *at = m.focusWidget() ? m.focusWidget() : &m;
                    if (road == Esc) test::UserKey(at, Qt::Key_Escape);
                    if (road == Enter) test::UserKey(at, Qt::Key_Return);
                    if (road == WindowManager) wm.close(m.winId());
                    EXPECT_TRUE(waitFor([&] { return !m.isVisible(); }, 5000)) << roadName(road) << ": left it open";
                    if (m.isVisible()) m.reject();
                });
            };
            const auto front = [&](TMdiChild *c) {
                form.MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(c->parentWidget()));
                form.updateActions();
                QApplication::processEvents();
            };

            // "Удалить?" of a standard sheet.
            TfrmWareHouse *house = form.findChild<TfrmWareHouse *>();
            ASSERT_NE(house, nullptr);
            TModule &mod = *form.Module();
            mod.tblSheets->AppendRecord({2800.0, 2070.0, 3.0, 1.0});
            for (const Road road : {Esc, WindowManager, Enter}) {
                bool asked = false;
                answer(road, asked);
                form.ShowWarehouseWindow();
                front(house);
                form.Action(QStringLiteral("DeleteSheetAction"))->trigger();
                EXPECT_TRUE(asked) << roadName(road) << ": no question about the sheet";
                EXPECT_EQ(mod.tblSheets->RecordCount(), road == Enter ? 0 : 1) << roadName(road);
            }
            mod.SheetsModified = false;

            // "Сохранить изменения в документе ...?" of a part base closed with a row.
            form.Action(QStringLiteral("NewAction"))->trigger();
            ASSERT_TRUE(waitFor([&] { return qobject_cast<TfrmRaskroyGroup *>(form.ActiveChild()) != nullptr; }, 3000));
            QPointer<TfrmRaskroyGroup> base = qobject_cast<TfrmRaskroyGroup *>(form.ActiveChild());
            PartBaseDocument *doc = PartBaseDocument::OpenDocuments().last();
            doc->table().AppendRecord({QStringLiteral("Полка"), 600, 300, 4, 0, 0, 0, 0, 0, 1});
            doc->Modified = true;
            base->UpdateRecordControls();
            const QString saved = Paths(root).GroupsFolder() + QStringLiteral("Вопрос.kdx");
            for (const Road road : {Esc, WindowManager, Enter}) {
                ASSERT_FALSE(base.isNull()) << roadName(road);
                bool asked = false;
                answer(road, asked);
                std::shared_ptr<bool> choosing;
                if (road == Enter) choosing = answerFileChooser(0, saved);
                front(base);
                form.Action(QStringLiteral("CloseChildAction"))->trigger();
                EXPECT_TRUE(asked) << roadName(road) << ": no question about the part base";
                if (road == Enter) {
                    EXPECT_TRUE(waitFor([&] { return base.isNull() || !base->isVisible(); }, 5000))
                        << "Enter: the part base stayed open";
                    EXPECT_TRUE(QFile::exists(saved)) << "Enter: the part base was not saved";
                } else {
                    EXPECT_TRUE(!base.isNull() && base->isVisible()) << roadName(road) << ": the part base closed";
                    EXPECT_FALSE(QFile::exists(saved)) << roadName(road) << ": the part base was saved";
                }
            }
            atTheEnd.emplace();
            atTheEnd->pressing = QStringLiteral("Нет");
        },
        500);
}
