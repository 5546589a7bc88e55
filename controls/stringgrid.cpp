/*
 * Implements a column-typed string grid on a QTableView: each column has a header object holding
 * its caption, data type, format, colours, frame style and edit rules, and each data cell holds a
 * QVariant value plus per-cell colours and flags. Grid row 0 is the title row, so the model's row
 * r is grid row r+1, and every model and delegate call adds one before asking the grid. Values
 * travel as text: GetCellText formats by column type for display and editing, and CommitText
 * parses the edited text back through SetCellText, then lets OnAfterEdit veto the change. Cells
 * are created lazily on first access, and unset values read as the column type's default.
 */
#include "controls/stringgrid.h"

#include "controls/calendar.h"
#include "platform/dates.h"
#include "controls/vclutils.h"
#include "platform/text.h"
#include "platform/typednumber.h"
#include "platform/clock.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <cmath>
#include <optional>

// Returns a copy of text with every occurrence of c removed; text itself is left unchanged.
QString RemoveChar(QChar c, const QString &text)
{
    QString s = text;
    s.remove(c);
    return s;
}

// ---- number patterns ---------------------------------------------------

namespace {
// One ';'-separated section of a number pattern: the literal text before the number, the number
// placeholders, and everything after them.
struct Section { QString prefix, number, suffix; };

// Splits a section into prefix, number and suffix: literal text runs up to the first of 0 # . ,
// and text between single or double quotes is copied without its quotes (an unclosed quote takes
// the rest). The unbroken run of placeholders becomes the number; anything after it, placeholder
// characters included, goes to the suffix as literal text. For example, "'$'#,##0.00 kg" gives
// prefix "$", number "#,##0.00" and suffix " kg".
Section splitSection(const QString &sec)
{
    Section out;
    int i = 0;
    // Consumes literal characters into dst and stops, without consuming it, at the first number
    // placeholder.
    auto literal = [&](QString &dst) {
        while (i < sec.size()) {
            const QChar c = sec[i];
            if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('.') || c == QLatin1Char(','))
                return;
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                const qsizetype end = sec.indexOf(c, i + 1);
                dst += sec.mid(i + 1, (end < 0 ? sec.size() : end) - i - 1);
                i = end < 0 ? int(sec.size()) : int(end) + 1;
                continue;
            }
            dst += c;
            ++i;
        }
    };
    literal(out.prefix);
    while (i < sec.size()) {
        const QChar c = sec[i];
        if (c != QLatin1Char('0') && c != QLatin1Char('#') && c != QLatin1Char('.') && c != QLatin1Char(','))
            break;
        out.number += c;
        ++i;
    }
    while (i < sec.size()) {
        literal(out.suffix);
        // A placeholder after the number run is not a number any more, so it is appended to the
        // suffix as a plain character; this also guarantees progress when literal stops on one.
        if (i < sec.size()) out.suffix += sec[i++];
    }
    return out;
}
} // namespace

// Formats v with a pattern of up to three sections (positive;negative;zero), where 0 is a required
// digit, # an optional one, a comma in the integer part turns on grouping, and the point separates
// the fraction. An empty pattern gives the shortest round-trip text with only the decimal
// separator swapped.
QString GridFormatFloat(const QString &pattern, double v, QChar thousandSep, QChar decimalSep)
{
    if (pattern.isEmpty()) {
        QString s = kv::formatShortest(v);
        if (decimalSep != QLatin1Char('.')) s.replace(QLatin1Char('.'), decimalSep);
        return s;
    }
    const QStringList sections = pattern.split(QLatin1Char(';'));
    Section sec = splitSection(sections[0]);
    bool sign = v < 0;
    // A non-empty negative section supplies its own presentation, so the minus sign is dropped.
    // The zero section is chosen only when v is exactly 0, not when it merely rounds to zero.
    if (v < 0 && sections.size() >= 2 && !sections[1].isEmpty()) {
        sec = splitSection(sections[1]);
        sign = false;
    } else if (v == 0 && sections.size() >= 3 && !sections[2].isEmpty()) {
        sec = splitSection(sections[2]);
    }
    const qsizetype dot = sec.number.indexOf(QLatin1Char('.'));
    const QString intPat = dot < 0 ? sec.number : sec.number.left(dot);
    const QString fracPat = dot < 0 ? QString() : sec.number.mid(dot + 1);
    const int minFrac = int(fracPat.count(QLatin1Char('0')));
    // The count of 0s sets how many fraction digits are always shown, and the count of 0s plus #s
    // sets how many are kept at most. With "#,##0.0#", minFrac is 1 and maxFrac is 2.
    const int maxFrac = int(fracPat.count(QLatin1Char('0')) + fracPat.count(QLatin1Char('#')));
    const int minInt = int(intPat.count(QLatin1Char('0')));
    const bool thousands = intPat.contains(QLatin1Char(','));
    QString fixed = kv::formatFixed(std::fabs(v), maxFrac);
    QString ip = fixed, fp;
    // Splits the fixed-point text at its '.' into integer and fraction digits; with no point, the
    // whole text is integer digits.
    if (const qsizetype p = fixed.indexOf(QLatin1Char('.')); p >= 0) {
        ip = fixed.left(p);
        fp = fixed.mid(p + 1);
    }
    while (fp.size() > minFrac && fp.endsWith(QLatin1Char('0'))) fp.chop(1);
    // With no required integer digit, a lone zero integer part is dropped, so "#.##" renders 0.5
    // as ".5".
    if (ip == QLatin1String("0") && minInt == 0) ip.clear();
    while (ip.size() < minInt) ip.prepend(QLatin1Char('0'));
    if (thousands)
        for (qsizetype k = ip.size() - 3; k > 0; k -= 3) ip.insert(k, thousandSep);
    QString num = ip;
    if (!fp.isEmpty()) num += decimalSep + fp;
    // With "#.##" and v = 0, both parts end up empty, so a bare "0" is shown.
    if (num.isEmpty()) num = QStringLiteral("0");
    // A negative value that rounds to only zeros, such as -0.001 with "0.00", is shown without a
    // minus sign.
    const bool zero = !std::any_of(num.begin(), num.end(), [](QChar c) { return c >= QLatin1Char('1') && c <= QLatin1Char('9'); });
    return (sign && !zero ? QStringLiteral("-") : QString()) + sec.prefix + num + sec.suffix;
}

// ---- columns -----------------------------------------------------------

void TColumnHeader::SetCaption(const QString &c)
{
    Caption = c;
    // The header is detached (grid null) until the grid adopts it, and then only the header area
    // is refreshed for its column.
    if (grid) grid->headerChanged(index);
}
void TColumnHeader::SetTitleAlignment(Qt::Alignment a)
{
    TitleAlignment = a;
    if (grid) grid->headerChanged(index);
}
void TColumnHeader::SetDataType(int t)
{
    DataType = t;
    // Type and alignment change how cells are drawn, so the cell area is repainted rather than the
    // header.
    if (grid) grid->viewport()->update();
}
void TColumnHeader::SetAlignment(Qt::Alignment a)
{
    Alignment = a;
    if (grid) grid->viewport()->update();
}

// ---- editor ------------------------------------------------------------

TColStrCellEdit::TColStrCellEdit(int dataType, QChar decimalSep, QChar dateSep, QWidget *parent)
    : QLineEdit(parent), m_type(dataType), m_dec(decimalSep), m_dateSep(dateSep)
{
    setFrame(true);
    setFocusPolicy(Qt::StrongFocus);
}

// Filters typed characters by column type: integers take digits and '-', floats also take the
// grid's decimal separator, dates take digits and the date separator, times take digits and ':'.
// Any other type accepts everything. Only the character set is checked, not the position or count
// of signs and separators.
bool TColStrCellEdit::AcceptsChar(int type, QChar c, QChar dec, QChar dateSep)
{
    const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
    switch (type) {
    case TColumnHeader::dtInteger: return digit || c == QLatin1Char('-');
    case TColumnHeader::dtFloat: return digit || c == QLatin1Char('-') || c == dec;
    case TColumnHeader::dtDate: return digit || c == dateSep;
    case TColumnHeader::dtTime: return digit || c == QLatin1Char(':');
    default: return true;
    }
}

void TColStrCellEdit::keyPressEvent(QKeyEvent *e)
{
    const QString t = e->text();
    // Only single printable characters without Ctrl are filtered, so Backspace, arrows, shortcuts
    // and pasting still reach QLineEdit. A rejected character is accepted here so the event does
    // not propagate to the grid.
    if (t.size() == 1 && t[0].unicode() >= 32 && !(e->modifiers() & Qt::ControlModifier) &&
        !AcceptsChar(m_type, t[0], m_dec, m_dateSep)) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

// ---- model and delegate ------------------------------------------------

class ColumnsGridModel : public QAbstractTableModel
{
public:
    explicit ColumnsGridModel(TColumnsStringGrid *g) : QAbstractTableModel(g), grid(g) {}
    // A flat table: valid parents have no children, and the row count excludes the title row,
    // which is shown as the horizontal header.
    int rowCount(const QModelIndex &p) const override { return p.isValid() ? 0 : int(grid->m_cells.size()); }
    int columnCount(const QModelIndex &p) const override { return p.isValid() ? 0 : int(grid->m_columns.size()); }
    QVariant data(const QModelIndex &i, int role) const override
    {
        // Display and edit both use the formatted cell text, so the editor starts from what the
        // cell shows.
        if (role == Qt::DisplayRole || role == Qt::EditRole) return grid->GetCellText(i.column(), i.row() + 1);
        return QVariant();
    }
    bool setData(const QModelIndex &i, const QVariant &v, int role) override
    {
        if (role != Qt::EditRole) return false;
        // All edits go through CommitText, which parses by column type and may be vetoed; setData
        // reports success even then.
        grid->CommitText(i.column(), i.row() + 1, v.toString());
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex &i) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (grid->CanEditCell(i.column(), i.row() + 1)) f |= Qt::ItemIsEditable;
        return f;
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || section < 0 || section >= int(grid->m_columns.size())) return QVariant();
        const TColumnHeader &h = *grid->m_columns[size_t(section)];
        static const Qt::Alignment v[3] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
        switch (role) {
        case Qt::DisplayRole: return h.Caption;
        // TitleLayout 0, 1 and 2 select top, centre and bottom vertical alignment; any other value
        // is clamped into that range before indexing.
        case Qt::TextAlignmentRole: return int(h.TitleAlignment | v[qBound(0, h.TitleLayout, 2)]);
        case Qt::BackgroundRole: return h.TitleColor;
        default: return QVariant();
        }
    }
    void reset()
    {
        // Begin and end with no change between them makes attached views drop cached indexes and
        // re-query row and column counts after a resize.
        beginResetModel();
        endResetModel();
    }
    void cellChanged(int col, int row)
    {
        // Translates the grid row (title row is 0) back to the model row.
        const QModelIndex i = index(row - 1, col);
        emit dataChanged(i, i);
    }
    void headerChanged(int col) { emit headerDataChanged(Qt::Horizontal, col, col); }
    TColumnsStringGrid *grid;
};

class ColumnsGridDelegate : public QStyledItemDelegate
{
public:
    explicit ColumnsGridDelegate(TColumnsStringGrid *g) : QStyledItemDelegate(g), grid(g) {}

    // Paints the background from the cell's own colours (navy on white text when selected), then
    // the text, then an optional frame. GetCellData creates the cell if needed, so painting a cell
    // materialises its TCellData.
    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &i) const override
    {
        const int col = i.column(), row = i.row() + 1;
        TCellData *cell = grid->GetCellData(col, row);
        const TColumnHeader *h = grid->GetColumnHeader(col);
        QColor bg = cell->Color, fg = cell->FontColor;
        if (opt.state & QStyle::State_Selected) {
            bg = QColor(0, 0, 0x80);
            fg = Qt::white;
        }
        p->save();
        p->fillRect(opt.rect, bg);
        p->setFont(grid->font());
        p->setPen(fg);
        if (cell->ShowText)
            TColumnsStringGrid::DrawColumnText(*p, opt.rect, grid->GetCellText(col, row), h->Alignment, h->Layout,
                                               grid->WordWrap());
        if (h->FrameStyle != 0) {
            const QRect r = opt.rect.adjusted(0, 0, -1, -1);
            // Frame styles 3 (raised) and 1 use highlight on top and left and shadow on bottom and
            // right; style 4 (sunken) reverses that; style 2 draws shadow on top and left and
            // highlight on bottom and right.
            const bool raised = h->FrameStyle == 3, sunken = h->FrameStyle == 4;
            const QColor tl = sunken ? kv::BtnShadowColor() : kv::BtnHighlightColor();
            const QColor br = sunken || raised ? (sunken ? kv::BtnHighlightColor() : kv::BtnShadowColor())
                                               : (h->FrameStyle == 2 ? kv::BtnHighlightColor() : kv::BtnShadowColor());
            p->setPen(br);
            p->drawLine(r.bottomLeft(), r.bottomRight());
            p->drawLine(r.topRight(), r.bottomRight());
            p->setPen(h->FrameStyle == 2 ? kv::BtnShadowColor() : tl);
            p->drawLine(r.topLeft(), r.topRight());
            p->drawLine(r.topLeft(), r.bottomLeft());
        }
        p->restore();
    }

    // Returning no editor keeps read-only cells from opening one even though edit triggers are
    // active. OnBeforeEdit fires only once an editor will actually be shown.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &i) const override
    {
        const int col = i.column(), row = i.row() + 1;
        if (!grid->CanEditCell(col, row)) return nullptr;
        auto *ed = new TColStrCellEdit(grid->GetColumnHeader(col)->DataType, grid->DecimalSeparator(),
                                       kv::SystemDateLocale().dateSeparator, parent);
        ed->setObjectName(QStringLiteral("CellEdit"));
        // An input mask further limits the text, on top of the per-type character filter.
        if (!grid->GetColumnHeader(col)->EditMask.isEmpty()) ed->setInputMask(grid->GetColumnHeader(col)->EditMask);
        if (grid->OnBeforeEdit) grid->OnBeforeEdit(col, row);
        return ed;
    }
    void setEditorData(QWidget *editor, const QModelIndex &i) const override
    {
        static_cast<QLineEdit *>(editor)->setText(grid->GetCellText(i.column(), i.row() + 1));
    }
    void setModelData(QWidget *editor, QAbstractItemModel *m, const QModelIndex &i) const override
    {
        // Routes through the model so the edit reaches CommitText like any other data change.
        m->setData(i, static_cast<QLineEdit *>(editor)->text(), Qt::EditRole);
    }

    TColumnsStringGrid *grid;
};

// ---- grid --------------------------------------------------------------

TColumnsStringGrid::TColumnsStringGrid(QWidget *parent) : QTableView(parent)
{
    // The model must exist before SetColCount and SetRowCount below, since both reset it.
    m_model = new ColumnsGridModel(this);
    setModel(m_model);
    setItemDelegate(new ColumnsGridDelegate(this));
    verticalHeader()->hide();
    // Vertical section size is the default height of data rows; CalcRowHeight replaces it per row
    // when word wrap is on.
    verticalHeader()->setDefaultSectionSize(18);
    horizontalHeader()->setDefaultSectionSize(70);
    horizontalHeader()->setHighlightSections(false);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    // Five columns and five grid rows, which means four data rows under the title row.
    SetColCount(5);
    SetRowCount(5);
}

TColumnsStringGrid::~TColumnsStringGrid() = default;

int TColumnsStringGrid::ColCount() const { return int(m_columns.size()); }
// Counts the title row too, so valid data rows are 1 to RowCount() - 1.
int TColumnsStringGrid::RowCount() const { return int(m_cells.size()) + 1; }

void TColumnsStringGrid::SetColCount(int n)
{
    // Negative counts become zero. New headers learn their grid and index so their setters can
    // notify it; shrinking destroys trailing headers and their cells.
    n = qMax(0, n);
    while (int(m_columns.size()) < n) {
        auto h = std::make_unique<TColumnHeader>();
        h->grid = this;
        h->index = int(m_columns.size());
        m_columns.push_back(std::move(h));
    }
    m_columns.resize(size_t(n));
    // New cell slots stay empty until GetCellData fills them.
    for (auto &row : m_cells) row.resize(size_t(n));
    m_model->reset();
}

void TColumnsStringGrid::SetRowCount(int n)
{
    // At least the title row always remains, so n = 1 leaves no data rows.
    n = qMax(1, n);
    m_cells.resize(size_t(n - 1));
    for (auto &row : m_cells) row.resize(m_columns.size());
    m_model->reset();
}

void TColumnsStringGrid::SetReadOnly(bool v)
{
    m_readOnly = v;
    // Turning read-only off restores the same triggers the constructor sets; CanEditCell checks
    // the flag as well.
    setEditTriggers(v ? QAbstractItemView::NoEditTriggers
                      : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
}

void TColumnsStringGrid::SetWordWrap(bool v)
{
    m_wordWrap = v;
    setWordWrap(v);
    // Heights are recomputed only when wrapping is turned on; turning it off keeps the current
    // heights.
    if (v)
        for (int r = 1; r < RowCount(); ++r) fitRow(r);
    viewport()->update();
}

void TColumnsStringGrid::SetSeparators(QChar thousand, QChar decimal)
{
    m_thousand = thousand;
    m_decimal = decimal;
    viewport()->update();
}

TColumnHeader *TColumnsStringGrid::GetColumnHeader(int col)
{
    // Returns null for a column out of range; callers check for it.
    if (col < 0 || col >= ColCount()) return nullptr;
    return m_columns[size_t(col)].get();
}

TCellData *TColumnsStringGrid::GetCellData(int col, int row)
{
    // The title row (0) and any out-of-range position give null. A new cell copies the column's
    // colours only at creation, so later column colour changes leave existing cells unchanged.
    if (row <= 0 || row >= RowCount() || col < 0 || col >= ColCount()) return nullptr;
    auto &slot = m_cells[size_t(row - 1)][size_t(col)];
    if (!slot) {
        slot = std::make_unique<TCellData>();
        slot->Color = m_columns[size_t(col)]->Color;
        slot->FontColor = m_columns[size_t(col)]->FontColor;
    }
    return slot.get();
}

bool TColumnsStringGrid::SetCellValue(int col, int row, const QVariant &value)
{
    // The title row holds the column settings, not values.
    TCellData *c = GetCellData(col, row);
    if (!c) return false;
    c->Value = value;
    m_model->cellChanged(col, row);
    return true;
}

QVariant TColumnsStringGrid::GetCellValue(int col, int row)
{
    // Reads without creating a cell; an absent cell or an invalid or null value falls back to the
    // column's default.
    if (row > 0 && row < RowCount() && col >= 0 && col < ColCount()) {
        const auto &slot = m_cells[size_t(row - 1)][size_t(col)];
        if (slot && slot->Value.isValid() && !slot->Value.isNull()) return slot->Value;
    }
    return DefaultCellValue(col);
}

// An unknown type or a missing column gives an invalid QVariant. The date and time defaults follow
// the clock, so an unset date cell shows today's date.
QVariant TColumnsStringGrid::DefaultCellValue(int col)
{
    const TColumnHeader *h = GetColumnHeader(col);
    switch (h ? h->DataType : 0) {
    case TColumnHeader::dtInteger: return QVariant(qlonglong(0));
    case TColumnHeader::dtFloat: return QVariant(0.0);
    case TColumnHeader::dtString: return QVariant(QString());
    case TColumnHeader::dtDate: return QVariant(TCalendarModel::Today());
    case TColumnHeader::dtTime: return QVariant(kv::Now().time());
    }
    return QVariant();
}

// True for a numeric zero but never for an actual QDate or QTime, whatever those convert to.
static bool isZero(const QVariant &v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && d == 0 && v.typeId() != QMetaType::QDate && v.typeId() != QMetaType::QTime;
}

QString TColumnsStringGrid::GetCellText(int col, int row)
{
    const TColumnHeader *h = GetColumnHeader(col);
    if (!h) return QString();
    const QVariant v = GetCellValue(col, row);
    switch (h->DataType) {
    case TColumnHeader::dtInteger:
    case TColumnHeader::dtFloat:
        return GridFormatFloat(h->FloatFormat, v.toDouble(), m_thousand, m_decimal);
    case TColumnHeader::dtString:
        return v.toString();
    case TColumnHeader::dtDate: {
        // A stored number 0 marks a cleared date and shows as empty, unlike an unset cell, which
        // shows today.
        if (isZero(v)) return QString();
        const QDate d = v.typeId() == QMetaType::QDate ? v.toDate() : kv::ValueToDate(v.toDouble());
        return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
    }
    case TColumnHeader::dtTime: {
        if (isZero(v)) return QString();
        QTime t = v.toTime();
        if (v.typeId() != QMetaType::QTime) {
            const double frac = v.toDouble() - std::floor(v.toDouble());
            // A number is read as a day count, and its fraction is the time of day: 0.75 gives
            // 64,800,000 ms, shown as 18:00.
            t = QTime(0, 0).addMSecs(int(std::lround(frac * 86400000.0)));
        }
        return t.isValid() ? t.toString(QStringLiteral("hh:mm")) : QString();
    }
    }
    return QString();
}

void TColumnsStringGrid::SetCellText(int col, int row, const QString &text)
{
    const TColumnHeader *h = GetColumnHeader(col);
    if (!h) return;
    // When both separators are the same, the point is the decimal one.
    const QString bare = m_thousand == m_decimal ? text.trimmed() : RemoveChar(m_thousand, text).trimmed();
    QVariant v;
    switch (h->DataType) {
    case TColumnHeader::dtInteger: {
        // A fraction is no whole number: never its digits joined.
        const std::optional<double> n = kv::ReadWholeNumber(bare, kv::Fraction::Told);
        // The bound keeps the cast inside the qlonglong range; an out-of-range or unreadable entry
        // stores the column default 0.
        v = n && std::abs(*n) < 9.2e18 ? QVariant(qlonglong(*n)) : DefaultCellValue(col);
        break;
    }
    case TColumnHeader::dtFloat: {
        QString t = bare;
        // The number reader is given '.' as the decimal point, whatever separator the grid shows.
        if (m_decimal != QLatin1Char('.')) t.replace(m_decimal, QLatin1Char('.'));
        const std::optional<double> d = kv::ReadNumber(t);
        v = d ? QVariant(*d) : DefaultCellValue(col);
        break;
    }
    case TColumnHeader::dtString:
        v = text;
        break;
    case TColumnHeader::dtDate: {
        const QDate d = kv::ReadDate(text);
        if (d.isValid()) v = d;
        else v = text.trimmed().isEmpty() ? QVariant(0) : DefaultCellValue(col);
        break;
    }
    case TColumnHeader::dtTime: {
        // Accepts one- or two-digit hours with minutes, optionally with seconds.
        QTime t = QTime::fromString(text.trimmed(), QStringLiteral("h:mm"));
        if (!t.isValid()) t = QTime::fromString(text.trimmed(), QStringLiteral("h:mm:ss"));
        v = t.isValid() ? QVariant(t) : DefaultCellValue(col);
        break;
    }
    }
    SetCellValue(col, row, v);
}

void TColumnsStringGrid::SetColumnWidth(int col, int width)
{
    // The signal carries both the old and the new width.
    const int old = columnWidth(col);
    setColumnWidth(col, width);
    emit AfterColWidthsChange(col, old, width);
}

int TColumnsStringGrid::GetColumnWidth(int col) const
{
    return columnWidth(col);
}

int TColumnsStringGrid::CalcRowHeight(int row)
{
    const QFontMetrics fm(font());
    // A one-line height is the minimum, so empty rows keep their height; the 4 pixels taken from
    // each width match the side insets in DrawColumnText.
    int result = fm.boundingRect(QStringLiteral("A")).height();
    for (int c = 0; c < ColCount(); ++c) {
        // Row 0 measures the captions and other rows the formatted cell text, so the height tracks
        // what is drawn.
        const QString t = row == 0 ? m_columns[size_t(c)]->Caption : GetCellText(c, row);
        const int w = qMax(1, columnWidth(c) - 4);
        const int flags = Qt::TextExpandTabs | (m_wordWrap ? Qt::TextWordWrap : 0);
        // A very tall bound lets the text wrap freely, and the wrapped height is what counts.
        result = qMax(result, fm.boundingRect(QRect(0, 0, w, 100000), flags, t).height());
    }
    return result + 6;
}

bool TColumnsStringGrid::CanEditCell(int col, int row)
{
    if (m_readOnly) return false;
    const TColumnHeader *h = GetColumnHeader(col);
    TCellData *c = GetCellData(col, row);
    // Both the column and the cell can lock editing; the title row has no cell, so it is never
    // editable.
    return h && c && !h->ReadOnly && !c->ReadOnly;
}

void TColumnsStringGrid::CommitText(int col, int row, const QString &text)
{
    // The last submitted text is kept even when the cell position turns out invalid.
    m_editText = text;
    if (!GetCellData(col, row)) return;
    // The value is captured before parsing so a veto from OnAfterEdit can restore it.
    const QVariant old = GetCellValue(col, row);
    SetCellText(col, row, text);
    bool allow = true;
    if (OnAfterEdit) OnAfterEdit(col, row, old, allow);
    if (!allow) SetCellValue(col, row, old);
    else if (m_wordWrap) fitRow(row);
}

void TColumnsStringGrid::fitRow(int row)
{
    // Grid row r sits at view row r - 1; out-of-range rows are ignored.
    if (row >= 1 && row < RowCount()) setRowHeight(row - 1, CalcRowHeight(row));
}

void TColumnsStringGrid::headerChanged(int col)
{
    m_model->headerChanged(col);
}

void TColumnsStringGrid::DrawColumnText(QPainter &p, const QRect &cell, const QString &text, Qt::Alignment align,
                                        int layout, bool wordWrap)
{
    // Text is inset 2 pixels at the sides and 3 at the top; the bottom is left as is for the
    // vertical layouts to measure against.
    QRect r = cell.adjusted(2, 3, -2, 0);
    const int flags = Qt::TextExpandTabs | int(align & Qt::AlignHorizontal_Mask) | (wordWrap ? Qt::TextWordWrap : 0);
    // Layout 1 centres and layout 2 bottom-aligns by measuring the laid-out text and moving it
    // down by all or half the free space. With a rectangle bottom of 20 and text bottom of 10,
    // layout 1 moves it 5 pixels; text taller than the cell gives a negative shift and moves up.
    if (layout == 1 || layout == 2) {
        const QRect m = p.fontMetrics().boundingRect(QRect(r.left(), r.top(), r.width(), 100000), flags, text);
        const int shift = r.bottom() - m.bottom();
        r.translate(0, layout == 2 ? shift : shift / 2);
    }
    p.drawText(r, flags | Qt::AlignTop, text);
}
