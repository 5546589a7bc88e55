#include "resources/reportkit.h"

#include "report/building/band.h"
#include "report/core/canvas.h"

#include <QHash>

#include <algorithm>

namespace kv {

namespace {
// Line step at which the exports' line grid (14 units) never joins two lines.
constexpr int kExportLineStep = 15;
} // namespace

int LeastColumnWidth(const QString &title)
{
    // Widths of the texts in Arial (Liberation Sans) 9 pt, page units, with
    // the gaps and frame of a cell.
    static const QHash<QString, int> widths = {
        {QStringLiteral("Шифр"), 37},      {QStringLiteral("Длина"), 38},    {QStringLiteral("Ширина"), 47},
        {QStringLiteral("Кол-во"), 40},    {QStringLiteral("Поворот"), 79},   // "поворачивать"
        {QStringLiteral("Материал"), 59},  {QStringLiteral("Кромки по"), 60}, {QStringLiteral("длине"), 37},
        {QStringLiteral("ширине"), 45},    {QStringLiteral("№"), 21},         // three digits
        {QStringLiteral("Модель"), 47},    {QStringLiteral("Количество"), 70}, {QStringLiteral("Дата"), 62},   // a date
        {QStringLiteral("Стандартные листы, кв м"), 153}, {QStringLiteral("Остатки, кв м"), 79},
        {QStringLiteral("Код"), 22},       {QStringLiteral("Полезный отход, кв м"), 130},
        {QStringLiteral("Отход, кв м"), 68}};
    constexpr int kCell = 8;   // gaps on both sides, the frame and a pixel to spare
    int widest = 0;
    for (const QString &line : title.split(QLatin1Char('\n'))) widest = std::max(widest, widths.value(line, 0));
    return widest + kCell;
}

ReportSketch::ReportSketch(TrpReportBase &report) : m_report(report)
{
    m_report.ClearTemplate();
    m_page = m_report.Pages().GetPage(0);
    if (!m_page) m_page = m_report.Pages().Add();
    m_page->Name = QStringLiteral("Page1");
    m_page->MarginLeft = m_page->MarginTop = m_page->MarginRight = m_page->MarginBottom = 36;
    m_nextTop = m_page->MarginTop;
}

TrpBandView &ReportSketch::Band(int kind, const QString &name, int height, const QString &source)
{
    auto v = std::make_unique<TrpBandView>();
    v->SetBandType(kind);
    v->Name = name;
    v->SetBounds(0, m_nextTop, m_page->MarginLeft + kWidth, height);
    v->DisplayFormatText = source;
    m_nextTop += height + 8;
    m_band = static_cast<TrpBandView *>(m_page->AddView(std::move(v)));
    return *m_band;
}

TrpMemoView &ReportSketch::Text(const Column &col, const QString &text, const TextStyle &style, int top, int height)
{
    auto v = std::make_unique<TrpMemoView>();
    v->Name = QStringLiteral("Memo%1").arg(++m_memos);
    const int bandTop = m_band ? m_band->Top : m_page->MarginTop;
    const int h = height > 0 ? height : (m_band ? m_band->Height - top : 20);
    v->SetBounds(m_page->MarginLeft + col.left, bandTop + top, col.width, h);
    v->Memo = text.split(QLatin1Char('\n'));
    v->Font.name = QStringLiteral("Arial");
    v->Font.size = style.size;
    v->Font.style = style.bold ? TrpFont::Bold : 0;
    v->Font.charset = 204;
    v->Alignment = style.align;
    v->FrameTyp = quint16(style.frame);
    v->FillColor = style.fill;
    v->Flags = style.wrap ? quint16(rpmfStretched | rpmfWordWrap) : quint16(0);
    // The exports put a text line on a line of their own when lines stand
    // more than 14 units apart; small fonts get the room to stay apart.
    v->LineSpacing = std::max<qint32>(v->LineSpacing, kExportLineStep - rpFontPixelHeight(style.size));
    auto *memo = static_cast<TrpMemoView *>(m_page->AddView(std::move(v)));
    m_placed.append({memo, col, style.size});
    return *memo;
}

void ReportSketch::FitToMargins(const QList<Column> &table)
{
    // Sketch positions map onto the width W the margins leave piece by piece:
    // a column boundary at designed offset d, with m the least widths before
    // it, goes to (m + (d - m) * A) * B, where A shares W's room beyond the
    // least widths as the designed widths do, and B < 1 only when W is below
    // the least widths (then everything shrinks with it).
    int least = 0, designed = 0;
    for (const Column &c : table) {
        least += std::max(c.least, 0);
        designed += c.width;
    }
    const int slack = std::max(designed - least, 1);
    auto boundary = [&](int index) {
        int m = 0, d = 0;
        for (int i = 0; i < index; ++i) {
            m += std::max(table[i].least, 0);
            d += table[i].width;
        }
        return QStringLiteral("Round((%1 + %2 * KvColA) * KvColB)").arg(QString::number(m), QString::number(d - m));
    };
    auto columnOf = [&](const Column &c) {
        for (int i = 0; i < table.size(); ++i)
            if (table[i].left == c.left && table[i].width == c.width) return i;
        return -1;
    };
    // The page's script runs once as the page starts building, after the
    // margins of this print have moved the views: one layout for the build.
    QStringList lines = {
        QStringLiteral("begin"),
        QStringLiteral("KvColW := Page1.RightMargin - Page1.LeftMargin;"),
        QStringLiteral("if KvColW >= %1 then begin KvColA := (KvColW - %1) / %2; KvColB := 1 end")
            .arg(QString::number(least), QString::number(slack)),
        QStringLiteral("else begin KvColA := 0; KvColB := KvColW / %1 end;").arg(std::max(least, 1)),
    };
    for (const Placed &p : m_placed) {
        const QString name = p.memo->Name;
        const int i = columnOf(p.col);
        if (i >= 0) {
            lines << QStringLiteral("%1.Left := Page1.LeftMargin + %2;").arg(name, boundary(i))
                  << QStringLiteral("%1.Width := %2 - %3;").arg(name, boundary(i + 1), boundary(i))
                  << QStringLiteral("if KvColB < 1 then %1.Font.Size := MaxNum(1, Round(%2 * KvColB - 0.5));")
                         .arg(name, QString::number(p.fontSize));
        } else if (p.col.left == 0 && p.col.width >= kWidth) {
            lines << QStringLiteral("%1.Left := Page1.LeftMargin;").arg(name)
                  << QStringLiteral("%1.Width := KvColW;").arg(name);
        } else if (p.col.left + p.col.width >= kWidth) {
            lines << QStringLiteral("%1.Width := MinNum(%2, KvColW);").arg(name, QString::number(p.col.width))
                  << QStringLiteral("%1.Left := Page1.RightMargin - %1.Width;").arg(name);
        }
    }
    lines << QStringLiteral("end");
    m_page->PrintScript = lines;
}

void ReportSketch::Row(const QList<Column> &cols, const QStringList &texts, const TextStyle &style)
{
    for (int i = 0; i < cols.size() && i < texts.size(); ++i) Text(cols[i], texts[i], style);
}

} // namespace kv
