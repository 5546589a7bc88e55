// A prepared page is exported as the preview shows it: with the page's
// margins, views aligned to its edges and to each other, and memos that size
// themselves measured. The template goes through the writer and the reader
// before it is built.
#include <gtest/gtest.h>

#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <cmath>

#include "platform/text.h"
#include "report/building/report.h"
#include "report/core/canvas.h"
#include "report/model/memo.h"
#include "report/model/views.h"
#include "report/output/exportfilter.h"
#include "report/output/textexports.h"
#include "report/tests/pdfshot.h"
#include "report/tests/templatefixture.h"

namespace {

struct Shown
{
    QString text;
    int x, y;
    bool operator==(const Shown &o) const = default;
};

// Every text line handed to a filter, where the page puts it.
class TextPositions : public TrpExportFilter
{
public:
    void ExportText(const TrpRect &, int x, int y, const TrpExportObject &, int, const QString &text) override
    {
        seen.push_back({text, x, y});
    }
    std::vector<Shown> seen;
};

// A4 with margins of 150 on the left and the right; the
// views of one title band, each aligned to the page or to its neighbours.
struct AlignedPage
{
    AlignedPage()
    {
        rpMeasuringCanvas().SetMeasurer(measurer);
        report.Pages().Clear();
        TrpPage *page = report.Pages().Add();
        page->SetPaper(256, 2100, 2970, -1, 0);
        page->MarginLeft = page->MarginRight = 150;
        page->MarginTop = page->MarginBottom = 20;
        auto band = std::make_unique<TrpBandView>();
        band->SetBandType(btReportTitle);
        band->Name = "Title";
        band->SetBounds(0, 10, 700, 120);
        page->AddView(std::move(band));
        memo(page, "Left", 200, 20, 60, "LEFT", baLeft, rptaLeft);
        memo(page, "Next", 400, 20, 60, "NEXT", baLeft, rptaLeft);
        memo(page, "Right", 600, 20, 58, "RIGHT", baRight, rptaRight);
        memo(page, "Middle", 0, 40, 100, "MIDDLE", baCenter, rptaLeft);
        memo(page, "Wide", 0, 60, 100, "WIDE", baWidth, rptaLeft);
        TrpMemoView *sized = memo(page, "Sized", 300, 80, 40, "SIZED TO ITS TEXT", baRight, rptaRight);
        sized->Flags |= rpmfAutoWidth;
    }
    ~AlignedPage() { rpMeasuringCanvas().SetMeasurer(nullptr); }
    TrpMemoView *memo(TrpPage *page, const char *name, int left, int top, int width, const char *text, quint8 align,
                      int alignment)
    {
        auto v = std::make_unique<TrpMemoView>();
        v->Name = name;
        v->SetBounds(left, top, width, 18);
        v->Memo = QStringList{QString::fromLatin1(text)};
        v->BandAlign = align;
        v->Alignment = alignment;
        v->FrameTyp = rpftNone;
        return static_cast<TrpMemoView *>(page->AddView(std::move(v)));
    }
    bool prepare() { return kvtest::load(report, kvtest::save(report)) && report.Prepare(); }

    // The texts as the preview draws them at 100 %, and its page.
    std::vector<Shown> preview()
    {
        TrpPreparedPage *e = report.EMFPages().GetPage(0);
        e->Visible = true;
        TrpCanvas canvas(measurer);
        report.EMFPages().DrawPage(0, &canvas, QRect(0, 0, e->PageMetrics.Width, e->PageMetrics.Height));
        std::vector<Shown> out;
        for (const TrpCanvasRecord &r : canvas.Records())
            if (r.Kind == TrpCanvasRecord::Text) out.push_back({r.Str, r.Rect.Left, r.Rect.Top});
        return out;
    }
    const TrpView *shown(const QString &name) { return report.EMFPages().GetPage(0)->UnpackedPage->FindView(name); }
    QByteArray exported(TrpExportFilter &filter)
    {
        filter.ShowDialog = false;
        const QString file = dir.filePath(QStringLiteral("out"));
        EXPECT_TRUE(report.ExportPrepared(filter, file));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    std::shared_ptr<TrpFixedPitchMeasurer> measurer = std::make_shared<TrpFixedPitchMeasurer>(6);
    QTemporaryDir dir;
    QObject window;
    TrpReport report{&window};
};

int rnd(double v) { return int(std::nearbyint(v)); }

}   // namespace

TEST(ExportPage, EveryTextIsExportedWhereThePreviewDrawsIt)
{
    AlignedPage t;
    ASSERT_TRUE(t.prepare()) << t.report.LastBuildError.toStdString();
    const std::vector<Shown> preview = t.preview();
    ASSERT_EQ(preview.size(), 6u);
    // the page's own edges, as the preview has them
    const int right = t.report.EMFPages().GetPage(0)->PageMetrics.Width - 150;
    EXPECT_EQ(t.shown("Left")->Left, 150);
    EXPECT_EQ(t.shown("Next")->Left, 210);
    EXPECT_EQ(t.shown("Right")->Left, right - 58);
    EXPECT_GT(t.shown("Sized")->Width, 17 * 6);

    TextPositions positions;
    t.exported(positions);
    EXPECT_EQ(positions.seen, preview);
    // exporting leaves the page the preview shows as it was
    EXPECT_EQ(t.shown("Right")->Left, right - 58);
}

TEST(ExportPage, TheTextAndRtfExportsPlaceTheViewsInThePreviewsColumns)
{
    AlignedPage t;
    ASSERT_TRUE(t.prepare()) << t.report.LastBuildError.toStdString();
    rpLookAtPdf(t.report, QStringLiteral("export_aligned_page"));
    t.preview();
    TrpTextExport text;
    text.PageBreaks = false;
    const QStringList lines = kv::fromCp1251(t.exported(text)).split(QStringLiteral("\r\n"));
    TrpRTFExport rtf;
    const QByteArray rich = t.exported(rtf);

    // A left-aligned text starts at the column of its left edge and gap, a
    // right-aligned one ends at the column of its right edge.
    struct Case
    {
        const char *name;
        const char *text;
        bool right;
    };
    const Case cases[] = {
        {"Left", "LEFT", false},     {"Next", "NEXT", false}, {"Right", "RIGHT", true},
        {"Middle", "MIDDLE", false}, {"Wide", "WIDE", false}, {"Sized", "SIZED TO ITS TEXT", true},
    };
    for (const Case &c : cases) {
        const TrpView *v = t.shown(QString::fromLatin1(c.name));
        ASSERT_NE(v, nullptr) << c.name;
        const int x = c.right ? v->Left + v->Width + 1 : v->Left + v->GapX;   // at 100 %, without frame lines
        const QString word = QString::fromLatin1(c.text);
        int at = -1;
        for (const QString &line : lines)
            if ((at = int(line.indexOf(word))) >= 0) break;
        ASSERT_GE(at, 0) << c.name;
        EXPECT_EQ(c.right ? at + word.size() : at, rnd(x / 6.5)) << c.name;
        // twips: 20 to the unit at the RTF filter's own scale
        const QByteArray tab = (c.right ? QByteArray("\\tqr\\tx") : QByteArray("\\tx")) + QByteArray::number(x * 20);
        EXPECT_TRUE(rich.contains(tab)) << c.name << ": " << tab.constData();
    }
}
