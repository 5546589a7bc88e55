// The models base window, its dialogs, the imports of the menus and
// "AutoRun\", driven through object names.
#include "app/common/smalldialogs.h"
#include "app/tests/dialoganswers.h"
#include "app/models/imports.h"
#include "app/models/modeldialogs.h"
#include "app/models/modelsbase.h"
#include "app/models/modelsprint.h"
#include "report/building/report.h"
#include "resources/reports.h"
#include "app/tests/appfixture.h"
#include "app/tests/fakemainwindow.h"
#include "controls/spinedit.h"
#include "app/tests/scopedprinter.h"
#include "data/models/modelbase.h"
#include "data/models/modelfiles.h"
#include "data/partbase/partbasedoc.h"
#include "data/testsupport/rawmodels.h"
#include "platform/db/query.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "widgets/outlooklist.h"
#include "platform/testsupport/scoped.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QHeaderView>
#include <QPointer>
#include <QListWidget>
#include <QProgressBar>
#include <QAbstractButton>
#include <QPushButton>
#include <QTest>
#include <QStyleOptionViewItem>
#include <QTreeWidget>
#include <QApplication>
#include <QTimer>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace {

// A part-base window as the frame makes it: a document with a new part base.
class FakeGroupWindow : public TMdiChild
{
public:
    // Builds the part-base document from the context's paths and settings before the frame base is
    // used, so the document exists as soon as the window does.
    explicit FakeGroupWindow(AppContext &ctx) : TMdiChild(ctx, QStringLiteral("TfrmRaskroyGroup")), doc(ctx.paths(), &ctx.settings())
    {
        // Gives the window an empty part base at once, as a window the frame makes for "new part
        // base" would have, so tests can append records to its table straight away.
        doc.NewGroup();
    }
    ChildKind Kind() const override { return ChildKind::PartBase; }
    // Counts the refresh requests the window receives, instead of redrawing anything.
    void RefreshGroup() override { ++refreshes; }
    kv::PartBaseDocument doc;
    int refreshes = 0;
};

// Writes the bytes as they are, with no conversion, replacing any earlier content. A failed open
// fails the test but returns only from this helper, so the caller goes on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Each test gets a fresh application fixture and a fake frame. Messages the program shows are
// collected in app.ui.shown and answered by the SetUp hook, unless a test replaces that hook.
class ModelsWindow : public ::testing::Test
{
protected:
    AppFixture app;
    // Constructed from app.ctx, so it must stay declared after app; members are built in
    // declaration order.
    FakeMainWindow frame{app.ctx};
    // Refers to the fixture's own record of shown messages, so clearing or reading it here sees
    // every message shown since the test began.
    std::vector<kv::ShownMessage> &messages = app.ui.shown;

    // The main window has to be set before any window is made. After that, every "new part base"
    // request from the program yields a shown FakeGroupWindow, which groupWindows counts.
    void SetUp() override
    {
        app.ctx.setMainWindow(&frame);
        frame.makeGroup = [this](const QString &) {
            auto *w = new FakeGroupWindow(app.ctx);
            w->ShowChild();
            return w;
        };
        // Gives the test a models base file to open even when the fixture's folders start empty.
        kv::CopyModelsBaseIfMissing(app.paths);
        // Answers an Ok-only box with Ok and any other box with Yes, so questions are accepted and
        // no test blocks on a box.
        app.ui.onMessage = [](const kv::ShownMessage &m) {
            return m.buttons == kv::MsgButtons::Ok ? kv::ModalResult::Ok : kv::ModalResult::Yes;
        };
    }
    // Counts the frame's children of the part-base kind. Tests compare this count before and after
    // an action to see whether a window was made.
    int groupWindows() const
    {
        int n = 0;
        for (TMdiChild *c : frame.Children()) n += c->Kind() == ChildKind::PartBase;
        return n;
    }
    void TearDown() override
    {
        // Closes the models base that the test left open, so the next test opens the file again
        // instead of reusing this state.
        kv::CloseModelsBase();
    }
    // A section with models (name, stem, parts (name, many)).
    void seed()
    {
        // Opens the base first, because sections create their storages inside it.
        kv::OpenModelsBase(app.paths.ModelsBaseFile());
        kv::TmdlModelSectionList list;
        // Adds a section to the list, then asks for the next storage name. The new section is
        // already in the list at that point, so each section gets a different name.
        auto add = [&](const QString &name) -> kv::TmdlModelSection & {
            kv::TmdlModelSection &s = list.Add();
            s.Name = name;
            s.StorageName = kv::NextSectionStorageName(list);
            s.CreateStorage();
            return s;
        };
        // Each model gets a new stream in its section's storage and a parts table copied from the
        // pattern Group.dbf. The rows are inserted as name and count, with width 700 and height
        // 500 fixed and the remaining fields fixed too.
        auto model = [&](kv::TmdlModelSection &s, const QString &name, const QString &stem, const QList<QVariantList> &rows) {
            kv::TmdlModelInfo m;
            m.Name = name;
            m.PartsTable = stem;
            m.StreamName = kv::NextModelStreamName(s.Models);
            m.CreateStream(s.ModelsStorage());
            s.Models.Add(m);
            const QString path = kv::ModelTablePath(app.paths, stem);
            // The table file is named after the stem, so "mdl0" and "mdl1" are in use here. A
            // model added later gets "mdl2".
            QFile::copy(app.paths.PatternFolder() + "Group.dbf", path);
            for (const QVariantList &r : rows)
                kv::Query::Exec("Insert into " + kv::Query::QuotePath(path) + " Values (?, 700, 500, ?, 0, 0, 0, 0, 0, 1)", r);
        };
        // Result: "Кухни" holds Стол (Бок 1, Дверь 1) and Шкаф (Бок 1); "Спальни" holds no models.
        kv::TmdlModelSection &kitchens = add("Кухни");
        model(kitchens, "Стол", "mdl0", {{"Бок", 1}, {"Дверь", 1}});
        model(kitchens, "Шкаф", "mdl1", {{"Бок", 1}});
        add("Спальни");
    }
};

TEST_F(ModelsWindow, ShowsSectionsWithPseudoEntriesAndModels)
{
    seed();
    TfrmModelsBase w(app.ctx);
    QStringList texts;
    // Navigator entries 0 and 1 are the two pseudo-sections, and the real sections follow them in
    // name order.
    for (int i = 0; i < w.Navigator()->Items()->Count(); ++i) texts << w.Navigator()->Items()->Item(i)->Text();
    EXPECT_EQ(texts, (QStringList{"<Все модели>", "<Выбранные модели>", "Кухни", "Спальни"}));
    EXPECT_EQ(w.CurrentEntry(), 0);
    // Entry 0 ("<Все модели>") lists both models of the base.
    EXPECT_EQ(w.lvwElements()->topLevelItemCount(), 2);
    w.lvwElements()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    w.grab().save("/tmp/models_window.png");
    // Entry 1 ("<Выбранные модели>") shows only ticked rows: Стол, which was ticked just above.
    w.SelectEntry(1);
    EXPECT_EQ(w.lvwElements()->topLevelItemCount(), 1);
    // Entry 3 is "Спальни", which has no models.
    w.SelectEntry(3);
    EXPECT_EQ(w.lvwElements()->topLevelItemCount(), 0);
}

// The list's columns as [ModelsBase] keeps them: without a key the widths
// they are built with ("Название" 225, "Количество" 75), so the models'
// names are shown whole; a stored width as it was, a damaged one within what
// the list can show (one too narrow to see takes the width it is built with).
TEST_F(ModelsWindow, ListColumnsTakeTheirStoredWidths)
{
    // Each case holds the stored key texts (null means no key) and the widths expected afterwards.
    struct Case { const char *what; const char *w0, *w1; int col0, col1; };
    const Case cases[] = {
        {"no keys", nullptr, nullptr, 225, 75},
        {"stored", "240", "90", 240, 90},
        {"damaged", "-7", "100000", 225, 2000},
    };
    for (const Case &c : cases) {
        kv::TIniFile &ini = app.ini();
        // Clears what an earlier case stored, so each case reads only its own keys.
        ini.EraseSection("ModelsBase");
        if (c.w0) ini.WriteString("ModelsBase", "lvw_Width0", c.w0);
        if (c.w1) ini.WriteString("ModelsBase", "lvw_Width1", c.w1);
        auto *w = new TfrmModelsBase(app.ctx);
        // Saved because the close below must write column 0 back with the width it was shown at.
        const int col0 = c.col0;
        EXPECT_EQ(w->lvwElements()->columnWidth(0), col0) << c.what;
        EXPECT_EQ(w->lvwElements()->columnWidth(1), c.col1) << c.what;
        // Only the case without keys checks that the built widths fit the whole text. The row is
        // added and then deleted, so the later steps see the list unchanged.
        if (!c.w0) {
            // What the list shows of a cupboard's name and of a count: the whole text.
            QTreeWidget *list = w->lvwElements();
            auto *row = new QTreeWidgetItem(list, {QStringLiteral("Шкаф-купе угловой"), QStringLiteral("12")});
            list->resize(400, 200);
            for (int col = 0; col < 2; ++col) {
                QStyleOptionViewItem option;
                option.initFrom(list);
                option.font = list->font();
                // The delegate's size hint is the width the cell needs for its text in the list's
                // own font.
                const QSize need = list->itemDelegate()->sizeHint(option, list->indexFromItem(row, col));
                EXPECT_LE(need.width(), list->columnWidth(col)) << c.what << " column " << col;
            }
            delete row;
        }
        // A width different from every case's, so the stored 77 proves the close writes the
        // current layout and not the one it read.
        w->lvwElements()->setColumnWidth(1, 77);
        // Lets the test see whether the close deleted the window, since a deleted QObject sets the
        // QPointer to null.
        QPointer<TfrmModelsBase> guard(w);
        w->findChild<QAbstractButton *>("btnClose")->click();   // "Закрыть" writes the layout
        // A deferred deletion only happens when its posted event is delivered. Without this line
        // the window would still exist at the check below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(guard.isNull()) << c.what;
        EXPECT_EQ(ini.ReadInteger("ModelsBase", "lvw_Width0", 0), col0) << c.what;
        EXPECT_EQ(ini.ReadInteger("ModelsBase", "lvw_Width1", 0), 77) << c.what;
    }
}

TEST_F(ModelsWindow, AClickOnTheShownSectionReadsItAgain)
{
    seed();
    TfrmModelsBase w(app.ctx);
    ASSERT_EQ(w.lvwElements()->topLevelItemCount(), 2);
    // Empties the list by hand, so only a new read of the section can fill it again.
    w.lvwElements()->clear();
    TgwOutlookListItem *shown = w.Navigator()->GetSelectedItem();
    ASSERT_NE(shown, nullptr);
    // Clicks the entry that is already selected. The list must be read again rather than the click
    // being ignored as "no change".
    w.Navigator()->ItemClicked(shown);
    EXPECT_EQ(w.lvwElements()->topLevelItemCount(), 2);
    EXPECT_EQ(w.CurrentEntry(), 0);
}

TEST_F(ModelsWindow, TickingSetsOneAndCreateMergesEqualParts)
{
    seed();
    TfrmModelsBase w(app.ctx);
    QTreeWidget *list = w.lvwElements();
    // Ticking a row whose quantity is unset gives it the quantity 1.
    list->topLevelItem(0)->setCheckState(0, Qt::Checked);   // sorted: Стол, Шкаф
    EXPECT_EQ(list->topLevelItem(0)->text(1), "1");
    // The quantity dialog sets Шкаф to 2.
    list->setCurrentItem(list->topLevelItem(1));
    // The hook lasts until the end of the test. Every modal dialog it sees is accepted, and only
    // the quantity dialog is given 2.
    const auto hook = kv::test::ScopedSet(app.ui.onModal, [](QDialog &d) {
        if (auto *q = qobject_cast<TfrmChangeQuantity *>(&d)) q->SetQuantity(2);
        return int(QDialog::Accepted);
    });
    w.QuantityActionExecute();
    EXPECT_EQ(list->topLevelItem(1)->text(1), "2");
    // Setting a quantity also ticks the row.
    EXPECT_EQ(list->topLevelItem(1)->checkState(0), Qt::Checked);

    w.findChild<QAbstractButton *>("btnCreate")->click();
    ASSERT_EQ(groupWindows(), 1);
    kv::PartBaseDocument *doc = kv::PartBaseDocument::OpenDocuments().last();
    // The new part base records each chosen model with its quantity as text.
    EXPECT_EQ(doc->Models, (QList<kv::ModelEntry>{{"Стол", "1"}, {"Шкаф", "2"}}));
    EXPECT_TRUE(doc->Modified);
    std::unique_ptr<kv::Query> q(kv::OpenQuery("Select * from " + kv::Query::QuotePath(doc->TablePath)));
    int bok = 0, rows = 0;
    for (doc->table().First(); !doc->table().Eof(); doc->table().Next(), ++rows)
        if (doc->table().FieldByName("Name")->AsString() == "Бок") bok = doc->table().FieldByName("Many")->AsInteger();
    EXPECT_EQ(rows, 2);
    // Equal parts are merged: Бок is 1 from Стол plus 1 × 2 from Шкаф, which gives 3. Дверь stays
    // 1, so there are 2 rows.
    EXPECT_EQ(bok, 3);
}

TEST_F(ModelsWindow, DuplicateSectionNameIsAskedAgain)
{
    seed();
    TfrmModelsBase w(app.ctx);
    // Entry 2 is "Кухни", the first real section.
    w.SelectEntry(2);
    // The first answer differs from a pseudo-section's name only in letter case and is still
    // refused. Once the list is empty, any further dialog is rejected.
    QStringList answers{"<все модели>", "Прихожие"};
    const auto hook = kv::test::ScopedSet(app.ui.onModal, [&](QDialog &d) {
        auto *in = qobject_cast<TInputNameForm *>(&d);
        if (!in || answers.isEmpty()) return int(QDialog::Rejected);
        in->edName()->setText(answers.takeFirst());
        return int(QDialog::Accepted);
    });
    w.AddSectionActionExecute();
    // Exactly one refusal, and then the second answer is accepted.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Раздел базы моделей с указанным названием уже существует.\r\rПовторите ввод еще раз.");
    EXPECT_EQ(w.Navigator()->GetSelectedItem()->Text(), "Прихожие");
    // Entries 0 and 1 are the pseudo-sections, so the new section, sorted between the other two,
    // is entry 3.
    EXPECT_EQ(w.CurrentEntry(), 3);   // Кухни, Прихожие, Спальни
}

TEST_F(ModelsWindow, AFreshBaseGetsItsFirstSectionAndAPartBaseInIt)
{
    // The empty base of a fresh installation: only the two pseudo-sections.
    TfrmModelsBase *w = CreateModelsBaseWindow(app.ctx);
    ASSERT_TRUE(w);
    ASSERT_EQ(w->Navigator()->Items()->Count(), 2);
    EXPECT_EQ(w->CurrentEntry(), 0);
    QAction *add = w->findChild<QAction *>("AddSectionAction");
    EXPECT_TRUE(add->isEnabled());
    // With no real section to act on, rename and delete are disabled.
    EXPECT_FALSE(w->findChild<QAction *>("RenameSectionAction")->isEnabled());
    EXPECT_FALSE(w->findChild<QAction *>("DeleteSectionAction")->isEnabled());
    {
        const auto hook = kv::test::ScopedSet(app.ui.onModal, [](QDialog &d) {
            auto *in = qobject_cast<TInputNameForm *>(&d);
            if (!in) return int(QDialog::Rejected);
            in->edName()->setText("Кухни");
            return int(QDialog::Accepted);
        });
        // The hook scope closes right after the trigger, so the dialog of the next step is
        // answered by its own hook.
        add->trigger();
    }
    ASSERT_EQ(w->Navigator()->Items()->Count(), 3);
    EXPECT_EQ(w->Navigator()->GetSelectedItem()->Text(), "Кухни");

    // "Добавить модель" now has a section to put the part base in.
    TMdiChild *g = frame.NewGroupWindow();
    ASSERT_TRUE(g);
    kv::PartBaseDocument *doc = kv::PartBaseDocument::OpenDocuments().last();
    doc->table().AppendRecord({"Полка", 600, 300, 4, 0, 0, 0, 0, 0, 1});
    int sections = -1;
    {
        const auto hook = kv::test::ScopedSet(app.ui.onModal, [&](QDialog &d) {
            auto *p = qobject_cast<TfrmModelParams *>(&d);
            if (!p) return int(QDialog::Rejected);
            // The dialog lists real sections only, so the one section just added gives a count of
            // 1.
            sections = p->lbxSections()->count();
            p->edName()->setText("Стол");
            p->lbxSections()->setCurrentRow(0);
            // The dialog's own Ok button is clicked, so the dialog checks its input itself, and
            // its result is passed back.
            p->bbOk()->click();
            return p->result();
        });
        AddModelToGroup(app.ctx, doc, nullptr);
    }
    EXPECT_EQ(sections, 1);
    EXPECT_TRUE(messages.empty());
    // The models window that is already open shows the new model without being opened again.
    ASSERT_EQ(w->lvwElements()->topLevelItemCount(), 1);
    EXPECT_EQ(w->lvwElements()->topLevelItem(0)->text(0), "Стол");

    // "Закрыть" takes the window's frame with it.
    QPointer<TfrmModelsBase> guard(w);
    w->findChild<QAbstractButton *>("btnClose")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    // Only the part-base window's subwindow remains in the frame's area.
    ASSERT_EQ(frame.area.subWindowList().size(), 1);
    EXPECT_EQ(frame.area.subWindowList().front()->widget(), g);
}

TEST_F(ModelsWindow, AutoRunWithOnlyModelListsChoosesModels)
{
    seed();
    // A model list of two entries, one of them unknown. It is written in CP1251 because the import
    // reads that encoding.
    writeBytes(app.paths.AutoRunFolder() + "a.kmx", kv::toCp1251("[MODELS]\r\nCOUNT=2\r\n1=Стол,2\r\n2=Нет такой,1\r\n"));
    int notices = 0;
    const auto hook = kv::test::ScopedSet(app.ui.onModal, [&](QDialog &d) {
        // Counts the dialogs that list models not found in the base.
        if (qobject_cast<TfrmNotPresentModels *>(&d)) ++notices;
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(ImportAutoRunFiles(app.ctx, nullptr));
    TfrmModelsBase *w = FindModelsBaseWindow(app.ctx);
    ASSERT_TRUE(w);
    // Entry 1 ("<Выбранные модели>") shows the models the file chose.
    EXPECT_EQ(w->CurrentEntry(), 1);
    ASSERT_EQ(w->lvwElements()->topLevelItemCount(), 1);
    // The known model gets the quantity from the file.
    EXPECT_EQ(w->lvwElements()->topLevelItem(0)->text(1), "2");
    // An applied list file is removed, so a later start does not apply it again.
    EXPECT_FALSE(QFileInfo::exists(app.paths.AutoRunFolder() + "a.kmx"));
    // The single missing model is shown in one dialog.
    EXPECT_EQ(notices, 1);
}

// A models base whose directory is damaged (the entries of a long chain also
// reached through a balanced tree) is refused with its reason when the
// window opens, and the start-up import keeps its model lists for a base
// that reads: every later start tells again, none dies, and once the base is
// sound the lists are applied.
TEST_F(ModelsWindow, AnUnreadableBaseIsRefusedAndAutoRunListsWait)
{
    rawmodels::Base b = rawmodels::make(1, 30000, cfbtest::Siblings::RightChain);
    std::vector<quint32> tops;
    // Adds a directory entry for every 500th stream of the section's first chain. The entries are
    // linked as a balanced tree under the section, so those streams can be reached by two paths.
    for (size_t k = 0; k < b.streams[0].size(); k += 500) {
        b.d.push_back({QStringLiteral("T%1").arg(k), 2, cfbtest::kNone, b.streams[0][k], cfbtest::kNone, {}});
        tops.push_back(quint32(b.d.size() - 1));
    }
    b.d[b.sectionModels[0]].child = cfbtest::linkSiblings(b.d, tops, cfbtest::Siblings::Balanced);
    writeBytes(app.paths.ModelsBaseFile(), b.bytes());
    const QString reason = QStringLiteral("Файл базы моделей \"%1\" повреждён.\rКаталог файла хранилища повреждён.")
                               .arg(app.paths.ModelsBaseFile());
    const QString kmx = app.paths.AutoRunFolder() + "a.kmx";
    writeBytes(kmx, kv::toCp1251("[MODELS]\r\nCOUNT=1\r\n1=\"" + rawmodels::modelName(1, 7) + "\",3\r\n"));
    int notices = 0;
    const auto hook = kv::test::ScopedSet(app.ui.onModal, [&](QDialog &d) {
        if (qobject_cast<TfrmNotPresentModels *>(&d)) ++notices;
        return int(QDialog::Accepted);
    });
    auto errors = [&] {
        QStringList out;
        for (const kv::ShownMessage &m : messages) out << m.text;
        return out;
    };
    // Two starts in a row. On each, the reason is shown, the file stays, no not-found dialog
    // appears, and the window stays empty.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        messages.clear();
        EXPECT_TRUE(ImportAutoRunFiles(app.ctx, nullptr));
        EXPECT_EQ(errors(), QStringList{reason});
        EXPECT_TRUE(QFileInfo::exists(kmx));
        EXPECT_EQ(notices, 0);
        TfrmModelsBase *w = FindModelsBaseWindow(app.ctx);
        ASSERT_TRUE(w);
        EXPECT_FALSE(w->IsLoaded());
        EXPECT_EQ(w->lvwElements()->topLevelItemCount(), 0);
        // Closes the window and runs its deferred deletion. It also closes the base, so the next
        // start opens the file again, as a new program start would.
        w->findChild<QAbstractButton *>("btnClose")->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        kv::CloseModelsBase();
    }
    // The same base sound: the list reaches its model and goes.
    writeBytes(app.paths.ModelsBaseFile(), rawmodels::make(1, 30000, cfbtest::Siblings::RightChain).bytes());
    messages.clear();
    EXPECT_TRUE(ImportAutoRunFiles(app.ctx, nullptr));
    EXPECT_EQ(errors(), QStringList{});
    // Now the list is applied, so the file is removed.
    EXPECT_FALSE(QFileInfo::exists(kmx));
    TfrmModelsBase *w = FindModelsBaseWindow(app.ctx);
    ASSERT_TRUE(w && w->IsLoaded());
    EXPECT_EQ(w->CurrentEntry(), 1);
    ASSERT_EQ(w->lvwElements()->topLevelItemCount(), 1);
    EXPECT_EQ(w->lvwElements()->topLevelItem(0)->text(0), rawmodels::modelName(1, 7));
    EXPECT_EQ(w->lvwElements()->topLevelItem(0)->text(1), "3");
}

// Every road that opens the base refuses a damaged one with the same reason:
// the window, and adding the current part base as a model.
TEST_F(ModelsWindow, EveryRoadToADamagedBaseTellsTheReason)
{
    rawmodels::Base b = rawmodels::make(3, 2, cfbtest::Siblings::RightChain);
    // The last section's right link points to the first section, so following the links would
    // never end.
    b.d[b.sections[2]].right = b.sections[0];   // the sections run in a circle
    writeBytes(app.paths.ModelsBaseFile(), b.bytes(12));
    const QString reason = QStringLiteral("Файл базы моделей \"%1\" повреждён.\rКаталог файла хранилища повреждён.")
                               .arg(app.paths.ModelsBaseFile());
    TfrmModelsBase *w = CreateModelsBaseWindow(app.ctx);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, kv::MsgKind::Error);
    EXPECT_EQ(messages[0].text, reason);
    EXPECT_FALSE(w->IsLoaded());
    messages.clear();
    FakeGroupWindow group(app.ctx);
    // guarded wraps the call that shows the refusal. The test expects it to report false here,
    // with the one message recorded.
    EXPECT_FALSE(app.ui.guarded([&] { AddModelToGroup(app.ctx, &group.doc, nullptr); }));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, reason);
}

// The reason a damaged base is refused stands over the main window, in a real
// box, on both roads that open the window: "Модели" and the start-up's
// AutoRun, where the models window is not yet in the frame when it tells.
TEST_F(ModelsWindow, ADamagedBaseIsToldOverTheMainWindow)
{
    rawmodels::Base b = rawmodels::make(3, 2, cfbtest::Siblings::RightChain);
    b.d[b.sections[2]].right = b.sections[0];   // the sections run in a circle
    writeBytes(app.paths.ModelsBaseFile(), b.bytes(12));
    writeBytes(app.paths.AutoRunFolder() + "a.kmx", kv::toCp1251("[MODELS]\r\nCOUNT=1\r\n1=\"Стол\",3\r\n"));
    frame.area.setGeometry(300, 200, 900, 650);
    frame.area.show();
    // Removes the answering hook and turns on real message boxes, so a modal QMessageBox opens and
    // blocks until something accepts it.
    const auto real = kv::test::ScopedSet(app.ui.onMessage, std::function<kv::ModalResult(const kv::ShownMessage &)>{});
    app.ui.realMessages = true;
    const struct
    {
        const char *road;
        std::function<void()> open;
    } roads[] = {
        {"Модели", [&] { CreateModelsBaseWindow(app.ctx); }},
        {"AutoRun", [&] { ImportAutoRunFiles(app.ctx, nullptr); }},
    };
    // Each road opens the damaged base once. The list file written above gives AutoRun something
    // to import.
    for (const auto &r : roads) {
        SCOPED_TRACE(r.road);
        QWidget *over = nullptr;
        QRect box;
        QTimer poll;
        // The box runs its own event loop, so this timer still fires while the road's call is
        // blocked. It records the window the box belongs to and where the box stands, then accepts
        // the box.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *m = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!m) return;
            over = m->parentWidget() ? m->parentWidget()->window() : nullptr;
            box = m->frameGeometry();
            m->accept();
        });
        poll.start(10);
        r.open();
        poll.stop();
        EXPECT_EQ(over, &frame.area);
        // The box's centre must lie within the frame's area, so the box is shown over it.
        EXPECT_TRUE(frame.area.frameGeometry().contains(box.center())) << box.center().x() << "," << box.center().y();
        // A window made by the road is closed and deleted. The base is closed too, so the second
        // road meets the damaged file again.
        if (TfrmModelsBase *w = FindModelsBaseWindow(app.ctx)) {
            w->SetShuttingDown();
            w->CloseChild();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        kv::CloseModelsBase();
    }
    app.ui.realMessages = false;
}

TEST_F(ModelsWindow, AutoRunDesignerFileDeletedOnlyAfterImport)
{
    // A part list file for a designer import, written in CP1251.
    writeBytes(app.paths.AutoRunFolder() + "good.dkm", kv::toCp1251("[1]\r\nShifr=Бок\r\nW=700\r\nH=500\r\nQuantity=2\r\n"));
    EXPECT_TRUE(ImportAutoRunFiles(app.ctx, nullptr));
    // Removed only because the import made a window.
    EXPECT_FALSE(QFileInfo::exists(app.paths.AutoRunFolder() + "good.dkm"));
    ASSERT_EQ(groupWindows(), 1);
    kv::PartBaseDocument *doc = kv::PartBaseDocument::OpenDocuments().last();
    // The suggested name uses the file's stem with a .kdx extension, and the document has no file
    // yet.
    EXPECT_EQ(doc->SuggestedName, "good.kdx");
    EXPECT_TRUE(doc->Untitled);

    // Without a frame nothing can be made: the file stays for the next start.
    app.ctx.setMainWindow(nullptr);
    writeBytes(app.paths.AutoRunFolder() + "kept.dkm", "[1]\r\nShifr=x\r\n");
    ImportAutoRunFiles(app.ctx, nullptr);
    EXPECT_TRUE(QFileInfo::exists(app.paths.AutoRunFolder() + "kept.dkm"));
}

TEST_F(ModelsWindow, AddModelDialogWritesTheGroupAsANewModel)
{
    seed();
    TMdiChild *g = frame.NewGroupWindow();
    ASSERT_TRUE(g);
    kv::PartBaseDocument *doc = kv::PartBaseDocument::OpenDocuments().last();
    doc->table().AppendRecord({"Полка", 600, 300, 4, 0, 0, 0, 0, 0, 1});
    const auto hook = kv::test::ScopedSet(app.ui.onModal, [](QDialog &d) {
        auto *p = qobject_cast<TfrmModelParams *>(&d);
        if (!p) return int(QDialog::Rejected);
        // Spaces around the name are trimmed, so the model is found below by the trimmed name.
        p->edName()->setText("  Полка навесная ");
        // Row 1 is the second real section, "Спальни", because the list holds no pseudo-sections.
        p->lbxSections()->setCurrentRow(1);
        p->bbOk()->click();
        return p->result();
    });
    AddModelToGroup(app.ctx, doc, nullptr);
    kv::TmdlModelSectionList list;
    kv::LoadSections(list, kv::ModelsRootStorage(), true);
    kv::TmdlModelInfo *m = kv::FindModelByName(list, "Полка навесная");
    ASSERT_TRUE(m);
    // Seed used "mdl0" and "mdl1", so the new parts table takes "mdl2".
    EXPECT_EQ(m->PartsTable, "mdl2");
    EXPECT_TRUE(QFileInfo::exists(kv::ModelTablePath(app.paths, "mdl2")));
}

TEST_F(ModelsWindow, MenuImportsMakeUntitledWindowsOrNone)
{
    // The txt import gets the text file's path, and any other file dialog gets the old-version
    // file.
    app.ui.onFile = [this](const kv::FileChoice &c) {
        return c.defaultExt == "txt" ? app.paths.ExportFolder() + "parts.txt" : app.paths.DetalsFolder() + "old.de1";
    };
    // Material 7 is added to the own materials table, and the hook below chooses it in the
    // material dialog.
    kv::Query::Exec("Insert into " + kv::Query::QuotePath(app.paths.OwnMaterialsTable()) + " Values(?, ?)",
                    {"ЛДСП", 7});
    app.ui.onModal = [](QDialog &d) { return ChooseMaterial(d, 7); };
    // Two parts in CP1251. The second line carries further fields after width and height.
    writeBytes(app.paths.ExportFolder() + "parts.txt", kv::toCp1251("Бок\t700\t500\r\nПолка\t600\t300\t2\t1\t1\r\n"));
    ImportTextFile(app.ctx, nullptr);
    ASSERT_EQ(groupWindows(), 1);
    kv::PartBaseDocument *doc = kv::PartBaseDocument::OpenDocuments().last();
    EXPECT_EQ(kv::ReadParts(doc->table()).size(), 2);
    // The material chosen in the dialog is stored on the imported part.
    EXPECT_EQ(kv::ReadParts(doc->table()).value(1).Material, 7);

    // A file that is not text says so and opens nothing.
    for (const QByteArray &binary : {QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(8, '\0') + "IHDR",
                                     QByteArray("A\x01\x02\t1\t2\r\n")}) {
        writeBytes(app.paths.ExportFolder() + "parts.txt", binary);
        messages.clear();
        ImportTextFile(app.ctx, nullptr);
        EXPECT_EQ(groupWindows(), 1);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages.back().text, "Ошибка импорта данных!");
    }

    // A malformed 1.x list makes no window and says so.
    writeBytes(app.paths.DetalsFolder() + "old.de1", "((\"a\" 1 x 0 3))");
    app.ui.guarded([&] { ImportOldVersion(app.ctx, nullptr); });
    EXPECT_EQ(groupWindows(), 1);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().text, "Ошибка импорта базы деталей.");
    // A valid list of two parts makes a second part-base window.
    writeBytes(app.paths.DetalsFolder() + "old.de1", "((\"a\" 100 50 1 3) (\"b\" 10 5 0 1))");
    ImportOldVersion(app.ctx, nullptr);
    EXPECT_EQ(groupWindows(), 2);
    doc = kv::PartBaseDocument::OpenDocuments().last();
    const QList<kv::ImportedPart> parts = kv::ReadParts(doc->table());
    ASSERT_EQ(parts.size(), 2);
    // The second part's Rotate value comes through as 1.
    EXPECT_EQ(parts[1].Rotate, 1);
}

TEST_F(ModelsWindow, PrintListOfTheChosenModels)
{
    // Keeps the engine's printer setting for the test's lifetime.
    const kv::test::ScopedEnginePrinter keepPrinter;
    seed();
    // Writes the report templates that the reports folder is missing, so printing finds its
    // template.
    kv::WriteMissingReports(app.paths.ReportsFolder());
    TfrmModelsBase w(app.ctx);
    // Row 1 in name order is Шкаф.
    w.lvwElements()->topLevelItem(1)->setCheckState(0, Qt::Checked);
    int pages = 0;
    // Each report the program runs is handed to this hook. A successful Prepare gives the page
    // count.
    app.ui.onReports<TrpReport>([&](TrpReport &r) {
        if (r.Prepare()) pages = r.EMFPages().Count();
    });
    // The print list holds ticked models only, with their quantities; ticking gave Шкаф 1.
    EXPECT_EQ(w.PrintList(), (QList<QPair<QString, int>>{{"Шкаф", 1}}));
    w.findChild<QAbstractButton *>("btnPrint")->click();
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(messages.empty());
}

} // namespace

// A part base made by "Создать" takes no more copies of one part than a run
// takes: a model chosen more often (a model list file can ask for any
// number) or a part that comes to more refuses the part base with the model
// or the part named, and no window is made.
TEST_F(ModelsWindow, CreateRefusesMoreCopiesOfAPartThanARunTakes)
{
    seed();
    const QString tooMany =
        "Ошибка создания базы деталей.\r%1: Значение поля \"Количество\" не может быть больше 65535.";
    const struct
    {
        int table, cupboard;
        QString message;
        int side;
    } cases[] = {
        {65535, 0, {}, 65535},
        {32767, 32768, {}, 65535},
        {65536, 0, tooMany.arg("Модель \"Стол\""), 0},
        {2147483647, 0, tooMany.arg("Модель \"Стол\""), 0},
        {1, 65536, tooMany.arg("Модель \"Шкаф\""), 0},
        {40000, 30000, tooMany.arg("Деталь \"Бок\""), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.table) + " + " + std::to_string(c.cupboard));
        const QString list = app.paths.TempFolder() + "chosen.kmx";
        kv::WriteModelListFile(list, {{"Стол", c.table}, {"Шкаф", c.cupboard}});
        // A new window for each case, filled from the case's list file.
        TfrmModelsBase w(app.ctx);
        QStringList notFound;
        QList<int> counts;
        w.ApplyModelLists({list}, notFound, counts);
        const int windows = groupWindows();
        // Counts are taken before the click, so only what "Создать" adds is compared.
        const size_t before = messages.size();
        w.findChild<QAbstractButton *>("btnCreate")->click();
        if (c.message.isEmpty()) {
            EXPECT_EQ(messages.size(), before);
            ASSERT_EQ(groupWindows(), windows + 1);
            kv::PartBaseDocument *doc = kv::PartBaseDocument::OpenDocuments().last();
            int side = 0;
            for (doc->table().First(); !doc->table().Eof(); doc->table().Next())
                if (doc->table().FieldByName("Name")->AsString() == "Бок")
                    side = doc->table().FieldByName("Many")->AsInteger();
            EXPECT_EQ(side, c.side);
            continue;
        }
        ASSERT_EQ(messages.size(), before + 1);
        EXPECT_EQ(messages.back().text, c.message);
        EXPECT_EQ(messages.back().kind, kv::MsgKind::Error);
        EXPECT_EQ(groupWindows(), windows);
        // A refused create leaves no working table in the temp folder.
        EXPECT_FALSE(QFileInfo::exists(app.paths.TempFolder() + "OpenElem.dbf"));
    }
}

// The quantity dialog takes a model's quantity within what "Создать" takes:
// one typed beyond it, or brought beyond it by a model list file, is shown
// as it is and refused at "Да"; the row keeps its quantity.
TEST_F(ModelsWindow, TheQuantityDialogRefusesMoreCopiesThanAPartBaseTakes)
{
    seed();
    const QString list = app.paths.TempFolder() + "chosen.kmx";
    // 70000 is above the dialog's range of 0 to 65535.
    kv::WriteModelListFile(list, {{"Стол", 70000}});
    TfrmModelsBase w(app.ctx);
    QStringList notFound;
    QList<int> counts;
    w.ApplyModelLists({list}, notFound, counts);
    QTreeWidget *rows = w.lvwElements();
    ASSERT_EQ(rows->topLevelItemCount(), 1);
    rows->setCurrentItem(rows->topLevelItem(0));
    const struct
    {
        const char *typed;
        const char *shown;
        QString message;
    } cases[] = {
        {nullptr, "70000", "Введите число от 0 до 65535."},   // as the file brought it
        {"65536", "70000", "Введите число от 0 до 65535."},
        {"65535", "65535", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "as brought");
        QString shownAtStart;
        const size_t before = messages.size();
        const auto hook = kv::test::ScopedSet(app.ui.onModal, [&](QDialog &d) {
            auto *q = qobject_cast<TfrmChangeQuantity *>(&d);
            EXPECT_NE(q, nullptr);
            if (!q) return int(QDialog::Rejected);
            // Result starts as Rejected, so a refused Ok, which leaves the dialog open, reads as
            // Rejected below.
            d.setResult(QDialog::Rejected);
            d.show();
            shownAtStart = q->seQuantity()->text();
            if (c.typed) q->seQuantity()->setText(c.typed);
            QAbstractButton *ok = d.findChild<QAbstractButton *>("bbOk");
            // A real mouse click on Ok, so the button's own handling with its range check runs.
            QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
            const int r = d.result();
            // A dialog still open after Ok refused its input. Rejecting it ends the dialog before
            // the result is returned.
            if (d.isVisible()) d.reject();
            return r;
        });
        const QString was = rows->topLevelItem(0)->text(1);
        w.QuantityActionExecute();
        if (!c.typed) {
            EXPECT_EQ(shownAtStart, "70000");
        }
        if (c.message.isEmpty()) {
            EXPECT_EQ(messages.size(), before);
        } else {
            ASSERT_EQ(messages.size(), before + 1);
            EXPECT_EQ(messages.back().text, c.message);
            // A refused value leaves the row's quantity as it was.
            EXPECT_EQ(rows->topLevelItem(0)->text(1), was);
        }
        // The first two cases keep 70000, and the last accepts 65535.
        EXPECT_EQ(rows->topLevelItem(0)->text(1), c.shown);
    }
}

// A base of 300 sections: a section added ("Яблони", last by its name, then
// "Аистов", first) is selected and drawn whole in the navigator at once.
TEST_F(ModelsWindow, ASectionAddedToALongListIsDrawnInTheNavigatorAtOnce)
{
    kv::OpenModelsBase(app.paths.ModelsBaseFile());
    {
        kv::TmdlModelSectionList list;
        // Names "Раздел 001" to "Раздел 300", zero-padded to three digits, so they sort in number
        // order.
        for (int i = 1; i <= 300; ++i) {
            kv::TmdlModelSection &s = list.Add();
            s.Name = QStringLiteral("Раздел %1").arg(i, 3, 10, QChar('0'));
            s.StorageName = kv::NextSectionStorageName(list);
            s.CreateStorage();
        }
    }
    TfrmModelsBase w(app.ctx);
    w.resize(800, 500);
    w.show();
    // Waits until the window is shown, so the navigator has its real size and item rectangles mean
    // something.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    TgwOutlookList *nav = w.Navigator();
    // 300 sections plus the two pseudo-sections.
    ASSERT_EQ(nav->Items()->Count(), 302);
    // "Яблони" sorts after every "Раздел" entry and "Аистов" before them, so the new entry lands
    // at either end of the long list.
    for (const char *name : {"Яблони", "Аистов"}) {
        SCOPED_TRACE(name);
        const auto hook = kv::test::ScopedSet(app.ui.onModal, [&](QDialog &d) {
            auto *in = qobject_cast<TInputNameForm *>(&d);
            if (!in) return int(QDialog::Rejected);
            in->edName()->setText(QString::fromUtf8(name));
            return int(QDialog::Accepted);
        });
        w.AddSectionActionExecute();
        // Lets pending layout and scrolling run before the item's place is read.
        QApplication::processEvents();
        TgwOutlookListItem *it = nav->GetSelectedItem();
        ASSERT_NE(it, nullptr);
        EXPECT_EQ(it->Text(), QString::fromUtf8(name));
        const QRect r = nav->GetItemRect(it, 0);
        EXPECT_FALSE(r.isEmpty()) << "not in sight";
        // The item must lie wholly inside the navigator, not only exist in the list.
        EXPECT_TRUE(nav->rect().contains(r)) << r.y() << " of " << nav->height();
    }
}
