// Metafile pictures: the two kinds drawn through their libraries, in a
// picture view on a prepared page, and the oldest prepared-report layout
// whose pages are metafiles. The metafiles are made here, record by record.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QPrinter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtEndian>

#include "platform/error.h"
#include "platform/testsupport/pdf.h"
#include "report/building/report.h"
#include "report/core/canvas.h"
#include "report/core/metafile.h"
#include "report/model/prepared.h"
#include "report/model/views.h"
#include "report/tests/metafilewriter.h"
#include "report/tests/pdfshot.h"
#include "report/tests/templatefixture.h"

namespace {

using kvtest::Bytes;

// A Windows metafile with its placeable header: one inch square (96 pixels),
// a red rectangle over its middle.
QByteArray redSquareWmf()
{
    // At 1440 units to the inch and 1440 units a side, the picture is one inch square, 96 pixels.
    // The brush takes the lowest free slot, 0, which select(0) then picks. The rectangle runs from
    // 240 to 1200 units: 240 / 1440 × 96 = 16 and 1200 / 1440 × 96 = 80 pixels. Its red therefore
    // lies well away from the corners the first test checks.
    return kvtest::WmfWriter(1440, 1440, 1440).brush(kvtest::kRed).select(0).rectangle(240, 240, 1200, 1200).bytes();
}

// An enhanced metafile of 100 x 100 pixels (26.46 mm), a red rectangle over its middle.
QByteArray redSquareEmf() { return kvtest::EmfWriter(100, 100).brush(kvtest::kRed).rectangle(20, 20, 80, 80).bytes(); }

// The limits are tolerant, so red softened at a scaled edge still counts, while white, yellow,
// blue and green do not. The alpha limit keeps transparent pixels out even when their red channel
// is high.
bool reddish(QRgb c) { return qAlpha(c) > 200 && qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80; }

// Counts the reddish pixels in the area with both ends included, because QRect's right() and
// bottom() name the last column and row. The area has to lie inside the image.
int redPixels(const QImage &img, const QRect &area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (reddish(img.pixel(x, y))) ++n;
    return n;
}

// A report whose title band holds one square picture view at (100, 20),
// without frame lines.
struct PictureReport
{
    // The constructor first clears the pages the report starts with, so the page built here is the
    // only template page. The band starts at 20 and is side + 20 tall. The picture also starts at
    // 20 and is side tall, so it lies inside the band with 20 units to spare below. Both views are
    // handed over to the page. Only the result of loading the bytes is kept, so a test can assert
    // on it before building.
    PictureReport(const QByteArray &metafile, int side)
    {
        report.Pages().Clear();
        TrpPage *page = report.Pages().Add();
        page->SetPaper(256, 2100, 2970, -1, 0);
        auto band = std::make_unique<TrpBandView>();
        band->SetBandType(btReportTitle);
        band->Name = "Title";
        band->SetBounds(0, 20, 700, side + 20);
        page->AddView(std::move(band));
        auto pic = std::make_unique<TrpPictureView>();
        pic->Name = "Picture1";
        pic->SetBounds(100, 20, side, side);
        pic->FrameTyp = rpftNone;
        // Loading fails when the bytes are not taken as a metafile; the view is still added, so
        // tests check loaded first.
        loaded = pic->Picture.load(rppkMetafile, metafile);
        page->AddView(std::move(pic));
    }
    // Through the writer and back, then built.
    bool prepare() { return kvtest::load(report, kvtest::save(report)) && report.Prepare(); }
    // The first page as the preview shows it, at a zoom.
    QImage preview(double zoom)
    {
        // The page is marked visible before DrawPage is asked to draw it.
        report.EMFPages().GetPage(0)->Visible = true;
        const TrpPageMetrics &m = report.EMFPages().GetPage(0)->PageMetrics;
        // The image is the page's size times the zoom, truncated to whole pixels. At zoom 2.0 the
        // 400-unit picture of the resolution test covers 800 pixels.
        const QRect r(0, 0, int(m.Width * zoom), int(m.Height * zoom));
        QImage img(r.size(), QImage::Format_RGB32);
        // The image is filled white first, so whatever the page leaves unpainted reads as not
        // reddish.
        img.fill(Qt::white);
        // Drawn on a screen canvas, the kind the preview draws with, rather than a printer's.
        TrpCanvas canvas(&img, TrpCanvasKind::Screen);
        report.EMFPages().DrawPage(0, &canvas, r);
        return img;
    }
    // The window is declared before the report, which takes its address as parent. It is therefore
    // built first and destroyed last.
    QObject window;
    TrpReport report{&window};
    bool loaded = false;
};

} // namespace

// Each kind must be detected from its bytes and rendered at its own size: 100 pixels for the
// enhanced file and 96 for the one-inch Windows file. The tolerance of 2 covers rounding. The
// enhanced frame is stored as 100 × 2540 / 96 = 2645 hundredths of a millimetre, which converts
// back to 99.97 pixels.
TEST(MetafilePicture, BothKindsAreDrawnAtTheirOwnSize)
{
    struct Case { const char *name; QByteArray bytes; TrpMetafileKind kind; int side; };
    const Case cases[] = {
        {"enhanced", redSquareEmf(), TrpMetafileKind::Enhanced, 100},
        {"windows", redSquareWmf(), TrpMetafileKind::Windows, 96},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(rpMetafileKind(c.bytes), c.kind) << c.name;
        const QImage img = rpRenderMetafile(c.bytes);
        ASSERT_FALSE(img.isNull()) << c.name;
        EXPECT_NEAR(img.width(), c.side, 2) << c.name;
        EXPECT_NEAR(img.height(), c.side, 2) << c.name;
        // red in the middle, nothing red in the corners
        EXPECT_TRUE(reddish(img.pixel(img.width() / 2, img.height() / 2))) << c.name;
        // Two pixels in from each corner lies outside the red, which starts 16 pixels in for the
        // Windows file and 20 for the enhanced one.
        EXPECT_FALSE(reddish(img.pixel(2, 2))) << c.name;
        EXPECT_FALSE(reddish(img.pixel(img.width() - 3, img.height() - 3))) << c.name;
    }
}

// Two things are required. Rendering must return, and any image it gives must be at most 8000
// pixels wide, so a damaged size field cannot demand a huge image. A null image is an accepted
// outcome.
TEST(MetafilePicture, BrokenBytesGiveNoPictureAndNoCrash)
{
    const QByteArray emf = redSquareEmf(), wmf = redSquareWmf();
    // The lambda takes the bytes by value, so each case patches a fresh copy of the sound file and
    // keeps its length. The offsets follow the writers' layouts. For the enhanced file, 4 is the
    // header's own size, 48 the file's total size and 52 its record count. For the Windows file,
    // 22 skips the placeable header; after it, 2 is the header's size, 10 the object count and 18
    // the first record's size. Cutting at 60 bytes ends the enhanced file inside its 88-byte
    // header, and cutting at 100 ends it inside its first record.
    const auto patched = [](QByteArray b, int at, const QByteArray &with) { return b.replace(at, with.size(), with); };
    // the header's size and counts, and the records' sizes, as a damaged file may hold them
    const QByteArray cases[] = {QByteArray(),
                                QByteArray("not a picture"),
                                emf.left(60),
                                emf.left(100),
                                wmf.left(30),
                                patched(emf, 48, QByteArray("\xff\xff\xff\x7f", 4)),
                                patched(emf, 4, QByteArray("\xf0\xff\xff\xff", 4)),
                                patched(emf, 4, QByteArray("\x5a\x00\x00\x00", 4)),
                                patched(emf, 52, QByteArray("\xff\xff\xff\xff", 4)),
                                patched(emf, 80, QByteArray("\x01\x00\x00\x00", 4)),
                                patched(wmf, 22 + 18, QByteArray("\x00\x00\x00\x00", 4)),
                                patched(wmf, 22 + 18, QByteArray("\xff\xff\xff\x7f", 4)),
                                patched(wmf, 22 + 10, QByteArray("\xff\xff", 2)),
                                patched(wmf, 22 + 2, QByteArray("\xff\xff", 2))};
    for (const QByteArray &c : cases) {
        const QImage img = rpRenderMetafile(c);
        if (!img.isNull()) {
            EXPECT_LE(img.width(), 8000);
        }
    }
}

// The enhanced square, 100 units a side, is saved, read back and built. It is then previewed at
// zoom 1, so page units and pixels match.
TEST(MetafilePicture, APictureViewDrawsItsMetafileOnThePreparedPage)
{
    PictureReport r(redSquareEmf(), 100);
    ASSERT_TRUE(r.loaded);
    ASSERT_TRUE(r.prepare()) << r.report.LastBuildError.toStdString();

    rpLookAtPdf(r.report, QStringLiteral("metafile_picture"));
    const QImage img = r.preview(1.0);
    TrpPage *prepared = r.report.EMFPages().UnpackPage(0);
    // The prepared page must hold the picture as its only view.
    ASSERT_EQ(prepared->Views().size(), 1u);
    const TrpView *v = prepared->Views().front().get();
    const QRect area(v->Left, v->Top, v->Width, v->Height);
    // The red rectangle covers 60 × 60 of the 100 × 100 view, which is 36 percent and well above
    // the quarter asked for.
    EXPECT_GT(redPixels(img, area), area.width() * area.height() / 4);
    // The strip from the top of the image to just above the view must hold no red, so the picture
    // has not been drawn shifted upwards.
    EXPECT_EQ(redPixels(img, QRect(0, 0, img.width(), area.top() - 1)), 0);
}

TEST(MetafilePicture, TheOldestPreparedReportLayoutOpensWithItsPages)
{
    // text lines (the printer's name first), the page count, then per page its
    // header and a metafile
    Bytes f;
    f.b.append("Virtual printer\r");
    f.u8(0);
    f.u32(2);
    // One enhanced page and one Windows page, so the reader has to recognise both kinds.
    for (const QByteArray &pic : {redSquareEmf(), redSquareWmf()}) {
        // Each page header starts with four bytes that are filled in after the metafile is
        // appended. They hold the offset just past that metafile, where the next page's header
        // begins.
        const int at = f.b.size();
        f.u32(0).u16(9).u32(2100).u32(2970).u8(0).u8(1);
        f.b.append(pic);
        f.put32(at, f.b.size());
    }
    QObject window;
    TrpReport report(&window);
    QBuffer in(&f.b);
    in.open(QIODevice::ReadOnly);
    report.EMFPages().ReadPreparedFile(in);
    // Both pages are read and the printer's name comes from the text line ending in a carriage
    // return.
    ASSERT_EQ(report.EMFPages().Count(), 2);
    EXPECT_EQ(report.EMFPages().PrinterName, QStringLiteral("Virtual printer"));
    for (int i = 0; i < 2; ++i) {
        TrpPage *p = report.EMFPages().UnpackPage(i);
        ASSERT_EQ(p->Views().size(), 1u) << i;
        auto *pic = dynamic_cast<TrpPictureView *>(p->Views().front().get());
        ASSERT_NE(pic, nullptr) << i;
        // Each picture spans its page: it starts at the left edge and is as wide as the page's
        // metrics.
        EXPECT_EQ(pic->Left, 0);
        EXPECT_EQ(pic->Width, report.EMFPages().GetPage(i)->PageMetrics.Width) << i;
        EXPECT_FALSE(pic->Picture.Image.isNull()) << i;
        // played onto the page's painter like any metafile picture, not as its image
        EXPECT_TRUE(pic->Picture.Metafile) << i;
        EXPECT_EQ(pic->Flags & rppfStretched, rppfStretched) << i;
    }
    // a page whose picture is no metafile is refused with a message
    Bytes bad;
    bad.b.append("P\r");
    bad.u8(0);
    bad.u32(1);
    const int at = bad.b.size();
    bad.u32(0).u16(9).u32(2100).u32(2970).u8(0).u8(1);
    bad.b.append("garbage, not a picture");
    bad.put32(at, bad.b.size());
    QBuffer badIn(&bad.b);
    badIn.open(QIODevice::ReadOnly);
    TrpReport other(&window);
    try {
        other.EMFPages().ReadPreparedFile(badIn);
        FAIL() << "a page without a picture was read";
    } catch (const kv::Error &e) {
        EXPECT_TRUE(e.message().contains("damaged")) << e.message().toStdString();
    }
}

// A picture view's Picture property gives a value that another view can be given in order to copy
// the picture. The second view here is on the same page and the third on another.
TEST(MetafilePicture, APictureIsCopiedByTheReferenceItsViewGives)
{
    QObject window;
    TrpReport report(&window);
    report.Pages().Clear();
    TrpPage *first = report.Pages().Add();
    TrpPage *second = report.Pages().Add();
    // OwnerPage is set before the view is handed to the page; AddView returns the view the page
    // now owns.
    auto makePicture = [](TrpPage *page) {
        auto v = std::make_unique<TrpPictureView>();
        v->OwnerPage = page;
        return static_cast<TrpPictureView *>(page->AddView(std::move(v)));
    };
    TrpPictureView *source = makePicture(first);
    TrpPictureView *same = makePicture(first);
    TrpPictureView *other = makePicture(second);
    ASSERT_TRUE(source->Picture.load(rppkMetafile, redSquareWmf()));
    // The property calls go through rpObjects().Report. It points at this report for the three
    // calls only and is put back straight after, with no assertion in between that could skip the
    // restore.
    TrpReportLink *saved = rpObjects().Report;
    rpObjects().Report = &report;
    const TrpValue ref = source->GetProperty("Picture");
    // The capitalised name must act the same as "Picture".
    same->SetProperty("PICTURE", ref);
    other->SetProperty("Picture", ref);
    rpObjects().Report = saved;
    for (TrpPictureView *v : {same, other}) {
        EXPECT_EQ(v->Picture.Kind, rppkMetafile);
        EXPECT_EQ(v->Picture.Data, source->Picture.Data);
        EXPECT_FALSE(v->Picture.Image.isNull());
    }
    // a number that is no picture's leaves the picture as it is
    other->SetProperty("Picture", TrpValue(-5));
    EXPECT_EQ(other->Picture.Data, source->Picture.Data);
}

namespace {

// Returns the union of the one-pixel rectangles of all reddish pixels, or an empty QRect when
// there are none.
QRect redBounds(const QImage &img)
{
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (reddish(img.pixel(x, y))) r |= QRect(x, y, 1, 1);
    return r;
}

// The longest run of rows over which the slanted edge of the triangle stays
// in one column: a drawing at the device's resolution moves it every row or
// two; a small image stretched up keeps it for a whole block of rows.
int longestEdgeRun(const QImage &img, const QRect &box)
{
    int longest = 0, run = 0, last = -1;
    // Only the middle three fifths of the box's rows are scanned, away from the apex and the base.
    // For a box 800 tall that is rows top + 160 to top + 639. A row's edge is its rightmost
    // reddish pixel, or -1 when the row has none.
    for (int y = box.top() + box.height() / 5; y < box.top() + box.height() * 4 / 5; ++y) {
        int edge = -1;
        for (int x = box.left(); x <= box.right(); ++x)
            if (reddish(img.pixel(x, y))) edge = x;
        // A row whose edge stays in the previous row's column lengthens the run; any change starts
        // a new run of 1.
        run = edge == last ? run + 1 : 1;
        last = edge;
        longest = std::max(longest, run);
    }
    return longest;
}

// The furthest the slanted edge strays, over the rows of the box, from the
// edge of the triangle drawn as SVG into the same box.
int strayFromSvg(const QImage &img, const QRect &box)
{
    // The same triangle as kTriangle, in a 100 × 100 view box, so the renderer scales it to the
    // box exactly as the picture should be scaled.
    QSvgRenderer svg(QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">"
                                "<polygon points=\"0,0 100,0 0,100\" fill=\"#FF0000\"/></svg>"));
    QImage ref(box.size(), QImage::Format_RGB32);
    ref.fill(Qt::white);
    {
        QPainter p(&ref);
        svg.render(&p, QRectF(0, 0, box.width(), box.height()));
    }
    // Returns the column of the rightmost reddish pixel in row y, counted from left, or -1 when
    // there is none.
    const auto edge = [](const QImage &i, int left, int top, int width, int y) {
        int e = -1;
        for (int x = 0; x < width; ++x)
            if (reddish(i.pixel(left + x, top + y))) e = x;
        return e;
    };
    int worst = 0;
    // Compared row by row over the whole box. A row that is red in one image and not in the other
    // counts its full distance from -1.
    for (int y = 0; y < box.height(); ++y)
        worst = std::max(worst,
                         std::abs(edge(img, box.left(), box.top(), box.width(), y) - edge(ref, 0, 0, box.width(), y)));
    return worst;
}

// The right angle is at the top left, so the slanted edge runs from (100, 0) to (0, 100) and moves
// one column per row of the picture.
const QList<QPoint> kTriangle = {{0, 0}, {100, 0}, {0, 100}};

}   // namespace

// The same triangle, as an enhanced file and as a Windows file, is played into a 400-unit view. It
// is checked in the preview at zoom 2 and, when the PDF can be turned into an image, on the
// printed page at 300 dpi. Each image must show a sharp, true edge rather than a 100-pixel bitmap
// stretched up.
TEST(MetafilePicture, PrintedAndPreviewedAtTheDevicesOwnResolution)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    // The enhanced file selects stock object 8, which the writer's notes give as no pen. The
    // Windows file makes a pen with noPen in slot 1 and selects it after the brush in slot 0.
    // Either way the red bounds come from the fill alone.
    const Case cases[] = {
        {"enhanced", kvtest::EmfWriter(100, 100).brush(kvtest::kRed).select(0x80000008).polygon(kTriangle).bytes()},
        {"windows",
         kvtest::WmfWriter(100, 100).brush(kvtest::kRed).select(0).noPen().select(1).polygon(kTriangle).bytes()},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    bool looked = false;
    for (const Case &c : cases) {
        PictureReport r(c.bytes, 400);
        ASSERT_TRUE(r.loaded) << c.name;
        ASSERT_TRUE(r.prepare()) << c.name;

        struct Output
        {
            const char *name;
            QImage image;
        };
        std::vector<Output> outputs{{"preview at 200 %", r.preview(2.0)}};
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString file = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".pdf"));
        printer.setOutputFileName(file);
        r.report.PrintPrepared(printer, QString(), 1, true);
        // A null page means the PDF could not be turned into an image. Only then is the printed
        // output left unchecked, and the note at the end of the test says so.
        const QImage page = kv::test::PdfPageImage(file, 1, 300);
        if (!page.isNull()) {
            looked = true;
            outputs.push_back({"PDF at 300 dpi", page});
        }
        rpLookAtPdf(r.report, QStringLiteral("metafile_triangle_") + QString::fromLatin1(c.name));
        for (const Output &o : outputs) {
            const QRect box = redBounds(o.image);
            // 400 units of the page: 800 pixels at 200 %, over 1000 at 300 dpi
            ASSERT_GT(box.height(), 700) << c.name << ", " << o.name;
            EXPECT_NEAR(box.width(), box.height(), 4) << c.name << ", " << o.name;
            // At 800 pixels tall the edge moves about one column per row. A 100-pixel image
            // stretched eightfold would hold each column for some 8 rows.
            EXPECT_LE(longestEdgeRun(o.image, box), 3) << c.name << ", " << o.name;
            // The allowed stray is a fiftieth of the width, which is 16 pixels for an 800-pixel
            // box.
            EXPECT_LE(strayFromSvg(o.image, box), box.width() / 50) << c.name << ", " << o.name;
        }
    }
    if (!looked) std::printf("pdftoppm is missing: the printed pages are not looked at\n");
}

TEST(MetafilePicture, AShapeWithoutASelectedBrushIsWhiteWithABlackEdge)
{
    // Played at twice its size over a yellow ground: inside white, the edge
    // black; a hollow brush the file selects leaves the ground.
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool hollow;
    };
    const Case cases[] = {
        {"enhanced", kvtest::EmfWriter(100, 100).rectangle(20, 20, 80, 80).bytes(), false},
        {"windows", kvtest::WmfWriter(100, 100).rectangle(20, 20, 80, 80).bytes(), false},
        {"enhanced, hollow brush", kvtest::EmfWriter(100, 100).select(0x80000005).rectangle(20, 20, 80, 80).bytes(),
         true},
    };
    for (const Case &c : cases) {
        const auto m = TrpMetafile::Load(c.bytes);
        ASSERT_TRUE(m) << c.name;
        // The 100-unit picture drawn into 200 pixels is doubled, so the rectangle 20..80 lands at
        // 40..160. That puts (100, 100) inside it and (5, 5) outside.
        QImage img(200, 200, QImage::Format_RGB32);
        img.fill(Qt::yellow);
        {
            QPainter p(&img);
            m->Draw(p, QRectF(0, 0, 200, 200));
        }
        const QColor inside = img.pixelColor(100, 100);
        EXPECT_EQ(inside, c.hollow ? QColor(Qt::yellow) : QColor(Qt::white))
            << c.name << ": " << inside.name().toStdString();
        int darkest = 255;
        // Pixels 34 to 46 on the middle row straddle the left edge at 40, so the darkest of them
        // shows whether an outline was drawn.
        for (int x = 34; x <= 46; ++x) darkest = std::min(darkest, qGray(img.pixel(x, 100)));
        EXPECT_LT(darkest, 100) << c.name;
        // The corner must keep the yellow ground, so playing paints nothing outside the shapes.
        EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::yellow)) << c.name;
    }
}

TEST(MetafilePicture, AnEnhancedMetafileFillsItsFrameNotTheExtentOfItsDrawing)
{
    // A drawing of 10 x 10 pixels in a frame of 100 x 100 stays that small,
    // also when the frame does not begin at the origin.
    struct Case
    {
        const char *name;
        QRect frame;
        QRect square;
        QRect expected;
    };
    const Case cases[] = {
        {"frame at the origin", QRect(0, 0, 100, 100), QRect(50, 50, 10, 10), QRect(50, 50, 10, 10)},
        {"frame moved", QRect(20, 10, 100, 100), QRect(70, 60, 10, 10), QRect(50, 50, 10, 10)},
    };
    for (const Case &c : cases) {
        // The bounds are inclusive, hence the -1 on the square's far sides. The rectangle record
        // takes its far sides exclusive, hence right() + 1 and bottom() + 1. In the moved case the
        // square at (70, 60), inside a frame at (20, 10), is expected at 70 - 20 = 50 and 60 - 10
        // = 50.
        const QByteArray emf =
            kvtest::EmfWriter(100, 100)
                .frame(c.frame)
                .bounds(c.square.adjusted(0, 0, -1, -1))
                .brush(kvtest::kRed)
                .select(0x80000008)
                .rectangle(c.square.left(), c.square.top(), c.square.right() + 1, c.square.bottom() + 1)
                .bytes();
        const QImage img = rpRenderMetafile(emf);
        // The image takes the frame's 100 × 100, not the 10 × 10 of the drawing's bounds.
        ASSERT_EQ(img.size(), QSize(100, 100)) << c.name;
        const QRect seen = redBounds(img);
        EXPECT_LE((seen.topLeft() - c.expected.topLeft()).manhattanLength(), 2) << c.name;
        EXPECT_NEAR(seen.width(), c.expected.width(), 2) << c.name;
        EXPECT_NEAR(seen.height(), c.expected.height(), 2) << c.name;
    }
}

TEST(MetafilePicture, TheFilesOwnObjectsKeepTheirSlotsBehindTheDefaultBrush)
{
    // red in slot 0, blue in 1; red deleted, green takes slot 0 again
    const QByteArray wmf = kvtest::WmfWriter(300, 100)
                               .brush(kvtest::kRed)
                               .brush(kvtest::kBlue)
                               .select(0)
                               .rectangle(0, 0, 100, 100)
                               .select(1)
                               .rectangle(100, 0, 200, 100)
                               .remove(0)
                               .brush(kvtest::kGreen)
                               .select(0)
                               .rectangle(200, 0, 300, 100)
                               .bytes();
    const QImage img = rpRenderMetafile(wmf);
    ASSERT_FALSE(img.isNull());
    struct Case
    {
        int x;
        QColor colour;
    };
    const Case cases[] = {{50, Qt::red}, {150, Qt::blue}, {250, Qt::green}};
    for (const Case &c : cases) {
        // x is scaled by the image's width over 300, so each check lands in the middle of its
        // 100-unit strip whatever size the player renders.
        const QColor seen = img.pixelColor(c.x * img.width() / 300, img.height() / 2);
        EXPECT_EQ(seen.rgb(), c.colour.rgb()) << c.x << ": " << seen.name().toStdString();
    }
}
