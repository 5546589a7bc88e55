// The cutting maps printed from their preview on a machine without a printer:
// the virtual printer writes a PDF that reads as the maps do (one page per
// map, the report's title, the part names as text).
#include "report/building/report.h"
#include "report/core/canvas.h"
#include "report/output/printer.h"
#include "report/windows/preview.h"
#include "report/windows/printdialog.h"
#include "resources/tests/mapjob.h"
#include "platform/testsupport/fakeui.h"
#include "platform/testsupport/pdf.h"
#include "report/building/band.h"
#include "resources/maps_reports.h"

#include <QRegularExpression>

#include <QFile>

#include <gtest/gtest.h>

using namespace kv;

TEST(MapsPdf, OnePagePerMapWithTheTitleAndThePartNames)
{
    ASSERT_TRUE(rpPrinter().IsVirtual());
    rpMeasuringCanvas().SetMeasurer(std::make_shared<TrpFixedPitchMeasurer>(6));
    kvtest::MapJob job;
    const MapDocument &doc = job.doc;
    const QString pdf = job.dir.filePath(QStringLiteral("карты.pdf"));
    int pages = 0;
    QString title;
    // The user of the preview: OK in its print dialog, then the file.
    test::FakeUi user;
    user.onModal = [](QDialog &d) { return int(qobject_cast<TrpPrintForm *>(&d) ? QDialog::Accepted : QDialog::Rejected); };
    user.onFile = [&](FileChoice &) { return pdf; };
    job.PrintMaps(1, [&](TrpReport &r) {
        pages = r.EMFPages().Count();
        title = r.Title;
        TrpPreviewForm preview;
        AttachUi(&preview, &user);
        preview.Connect(r);
        preview.PrintBtnClick();
    });
    rpMeasuringCanvas().SetMeasurer(nullptr);

    EXPECT_EQ(pages, int(doc.Tabs.size()));
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(test::PdfPageCount(pdf), pages);
    if (qEnvironmentVariableIsSet("KV_MAPS_PDF")) QFile::copy(pdf, qEnvironmentVariable("KV_MAPS_PDF") + "-virtual.pdf");
    if (!test::HavePdfTools()) GTEST_SKIP() << "pdfinfo and pdftotext are missing: the title and text are not read";
    EXPECT_FALSE(title.isEmpty());
    EXPECT_EQ(test::PdfInfo(pdf, QStringLiteral("Title")), title);
    EXPECT_EQ(test::PdfInfo(pdf, QStringLiteral("Pages")).toInt(), pages);
    const QStringList text = test::PdfText(pdf).split(QChar(12), Qt::SkipEmptyParts);
    ASSERT_EQ(text.size(), pages);
    for (int i = 0; i < pages; ++i)
        for (const MapPart &p : doc.Tabs[size_t(i)].Parts)
            EXPECT_TRUE(text[i].contains(p.Title)) << "map " << i + 1 << ": " << p.Title.toStdString();
}

namespace {

// One sheet 2800 x 2070 whose parts list has long names, sizes of four
// digits, counts of two and banding on every side: the lines that ran past
// the right margin.
MapTab longListSheet()
{
    MapTab t;
    t.MaterialCode = 7;
    t.Caption = QStringLiteral("1: Лист 1");
    t.RealWidth = 2800, t.RealHeight = 2070;
    t.Remark = QStringLiteral("Примечание");
    auto part = [&t](const char *name, int x, int y, int w, int h, int band) {
        MapPart p;
        p.Title = QString::fromUtf8(name);
        p.RealLeft = x, p.RealTop = y, p.RealWidth = w, p.RealHeight = h;
        p.LeftBorder = p.TopBorder = band;
        p.RightBorder = p.BottomBorder = band ? band + 1 : 0;
        t.Parts.push_back(p);
    };
    part("Фасад верхний левый", 0, 0, 1716, 1396, 1);
    part("Фасад нижний правый", 1720, 0, 716, 396, 3);
    part("Фасад нижний правый", 1720, 400, 716, 396, 3);
    for (int k = 0; k < 12; ++k) part("Полка навесная угловая", (k % 8) * 344, 1400 + (k / 8) * 304, 340, 300, 0);
    return t;
}

struct Word
{
    double xMin, yMin, xMax;
    QString text;
};

// The words of the first page with their boxes, in points, and the page's width.
QList<Word> pdfWords(const QString &pdf, double &pageWidth)
{
    const QString html = test::RunPdfTool(QStringLiteral("pdftotext"),
                                          {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                           QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    const QRegularExpression page(QStringLiteral("<page width=\"([0-9.]+)\""));
    pageWidth = page.match(html).captured(1).toDouble();
    const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    QList<Word> out;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out.append({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(), m.captured(4)});
    }
    return out;
}

// The maps template as the program wrote it before it laid the page out by
// its margins: a fixed map room and a fixed right column.
void writeFixedTemplate(const QString &file)
{
    TrpReport r;
    DescribeMapsReport(r);
    TrpVariables &vars = r.Dictionary().VariableList;
    vars.SetValue(QStringLiteral("MAP_W"), TrpValue(QStringLiteral("700")));
    vars.SetValue(QStringLiteral("MAP_H"), TrpValue(QStringLiteral("670 / MAPSPERPAGE - 8")));
    TrpPage &page = *r.Pages().GetPage(0);
    auto *band = dynamic_cast<TrpBandView *>(r.FindView(QStringLiteral("MasterData1")));
    ASSERT_TRUE(band);
    band->PrintScript = {QStringLiteral("begin"),
                         QStringLiteral("MasterData1.Height := MAP_H + 4;"),
                         QStringLiteral("mmMapParams.Height := mmMapParams.CalcHeight() + 4;"),
                         QStringLiteral("mmDetalsList.Top := mmMapParams.Height + 6;"),
                         QStringLiteral("mmDetalsList.Height := 1"),
                         QStringLiteral("end")};
    for (const char *name : {"mmMapParams", "mmDetalsList"}) {
        TrpView *v = r.FindView(QString::fromLatin1(name));
        ASSERT_TRUE(v);
        v->Left = page.MarginLeft + 712;
        v->Width = 287;
    }
    r.FindView(QStringLiteral("Map"))->Width = 700;
    r.SaveToFile(file);
}

}   // namespace

// The maps printed from the preview to the virtual printer's PDF at the
// margins and fonts a workshop uses: every line of the parts list and of the
// edge-banding totals is on the paper whole (wrapped where the column is
// narrow), and no word stands past a margin, where it would be cut.
TEST(MapsPdf, ListLinesAreWholeAndInsideTheMarginsAtEveryMarginAndFont)
{
    ASSERT_TRUE(rpPrinter().IsVirtual());
    rpMeasuringCanvas().SetMeasurer(nullptr);
    if (!test::HavePdfTools()) GTEST_SKIP() << "pdftotext is missing: the printed text is not read";
    struct Case
    {
        const char *what;
        int left, right, top, bottom, fontSize;
        bool fixedTemplate;   // a template an installation kept from before
    };
    const Case cases[] = {
        {"margins 0/0", 0, 0, 0, 0, 10, false},
        {"margins 30/10", 30, 10, 0, 0, 10, false},
        {"margins 50/50", 50, 50, 50, 50, 10, false},
        {"a 12-pt font", 0, 0, 0, 0, 12, false},
        {"a 12-pt font, margins 100/100", 100, 100, 10, 10, 12, false},
        {"a kept template, margins 30/10", 30, 10, 0, 0, 10, true},
        {"a kept template, a 12-pt font", 0, 0, 0, 0, 12, true},
    };
    const QStringList parts = {QStringLiteral("Фасад верхний левый [1716x1396] 1 шт"),
                               QStringLiteral("Фасад нижний правый [716x396] 2 шт"),
                               QStringLiteral("Полка навесная углов [340x300] 12 шт")};
    const QRegularExpression total(QStringLiteral("ПВХ-\\d\\[\\d\\]: \\d+\\.\\d\\dм"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::MapJob job;
        job.doc.Tabs = {longListSheet()};
        job.options.MapFont.size = c.fontSize;
        TIniFile &ini = job.settings->Ini();
        ini.WriteInteger(QStringLiteral("PageParams"), QStringLiteral("Left"), c.left);
        ini.WriteInteger(QStringLiteral("PageParams"), QStringLiteral("Right"), c.right);
        ini.WriteInteger(QStringLiteral("PageParams"), QStringLiteral("Top"), c.top);
        ini.WriteInteger(QStringLiteral("PageParams"), QStringLiteral("Bottom"), c.bottom);
        if (c.fixedTemplate)
            writeFixedTemplate(job.paths.FileIn(job.paths.ReportsFolder(), QStringLiteral("RskMaps.rpf")));
        const QString pdf = job.dir.filePath(QStringLiteral("карты.pdf"));
        int pages = 0;
        QList<QRectF> columns;   // the right column's objects on the page, points
        test::FakeUi user;
        user.onModal = [](QDialog &d) {
            return int(qobject_cast<TrpPrintForm *>(&d) ? QDialog::Accepted : QDialog::Rejected);
        };
        user.onFile = [&](FileChoice &) { return pdf; };
        job.PrintMaps(1, [&](TrpReport &r) {
            pages = r.EMFPages().Count();
            const TrpPage *printed = r.EMFPages().UnpackPage(0);
            ASSERT_TRUE(printed);
            const double pt = 72 / 25.4 / 3.6;   // points a page unit
            for (const auto &v : printed->Views())
                if (v->Name == QLatin1String("mmMapParams") || v->Name == QLatin1String("mmDetalsList"))
                    columns << QRectF(v->Left * pt, v->Top * pt, v->Width * pt, v->Height * pt);
            TrpPreviewForm preview;
            AttachUi(&preview, &user);
            preview.Connect(r);
            preview.PrintBtnClick();
        });
        ASSERT_TRUE(QFile::exists(pdf));
        EXPECT_EQ(pages, 1);
        if (qEnvironmentVariableIsSet("KV_MAPS_PDF"))
            QFile::copy(pdf, qEnvironmentVariable("KV_MAPS_PDF")
                                 + QStringLiteral("-%1.pdf").arg(
                                     QString::fromUtf8(c.what).replace(QLatin1Char('/'), QLatin1Char('-'))));

        // The lines in the order they were drawn, however they wrapped.
        QString text =
            test::RunPdfTool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), QStringLiteral("-enc"),
                                                           QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
        text = text.simplified();
        for (const QString &line : parts) EXPECT_TRUE(text.contains(line)) << line.toStdString();
        EXPECT_EQ(text.count(total), 4) << text.toStdString();

        double pageWidth = 0;
        const QList<Word> words = pdfWords(pdf, pageWidth);
        ASSERT_GT(pageWidth, 0);
        ASSERT_FALSE(words.isEmpty());
        const double mm = 72 / 25.4;
        ASSERT_EQ(columns.size(), 2);
        for (const Word &w : words) {
            EXPECT_GE(w.xMin, c.left * mm - 1) << w.text.toStdString();
            EXPECT_LE(w.xMax, pageWidth - c.right * mm + 1) << w.text.toStdString();
            // Nor past the right of its own object, which clips it there.
            for (const QRectF &col : columns) {
                if (w.xMin >= col.left() - 1 && w.yMin >= col.top() - 1 && w.yMin < col.bottom()) {
                    EXPECT_LE(w.xMax, col.right() + 1) << w.text.toStdString();
                }
            }
        }
    }
}

// A map font the user picks, up to the largest a template keeps: the maps
// report ends with a page count bounded by the maps (their figures and parts
// lists go on over pages, a line that no page holds is printed clipped on
// one of its own, a character a page at worst), and every map is printed.
TEST(MapsPdf, AMapFontOfAnySizeEndsWithBoundedPages)
{
    ASSERT_TRUE(rpPrinter().IsVirtual());
    rpMeasuringCanvas().SetMeasurer(nullptr);
    // A map's figures and parts list hold fewer characters than this.
    constexpr int kMostPerMap = 250;
    for (int size : {10, 60, 150, 500, 1000}) {
        for (int perPage : {1, 5}) {
            SCOPED_TRACE(std::to_string(size) + " pt, " + std::to_string(perPage) + " maps a page");
            kvtest::MapJob job;
            job.options.MapFont.size = size;
            const int maps = int(job.doc.Tabs.size());
            int pages = 0, most = 0;
            bool ranAway = false;
            QStringList names;
            job.ui.onReports<TrpReport>([&](TrpReport &r) {
                r.OnProgress = [&](int n) {
                    most = std::max(most, n);
                    if (n > kMostPerMap * maps) {
                        ranAway = true;
                        r.Stop();
                    }
                };
                ASSERT_TRUE(r.Prepare()) << r.LastBuildError.toStdString();
                pages = r.EMFPages().Count();
                for (int i = 0; i < pages; ++i)
                    for (const auto &v : r.EMFPages().UnpackPage(i)->Views())
                        if (v->Name == QLatin1String("Map")) names << v->Name;
            });
            kv::TMapsPrinter printer(job.doc, kvtest::MapJobLookups());
            printer.Options = job.options;
            printer.Options.Position = 2;
            printer.Options.MapQuantity = perPage;
            kv::MapPrintRequest rq;
            rq.doc = &job.doc;
            rq.settings = job.settings.get();
            rq.reportsFolder = job.paths.ReportsFolder();
            rq.lookups = kvtest::MapJobLookups();
            rq.ui = &job.ui;
            kv::PrintMapsReport(printer, rq);
            EXPECT_FALSE(ranAway) << most << " pages and more";
            EXPECT_GE(pages, (maps + perPage - 1) / perPage);
            EXPECT_LE(pages, kMostPerMap * maps);
            EXPECT_EQ(names.size(), maps);
        }
    }
}
