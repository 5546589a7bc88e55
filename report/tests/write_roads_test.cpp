// Every road of the preview that writes a file the user names (the prepared
// report, each export, the PDF of the virtual printer) and the print job it
// hands to a queue: a file there is replaced only when the user says so, by
// the name that will be written; a full disk is told and leaves the old file
// and nothing half-written, and no queue gets a job cut short.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "platform/printing.h"
#include "platform/savefile.h"
#include "platform/testsupport/cupsqueue.h"
#include "platform/testsupport/fakeui.h"
#include "platform/testsupport/filesizelimit.h"
#include "platform/testsupport/writeroad.h"
#include "report/building/report.h"
#include "report/model/memo.h"
#include "report/model/views.h"
#include "report/output/textexports.h"
#include "report/windows/preview.h"
#include "report/windows/printdialog.h"
#include "report/windows/winpos.h"

using kv::ModalResult;

namespace {

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// One road: the save dialog's filter (1 the prepared report, then the
// exports), or the print button with the virtual printer.
struct Road
{
    QString what;
    QString ext;
    int filter = 1;
    bool print = false;
};

struct WriteRoads : ::testing::Test
{
    QTemporaryDir dir;
    kv::test::FakeUi ui;
    TrpReport report;
    std::unique_ptr<TrpPreviewForm> form;
    TrpTextExport text;
    TrpCSVExport csv;
    TrpHTMExport html;
    TrpRTFExport rtf;

    void SetUp() override
    {
        SetPaperHandler([](TrpPaperRequest &p, TrpPageMetrics &m) { m = rpVirtualMetrics(p.Width, p.Height); });
        rpSetWindowPositionStore(dir.filePath(QStringLiteral("pos.ini")));
        for (TrpExportFilter *f : std::initializer_list<TrpExportFilter *>{&text, &csv, &html, &rtf}) f->ShowDialog = false;
        // Pages that say their number, enough of them for every output to
        // pass the limit of the full disk below.
        TrpEMFPages &pages = report.EMFPages();
        TrpPage page;
        for (int i = 0; i < 60; ++i) {
            pages.AddPage(page);
            TrpMemoView m;
            m.Name = QStringLiteral("Memo1");
            m.SetBounds(40, 40, 400, 24);
            m.Memo = {QStringLiteral("Лист %1 из ведомости остатков").arg(i + 1)};
            pages.AppendView(i, m);
        }
        form = std::make_unique<TrpPreviewForm>();
        kv::AttachUi(form.get(), &ui);
        form->resize(640, 480);
        form->Connect(report);
        ui.onModal = [](QDialog &d) {
            return int(qobject_cast<TrpPrintForm *>(&d) ? QDialog::Accepted : QDialog::Rejected);
        };
    }
    void TearDown() override
    {
        form.reset();
        rpSetWindowPositionStore(QString());
        SetPaperHandler({});
    }

    QList<Road> roads() const
    {
        QList<Road> out{{"prepared report", ".rpp", 1, false}};
        for (int i = 0; i < rpExportFilters().size(); ++i)
            out << Road{rpExportFilters()[i].Description, rpExportFilters()[i].Mask.mid(1), i + 2, false};
        out << Road{"virtual printer", ".pdf", 1, true};
        return out;
    }

    // The user names `typed` in the chooser of `road`; a second chooser
    // (after "Нет") is cancelled. The number of choosers opened.
    int take(const Road &road, const QString &typed)
    {
        int choosers = 0;
        ui.onFile = [&](kv::FileChoice &c) {
            if (choosers++) return QString();
            c.filterIndex = road.filter;
            return typed;
        };
        if (road.print) form->PrintBtnClick();
        else form->SaveBtnClick();
        ui.onFile = nullptr;
        return choosers;
    }
};

} // namespace

// "список" and "список.<ext>" typed over an existing "список.<ext>": the
// question names the file that would go; "Нет" keeps it and opens the
// chooser again, "Да" writes it.
TEST_F(WriteRoads, AFileIsReplacedOnlyWhenTheUserSaysSo)
{
    ASSERT_EQ(roads().size(), 6);
    for (const Road &road : roads())
        for (bool typedWithExt : {false, true})
            for (ModalResult answer : {ModalResult::No, ModalResult::Yes}) {
                SCOPED_TRACE(road.what.toStdString() + (typedWithExt ? ", with its extension" : ", without")
                             + (answer == ModalResult::Yes ? ", Да" : ", Нет"));
                const QString target = dir.filePath(QStringLiteral("список") + road.ext);
                writeBytes(target, "old file");
                kv::test::ScopedAnswers answers(ui, {answer});
                const int choosers = take(road, typedWithExt ? target : dir.filePath(QStringLiteral("список")));
                ASSERT_GE(answers.shown().size(), 1u);
                EXPECT_EQ(answers.shown()[0].text, kv::ReplaceFileQuestion(target));
                EXPECT_EQ(answers.shown()[0].buttons, kv::MsgButtons::YesNo);
                EXPECT_EQ(answers.shown().size(), 1u) << answers.shown().back().text.toStdString();
                if (answer == ModalResult::No) {
                    EXPECT_EQ(kv::test::BytesOf(target), "old file");
                    EXPECT_EQ(choosers, 2);
                } else {
                    EXPECT_NE(kv::test::BytesOf(target), "old file");
                    EXPECT_GT(kv::test::BytesOf(target).size(), 200);
                    EXPECT_EQ(choosers, 1);
                }
                EXPECT_EQ(form->PageCount(), 60);
            }
}

// A new name is not asked about.
TEST_F(WriteRoads, ANewFileIsWrittenWithoutAQuestion)
{
    for (const Road &road : roads()) {
        SCOPED_TRACE(road.what.toStdString());
        kv::test::ScopedAnswers answers(ui);
        take(road, dir.filePath(QStringLiteral("новый")));
        EXPECT_TRUE(answers.shown().empty()) << answers.shown()[0].text.toStdString();
        EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("новый") + road.ext)));
    }
}

// A disk that fills while a road writes: told in Russian with the reason, the
// old file as it was, nothing half-written under the name or beside it.
TEST_F(WriteRoads, AFullDiskIsToldAndLeavesTheOldFile)
{
    for (const Road &road : roads()) {
        SCOPED_TRACE(road.what.toStdString());
        const QString target = dir.filePath(QStringLiteral("список") + road.ext);
        writeBytes(target, "old file");
        const QStringList before = QDir(dir.path()).entryList(QDir::Files);
        kv::test::ScopedAnswers answers(ui, {ModalResult::Yes});
        {
            const kv::test::FileSizeLimit full(200);
            take(road, target);
        }
        ASSERT_EQ(answers.shown().size(), 2u);
        const kv::ShownMessage &told = answers.shown()[1];
        EXPECT_EQ(told.kind, kv::MsgKind::Error);
        // The reason on its line, as the system gives it for the limit.
        EXPECT_EQ(told.text, kv::WriteErrorText(target, kv::FileErrorReason(EFBIG)));
        EXPECT_EQ(kv::test::BytesOf(target), "old file");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
        EXPECT_EQ(form->PageCount(), 60);
    }
}

// The job of a queue is drawn into a temporary file first: one cut short by
// a full disk is told and never handed to the queue (the private queue of
// .ci/with-cups; elsewhere there is none to try).
TEST_F(WriteRoads, NoQueueGetsAJobCutShort)
{
    const QString queue = kv::test::OwnPrintQueue();
    if (queue.isEmpty()) {
        std::printf("(the print queue is not tried: no scheduler of our own, see .ci/with-cups)\n");
        return;
    }
    rpAssignPrintSystem(kv::CreateQtPrintSystem());
    struct Restore
    {
        ~Restore() { rpAssignPrintSystem(nullptr); }
    } restore;
    const int index = int(rpPrinter().Printers().indexOf(queue));
    ASSERT_GE(index, 0) << "the print system does not list " << queue.toStdString();
    rpPrinter().SetPrinterIndex(index);
    for (bool full : {true, false}) {
        SCOPED_TRACE(full ? "full disk" : "room enough");
        const QSet<QString> before = kv::test::QueueJobs(queue);
        kv::test::ScopedAnswers answers(ui);
        {
            std::optional<kv::test::FileSizeLimit> limit;
            if (full) limit.emplace(200);
            form->PrintBtnClick();
        }
        const QSet<QString> jobs = kv::test::QueueJobs(queue) - before;
        EXPECT_TRUE(ui.files.empty());
        if (full) {
            EXPECT_TRUE(jobs.isEmpty()) << jobs.values().join(' ').toStdString();
            ASSERT_EQ(answers.shown().size(), 1u);
            EXPECT_TRUE(answers.shown()[0].text.startsWith(QStringLiteral("Печать не выполнена.")))
                << answers.shown()[0].text.toStdString();
            EXPECT_TRUE(answers.shown()[0].text.contains(QStringLiteral("Файл слишком велик.")));
        } else {
            EXPECT_EQ(jobs.size(), 1);
            EXPECT_TRUE(answers.shown().empty()) << answers.shown()[0].text.toStdString();
        }
    }
}
