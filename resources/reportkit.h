#pragma once
// Readable descriptions of report templates: bands stacked from the top of
// the page, texts placed on the last band by column, frames and fonts by
// name. A description fills a report's pages; the result is written as an
// ".rpf" like any template.
#include "report/model/memo.h"
#include "report/model/reportbase.h"
#include "report/model/views.h"

#include <QString>
#include <QStringList>

namespace kv {

// How a text looks. Sizes are points; `frame` uses the rpft* bits.
struct TextStyle
{
    int size = 9;
    bool bold = false;
    int align = rptaLeft;     // rptaLeft, rptaRight, rptaCenter (| rptaMiddle)
    int frame = 0;
    qint32 fill = rpClNone;
    bool wrap = false;        // word wrap and stretch with the text
};

// A column of a table-like band: where it stands and how wide it is, and the
// least width that keeps its title and its widest fixed value whole.
struct Column
{
    int left;
    int width;
    int least = 0;
};

// Shared looks of the program's tables: grey title cells framed on every side.
inline constexpr qint32 kHeaderFill = 0xE0E0E0;   // light grey
inline constexpr int kAllFrames = rpftLeft | rpftRight | rpftTop | rpftBottom;

// The least width of a column under a title in 9-point bold: the title whole
// on each of its lines, and the widest value such a column prints (five
// digits, a date, "поворачивать") whole in 9 points.
int LeastColumnWidth(const QString &title);

// Columns from their widths, left to right, with the least width of each
// (none when `least` is shorter).
inline QList<Column> columns(const QList<int> &widths, const QList<int> &least = {})
{
    QList<Column> out;
    int left = 0;
    for (qsizetype i = 0; i < widths.size(); ++i) {
        out.append({left, widths[i], i < least.size() ? least[i] : 0});
        left += widths[i];
    }
    return out;
}

// Columns of those widths under those titles, each at least as wide as
// its title and values need.
inline QList<Column> titledColumns(const QList<int> &widths, const QStringList &titles)
{
    QList<int> least;
    for (const QString &t : titles) least << LeastColumnWidth(t);
    return columns(widths, least);
}

class ReportSketch
{
public:
    // Clears the template and starts one A4 portrait page with margins of 10 mm.
    explicit ReportSketch(TrpReportBase &report);

    TrpPage &Page() { return *m_page; }
    // A band of `kind` (btReportTitle...) under the previous one. `source`
    // is a data band's data source or a group header's condition.
    TrpBandView &Band(int kind, const QString &name, int height, const QString &source = QString());
    // A text on the last band, at its top, `height` high (the band's height when 0).
    TrpMemoView &Text(const Column &col, const QString &text, const TextStyle &style = {}, int top = 0,
                      int height = 0);
    // The same row of titled or bracketed cells across several columns.
    void Row(const QList<Column> &cols, const QStringList &texts, const TextStyle &style);
    // Lays the texts out anew in the width the page's margins leave as the
    // page starts building (margins come from the settings at every
    // print): the cells of `table` share the width as designed, none
    // narrower than its least (when even that does not fit, the table and
    // its fonts shrink together); a text across the whole width spans it,
    // one ending at the right edge keeps to the right margin.
    void FitToMargins(const QList<Column> &table);

    static constexpr int kWidth = 684;   // printable width of A4 within the margins

private:
    TrpReportBase &m_report;
    TrpPage *m_page = nullptr;
    TrpBandView *m_band = nullptr;
    int m_nextTop = 0;
    int m_memos = 0;
    struct Placed
    {
        TrpMemoView *memo;
        Column col;
        int fontSize;
    };
    QList<Placed> m_placed;
};

} // namespace kv
