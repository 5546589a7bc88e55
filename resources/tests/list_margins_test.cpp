// The part-base and warehouse lists the program ships, printed with the page
// margins of the settings ("Страница"): their columns take the width the
// margins leave, so no title and no value runs past the right margin or is
// cut, in the built pages and in the printed PDF. A user's own template
// keeps the columns it was designed with.
#include "data/partbase/partbasedoc.h"
#include "data/partbase/partbaseprint.h"
#include "platform/printing.h"
#include "platform/testsupport/memdataset.h"
#include "platform/testsupport/pdf.h"
#include "platform/text.h"
#include "print/flows/printflow.h"
#include "report/building/datasource.h"
#include "report/building/report.h"
#include "report/core/canvas.h"
#include "report/model/memo.h"
#include "report/output/printer.h"
#include "report/script/scriptengine.h"
#include "resources/partbase_reports.h"
#include "resources/reports.h"
#include "resources/stock_reports.h"

#include <QBuffer>
#include <QDate>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// The widest values the columns print, as a user's part base and stock hold them.
struct ListFixture
{
    QObject window;
    TrpReport report{&window};
    int pos = 0;
    QMap<QString, QString> values;   // what a test gives a value instead

    explicit ListFixture(const QString &file)
    {
        window.setObjectName(QStringLiteral("FormList"));
        report.Host().Owner = &window;
        report.ShowProgress = false;
        report.Now = [] { return 46000.0; };
        const QList<QVariantList> rows = {
            {QStringLiteral("Задняя стенка шкафа"), 32767, 2800, 120, 1, QStringLiteral("ЛДСП Бук"), QDate(2026, 12, 28),
             QStringLiteral("ЛДСП Бук"), 1234.567, 89.125},
            {QStringLiteral("Полка"), 600, 300, 2, 0, QStringLiteral("МДФ белый глянец"), QDate(2026, 1, 2),
             QStringLiteral("МДФ белый глянец"), 12.5, 0.25},
            {QStringLiteral("Дверь"), 716, 396, 1, 2, QStringLiteral("МДФ белый глянец"), QDate(2026, 1, 3),
             QStringLiteral("ДВП"), 3.5, 1.75},
        };
        auto *table = new test::MemDataSet({{QStringLiteral("Name"), FieldType::String, 30},
                                            {QStringLiteral("Length"), FieldType::Integer},
                                            {QStringLiteral("Width"), FieldType::Integer},
                                            {QStringLiteral("Many"), FieldType::Integer},
                                            {QStringLiteral("Rotate"), FieldType::Integer},
                                            {QStringLiteral("MatName"), FieldType::String, 40},
                                            {QStringLiteral("Date"), FieldType::Date},
                                            {QStringLiteral("Material"), FieldType::String, 40},
                                            {QStringLiteral("ShSquare"), FieldType::Float},
                                            {QStringLiteral("ScSquare"), FieldType::Float}},
                                           rows, &window);
        table->Open();
        for (const QString &name : {kPartBaseSource, kStockSource, kWareHouseInfoSource, QStringLiteral("rpdsScrapsInfo")}) {
            auto *s = new TrpDBDataSet(&window);
            s->SetName(name);
            s->SetDataSet(table);
            if (!report.Dataset()) report.SetDataset(s);   // as the windows bind their print query
        }
        auto *models = new TrpUserDataset(&window);
        models->SetName(kModelsSource);
        models->OnFirst = [this](TrpDataset &) { pos = 0; };
        models->OnNext = [this](TrpDataset &) { ++pos; };
        models->OnCheckEOF = [this](TrpDataset &, bool &eof) { eof = pos >= 2; };
        report.OnGetValue = [this](const QString &name, TrpValue &value) {
            if (values.contains(name.toUpper())) value = TrpValue(values.value(name.toUpper()));
            else if (name == QLatin1String("DETAL_BORDERS1")) value = TrpValue(QStringLiteral("ПВХ 2 мм\rПВХ 0.4 мм"));
            else if (name == QLatin1String("DETAL_BORDERS2")) value = TrpValue(QStringLiteral("ПВХ 2 мм"));
            else if (name.toUpper() == QLatin1String("MODELNAME"))
                value = TrpValue(QStringLiteral("Шкаф-купе, 3 двери"));
            else if (name.toUpper() == QLatin1String("MODELCOUNT")) value = TrpValue(QStringLiteral("12"));
            else if (name == QLatin1String("CODE")) value = TrpValue(QStringLiteral("123"));
            else if (name == QLatin1String("NAME"))
                value = TrpValue(QStringLiteral("ЛДСП Бук натуральный 16 мм, влагостойкая"));
            else if (name == QLatin1String("SCRAPS") || name == QLatin1String("LOSTSCRAPS"))
                value = TrpValue(QStringLiteral("12345,678"));
            else return false;
            return true;
        };
        PartBaseTotals totals;
        totals.quantity = 123;
        for (const auto &[name, value] : PartBaseReportVariables(QStringLiteral("База деталей: Кухня.kdx"), totals, QString()))
            rpEngine().Variables().SetValue(name, TrpValue(value));
        TrpReport designed;
        findReportTemplate(file)->describe(designed);
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        designed.SaveToStream(b);
        QByteArray bytes = b.data();
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        EXPECT_TRUE(report.LoadFromStream(in, true)) << file.toStdString();
    }

    // The page margins of the settings, millimetres: left, right, top, bottom.
    bool build(int left, int right, int top = 10, int bottom = 10)
    {
        const int m[4] = {left, right, top, bottom};
        SetPageMargins(*report.Pages().GetPage(0), m);
        return report.Prepare();
    }
};

const QStringList &listTemplates()
{
    static const QStringList files = {"Group.rpf",    "Group_brd.rpf", "Group2.rpf",   "Group2_brd.rpf",
                                      "ModelsList.rpf", "StdSheets.rpf", "Scraps.rpf", "WareHouseInfo.rpf",
                                      "ScrapsInfo.rpf"};
    return files;
}

// The lines a prepared memo prints, without the paragraph marks.
QStringList printedLines(const TrpView &v)
{
    QStringList out;
    for (QString l : v.Memo) {
        l.remove(QChar(1));
        if (!l.isEmpty()) out << l;
    }
    return out;
}

// A printer that cannot print within 9.9 mm of any edge of its A4 sheet, as
// a real queue reports it, or within edges of its own (pixels at 300 dpi,
// left, top, right, bottom of the sheet as it stands upright).
class WideEdgePrinter : public PrintSystem
{
public:
    WideEdgePrinter() = default;
    explicit WideEdgePrinter(const QMargins &edges) : m_edges(edges) {}
    QStringList PrinterNames() override { return {QStringLiteral("Цех")}; }
    QString DefaultPrinter() override { return QStringLiteral("Цех"); }
    bool ReadPrinter(const QString &name, PrinterProfile &profile) override
    {
        profile = PrinterProfile();
        profile.Name = name;
        profile.DpiX = profile.DpiY = 300;
        PrinterPaper a4;
        a4.Code = 9;
        a4.Name = QStringLiteral("A4");
        a4.Width = 2100;
        a4.Height = 2970;
        const QMargins &e = m_edges;
        a4.Sheet[0] = QRect(0, 0, 2480, 3508);
        a4.Sheet[1] = QRect(0, 0, 3508, 2480);
        a4.Printable[0] = a4.Sheet[0].marginsRemoved(e);
        // turned a quarter to the left: the sheet's left edge is at the bottom
        a4.Printable[1] = a4.Sheet[1].marginsRemoved(QMargins(e.top(), e.right(), e.bottom(), e.left()));
        profile.Papers = {a4};
        return true;
    }

private:
    QMargins m_edges{117, 117, 117, 117};   // 9.9 mm at 300 dpi
};

struct OnWideEdgePrinter
{
    explicit OnWideEdgePrinter(const QMargins &edges = QMargins(117, 117, 117, 117))
    {
        rpAssignPrintSystem(std::make_unique<WideEdgePrinter>(edges));
        rpPrinter().SetPrinterIndex(0);
    }
    ~OnWideEdgePrinter() { rpAssignPrintSystem(nullptr); }
};

} // namespace

// Page margins of 3 mm on a printer whose unprintable edge is 9.9 mm: every
// list lays itself out in the printable area, so the printer cuts no column,
// no title and no page number.
TEST(ListMargins, ShippedListsKeepToThePrintableAreaWhenItIsWiderThanTheMargins)
{
    rpMeasuringCanvas().SetMeasurer(nullptr);
    const OnWideEdgePrinter printer;
    ASSERT_FALSE(rpPrinter().IsVirtual());
    for (const QString &file : listTemplates()) {
        SCOPED_TRACE(file.toStdString());
        ListFixture f(file);
        ASSERT_TRUE(f.build(3, 3, 3, 3)) << f.report.LastBuildError.toStdString();
        const TrpPageMetrics &pm = f.report.Pages().GetPage(0)->PageMetrics;
        ASSERT_GT(pm.OffsetX, ReportMargin(3));
        ASSERT_GT(pm.OffsetY, ReportMargin(3));
        const QRect printable(pm.OffsetX, pm.OffsetY, pm.PrintableWidth, pm.PrintableHeight);
        QStringList outside;
        int texts = 0;
        for (int p = 0; p < f.report.EMFPages().Count(); ++p) {
            TrpPage *built = f.report.EMFPages().UnpackPage(p);
            for (const auto &v : built->Views()) {
                const QStringList lines = printedLines(*v);
                if (lines.isEmpty()) continue;
                ++texts;
                const QRect r(v->Left, v->Top, v->Width, v->Height);
                if (!printable.adjusted(-1, -1, 1, 1).contains(r))
                    outside << QStringLiteral("page %1: \"%2\" at %3,%4 %5x%6")
                                   .arg(p + 1).arg(lines.join('/')).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
            }
        }
        EXPECT_GT(texts, 5);
        EXPECT_TRUE(outside.isEmpty()) << "printable " << printable.x() << "," << printable.y() << " "
                                       << printable.width() << "x" << printable.height() << "\n"
                                       << outside.join('\n').toStdString();
    }
}

// A part base stored deep in folders under a long name: the name line wraps
// between words inside the margins, whole, and the list starts below it.
TEST(ListMargins, ALongPartBaseNameWrapsAndTheListStartsBelowIt)
{
    rpMeasuringCanvas().SetMeasurer(nullptr);
    TrpCanvas &c = rpMeasuringCanvas();
    const QString name = QStringLiteral("База деталей: /home/цех/Заказы/2026/Кухня угловая с островом и пеналом, "
                                        "вариант 3 для заказчика Иванова И. И. (фасады МДФ белый глянец).kdx");
    for (const QString &file : {QStringLiteral("Group.rpf"), QStringLiteral("Group_brd.rpf"), QStringLiteral("Group2.rpf"),
                                QStringLiteral("Group2_brd.rpf")}) {
        for (const int margin : {10, 40}) {
            SCOPED_TRACE(QStringLiteral("%1 at %2 mm").arg(file).arg(margin).toStdString());
            ListFixture f(file);
            rpEngine().Variables().SetValue(QStringLiteral("BASENAME"), TrpValue(name));
            ASSERT_TRUE(f.build(margin, margin));
            TrpPage *page = f.report.Pages().GetPage(0);
            const int left = page->LeftMarginUsed(), right = page->RightEdge();
            TrpPage *built = f.report.EMFPages().UnpackPage(0);
            const TrpMemoView *line = nullptr;
            for (const auto &v : built->Views())
                if (printedLines(*v).join(' ').contains(QStringLiteral("Иванова"))) line = dynamic_cast<TrpMemoView *>(v.get());
            ASSERT_TRUE(line);
            const QStringList lines = printedLines(*line);
            EXPECT_GT(lines.size(), 1);
            EXPECT_EQ(lines.join(' ').simplified(), name);
            EXPECT_GE(line->Left, left - 1);
            EXPECT_LE(line->Left + line->Width, right + 1);
            c.SetFont(line->Font, 1.0);
            for (const QString &l : lines) EXPECT_LE(c.TextWidth(l), line->Width - 2 * line->GapX) << l.toStdString();
            // every text below the title starts below the name's last line
            for (const auto &v : built->Views()) {
                const QStringList other = printedLines(*v);
                if (v.get() == line || other.isEmpty() || v->Top < line->Top) continue;
                EXPECT_GE(v->Top, line->Top + line->Height) << other.join('/').toStdString();
            }
        }
    }
}

TEST(ListMargins, ShippedListsTakeTheWidthTheMarginsLeave)
{
    rpMeasuringCanvas().SetMeasurer(nullptr);   // the fonts that print them
    TrpCanvas &c = rpMeasuringCanvas();
    const struct { int left, right; } margins[] = {{0, 0}, {10, 10}, {40, 40}};
    for (const QString &file : listTemplates())
        for (const auto &mm : margins) {
            const std::string what = QStringLiteral("%1 at %2/%3 mm").arg(file).arg(mm.left).arg(mm.right).toStdString();
            ListFixture f(file);
            ASSERT_TRUE(f.build(mm.left, mm.right)) << what << ": " << f.report.LastBuildError.toStdString();
            TrpPage *page = f.report.Pages().GetPage(0);
            ASSERT_GT(f.report.EMFPages().Count(), 0) << what;
            const int left = page->LeftMarginUsed(), right = page->RightEdge();
            QStringList faults;
            int cells = 0;
            for (int p = 0; p < f.report.EMFPages().Count(); ++p) {
                TrpPage *built = f.report.EMFPages().UnpackPage(p);
                for (const auto &v : built->Views()) {
                    auto *m = dynamic_cast<TrpMemoView *>(v.get());
                    if (!m) continue;
                    const QStringList lines = printedLines(*m);
                    if (lines.isEmpty()) continue;
                    ++cells;
                    if (m->Left < left - 1 || m->Left + m->Width > right + 1)
                        faults << QStringLiteral("\"%1\" at %2..%3 outside %4..%5")
                                      .arg(lines.join('/')).arg(m->Left).arg(m->Left + m->Width).arg(left).arg(right);
                    // The width the engine lays a line out in: drawn in any
                    // alignment, such a line stays inside the cell's frame.
                    c.SetFont(m->Font, 1.0);
                    const int room = m->Width - 2 * m->GapX;
                    for (const QString &l : lines)
                        if (c.TextWidth(l) > room)
                            faults << QStringLiteral("\"%1\" %2 wide in %3").arg(l).arg(c.TextWidth(l)).arg(room);
                }
            }
            EXPECT_GT(cells, 10) << what;
            EXPECT_TRUE(faults.isEmpty()) << what << "\n" << faults.join('\n').toStdString();
        }
}

// The part-base list printed to a PDF at each margin: every title of a
// column reads whole in the file, as does the widest value of a column.
TEST(ListMargins, PrintedPartBaseListsReadEveryTitleWhole)
{
    if (!test::HavePdfTools()) GTEST_SKIP() << "pdftotext is missing: the printed text is not read";
    rpMeasuringCanvas().SetMeasurer(nullptr);
    const struct { const char *file; QStringList words; } cases[] = {
        {"Group2.rpf", {"Шифр", "Длина", "Ширина", "Кол-во", "Поворот", "Материал", "поворачивать", "32767"}},
        {"Group2_brd.rpf", {"Шифр", "Длина", "Ширина", "Кол-во", "Поворот", "Материал", "Кромки по", "длине", "ширине",
                            "поворачивать", "32767", "ПВХ 0.4 мм"}},
        {"Group.rpf", {"Шифр", "Длина", "Ширина", "Кол-во", "Поворот", "поворачивать", "Материал: ЛДСП Бук"}},
        {"Group_brd.rpf", {"Кол-во", "Поворот", "Кромки по", "длине", "ширине", "поворачивать"}},
        {"Scraps.rpf", {"Шифр", "Длина", "Ширина", "Количество", "Дата", "28.12.2026"}},
    };
    const struct { int left, right; } margins[] = {{0, 0}, {10, 10}, {40, 40}};
    QTemporaryDir dir;
    for (const auto &c : cases)
        for (const auto &mm : margins) {
            const std::string what = QStringLiteral("%1 at %2/%3 mm").arg(c.file).arg(mm.left).arg(mm.right).toStdString();
            ListFixture f(QString::fromLatin1(c.file));
            ASSERT_TRUE(f.build(mm.left, mm.right)) << what;
            const QString pdf = dir.filePath(QStringLiteral("%1-%2.pdf").arg(c.file).arg(mm.left));
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            f.report.PrintPrepared(printer, QString(), 1, true);
            const QString text = test::PdfText(pdf);
            ASSERT_FALSE(text.isEmpty()) << what;
            for (const QString &w : c.words) EXPECT_TRUE(text.contains(w)) << what << ": " << w.toStdString() << "\n" << text.toStdString();
        }
}

// A template the user made or changed keeps its columns where they were
// designed: only the program's own lists lay theirs out anew.
TEST(ListMargins, AUsersOwnTemplatePrintsAsDesigned)
{
    rpMeasuringCanvas().SetMeasurer(std::make_shared<TrpFixedPitchMeasurer>(6));
    ListFixture f(QStringLiteral("Group2.rpf"));
    f.report.Pages().GetPage(0)->PrintScript.clear();   // the user's own: no layout of the program's
    ASSERT_TRUE(f.build(40, 40));
    TrpPage *built = f.report.EMFPages().UnpackPage(0);
    QList<int> widths;
    for (const auto &v : built->Views())
        if (printedLines(*v).join(QString()) == QStringLiteral("Шифр") || printedLines(*v).join(QString()) == QStringLiteral("Длина"))
            widths << v->Width;
    EXPECT_EQ(widths, (QList<int>{194, 70}));
    rpMeasuringCanvas().SetMeasurer(nullptr);
}

// A part list whose text is taller than the page: the edge banding of a part,
// a model's name, the banding totals under the list, a material's name.
// Every line prints once, in order, on the paper, over no other text.
TEST(ListMargins, ATextTallerThanThePagePrintsEveryLineOnce)
{
    rpMeasuringCanvas().SetMeasurer(nullptr);
    QStringList notes;
    for (int i = 1; i <= 120; ++i) notes << QStringLiteral("Примечание %1 к детали").arg(i);
    const QString tall = notes.join(QLatin1Char('\r'));
    struct Case
    {
        const char *file;
        const char *value;
        int prints;
    };
    const Case cases[] = {
        {"Group_brd.rpf", "DETAL_BORDERS1", 3},
        {"Group2_brd.rpf", "DETAL_BORDERS2", 3},
        {"ModelsList.rpf", "MODELNAME", 2},
        {"ScrapsInfo.rpf", "NAME", 3},
        {"Group.rpf", "BORDERS", 1},
        {"Group2.rpf", "BORDERS", 1},
        {"Group2_brd.rpf", "BASENAME", 1},
    };
    for (const Case &c : cases)
        for (const int margin : {0, 10, 40}) {
            const std::string what =
                QStringLiteral("%1 with %2 of 120 lines at %3 mm").arg(c.file, c.value).arg(margin).toStdString();
            ListFixture f(QString::fromLatin1(c.file));
            if (QByteArray(c.value) == "BORDERS" || QByteArray(c.value) == "BASENAME")
                rpEngine().Variables().SetValue(QLatin1String(c.value), TrpValue(tall));
            else f.values.insert(QLatin1String(c.value), tall);
            // the text that holds the value, by its name
            QString holder;
            bool alone = false;   // the text is the value alone, no words of the list around it
            const QString field = QLatin1Char('[') + QLatin1String(c.value) + QLatin1Char(']');
            for (const auto &v : f.report.Pages().GetPage(0)->Views())
                if (v->Memo.join('\n').contains(field)) {
                    holder = v->Name;
                    alone = v->Memo.join('\n') == field;
                }
            ASSERT_FALSE(holder.isEmpty()) << what;
            ASSERT_TRUE(f.build(margin, margin, margin, margin))
                << what << ": " << f.report.LastBuildError.toStdString();
            QStringList printed, faults;
            for (int p = 0; p < f.report.EMFPages().Count(); ++p) {
                const TrpPageMetrics &pm = f.report.EMFPages().GetPage(p)->PageMetrics;
                TrpPage *built = f.report.EMFPages().UnpackPage(p);
                std::vector<const TrpView *> texts;
                for (const auto &v : built->Views()) {
                    const QStringList lines = printedLines(*v);
                    if (lines.isEmpty()) continue;
                    const QString where = QStringLiteral("page %1: \"%2\" at %3,%4 %5x%6")
                                              .arg(p + 1)
                                              .arg(lines.first())
                                              .arg(v->Left)
                                              .arg(v->Top)
                                              .arg(v->Width)
                                              .arg(v->Height);
                    if (v->Left < 0 || v->Top < 0 || v->Left + v->Width > pm.Width || v->Top + v->Height > pm.Height)
                        faults << where + QStringLiteral(" off the paper");
                    for (const TrpView *o : texts)
                        if (v->Left < o->Left + o->Width && o->Left < v->Left + v->Width && v->Top < o->Top + o->Height
                            && o->Top < v->Top + v->Height)
                            faults << where + QStringLiteral(" over \"%1\"").arg(printedLines(*o).first());
                    texts.push_back(v.get());
                    if (v->Name == holder) printed += lines;
                }
            }
            QStringList expected;
            for (int i = 0; i < c.prints; ++i) expected += notes;
            // a line wraps inside its cell, between words or, in a narrow
            // cell, inside one: read without the breaks
            auto bare = [](QString t) { return t.remove(QRegularExpression(QStringLiteral("\\s"))); };
            const QString got = bare(printed.join(QString()));
            const QString want = bare(expected.join(QString()));
            EXPECT_TRUE(alone ? got == want : got.endsWith(want)) << what << "\n" << got.left(300).toStdString();
            EXPECT_TRUE(faults.isEmpty()) << what << "\n" << faults.mid(0, 10).join('\n').toStdString();
        }
}

// Printers whose unprintable edges differ from side to side, the page upright
// and turned, at page margins narrower and wider than the edges: every text
// of every list stands in the printable area and inside the margins.
TEST(ListMargins, ShippedListsKeepToThePrintableAreaOnEveryEdgeAndOrientation)
{
    rpMeasuringCanvas().SetMeasurer(nullptr);
    // 3, 5, 15 and 20 mm; none at the top and 12 mm at the bottom
    const QMargins printers[] = {QMargins(35, 59, 177, 236), QMargins(0, 0, 117, 142)};
    for (const QMargins &edges : printers)
        for (int orientation : {0, 1})
            for (int margin : {0, 3, 12}) {
                const OnWideEdgePrinter printer(edges);
                for (const QString &file : listTemplates()) {
                    const std::string what = QStringLiteral("%1, edges %2/%3/%4/%5, orientation %6, margins %7 mm")
                                                 .arg(file)
                                                 .arg(edges.left())
                                                 .arg(edges.top())
                                                 .arg(edges.right())
                                                 .arg(edges.bottom())
                                                 .arg(orientation)
                                                 .arg(margin)
                                                 .toStdString();
                    ListFixture f(file);
                    TrpPage *page = f.report.Pages().GetPage(0);
                    page->SetPaper(page->PaperSize, page->PaperWidth, page->PaperHeight, page->PaperBin, orientation);
                    ASSERT_TRUE(f.build(margin, margin, margin, margin))
                        << what << ": " << f.report.LastBuildError.toStdString();
                    page = f.report.Pages().GetPage(0);
                    const TrpPageMetrics &pm = page->PageMetrics;
                    const QRect printable(pm.OffsetX, pm.OffsetY, pm.PrintableWidth, pm.PrintableHeight);
                    const QRect inside = QRect(QPoint(page->LeftMarginUsed(), page->TopMarginUsed()),
                                               QPoint(page->RightEdge(), page->BottomEdgeOfPaper()))
                                             .intersected(printable);
                    QStringList outside;
                    for (int p = 0; p < f.report.EMFPages().Count(); ++p) {
                        TrpPage *built = f.report.EMFPages().UnpackPage(p);
                        for (const auto &v : built->Views()) {
                            const QStringList lines = printedLines(*v);
                            if (lines.isEmpty()) continue;
                            const QRect r(v->Left, v->Top, v->Width, v->Height);
                            if (!inside.adjusted(-1, -1, 1, 1).contains(r))
                                outside << QStringLiteral("page %1: \"%2\" at %3,%4 %5x%6")
                                               .arg(p + 1)
                                               .arg(lines.join('/'))
                                               .arg(r.x())
                                               .arg(r.y())
                                               .arg(r.width())
                                               .arg(r.height());
                        }
                    }
                    EXPECT_TRUE(outside.isEmpty()) << what << ": printable " << printable.x() << "," << printable.y()
                                                   << " " << printable.width() << "x" << printable.height() << "\n"
                                                   << outside.mid(0, 8).join('\n').toStdString();
                }
            }
}
