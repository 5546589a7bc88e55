// A report connected to the user interface of its window: its failures as
// boxes under "Error", the password prompt, the scripts' INPUT and
// MESSAGEBOX, and the progress window of printing and exporting with Cancel.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include "platform/printing.h"
#include "platform/testsupport/cupsqueue.h"
#include "platform/testsupport/fakeui.h"
#include "platform/testsupport/pdf.h"
#include "platform/testsupport/scoped.h"
#include "report/building/report.h"
#include "report/core/utils.h"
#include "report/model/memo.h"
#include "report/model/page.h"
#include "report/model/prepared.h"
#include "report/output/printer.h"
#include "report/output/textexports.h"
#include "report/windows/dialogs.h"
#include "report/windows/progress.h"
#include "report/windows/reportui.h"

namespace {

// Adds a memo named Memo1 with fixed bounds to the first design page. The unique_ptr is moved into
// AddView, so the caller keeps only the raw pointer that AddView returns, cast back to the memo
// type.
TrpMemoView *addMemo(TrpReport &r, const QString &text, const QStringList &script = {})
{
    auto memo = std::make_unique<TrpMemoView>();
    memo->Name = QStringLiteral("Memo1");
    memo->SetBounds(40, 40, 400, 24);
    memo->Memo = {text};
    memo->PrintScript = script;
    return static_cast<TrpMemoView *>(r.Pages().GetPage(0)->AddView(std::move(memo)));
}

// Reads the first view of the first prepared page, joining its lines with '|'. It gives an empty
// string when no page was built or the page has no views, so a failed build compares as "".
QString firstText(TrpReport &r)
{
    TrpPage *p = r.EMFPages().UnpackPage(0);
    return p && p->ViewCount() > 0 ? p->View(0)->Memo.join('|') : QString();
}

// Each test gets a fresh temporary folder, a fake UI and a report created with window as its
// parent. SetUp wires the report to the fake UI before any test body runs. TearDown sets the
// engine's dialogs back to nullptr, so no later test reaches the ui member that is destroyed with
// this fixture.
struct Connected : ::testing::Test
{
    QTemporaryDir dir;
    kv::test::FakeUi ui;
    QObject window;
    TrpReport *report = new TrpReport(&window);

    void SetUp() override { rpConnectUi(*report, ui); }
    void TearDown() override { rpEngine().SetDialogs(nullptr); }
    // Saves into the fixture's temporary folder and returns the full path. The save result is not
    // checked, so a failed save only shows up later as a load failure.
    QString saved(TrpReport &r, const QString &name)
    {
        const QString file = dir.filePath(name);
        r.SaveToFile(file);
        return file;
    }
};

} // namespace

TEST_F(Connected, LoadingAndBuildingFailuresComeAsBoxesUnderError)
{
    // A case with an empty message must show no box at all. Otherwise exactly one box must appear
    // with that caption and text. The caption keeps its default unless a case gives its own, as
    // the empty-file case does.
    struct Case
    {
        const char *what;
        std::function<QString(Connected &)> file;
        TrpLoadResult result;
        QString message;
        QString caption = LoadEngineString(55206);
    };
    const Case cases[] = {
        {"missing file", [](Connected &c) { return c.dir.filePath("none.rpf"); }, TrpLoadResult::Missing, {}},
        {"empty file",
         [](Connected &c) {
             const QString file = c.dir.filePath("empty.rpf");
             QFile f(file);
             // Opening WriteOnly creates a zero-byte file, which is closed when f goes out of
             // scope at the end of the lambda.
             f.open(QIODevice::WriteOnly);
             return file;
         },
         TrpLoadResult::Failed, QStringLiteral("Файл шаблона отчета \"empty.rpf\" пуст."), QStringLiteral("Ошибка")},
        {"newer version",
         [](Connected &c) {
             TrpReport r;
             const QString file = c.saved(r, "v26.rpf");
             QFile f(file);
             // ReadWrite does not truncate, so this overwrites only the first byte of a valid
             // saved template and leaves the rest as it was.
             f.open(QIODevice::ReadWrite);
             f.write(QByteArray(1, char(26)));
             return file;
         },
         TrpLoadResult::Failed, LoadEngineString(55345)},
        {"garbage", [](Connected &c) {
             const QString file = c.dir.filePath("bad.rpf");
             QFile f(file);
             f.open(QIODevice::WriteOnly);
             // The explicit length of 11 (one byte, five zero bytes, one byte and "junk") is
             // needed, because without it the byte array would stop at the first zero byte.
             f.write(QByteArray("\x19\x00\x00\x00\x00\x00\xC8junk", 11));
             return file;
         },
         TrpLoadResult::Failed, LoadEngineString(55345)},
        {"whole template", [](Connected &c) {
             TrpReport r;
             addMemo(r, QStringLiteral("Лист"));
             return c.saved(r, "good.rpf");
         },
         TrpLoadResult::Loaded, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh ScopedAnswers for each case, so shown() holds only the boxes of this one load.
        kv::test::ScopedAnswers boxes(ui);
        const QString file = c.file(*this);
        EXPECT_EQ(rpLoadTemplate(*report, file), c.result);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(boxes.shown().empty());
            continue;
        }
        // Failing loads must report once; a second box for the same failure breaks this.
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].caption, c.caption);
        EXPECT_EQ(boxes.shown()[0].text, c.message);
    }
    // A build error says which name is unknown, once, and builds nothing.
    addMemo(*report, QStringLiteral("[NOSUCHNAME]"));
    kv::test::ScopedAnswers boxes(ui);
    // The report still holds the last loaded template, good.rpf, with the memo above added to it,
    // so the unknown name is the only error.
    EXPECT_FALSE(report->Prepare());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_TRUE(boxes.shown()[0].text.contains("NOSUCHNAME")) << boxes.shown()[0].text.toStdString();
    EXPECT_EQ(report->EMFPages().Count(), 0);
}

TEST_F(Connected, AProtectedTemplateAsksForItsPassword)
{
    TrpReport r;
    addMemo(r, QStringLiteral("Секретный лист"));
    // The password mixes upper and lower case, so the "wrong case" case checks that a password
    // differing only in case is refused.
    r.Info.Protected = true;
    r.Info.Password = QStringLiteral("Цех-7");
    const QString file = saved(r, "protected.rpf");
    struct Case
    {
        const char *what;
        QString typed;   // empty: Cancel
        TrpLoadResult result;
        // The number of message boxes expected besides the prompt: one for a wrong password, none
        // for Cancel.
        int boxes;
    };
    const Case cases[] = {
        {"right password", QStringLiteral("Цех-7"), TrpLoadResult::Loaded, 0},
        {"wrong case", QStringLiteral("цех-7"), TrpLoadResult::Failed, 1},
        {"cancelled", QString(), TrpLoadResult::Failed, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int prompts = 0;
        // Every modal dialog must be the password form. The typed text goes into E1 and the dialog
        // is accepted. An empty typed text, or a dialog that is not the password form, is
        // rejected, so the test fails instead of waiting.
        const auto modal = kv::test::ScopedSet(ui.onModal, [&](QDialog &d) {
            auto *p = qobject_cast<TrpPasswForm *>(&d);
            EXPECT_TRUE(p);
            ++prompts;
            if (!p || c.typed.isEmpty()) return int(QDialog::Rejected);
            p->E1->setText(c.typed);
            return int(QDialog::Accepted);
        });
        kv::test::ScopedAnswers boxes(ui);
        EXPECT_EQ(rpLoadTemplate(*report, file), c.result);
        // The prompt comes exactly once per load: a wrong password is not asked for again.
        EXPECT_EQ(prompts, 1);
        EXPECT_EQ(int(boxes.shown().size()), c.boxes);
        if (c.result == TrpLoadResult::Loaded) {
            ASSERT_TRUE(report->Prepare());
            EXPECT_EQ(firstText(*report), QStringLiteral("Секретный лист"));
        } else {
            // the report holds one empty page and its name is "Untitled"
            EXPECT_EQ(report->Pages().Count(), 1);
            EXPECT_EQ(report->Pages().GetPage(0)->ViewCount(), 0);
            EXPECT_EQ(report->FileName, LoadEngineString(55209));
        }
    }
}

TEST_F(Connected, ScriptDialogsAskThroughTheWindowsUi)
{
    struct Case
    {
        const char *what;
        QStringList script;
        // A null modal means the case opens no dialog; its message box is answered from the queued
        // answers instead.
        std::function<int(QDialog &)> modal;
        std::vector<kv::ModalResult> answers;
        QString printed;
    };
    // A cancelled INPUT prints its default, 100. MESSAGEBOX prints the number of the answer given:
    // No gives 7 and Ok gives 1.
    const Case cases[] = {
        {"INPUT takes what is typed", {"X := INPUT('Длина', '100')"},
         [](QDialog &d) {
             EXPECT_EQ(d.objectName(), "rpInputBox");
             // no caption: a blank title, not one the window manager fills in
             EXPECT_FALSE(d.windowTitle().isEmpty());
             EXPECT_TRUE(d.windowTitle().trimmed().isEmpty());
             EXPECT_EQ(d.findChild<QLabel *>("Label1")->text(), "Длина");
             auto *e = d.findChild<QLineEdit *>("E1");
             EXPECT_EQ(e->text(), "100");
             e->setText("250");
             return int(QDialog::Accepted);
         },
         {}, "250"},
        {"INPUT cancelled keeps the default", {"X := INPUT('Длина', '100')"},
         [](QDialog &) { return int(QDialog::Rejected); }, {}, "100"},
        {"MESSAGEBOX Yes/No answered No", {"X := MESSAGEBOX('Дальше?', 'Вопрос', 36)"}, nullptr,
         {kv::ModalResult::No}, "7"},
        {"MESSAGEBOX OK/Cancel answered OK", {"X := MESSAGEBOX('Дальше?', 'Вопрос', 1)"}, nullptr,
         {kv::ModalResult::Ok}, "1"},
    };
    // One memo prints [X]. Each case replaces that memo's PrintScript, so the printed text is
    // whatever the script left in X.
    addMemo(*report, QStringLiteral("[X]"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        report->Pages().GetPage(0)->View(0)->PrintScript = c.script;
        const auto modal = kv::test::ScopedSet(ui.onModal, c.modal);
        // The INPUT cases queue no answers and return before the box checks.
        kv::test::ScopedAnswers boxes(ui, c.answers);
        ASSERT_TRUE(report->Prepare()) << report->LastBuildError.toStdString();
        EXPECT_EQ(firstText(*report), c.printed);
        if (c.answers.empty()) continue;
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].caption, "Вопрос");
        EXPECT_EQ(boxes.shown()[0].text, "Дальше?");
        // The box kind depends on the flag in the script text: 36 must give a confirmation box, 1
        // an information box.
        EXPECT_EQ(boxes.shown()[0].kind, c.script[0].contains("36") ? kv::MsgKind::Confirmation : kv::MsgKind::Information);
    }
}

// Pages that say their number.
static void numbered(TrpReport &r, int count)
{
    // Fills the prepared pages directly, without a build. It clears them, then appends count
    // copies of an empty page, each given one memo reading "Лист n" with n counted from 1.
    TrpEMFPages &pages = r.EMFPages();
    pages.Clear();
    TrpPage page;
    for (int i = 0; i < count; ++i) {
        pages.AddPage(page);
        TrpMemoView m;
        m.Name = QStringLiteral("Memo1");
        m.SetBounds(40, 40, 400, 24);
        m.Memo = {QStringLiteral("Лист %1").arg(i + 1)};
        pages.AppendView(i, m);
    }
}

// Cancel after the 50th page of 200.
class CancellingText : public TrpTextExport
{
public:
    // The number of pages ended so far, counted after the base class has written each one.
    int pages = 0;
    QString line;
    void EndPage() override
    {
        // The base call comes first, so page 50 is complete before Cancel is clicked.
        TrpTextExport::EndPage();
        if (++pages == 50) {
            TrpProgressForm *f = rpCurrentProgressForm();
            EXPECT_TRUE(f);
            if (!f) return;
            // At the end of the 50th page the label is expected to still read page 49 of 200.
            line = f->Label1->text();
            f->Button1->click();
        }
    }
};

TEST_F(Connected, ExportShowsProgressAndStopsOnCancel)
{
    // Every paper request is answered with virtual metrics, so no real printer is needed. The
    // handler is cleared again at the end of the test.
    SetPaperHandler([](TrpPaperRequest &p, TrpPageMetrics &m) { m = rpVirtualMetrics(p.Width, p.Height); });
    numbered(*report, 200);
    // Export: the window counts "Processing page: n from 200"; Cancel leaves no file.
    CancellingText text;
    text.ShowDialog = false;
    const QString file = dir.filePath("list.txt");
    // A cancelled export returns false and must leave nothing in the folder: neither list.txt nor
    // any other file beside it.
    EXPECT_FALSE(rpExportWithProgress(*report, text, file));
    EXPECT_EQ(text.pages, 50);
    EXPECT_EQ(text.line, LoadEngineString(55205) + "  49 " + LoadEngineString(55199) + " 200");
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    // An export to the end writes the file.
    TrpTextExport whole;
    whole.ShowDialog = false;
    // The same path is reused; only an export that runs to the end creates it.
    EXPECT_TRUE(rpExportWithProgress(*report, whole, file));
    EXPECT_TRUE(QFile::exists(file));
    SetPaperHandler({});
}

// Where a print goes: the virtual printer's PDF file, or the print queue of
// our own scheduler (only where there is one).
struct PrintTarget
{
    const char *what;
    // true: print through the print system to the test's own queue; false: write to the PDF file.
    bool queue;
};

// Cancel at "Printing page: 4" of 50, or on the last page, sends nothing: no
// job in the queue, no document with the scheduler, no PDF file, an older
// file of that name as it was. Printed to the end, the job (or the file)
// holds the 50 pages.
TEST_F(Connected, CancelWhilePrintingSendsNothing)
{
    SetPaperHandler([](TrpPaperRequest &p, TrpPageMetrics &m) { m = rpVirtualMetrics(p.Width, p.Height); });
    numbered(*report, 50);
    // An empty name means there is no scheduler of the test's own, and the queue target is skipped
    // with a printed note.
    const QString queue = kv::test::OwnPrintQueue();
    const QByteArray older("%PDF-1.4 an older print of this name\n");
    const PrintTarget targets[] = {{"virtual printer", false}, {"print queue", true}};
    for (const PrintTarget &t : targets) {
        SCOPED_TRACE(t.what);
        if (t.queue && queue.isEmpty()) {
            std::printf("(the print queue is not tried: no scheduler of our own, see .ci/with-cups)\n");
            continue;
        }
        // Undoes the print system on every way out of the iteration, including an early return
        // from a failed ASSERT, but only when this target assigned one.
        struct Restore
        {
            bool on;
            ~Restore()
            {
                if (on) rpAssignPrintSystem(nullptr);
            }
        } restore{t.queue};
        if (t.queue) {
            rpAssignPrintSystem(kv::CreateQtPrintSystem());
            const int index = int(rpPrinter().Printers().indexOf(queue));
            ASSERT_GE(index, 0) << "the print system does not list " << queue.toStdString();
            rpPrinter().SetPrinterIndex(index);
        }
        // 4 and 50 click Cancel when the label ends with that page; 0 prints all 50 pages. The
        // space is part of the suffix, so " 4" matches "… 4" but not "… 14".
        for (const int cancelAt : {4, 50, 0}) {
            SCOPED_TRACE(cancelAt ? "cancelled at page " + std::to_string(cancelAt) : std::string("printed to the end"));
            const bool cancel = cancelAt > 0;
            const QString pdf = dir.filePath(QStringLiteral("maps.pdf"));
            {
                // Rewrites the older content before every round, so each case checks whether that
                // content survives.
                QFile f(pdf);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(older);
            }
            // Snapshots of the jobs and spooled documents taken before printing, so only new ones
            // are compared afterwards.
            const QSet<QString> jobsBefore = t.queue ? kv::test::QueueJobs(queue) : QSet<QString>();
            const QSet<QString> spoolBefore = kv::test::SpooledDocuments();
            QPrinter printer(QPrinter::HighResolution);
            rpTargetPrinter(printer, pdf);
            // The queue target must give native output and the virtual printer must not, or the
            // rest of the round would test the wrong path.
            ASSERT_EQ(printer.outputFormat() == QPrinter::NativeFormat, t.queue);
            QString shown;
            QTimer watch;
            // A zero-interval timer fires whenever the event loop runs during printing. Each time
            // it reads the progress label and clicks Cancel once the wanted page shows. shown
            // keeps the last text read.
            QObject::connect(&watch, &QTimer::timeout, [&] {
                TrpProgressForm *f = rpCurrentProgressForm();
                if (!f) return;
                shown = f->Label1->text();
                if (cancel && shown.endsWith(QStringLiteral(" %1").arg(cancelAt))) f->Button1->click();
            });
            watch.start(0);
            rpPrintWithProgress(*report, printer, TrpPrintOptions());
            watch.stop();
            // The last label read must name the cancel page, or page 50 for a full print, after
            // two spaces.
            EXPECT_EQ(shown, LoadEngineString(55208) + QStringLiteral("  %1").arg(cancel ? cancelAt : 50));
            const QSet<QString> jobs = t.queue ? kv::test::QueueJobs(queue) - jobsBefore : QSet<QString>();
            const QSet<QString> documents = kv::test::SpooledDocuments() - spoolBefore;
            // Nothing but the file of that name is in the folder: no half-written one beside it.
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"maps.pdf"});
            QFile f(pdf);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray now = f.readAll();
            // The older file must stay as it was when printing is cancelled, and also for the
            // queue target, whose output goes to the queue and not to the file. A full virtual
            // print replaces it with 50 pages.
            if (cancel || t.queue) {
                EXPECT_TRUE(now == older) << "the older file was replaced: " << kv::test::PdfPageCount(pdf) << " pages";
            } else {
                EXPECT_EQ(kv::test::PdfPageCount(pdf), 50);
            }
            if (!t.queue || cancel) {
                EXPECT_TRUE(jobs.isEmpty()) << jobs.values().join(' ').toStdString();
                EXPECT_TRUE(documents.isEmpty()) << documents.values().join(' ').toStdString();
                continue;
            }
            // A full print to the queue adds exactly one job. Its spooled document must be among
            // the new ones and hold 50 pages.
            ASSERT_EQ(jobs.size(), 1);
            const QString sent = kv::test::SpooledDocument(*jobs.begin());
            EXPECT_TRUE(documents.contains(sent)) << sent.toStdString();
            EXPECT_EQ(kv::test::PdfPageCount(sent), 50);
        }
    }
    SetPaperHandler({});
}

// Two copies without collation on a device that cannot make copies (the
// PDF output of the virtual printer): each page comes twice.
TEST(VirtualPrinter, CopiesWithoutCollationRepeatEachPage)
{
    QTemporaryDir dir;
    SetPaperHandler([](TrpPaperRequest &p, TrpPageMetrics &m) { m = rpVirtualMetrics(p.Width, p.Height); });
    struct Case { bool collate; QList<int> order; };
    // With two copies the order is 1,1,2,2 without collation and 1,2,1,2 with it. Either way the
    // file holds 4 pages and the printer's own copy count stays 1, so the repeats come from
    // rpPrintPages itself.
    const Case cases[] = {{false, {1, 1, 2, 2}}, {true, {1, 2, 1, 2}}};
    for (const Case &c : cases) {
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString pdf = dir.filePath(QStringLiteral("copies%1.pdf").arg(c.collate));
        printer.setOutputFileName(pdf);
        QList<int> order;
        TrpPrintOptions o;
        o.Copies = 2;
        o.Collate = c.collate;
        QList<TrpPrintPage> pages(2);
        // The callback records each printed page index, counted from 1.
        rpPrintPages(printer, pages, o, [&](int i, TrpCanvas &, const TrpRect &) { order << i + 1; });
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(kv::test::PdfPageCount(pdf), 4);
        EXPECT_EQ(printer.copyCount(), 1);
    }
    SetPaperHandler({});
}
