// Every file the report engine writes, killed where a user's machine can kill
// it (platform/testsupport/killsweep.h: a real SIGKILL of a child at each step
// the write takes on the disk, in turn): the file and what is written beside
// it (an HTML page's pictures) as before or as the write leaves them, all
// together, and nothing left behind once the program has started again on
// the folder and met the export's journal.
#include "platform/filejournal.h"
#include "platform/testsupport/fakeui.h"
#include "platform/testsupport/killsweep.h"
#include "report/building/report.h"
#include "report/model/memo.h"
#include "report/model/page.h"
#include "report/model/views.h"
#include "report/output/textexports.h"
#include "report/windows/preview.h"
#include "report/windows/printdialog.h"
#include "report/windows/winpos.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// A prepared report of three pages, each with its line and a picture.
void fill(TrpReport &report)
{
    SetPaperHandler([](TrpPaperRequest &p, TrpPageMetrics &m) { m = rpVirtualMetrics(p.Width, p.Height); });
    report.ShowProgress = false;
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    TrpEMFPages &pages = report.EMFPages();
    TrpPage page;
    for (int i = 0; i < 3; ++i) {
        pages.AddPage(page);
        TrpMemoView m;
        m.Name = QStringLiteral("Memo1");
        m.SetBounds(40, 40, 400, 24);
        m.Memo = {QStringLiteral("Лист %1 из ведомости остатков").arg(i + 1)};
        pages.AppendView(i, m);
        TrpPictureView p;
        p.Name = QStringLiteral("Picture1");
        p.SetBounds(40, 80, 24, 16);
        p.Picture.load(rppkBitmap, bmp);
        pages.AppendView(i, p);
    }
}

// The user's folder before the write: an older file of the name.
void older(const QString &home, const QString &name)
{
    QFile f(home + QLatin1Char('/') + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("older");
}

// Started again: the journal of an export is met where the program meets it,
// at the next export of that name (an export into the program's folders is
// met at the start).
void meetJournal(const QString &home, const QString &name)
{
    EXPECT_TRUE(kv::RecoverJournal(home + QLatin1Char('/') + name + QStringLiteral(".sav~"), kv::JournalNames::Bare));
    kv::RemoveSaveLeftoversIn(home);
}

QList<kv::test::KillRoad> roads()
{
    const auto exportRoad = [](const char *name, const QString &file, auto makeFilter) {
        kv::test::KillRoad r;
        r.name = name;
        r.prepare = [file](const QString &home) { older(home, file); };
        r.save = [file, makeFilter](const QString &home, const std::function<void()> &arm) {
            TrpReport report;
            fill(report);
            auto filter = makeFilter();
            filter->ShowDialog = false;
            arm();
            ASSERT_TRUE(report.ExportPrepared(*filter, home + QLatin1Char('/') + file));
        };
        r.restart = [file](const QString &home) { meetJournal(home, file); };
        return r;
    };
    QList<kv::test::KillRoad> out;
    out << exportRoad("text export", QStringLiteral("Ведомость.txt"), [] { return std::make_unique<TrpTextExport>(); });
    out << exportRoad("HTML export with pictures", QStringLiteral("Ведомость.htm"), [] {
        auto f = std::make_unique<TrpHTMExport>();
        f->ExportPictures = true;
        return f;
    });
    {
        kv::test::KillRoad r;
        r.name = "report template saved";
        r.prepare = [](const QString &home) { older(home, QStringLiteral("Ведомость.rpf")); };
        r.save = [](const QString &home, const std::function<void()> &arm) {
            TrpReport report;
            arm();
            report.SaveToFile(home + QStringLiteral("/Ведомость.rpf"));
        };
        r.restart = [](const QString &home) { kv::RemoveSaveLeftoversIn(home); };
        out << r;
    }
    {
        kv::test::KillRoad r;
        r.name = "prepared report saved";
        r.prepare = [](const QString &home) { older(home, QStringLiteral("Ведомость.rpp")); };
        r.save = [](const QString &home, const std::function<void()> &arm) {
            TrpReport report;
            fill(report);
            arm();
            report.SavePrepared(home + QStringLiteral("/Ведомость.rpp"));
        };
        r.restart = [](const QString &home) { kv::RemoveSaveLeftoversIn(home); };
        out << r;
    }
    {
        kv::test::KillRoad r;
        r.name = "PDF file of the virtual printer";
        r.prepare = [](const QString &home) { older(home, QStringLiteral("Ведомость.pdf")); };
        r.save = [](const QString &home, const std::function<void()> &arm) {
            rpSetWindowPositionStore(home + QStringLiteral("/../pos.ini"));
            TrpReport report;
            fill(report);
            kv::test::FakeUi ui;
            TrpPreviewForm form;
            kv::AttachUi(&form, &ui);
            form.Connect(report);
            ui.onModal = [](QDialog &d) {
                return int(qobject_cast<TrpPrintForm *>(&d) ? QDialog::Accepted : QDialog::Rejected);
            };
            ui.onFile = [&](kv::FileChoice &) { return home + QStringLiteral("/Ведомость.pdf"); };
            // The older file is replaced when the user says so.
            ui.otherwise = kv::ModalResult::Yes;
            arm();
            form.PrintBtnClick();
            EXPECT_TRUE(ui.unanswered.isEmpty());
        };
        r.restart = [](const QString &home) { kv::RemoveSaveLeftoversIn(home); };
        out << r;
    }
    return out;
}

TEST(KillSweep, DISABLED_Child) { kv::test::RunKillChild(roads()); }

TEST(KillSweep, EveryFileTheReportEngineWritesRecoversFromAKillAtEachStep)
{
    for (const kv::test::KillRoad &road : roads()) kv::test::SweepKills(road);
}

}   // namespace
