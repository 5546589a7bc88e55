/*
 * Tests the printing side of the report engine: the standard paper table, the printer object as
 * the virtual printer or over a supplied print system, page-list parsing, printing pages into a
 * QPrinter, and the print dialog. Fake print systems stand in for the platform. They are handed
 * either to a local TrpPrinter through SetPlatform or to the shared engine printer through
 * rpAssignPrintSystem, which each such test resets to none on leaving. Tests that change the
 * shared rpPrinter() put its paper, canvas font or print system back, since others expect it on
 * the virtual printer. PDF output is checked through the file's text or through a page rendered to
 * an image.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include "platform/error.h"
#include "platform/savefile.h"
#include "platform/ui.h"
#include "report/building/report.h"
#include "report/core/canvas.h"
#include "report/model/memo.h"
#include "report/model/page.h"
#include "report/model/prepared.h"
#include "report/output/printer.h"
#include "report/windows/printdialog.h"
#include "platform/testsupport/fakeui.h"
#include "platform/testsupport/cupsqueue.h"
#include "platform/testsupport/pdf.h"
#include "platform/testsupport/scoped.h"
#include "report/model/views.h"
#include "report/tests/pdfshot.h"
#include "report/tests/templatefixture.h"

namespace {

// Two printers: "Office" knows A4 and A3 at 300 dpi with a 5 mm margin;
// "Broken" cannot be read.
class FakePrinters : public kv::PrintSystem
{
public:
    QStringList PrinterNames() override { return {"Office", "Broken"}; }
    QString DefaultPrinter() override { return "Office"; }
    bool ReadPrinter(const QString &name, kv::PrinterProfile &profile) override
    {
        // Counted on every call, whatever the name, so tests can tell how often the engine asked
        // to read a printer.
        ++reads;
        // Any name but "Office" fails, which is what makes "Broken" unreadable.
        if (name != "Office") return false;
        profile = kv::PrinterProfile();
        profile.Name = name;
        profile.DpiX = profile.DpiY = 300;
        // The profile starts on code 9; the loop gives A4 (9) and then A3 (8), the order
        // PaperCodes is checked against.
        profile.PaperSize = 9;
        for (int code : {9, 8}) {
            const TrpPaper *p = rpFindStandardPaper(code);
            kv::PrinterPaper paper;
            paper.Code = code;
            paper.Name = code == 9 ? "A4" : "A3";
            // Width and height come from the standard table, in tenths of a millimetre, so printer
            // and table agree on the size.
            paper.Width = p->Width;
            paper.Height = p->Height;
            // Tenths of a millimetre to pixels at 300 dpi, rounded: A4's 2100 x 2970 gives 2480 x
            // 3508, and A3's 2970 x 4200 gives 3508 x 4961.
            const int w = int(p->Width / 254.0 * 300 + 0.5), h = int(p->Height / 254.0 * 300 + 0.5);
            // Index 0 is the sheet upright, index 1 the same sheet turned.
            paper.Sheet[0] = QRect(0, 0, w, h);
            paper.Sheet[1] = QRect(0, 0, h, w);
            // A 59 px inset on each side is 5 mm at 300 dpi (59 / 300 in is about 4.99 mm), so 118
            // px come off each dimension.
            paper.Printable[0] = QRect(59, 59, w - 118, h - 118);
            paper.Printable[1] = QRect(59, 59, h - 118, w - 118);
            profile.Papers.append(paper);
        }
        // Two bins of the printer's own; the engine is expected to put -1 ahead of them.
        profile.BinCodes = {7, 15};
        profile.BinNames = {"Auto", "Tray 1"};
        return true;
    }
    int reads = 0;
};
} // namespace

TEST(PaperTable, SixtySevenRowsWithTheirSizes)
{
    // The table holds 67 entries in ascending code order with gaps: code 47 is followed by 50, and
    // 48 is not found.
    const QVector<TrpPaper> &t = rpStandardPapers();
    ASSERT_EQ(t.size(), 67);
    EXPECT_EQ(t.first().Code, 1);
    EXPECT_EQ(t[46].Code, 47);
    EXPECT_EQ(t[47].Code, 50);
    // The last entry, code 256, is the custom size and carries no width of its own.
    EXPECT_EQ(t.last().Code, 256);
    EXPECT_EQ(t.last().Width, 0);
    struct Case { int code, w, h; };
    // Sizes in tenths of a millimetre, upright: code 9, for example, is 210 x 297 mm.
    const Case cases[] = {{9, 2100, 2970}, {8, 2970, 4200}, {35, 1760, 1250}, {66, 4200, 5940}, {5, 2159, 3556}};
    for (const Case &c : cases) {
        const TrpPaper *p = rpFindStandardPaper(c.code);
        ASSERT_TRUE(p) << c.code;
        EXPECT_EQ(p->Width, c.w);
        EXPECT_EQ(p->Height, c.h);
        EXPECT_FALSE(p->Name.isEmpty());
    }
    EXPECT_EQ(rpFindStandardPaper(48), nullptr);
}

TEST(VirtualPrinter, A4MetricsAndLandscape)
{
    // A TrpPrinter without a platform print system is the virtual printer and offers every paper
    // of the table.
    TrpPrinter p;
    ASSERT_TRUE(p.IsVirtual());
    EXPECT_EQ(p.Printers(), QStringList{"Virtual printer"});
    EXPECT_EQ(p.PaperCodes.size(), 67);
    TrpPageMetrics m;
    p.FillPageMetrics(m);
    // A4 in page units with an 18-unit unprintable edge on each side; DeviceWidth stays 0 because
    // no device stands behind it.
    EXPECT_EQ(m.Width, 758);
    EXPECT_EQ(m.Height, 1071);
    EXPECT_EQ(m.OffsetX, 18);
    EXPECT_EQ(m.OffsetY, 18);
    EXPECT_EQ(m.PrintableWidth, 758 - 36);
    EXPECT_EQ(m.DeviceWidth, 0);

    // With a standard code the given 0 x 0 is ignored; the table's size is taken and, for
    // orientation 1, width and height swap.
    p.SetPrinterInfo(9, 0, 0, 1, -1);
    EXPECT_EQ(p.PaperWidth, 2970);
    EXPECT_EQ(p.PaperHeight, 2100);
    p.FillPageMetrics(m);
    EXPECT_EQ(m.Width, 1071);
    EXPECT_EQ(m.Height, 758);

    p.SetPrinterInfo(256, 1000, 500, 0, -1);   // custom size kept as given
    EXPECT_EQ(p.PaperWidth, 1000);
    EXPECT_EQ(p.PaperHeight, 500);
}

// The numbers every page built in a test stands on, whatever printers the
// machine has: sheet, 5 mm unprintable edge and printable area in page units,
// and the edges a page of that paper builds within.
TEST(VirtualPrinter, PageMetricsOfPapersArePinned)
{
    // Per paper and orientation: the size passed to TrpPage, the sheet and printable size expected
    // in page units, and the paper size in tenths of a millimetre the page ends up with, turned
    // when orientation is 1.
    struct Case { int code, width, height, orientation; int w, h, printW, printH; int paperW, paperH; };
    const Case cases[] = {
        {9, 2100, 2970, 0, 758, 1071, 722, 1035, 2100, 2970},
        {9, 2100, 2970, 1, 1071, 758, 1035, 722, 2970, 2100},
        {8, 0, 0, 0, 1071, 1515, 1035, 1479, 2970, 4200},
        {11, 0, 0, 1, 758, 534, 722, 498, 2100, 1480},
        {1, 0, 0, 0, 779, 1008, 743, 972, 2159, 2794},
        {256, 1000, 500, 0, 361, 180, 325, 144, 1000, 500},
    };
    // Asserted virtual so that the numbers below do not depend on the printers the machine has.
    TrpPrinter &engine = rpPrinter();
    ASSERT_TRUE(engine.IsVirtual());
    for (const Case &c : cases) {
        // A width and height of 0 with a standard code take the table's size; code 256 keeps the
        // 1000 x 500 given, which comes to 361 x 180 page units.
        TrpPage page(c.code, c.width, c.height, -1, c.orientation);
        const TrpPageMetrics &m = page.PageMetrics;
        const std::string what = std::to_string(c.code) + "/" + std::to_string(c.orientation);
        EXPECT_EQ(page.PaperSize, c.code) << what;
        EXPECT_EQ(page.PaperWidth, c.paperW) << what;
        EXPECT_EQ(page.PaperHeight, c.paperH) << what;
        EXPECT_EQ(m.Width, c.w) << what;
        EXPECT_EQ(m.Height, c.h) << what;
        EXPECT_EQ(m.OffsetX, 18) << what;
        EXPECT_EQ(m.OffsetY, 18) << what;
        EXPECT_EQ(m.PrintableWidth, c.printW) << what;
        EXPECT_EQ(m.PrintableHeight, c.printH) << what;
        EXPECT_EQ(m.DeviceWidth, 0) << what;
        // Margins 0: the printable edges; given margins: the page's own.
        EXPECT_EQ(page.LeftMarginUsed(), 18) << what;
        // With margins 0 the right and bottom edges are those of the printable area: for A4
        // upright, 18 + 722 = 740.
        EXPECT_EQ(page.RightEdge(), 18 + c.printW) << what;
        EXPECT_EQ(page.BottomEdgeOfPaper(), 18 + c.printH) << what;
        // Margins of 36 replace the printable edge, and the right edge is then counted from the
        // sheet's width: 758 - 36 = 722 for A4 upright.
        page.MarginLeft = page.MarginRight = page.MarginBottom = 36;
        EXPECT_EQ(page.LeftMarginUsed(), 36) << what;
        EXPECT_EQ(page.RightEdge(), c.w - 36) << what;
        EXPECT_EQ(page.BottomEdgeOfPaper(), c.h - 36) << what;
    }
    // Puts the shared engine printer back on A4 upright, the state the other tests expect.
    engine.SetPrinterInfo(9, 2100, 2970, 0, -1, true);
}

TEST(VirtualPrinter, IsEqualTo)
{
    TrpPrinter p;
    // A custom size of 210 x 297 mm with bin -1.
    p.SetPrinterInfo(256, 2100, 2970, 0, -1, true);
    // A custom size within one tenth of a millimetre in each dimension counts as equal; two tenths
    // off does not.
    EXPECT_TRUE(p.IsEqualTo(256, 2101, 2969, 0, -1));
    EXPECT_FALSE(p.IsEqualTo(256, 2102, 2970, 0, -1));
    // Orientation and paper code must match exactly.
    EXPECT_FALSE(p.IsEqualTo(256, 2100, 2970, 1, -1));
    EXPECT_FALSE(p.IsEqualTo(9, 2100, 2970, 0, -1));
    // For a standard paper the sizes passed are not compared, only code, orientation and bin.
    p.SetPrinterInfo(9, 0, 0, 0, 3, true);
    EXPECT_TRUE(p.IsEqualTo(9, 1, 1, 0, 3));
    // A bin of -1 in the query matches the bin that was set; any other bin must be the same one.
    EXPECT_TRUE(p.IsEqualTo(9, 1, 1, 0, -1));
    EXPECT_FALSE(p.IsEqualTo(9, 1, 1, 0, 4));
    // Nothing changes while printing.
    p.Printing = true;
    p.SetPrinterInfo(8, 0, 0, 1, -1, true);
    EXPECT_EQ(p.PaperSize, 9);
}

TEST(PlatformPrinter, ReadOnceWhenChosenAndFallsBack)
{
    TrpPrinter p;
    // The unique_ptr hands ownership to the printer; the raw pointer is kept only to read the
    // counter afterwards.
    auto fake = std::make_unique<FakePrinters>();
    FakePrinters *f = fake.get();
    p.SetPlatform(std::move(fake));
    // The virtual printer comes after the platform's printers.
    EXPECT_EQ(p.Printers(), (QStringList{"Office", "Broken", "Virtual printer"}));
    // The platform's default printer, Office, is chosen at once and read, which gives the paper
    // and bin lists.
    EXPECT_EQ(p.PrinterIndex(), 0);
    EXPECT_EQ(p.PaperCodes, (QVector<int>{9, 8}));
    // -1 goes ahead of the printer's own bin codes, so the bin names gain one entry as well.
    EXPECT_EQ(p.BinCodes, (QVector<int>{-1, 7, 15}));
    EXPECT_EQ(p.BinNames.size(), 3);
    EXPECT_EQ(f->reads, 1);

    TrpPageMetrics m;
    p.FillPageMetrics(m);
    EXPECT_EQ(m.DeviceWidth, 2480);
    EXPECT_EQ(m.Width, 757);              // 2480 px at 300 dpi: 757.4
    EXPECT_EQ(m.OffsetX, 18);             // 59 px

    // Papers come from what was read: the print system is not asked again.
    p.SetPrinterInfo(8, 0, 0, 1, -1);
    EXPECT_EQ(p.PaperSize, 8);
    EXPECT_EQ(p.PaperWidth, 4200);        // A3 as the printer has it, turned
    EXPECT_EQ(p.PaperHeight, 2970);
    p.FillPageMetrics(m);
    // A3 turned: the sheet's width is A3's 4200 tenths of a millimetre at 300 dpi, 4961 px.
    EXPECT_EQ(m.DeviceWidth, 4961);
    EXPECT_EQ(m.PrintableHeight, 1035);  // (3508 - 118) px
    p.SetPrinterInfo(11, 0, 0, 1, -1);    // the printer refuses A5 and keeps A3
    EXPECT_EQ(p.PaperSize, 8);
    p.SetPrinterInfo(256, 1000, 500, 0, 3);   // custom size as asked; an unknown bin is refused
    EXPECT_EQ(p.PaperWidth, 1000);
    EXPECT_EQ(p.Bin, -1);
    // Bin 15 is one of the printer's own, so it is taken.
    p.SetPrinterInfo(9, 0, 0, 0, 15);
    EXPECT_EQ(p.Bin, 15);
    EXPECT_EQ(f->reads, 1);
    EXPECT_EQ(p.PlatformCalls(), 3);      // names, default printer, one reading

    p.SetPrinterIndex(1);                 // cannot be read: the virtual printer
    EXPECT_TRUE(p.IsVirtual());
    EXPECT_EQ(p.PaperCodes.size(), 67);
    p.SetPrinterIndex(0);
    EXPECT_FALSE(p.IsVirtual());
    // Each SetPrinterIndex reads the chosen printer again: the failed read of Broken and the new
    // read of Office make three reads in all.
    EXPECT_EQ(f->reads, 3);
}

TEST(PageList, MembershipNotExpansion)
{
    // Each case holds the text, the report's page count, numbers the list must contain and numbers
    // it must not.
    struct Case { const char *text; int pages; std::vector<int> in; std::vector<int> out; };
    // A reversed range such as "3-1" parses but holds no page; "2-" runs on from 2; spaces around
    // numbers and dashes are allowed; a closed range is not clipped to the page count, so
    // 1999999999 is in with 5 pages.
    const Case cases[] = {
        {"1,3,5-7", 10, {1, 3, 5, 6, 7}, {2, 4, 8}},
        {"3-1", 10, {}, {1, 2, 3}},
        {"2-", 4, {2, 3, 4}, {1}},
        {" 1 , 4 - 5 ", 10, {1, 4, 5}, {2, 3, 6}},
        {"1-2000000000", 5, {1, 5, 1999999999}, {0, -1}},
    };
    for (const Case &c : cases) {
        // Contains answers from the parsed ranges, so a two-billion-page range is never laid out
        // page by page.
        const TrpPageList l = TrpPageList::Parse(QString::fromUtf8(c.text), c.pages);
        EXPECT_FALSE(l.IsEmpty()) << c.text;
        for (int n : c.in) EXPECT_TRUE(l.Contains(n)) << c.text << " " << n;
        for (int n : c.out) EXPECT_FALSE(l.Contains(n)) << c.text << " " << n;
    }
    // Empty or blank text gives an empty list, not an error.
    EXPECT_TRUE(TrpPageList::Parse("", 3).IsEmpty());
    EXPECT_TRUE(TrpPageList::Parse("   ", 3).IsEmpty());
    // Empty items, leading or trailing commas, letters, a range without a start, more than one
    // dash, a number too large for int and decimals all throw kv::Error.
    for (const char *bad : {"1,,3", "1,", ",2", "a", "1-x", "-3", "1-2-3", "99999999999999999999", "1.5"})
        EXPECT_THROW(TrpPageList::Parse(QString::fromUtf8(bad), 5), kv::Error) << bad;
}

namespace {

// Three pages: A4 upright as a default TrpPrintPage has it, A4 turned with its sizes swapped, and
// a 100 x 50 mm custom page marked as orientation 1.
QList<TrpPrintPage> threePages()
{
    TrpPrintPage a4;
    TrpPrintPage land = a4;
    land.Orientation = 1;
    land.PaperWidth = 2970;
    land.PaperHeight = 2100;
    TrpPrintPage custom = a4;
    custom.PaperSize = 256;
    custom.PaperWidth = 1000;
    custom.PaperHeight = 500;
    custom.Orientation = 1;
    return {a4, land, custom};
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // Returns an empty array when the file cannot be opened.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(Printing, ToPdfWithFullPagesOfEachPaper)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    QList<TrpRect> rects;
    QList<int> indexes;
    // A font unlike the engine's own, so the check in the callback shows that each canvas starts
    // from CanvasFont; the engine's font is kept and put back afterwards.
    TrpCanvasFont startFont;
    startFont.Name = QStringLiteral("Liberation Serif");
    startFont.Size = 9;
    startFont.Style = 1;
    const TrpCanvasFont keepFont = rpPrinter().CanvasFont;
    rpPrinter().CanvasFont = startFont;
    // The callback runs once per sheet with the page index, a canvas on the printer and the whole
    // sheet's rectangle in device pixels; the call returns the number of sheets printed.
    const int sheets = rpPrintPages(printer, threePages(), {}, [&](int i, TrpCanvas &c, const TrpRect &r) {
        EXPECT_TRUE(c.IsPrinter());
        // Every sheet starts with the printer's canvas font.
        EXPECT_EQ(c.Font.Name, startFont.Name);
        EXPECT_EQ(c.Font.Size, 9);
        EXPECT_EQ(c.Font.Style, 1);
        rects << r;
        indexes << i;
        // A frame round the whole sheet and a line of Cyrillic text give each page something to
        // draw.
        c.Pen.Width = 4;
        c.Brush.Style = bsClear;
        c.Rectangle(r);
        TrpFont f;
        // A default TrpFont replaces the start font on this sheet; the next sheet must still start
        // with CanvasFont.
        c.SetFont(f);
        c.TextOut(r.Left + 100, r.Top + 100, QStringLiteral("Страница"));
    });
    rpPrinter().CanvasFont = keepFont;
    EXPECT_EQ(sheets, 3);
    EXPECT_EQ(indexes, (QList<int>{0, 1, 2}));
    ASSERT_EQ(rects.size(), 3);
    // The whole sheet at 1200 dpi: A4 is 9921 x 14031 device pixels.
    // (the PDF writer keeps sizes in whole points)
    EXPECT_NEAR(rects[0].width(), 9921, 10);
    EXPECT_NEAR(rects[0].height(), 14031, 10);
    EXPECT_NEAR(rects[1].width(), 14031, 10);
    // The custom page's 100 x 50 mm at 1200 dpi: 100 / 25.4 x 1200 is about 4724, and 50 mm about
    // 2362.
    EXPECT_NEAR(rects[2].width(), 4724, 10);
    EXPECT_NEAR(rects[2].height(), 2362, 10);

    const QByteArray pdf = readAll(path);
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    const QString text = QString::fromLatin1(pdf);
    // [^s] stops /Type /Pages, the page tree, from being counted, so only page objects are
    // counted.
    EXPECT_EQ(text.count(QRegularExpression("/Type\\s*/Page[^s]")), 3);
    // Each sheet on its own paper: A4, A4 turned, 100 x 50 mm (in points).
    static const QRegularExpression box("/MediaBox \\[0 0 (\\d+)[.\\d]* (\\d+)");
    QStringList boxes;
    // Only the whole-point part of each box's width and height is captured.
    for (auto it = box.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        boxes << m.captured(1) + "x" + m.captured(2);
    }
    // 283 x 142 points is 100 x 50 mm: 100 / 25.4 x 72 is about 283.5 and 50 mm about 141.7, kept
    // in whole points.
    EXPECT_EQ(boxes, (QStringList{"595x842", "842x595", "283x142"}));
}

TEST(Printing, PagesOddEvenCopiesAndCollation)
{
    QTemporaryDir dir;
    // Five default pages; the callback records 1-based page numbers, so the order they print in
    // can be compared.
    QList<TrpPrintPage> pages(5);
    auto printWith = [&](const TrpPrintOptions &o) {
        // Each run gets a new QPrinter on the same file.
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("p.pdf"));
        QList<int> seen;
        rpPrintPages(printer, pages, o, [&](int i, TrpCanvas &, const TrpRect &) { seen << i + 1; });
        return seen;
    };
    TrpPrintOptions o;
    o.Pages = "2-";
    EXPECT_EQ(printWith(o), (QList<int>{2, 3, 4, 5}));
    // OddEven 1 keeps the odd page numbers of the selection and 2 the even ones: from 2-5 that is
    // 3 and 5, or 2 and 4.
    o.OddEven = 1;
    EXPECT_EQ(printWith(o), (QList<int>{3, 5}));
    o.OddEven = 2;
    EXPECT_EQ(printWith(o), (QList<int>{2, 4}));
    // Every option is reset before the copies cases.
    o = {};
    o.Pages = "1,3";
    o.Copies = 2;
    o.Collate = true;
    // Collated copies print the whole selection in order, once per copy.
    EXPECT_EQ(printWith(o), (QList<int>{1, 3, 1, 3}));
    o.Collate = false;   // the PDF output makes no copies: each page comes twice
    EXPECT_EQ(printWith(o), (QList<int>{1, 1, 3, 3}));
    // A reversed range prints nothing and raises no error.
    o.Pages = "3-1";
    EXPECT_EQ(printWith(o), QList<int>{});
    // The engine's Printing flag is off again after the runs.
    EXPECT_FALSE(rpPrinter().Printing);
}

TEST(Printing, ZeroSizedCustomPaperIsRefused)
{
    QTemporaryDir dir;
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("z.pdf"));
    // A custom paper of 0 x 0, which has no page size.
    TrpPrintPage zero;
    zero.PaperSize = 256;
    zero.PaperWidth = 0;
    zero.PaperHeight = 0;
    // Besides the error, no file is left at the output path.
    EXPECT_THROW(rpPrintPages(printer, {zero}, {}, [](int, TrpCanvas &, const TrpRect &) {}), kv::Error);
    EXPECT_FALSE(QFile::exists(dir.filePath("z.pdf")));
}

TEST(Printing, QtPageSizesByWindowsCode)
{
    // Paper codes map onto Qt's named sizes; orientation does not change the id.
    EXPECT_EQ(rpQtPageSize(9, 0, 0, 0).id(), QPageSize::A4);
    EXPECT_EQ(rpQtPageSize(8, 0, 0, 1).id(), QPageSize::A3);
    EXPECT_EQ(rpQtPageSize(1, 0, 0, 0).id(), QPageSize::Letter);
    // A custom size is taken in tenths of a millimetre and reported upright whatever the
    // orientation: 3000 x 2000 with orientation 1 gives 200 x 300 mm.
    const QPageSize custom = rpQtPageSize(256, 3000, 2000, 1);
    EXPECT_NEAR(custom.size(QPageSize::Millimeter).width(), 200, 0.01);
    EXPECT_NEAR(custom.size(QPageSize::Millimeter).height(), 300, 0.01);
    // A 0 x 0 custom size gives an invalid QPageSize, the case the printing path refuses.
    EXPECT_FALSE(rpQtPageSize(256, 0, 0, 0).isValid());
}

TEST(PrintDialog, ComponentsCopiesAndPages)
{
    TrpPrintForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Print"));
    // The widgets are looked up by object name, so these tests depend on those names.
    auto *e1 = form.findChild<QLineEdit *>("E1");
    auto *down = form.findChild<QPushButton *>("DownButton");
    auto *up = form.findChild<QPushButton *>("UpButton");
    auto *collate = form.findChild<QCheckBox *>("CollateCB");
    auto *rb1 = form.findChild<QRadioButton *>("RB1");
    auto *rb3 = form.findChild<QRadioButton *>("RB3");
    auto *e2 = form.findChild<QLineEdit *>("E2");
    auto *cb2 = form.findChild<QComboBox *>("CB2");
    ASSERT_TRUE(e1 && down && up && collate && rb1 && rb3 && e2 && cb2);
    ASSERT_TRUE(form.findChild<QComboBox *>("CB1") && form.findChild<QPushButton *>("PropButton"));
    ASSERT_TRUE(form.findChild<QWidget *>("PB1"));
    // Defaults: one copy, collated, the first page-range choice, and three odd/even choices with
    // all pages shown.
    EXPECT_EQ(e1->text(), "1");
    EXPECT_TRUE(collate->isChecked());
    EXPECT_TRUE(rb1->isChecked());
    EXPECT_EQ(cb2->count(), 3);
    EXPECT_EQ(cb2->currentText(), "All pages");

    // The down button stops at 1; each click on up adds one.
    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(e1->text(), "1");   // never below 1
    QTest::mouseClick(up, Qt::LeftButton);
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(e1->text(), "3");

    // The form is shown and made active so the typed keys reach the line edit.
    form.show();
    QApplication::setActiveWindow(&form);
    // Typing a page list selects the page-list radio button by itself.
    QTest::keyClicks(e2, "1,3");
    EXPECT_TRUE(rb3->isChecked());
    cb2->setCurrentIndex(2);
    // Options is given the current page number, which only the current-page choice uses.
    const TrpPrintOptions o = form.Options(7);
    EXPECT_EQ(o.Pages, "1,3");
    EXPECT_EQ(o.Copies, 3);
    EXPECT_EQ(o.OddEven, 2);
    EXPECT_TRUE(o.Collate);
    // With RB2 the list is the current page passed in.
    form.findChild<QRadioButton *>("RB2")->setChecked(true);
    EXPECT_EQ(form.Options(7).Pages, "7");
    form.hide();
}

TEST(PrintDialog, WrongPagesAreSaidAndTheDialogStays)
{
    QStringList said;
    kv::test::FakeUi ui;
    // Each message the form shows is collected and answered OK instead of being put on screen.
    ui.onMessage = [&said](const kv::ShownMessage &m) {
        said << m.text;
        return kv::ModalResult::Ok;
    };
    TrpPrintForm form;
    // The form shows its messages through the fake.
    kv::AttachUi(&form, &ui);
    form.findChild<QRadioButton *>("RB3")->setChecked(true);
    form.findChild<QLineEdit *>("E2")->setText("1,,3");
    // accept with a wrong list shows the message and leaves the dialog unfinished, so result stays
    // 0.
    form.accept();
    EXPECT_EQ(form.result(), 0);
    ASSERT_EQ(said.size(), 1);
    // the whole list named, with the dialog's hint of what a list is
    EXPECT_EQ(said[0], "The page list \"1,,3\" is wrong.\r" + LoadEngineString(53048));
    form.findChild<QLineEdit *>("E2")->setText("1,3");
    // A right page list with a copy count that is not a number is also refused with a message.
    form.findChild<QLineEdit *>("E1")->setText("x");
    form.accept();
    EXPECT_EQ(said.size(), 2);
    form.findChild<QLineEdit *>("E1")->setText("2");
    form.accept();
    // Only with both fields right does accept close the dialog.
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
}

namespace {

// Printers that come and go while the program runs.
class ChangingPrinters : public kv::PrintSystem
{
public:
    // Keeps a reference, so names the test adds or removes later show on the next call.
    explicit ChangingPrinters(QStringList &names) : m_names(names) {}
    QStringList PrinterNames() override { return m_names; }
    // The first name, or an empty QString when the list is empty.
    QString DefaultPrinter() override { return m_names.value(0); }
    bool ReadPrinter(const QString &name, kv::PrinterProfile &profile) override
    {
        // A printer that is no longer in the list cannot be read.
        if (!m_names.contains(name)) return false;
        profile = kv::PrinterProfile();
        profile.Name = name;
        kv::PrinterPaper a4;
        a4.Code = 9;
        a4.Width = 2100;
        a4.Height = 2970;
        // A single A4 paper whose printable area is the whole sheet.
        a4.Sheet[0] = a4.Printable[0] = QRect(0, 0, 4961, 7016);
        a4.Sheet[1] = a4.Printable[1] = QRect(0, 0, 7016, 4961);
        profile.Papers = {a4};
        return true;
    }

private:
    QStringList &m_names;
};

} // namespace

TEST(PrintDialog, ListsThePrintersOfNowAndTheVirtualOneLast)
{
    QStringList names{"Office", "Workshop"};
    // The engine printer takes the fake as its print system; the scope guard hands it none again
    // however the test ends.
    rpAssignPrintSystem(std::make_unique<ChangingPrinters>(names));
    const kv::test::OnScopeExit restore([] { rpAssignPrintSystem(nullptr); });
    // Reads the printer combo's entries in order.
    auto listed = [](TrpPrintForm &f) {
        QStringList l;
        for (int i = 0; i < f.CB1->count(); ++i) l << f.CB1->itemText(i);
        return l;
    };
    {
        TrpPrintForm f;
        EXPECT_EQ(listed(f), (QStringList{"Office", "Workshop", "Virtual printer"}));
        EXPECT_EQ(f.CB1->currentIndex(), 0);
        EXPECT_TRUE(f.PropButton->isEnabled());
        f.CB1->setCurrentIndex(2);
        // CB1Click applies the combo's choice to the engine printer; with the virtual printer the
        // properties button is disabled.
        f.CB1Click();
        EXPECT_TRUE(rpPrinter().IsVirtual());
        EXPECT_FALSE(f.PropButton->isEnabled());
        f.accept();
    }
    // A printer added since shows; the virtual printer stays chosen.
    names << "Plotter";
    {
        TrpPrintForm f;
        EXPECT_EQ(listed(f), (QStringList{"Office", "Workshop", "Plotter", "Virtual printer"}));
        // The virtual printer chosen before is still chosen, now at index 3 since Plotter joined.
        EXPECT_EQ(f.CB1->currentIndex(), 3);
        f.CB1->setCurrentIndex(1);
        f.CB1Click();
        EXPECT_EQ(rpPrinter().PrinterName(), "Workshop");
        f.accept();
    }
    // The chosen printer is gone: the next dialog falls back on the virtual one.
    names = QStringList{"Office"};
    {
        TrpPrintForm f;
        EXPECT_EQ(listed(f), (QStringList{"Office", "Virtual printer"}));
        EXPECT_EQ(f.CB1->currentIndex(), 1);
        EXPECT_TRUE(rpPrinter().IsVirtual());
        f.reject();
    }
}

TEST(PlatformPrinter, EnginePrinterStartsOnTheVirtualPrinter)
{
    // Whatever the machine has: the program hands over its print system itself.
    TrpPrinter &p = rpPrinter();
    // Until a print system is assigned the engine printer lists only the virtual printer and has
    // no properties dialog to open.
    EXPECT_FALSE(p.HasPlatform());
    EXPECT_TRUE(p.IsVirtual());
    EXPECT_EQ(p.Printers(), QStringList{"Virtual printer"});
    EXPECT_EQ(rpDefaultPaperSize(), 9);
    EXPECT_FALSE(p.PropertiesDialog());
}

TEST(PrintDialog, EveryTextIsShownWhole)
{
    TrpPrintForm form;
    form.show();
    QApplication::processEvents();
    // When KV_DIALOG_SHOTS is set its value is a path prefix for a screenshot of the dialog; the
    // file name is appended as is.
    if (qEnvironmentVariableIsSet("KV_DIALOG_SHOTS"))
        form.grab().save(qEnvironmentVariable("KV_DIALOG_SHOTS") + QStringLiteral("printform.png"));
    for (QLabel *l : form.findChildren<QLabel *>()) {
        if (l->text().isEmpty()) continue;
        // A wrapping label needs the height its width calls for; any other label needs the width
        // of its size hint.
        if (l->wordWrap())
            EXPECT_GE(l->height(), l->heightForWidth(l->width())) << l->text().toStdString();
        else
            EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
    }
    for (QAbstractButton *b : form.findChildren<QAbstractButton *>()) {
        // Push buttons may be narrower than the style's least width ("+", "-").
        const int need = qobject_cast<QPushButton *>(b) ? b->fontMetrics().horizontalAdvance(b->text()) + 6
                                                       : b->sizeHint().width();
        EXPECT_GE(b->width(), need) << b->text().toStdString();
    }
    // A group box needs its title's width plus a 10 px allowance.
    for (QGroupBox *g : form.findChildren<QGroupBox *>())
        EXPECT_GE(g->width(), g->fontMetrics().horizontalAdvance(g->title()) + 10) << g->title().toStdString();
}

// A page set to "StretchToPrintable" is drawn into the printable area less
// its margins on paper too, as the preview shows it: a frame around the page
// lies inside the printer's printable edge (the virtual printer's: 5 mm), not
// on the sheet's edge. The page is designed, written, read back and built.
TEST(Printing, APageStretchedToThePrintableAreaPrintsInsideIt)
{
    QTemporaryDir dir;
    kvtest::VirtualPaper paper;
    // Millimetres per page unit, to turn margins into the place the frame should print.
    constexpr double mmPerUnit = 25.4 / rpUnitsPerInch;
    struct Case
    {
        const char *what;
        bool stretched;
        qint32 margins[4];       // left, top, right, bottom, page units
        double edges[4];         // where the frame prints: mm from the left, top, right, bottom edge of the sheet
    };
    // Not stretched, the frame lies on the sheet's edges; stretched, on the 5 mm printable edge;
    // stretched with margins, further in by each margin, the right margin of 0 leaving that side
    // on the printable edge.
    const Case cases[] = {
        {"margins used: the whole sheet", false, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"stretched to the printable area", true, {0, 0, 0, 0}, {5, 5, 5, 5}},
        {"stretched, less its own margins", true, {36, 18, 0, 72},
         {5 + 36 * mmPerUnit, 5 + 18 * mmPerUnit, 5, 5 + 72 * mmPerUnit}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new owner and report for each case, its page list emptied so it has exactly one page.
        QObject window;
        TrpReport r(&window);
        r.Pages().Clear();
        TrpPage *page = r.Pages().Add();
        // A4 upright with bin -1.
        page->SetPaper(9, 2100, 2970, -1, 0);
        page->SetProperty(QStringLiteral("StretchToPrintable"), c.stretched);
        page->MarginLeft = c.margins[0];
        page->MarginTop = c.margins[1];
        page->MarginRight = c.margins[2];
        page->MarginBottom = c.margins[3];
        // The page's size in page units, so the band and the frame cover the whole page.
        const int w = page->PageMetrics.Width, h = page->PageMetrics.Height;
        // an overlay prints where it was designed: the frame on the page's edges
        auto band = std::make_unique<TrpBandView>();
        band->SetBandType(btOverlay);
        band->Name = QStringLiteral("Overlay1");
        band->SetBounds(0, 0, w, h);
        page->AddView(std::move(band));
        auto frame = std::make_unique<TrpMemoView>();
        frame->Name = QStringLiteral("Frame");
        frame->SetBounds(0, 0, w, h);
        frame->Flags = 0;
        frame->FrameTyp = rpftLeft | rpftTop | rpftRight | rpftBottom;
        frame->FrameWidth = 2;
        page->AddView(std::move(frame));
        // The report is saved and loaded back, so the stretch setting and margins must survive the
        // round trip before the build.
        ASSERT_TRUE(kvtest::load(r, kvtest::save(r)));
        ASSERT_TRUE(r.Prepare()) << r.LastBuildError.toStdString();
        ASSERT_EQ(r.EMFPages().Count(), 1);
        // A stretched page is built with UseMargins off; an unstretched one with it on.
        EXPECT_EQ(r.EMFPages().GetPage(0)->UseMargins, !c.stretched);

        const QString pdf = dir.filePath(QStringLiteral("stretched.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        ASSERT_EQ(r.PrintPrepared(printer, QString(), 1, true), 1);
        // Given the case's index, &c - cases, so each case has its own name.
        rpLookAtPdf(r, QStringLiteral("stretched_%1").arg(&c - cases));
        const int dpi = 100;
        // Page 1 rendered at 100 dpi; a null image means the renderer is missing, and the test is
        // skipped from this case on.
        const QImage img = kv::test::PdfPageImage(pdf, 1, dpi);
        if (img.isNull()) GTEST_SKIP() << "pdftoppm is missing (poppler-utils)";
        // A pixel belongs to the frame when its grey level is under 160.
        auto dark = [&](int x, int y) { return qGray(img.pixel(x, y)) < 160; };
        int left = -1, right = -1, top = -1, bottom = -1;
        // The middle row is scanned for the first and last dark column, and the middle column for
        // the first and last dark row: these are the frame's four lines.
        for (int x = 0; x < img.width(); ++x) {
            if (!dark(x, img.height() / 2)) continue;
            if (left < 0) left = x;
            right = x;
        }
        for (int y = 0; y < img.height(); ++y) {
            if (!dark(img.width() / 2, y)) continue;
            if (top < 0) top = y;
            bottom = y;
        }
        // Pixels per millimetre at 100 dpi, about 3.94, so the tolerance of 2.5 px is about 0.6
        // mm.
        const double px = dpi / 25.4;
        EXPECT_NEAR(left, c.edges[0] * px, 2.5);
        EXPECT_NEAR(top, c.edges[1] * px, 2.5);
        // The right and bottom distances are counted from the last pixel, hence the - 1.
        EXPECT_NEAR(img.width() - 1 - right, c.edges[2] * px, 2.5);
        EXPECT_NEAR(img.height() - 1 - bottom, c.edges[3] * px, 2.5);
    }
}

// A PDF that cannot be written whole (a full disk) is said in the program's
// words, and an older file of that name stays as it was, with nothing beside it.
TEST(Printing, AFileThatCannotBeWrittenIsSaidAndTheOlderOneKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("maps.pdf");
    {
        // A file already at the output path, whose contents must survive.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("older");
    }
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    // The hook answers ENOSPC for any path for as long as `full` lives, which is to the end of the
    // test.
    const auto full = kv::test::ScopedHook(&kv::SetWriteErrorHook, [](const QString &) { return ENOSPC; });
    try {
        // Three default pages; the print has to throw.
        rpPrintPages(printer, QList<TrpPrintPage>(3), {}, [](int, TrpCanvas &, const TrpRect &) {});
        ADD_FAILURE() << "a print onto a full disk was taken";
    } catch (const kv::Error &e) {
        // The message is the program's own write-error text for this path and reason.
        EXPECT_EQ(e.message(), kv::WriteErrorText(path, kv::FileErrorReason(ENOSPC)));
    }
    EXPECT_EQ(readAll(path), QByteArray("older"));
    // Only the old file is in the folder, hidden files included, so nothing partial or temporary
    // is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"maps.pdf"});
    // The Printing flag is cleared even when printing ends in an error.
    EXPECT_FALSE(rpPrinter().Printing);
}

// Pages for a print queue go first to a temporary file in the system's
// folder: where none can be made there the message says why in the
// program's words (not the system's English), and no job is sent.
TEST(Printing, NoTemporaryFileForAQueueIsSaidInTheProgramsWords)
{
    // An empty name means no print scheduler of the test's own is running; the test then returns
    // without failing.
    const QString queue = kv::test::OwnPrintQueue();
    if (queue.isEmpty()) {
        std::printf("(the print queue is not tried: no scheduler of our own, see .ci/with-cups)\n");
        return;
    }
    // The engine printer takes Qt's print system, so the queue is listed as a printer.
    rpAssignPrintSystem(kv::CreateQtPrintSystem());
    // Restores TMPDIR, set or unset as it was, and takes the print system back when the test
    // leaves by any path, failed ASSERTs included.
    struct Restore
    {
        QByteArray tmp = qgetenv("TMPDIR");
        bool had = qEnvironmentVariableIsSet("TMPDIR");
        ~Restore()
        {
            if (had) qputenv("TMPDIR", tmp);
            else qunsetenv("TMPDIR");
            rpAssignPrintSystem(nullptr);
        }
    } restore;
    // The queue is chosen by its place in the printer list.
    const int index = int(rpPrinter().Printers().indexOf(queue));
    ASSERT_GE(index, 0) << "the print system does not list " << queue.toStdString();
    rpPrinter().SetPrinterIndex(index);
    QTemporaryDir dir;
    // Each case points TMPDIR at a folder where no file can be made and names the errno expected.
    const struct
    {
        const char *what;
        QString folder;
        int reason;
    } cases[] = {
        {"a folder that is not there", dir.filePath(QStringLiteral("нет")), ENOENT},
        {"a file where the folder should be", dir.filePath(QStringLiteral("файл")), ENOTDIR},
    };
    {
        // Creates the file that the second case's folder path points at.
        QFile f(dir.filePath(QStringLiteral("файл")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        qputenv("TMPDIR", c.folder.toLocal8Bit());
        QPrinter printer(QPrinter::HighResolution);
        // Aims the QPrinter at the engine's chosen printer; native format means output goes to the
        // queue rather than to a PDF file.
        rpTargetPrinter(printer, QString());
        ASSERT_EQ(printer.outputFormat(), QPrinter::NativeFormat);
        // The queue's jobs before printing, so that only new jobs are compared afterwards.
        const QSet<QString> jobsBefore = kv::test::QueueJobs(queue);
        try {
            rpPrintPages(printer, QList<TrpPrintPage>(2), {}, [](int, TrpCanvas &, const TrpRect &) {});
            ADD_FAILURE() << "printed without a temporary file";
        } catch (const kv::Error &e) {
            // The message names the folder and the reason in the program's text.
            EXPECT_EQ(e.message(), kv::WriteErrorText(c.folder, kv::FileErrorReason(c.reason)));
        }
        // No new job reached the queue.
        EXPECT_EQ(kv::test::QueueJobs(queue) - jobsBefore, QSet<QString>());
        EXPECT_FALSE(rpPrinter().Printing);
    }
}

namespace {

// Where the printer picture lies whole in an image (its opaque pixels as
// drawn), searched over the image; (-1, -1) when nowhere.
QPoint findPicture(const QImage &img)
{
    // The picture in ARGB32, so its pixels compare as 32-bit values with their alpha.
    const QImage pic = rpPrinterPicture().toImage().convertToFormat(QImage::Format_ARGB32);
    // Every place the picture fits whole is tried; only its fully opaque pixels must match, so
    // whatever lies under its transparent pixels does not matter.
    for (int oy = 0; oy + pic.height() <= img.height(); ++oy)
        for (int ox = 0; ox + pic.width() <= img.width(); ++ox) {
            bool all = true;
            for (int y = 0; y < pic.height() && all; ++y)
                for (int x = 0; x < pic.width() && all; ++x)
                    if (qAlpha(pic.pixel(x, y)) == 255 && img.pixel(ox + x, oy + y) != pic.pixel(x, y)) all = false;
            // The first match found, going top to bottom and then left to right.
            if (all) return {ox, oy};
        }
    return {-1, -1};
}

// The first column, from `from` on, where a pixel of `rows` differs from the
// background (in each pixel row the colour at `from`: a face may shade).
int firstInkColumn(const QImage &img, int from, const QRect &rows)
{
    // Columns from `from` to the right edge of `rows` are walked, each pixel compared with its own
    // row's colour at column `from`; -1 when none differs.
    for (int x = from; x <= rows.right(); ++x)
        for (int y = rows.top(); y <= rows.bottom(); ++y)
            if (img.pixel(x, y) != img.pixel(from, y)) return x;
    return -1;
}

} // namespace

// The printer list is drawn by its owner: each row, and the closed list's
// face, shows the 18 x 16 printer picture 2 pixels from the left and the
// printer's name 24 pixels from the left.
TEST(PrintDialog, PrinterListRowsShowThePictureAndTheName)
{
    // The engine printer gets the fake, so the dialog lists Office first.
    rpAssignPrintSystem(std::make_unique<FakePrinters>());
    const kv::test::OnScopeExit restore([] { rpAssignPrintSystem(nullptr); });
    TrpPrintForm form;
    ASSERT_EQ(form.CB1->itemText(0), "Office");
    EXPECT_EQ(rpPrinterPicture().size(), QSize(18, 16));

    // A row of the opened list, as the list's delegate draws it.
    QStyleOptionViewItem option;
    // The option is set up for the combo's list, with a white base and black text.
    option.initFrom(form.CB1);
    option.palette.setColor(QPalette::Base, Qt::white);
    option.palette.setColor(QPalette::Text, Qt::black);
    option.font = form.CB1->font();
    option.fontMetrics = form.CB1->fontMetrics();
    const QModelIndex index = form.CB1->model()->index(0, 0);
    const QSize hint = form.CB1->itemDelegate()->sizeHint(option, index);
    EXPECT_GE(hint.height(), 16);
    option.rect = QRect(0, 0, 200, hint.height());
    QImage row(200, hint.height(), QImage::Format_ARGB32);
    // Magenta underneath, so anything the delegate leaves unpainted can be told apart.
    row.fill(Qt::magenta);
    {
        QPainter p(&row);
        form.CB1->itemDelegate()->paint(&p, option, index);
    }
    // The picture must lie 2 px from the row's left.
    const QPoint at = findPicture(row);
    EXPECT_EQ(at.x(), 2);
    // The name's first ink is searched from just right of the picture; 24 to 26 leaves room for
    // where the first glyph's ink begins.
    const int text = firstInkColumn(row, at.x() + 18, row.rect());
    EXPECT_GE(text, 24);
    EXPECT_LE(text, 26);
    // Selected: the name in the highlight's colours, the picture as it is.
    option.state |= QStyle::State_Selected;
    {
        QPainter p(&row);
        form.CB1->itemDelegate()->paint(&p, option, index);
    }
    EXPECT_EQ(findPicture(row).x(), 2);
    // When selected, the background left of the picture is the highlight colour.
    EXPECT_EQ(row.pixel(1, 0), option.palette.color(QPalette::Highlight).rgb());

    // The closed list shows the chosen printer the same way.
    form.show();
    QApplication::processEvents();
    // The closed combo is grabbed as an image in the same format as the picture.
    const QImage face = form.CB1->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QPoint shown = findPicture(face);
    ASSERT_GE(shown.x(), 0) << "no printer picture on the closed list";
    // The name is searched up to 60 px right of the picture's left edge, within the picture's 16
    // rows, and must start 22 to 24 px from that edge.
    const int name = firstInkColumn(face, shown.x() + 18, QRect(0, shown.y(), shown.x() + 60, 16));
    EXPECT_GE(name - shown.x(), 22);
    EXPECT_LE(name - shown.x(), 24);
    form.hide();
}
