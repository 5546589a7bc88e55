/*
 * Models one month of dates and shows it as a 7 x 7 grid, with weekday names in row 0 and days in
 * rows 1 to 6. TCalendarModel holds the date, its optional limits and the week layout, and reports
 * every change through OnChange. TExCalendar paints that model and turns mouse and key input into
 * model calls, and it emits Change whenever the model changes. TPopupCalendar and TSelectDateDlg
 * wrap a grid with a title and four navigation buttons, which they refresh on Change.
 * RunSelectDateDialog sets up the dialog, places it beside the edit with FrameBesideEdit, runs it
 * modally and copies the date back only when the user accepts.
 */
#include "controls/calendar.h"

#include "platform/dates.h"
#include "controls/speedbutton.h"
#include "platform/strutils.h"
#include "controls/vclutils.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "platform/windowframe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

// ---- model -------------------------------------------------------------

QDate TCalendarModel::Today() { return kv::Today(); }

// The date starts at today, and m_useCurrent starts true.
TCalendarModel::TCalendarModel() : m_date(Today()) {}

void TCalendarModel::changed()
{
    // OnChange may be unset, and then a change goes unreported.
    if (OnChange) OnChange();
}

bool TCalendarModel::WithinLimits(const QDate &d) const
{
    // An invalid limit means that side has no limit, so with neither limit set every date passes.
    if (m_min.isValid() && d < m_min) return false;
    if (m_max.isValid() && d > m_max) return false;
    return true;
}

void TCalendarModel::SetCalendarDate(const QDate &d)
{
    // An invalid date becomes today, and the result is then clamped to the limits. For example,
    // with a minimum of 2021-03-15, setting 2021-01-01 stores 2021-03-15. It notifies even when
    // the stored date does not change.
    QDate v = d.isValid() ? d : Today();
    if (m_min.isValid() && v < m_min) v = m_min;
    if (m_max.isValid() && v > m_max) v = m_max;
    m_date = v;
    changed();
}

void TCalendarModel::SetMinDate(const QDate &d)
{
    m_min = d;
    // The date is only re-set, and the change only reported, when the new limit excludes it.
    if (!WithinLimits(m_date)) SetCalendarDate(m_date);
}

void TCalendarModel::SetMaxDate(const QDate &d)
{
    m_max = d;
    if (!WithinLimits(m_date)) SetCalendarDate(m_date);
}

void TCalendarModel::SetStartOfWeek(int dow)
{
    // Any int is folded into 0..6 (0 is Sunday), so -1 gives 6 and 8 gives 1.
    m_startOfWeek = ((dow % 7) + 7) % 7;
    changed();
}

void TCalendarModel::SetUseCurrentDate(bool v)
{
    m_useCurrent = v;
    // Turning the flag off leaves the date where it is. Every manual step below clears the flag.
    if (v) SetCalendarDate(Today());
}

void TCalendarModel::SetYear(int y)
{
    // Years below 1 are ignored, and the year is then clamped to the years of the limits.
    if (y < 1) return;
    if (m_min.isValid() && y < m_min.year()) y = m_min.year();
    if (m_max.isValid() && y > m_max.year()) y = m_max.year();
    // The comparison is made after clamping, so a request that clamps to the current year changes
    // nothing.
    if (y == m_date.year()) return;
    int m = m_date.month(), d = m_date.day();
    // In a limit's own year the month and day are pulled inside the limit. For example, a date of
    // 2020-01-10 with a minimum of 2021-03-15 becomes 2021-03-15 after SetYear(2021).
    if (m_min.isValid() && y == m_min.year()) {
        if (m < m_min.month()) m = m_min.month();
        if (m == m_min.month() && d < m_min.day()) d = m_min.day();
    }
    if (m_max.isValid() && y == m_max.year()) {
        if (m > m_max.month()) m = m_max.month();
        if (m == m_max.month() && d > m_max.day()) d = m_max.day();
    }
    // The day is clipped to the target month's length, so 2020-02-29 becomes 2021-02-28.
    d = qMin(d, kv::MonthDays(y, m));
    m_useCurrent = false;
    SetCalendarDate(QDate(y, m, d));
}

void TCalendarModel::SetMonth(int m)
{
    // Out-of-range months and the current month are ignored. The year never changes here.
    if (m < 1 || m > 12 || m == m_date.month()) return;
    const int y = m_date.year();
    int d = m_date.day();
    if (m_min.isValid() && y == m_min.year() && m < m_min.month()) m = m_min.month();
    if (m_max.isValid() && y == m_max.year() && m > m_max.month()) m = m_max.month();
    if (m_min.isValid() && y == m_min.year() && m == m_min.month() && d < m_min.day()) d = m_min.day();
    if (m_max.isValid() && y == m_max.year() && m == m_max.month() && d > m_max.day()) d = m_max.day();
    // For example, Jan 31 followed by SetMonth(4) gives Apr 30.
    d = qMin(d, kv::MonthDays(y, m));
    m_useCurrent = false;
    SetCalendarDate(QDate(y, m, d));
}

void TCalendarModel::SetDay(int d)
{
    // Days outside the shown month and the current day are ignored.
    if (d < 1 || d > kv::MonthDays(m_date.year(), m_date.month()) || d == m_date.day()) return;
    QDate nd(m_date.year(), m_date.month(), d);
    if (m_min.isValid() && nd < m_min) nd = m_min;
    if (m_max.isValid() && nd > m_max) nd = m_max;
    m_useCurrent = false;
    SetCalendarDate(nd);
}

int TCalendarModel::Offset() const
{
    const QDate first(m_date.year(), m_date.month(), 1);
    // Qt numbers the days Monday=1 to Sunday=7, and this maps them to Sunday=1 to Saturday=7 so
    // they line up with m_startOfWeek + 1.
    const int dow = first.dayOfWeek() % 7 + 1;   // 1 = Sunday
    // w is the column of day 1 plus one, taken modulo 7, so 0 stands for the last column.
    const int w = (dow - m_startOfWeek + 7) % 7;
    // The result is the value that makes col + Offset() equal day 1 in row 1. For example, with
    // weeks starting on Monday and the 1st on a Monday, w=1 and the offset is 1, so (0,1) shows 1.
    // With the 1st on a Sunday, w=0 and the offset is -5, so column 6 shows 1.
    return w == 0 ? -5 : 2 - w;
}

int TCalendarModel::DayAt(int col, int row) const
{
    // Row 0, the names row, and any cell off the grid show no day.
    if (row < 1 || row > 6 || col < 0 || col > 6) return 0;
    // Day numbers run across the rows, seven to a row, so with an offset of 1 the cell (0,2) shows
    // 8.
    const int d = col + Offset() + (row - 1) * 7;
    return (d >= 1 && d <= kv::MonthDays(m_date.year(), m_date.month())) ? d : 0;
}

QPoint TCalendarModel::CellOfDay(int day) const
{
    // k is never negative, because Offset() is at most 1 and days start at 1. For example, day 8
    // with an offset of 1 gives k=7, which is cell (0,2).
    const int k = day - Offset();
    return QPoint(((k % 7) + 7) % 7, k / 7 + 1);
}

QString TCalendarModel::ShortDayName(int dow)
{
    static const char *names[] = {"Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"};
    // The index is folded into 0..6, so any column sum can be passed in.
    return QString::fromUtf8(names[((dow % 7) + 7) % 7]);
}

QString TCalendarModel::DayNameAt(int col) const
{
    // Columns are counted from the start of the week, so column 0 shows m_startOfWeek's name.
    return ShortDayName(col + m_startOfWeek);
}

bool TCalendarModel::IsWeekendColumn(int col) const
{
    // Bit n of the mask is day n, with 0 for Sunday. With weeks starting on Monday, column 6 tests
    // bit 0.
    return m_weekends & (1u << ((col + m_startOfWeek) % 7));
}

bool TCalendarModel::CanSelect(int col, int row) const
{
    const int d = DayAt(col, row);
    return d != 0 && WithinLimits(QDate(m_date.year(), m_date.month(), d));
}

// Each step crosses one month boundary, from the 1st back one day or from the last day forward one
// day. The original day is clipped only at the end, so Jan 31 + 1 gives Feb 28 or 29, and Mar 31 -
// 1 gives Feb 28 or 29.
QDate TCalendarModel::AddMonths(const QDate &d, int delta)
{
    QDate r = d;
    const int day = d.day();
    for (int i = 0; i < qAbs(delta); ++i) {
        if (delta < 0) r = QDate(r.year(), r.month(), 1).addDays(-1);
        else r = QDate(r.year(), r.month(), kv::MonthDays(r.year(), r.month())).addDays(1);
    }
    return QDate(r.year(), r.month(), qMin(day, kv::MonthDays(r.year(), r.month())));
}

QDate TCalendarModel::AddYears(const QDate &d, int delta)
{
    int day = d.day();
    // Feb 29 becomes Feb 28 first, so the target year always has the day.
    if (d.month() == 2 && day == 29) day = 28;
    // The result is not clamped here; SetCalendarDate clamps it.
    return QDate(d.year() + delta, d.month(), day);
}

void TCalendarModel::PrevMonth()
{
    m_useCurrent = false;
    SetCalendarDate(AddMonths(m_date, -1));
}
void TCalendarModel::NextMonth()
{
    m_useCurrent = false;
    SetCalendarDate(AddMonths(m_date, 1));
}
void TCalendarModel::PrevYear()
{
    m_useCurrent = false;
    SetCalendarDate(AddYears(m_date, -1));
}
void TCalendarModel::NextYear()
{
    m_useCurrent = false;
    SetCalendarDate(AddYears(m_date, 1));
}

void TCalendarModel::PrevDay()
{
    const QDate d = m_date.addDays(-1);
    // A step past a limit is ignored, not clamped.
    if (!WithinLimits(d)) return;
    m_useCurrent = false;
    SetCalendarDate(d);
}

void TCalendarModel::NextDay()
{
    const QDate d = m_date.addDays(1);
    if (!WithinLimits(d)) return;
    m_useCurrent = false;
    SetCalendarDate(d);
}

bool TCalendarModel::CanPrevYear() const
{
    // Only years are compared, so the button is on even when the earlier year is partly excluded.
    // PrevYear then clamps to the minimum.
    return !m_min.isValid() || m_min.year() < Year();
}
bool TCalendarModel::CanPrevMonth() const
{
    // The button is on when some earlier month, in an earlier year or earlier in the limit's year,
    // lies within the minimum.
    return !m_min.isValid() || m_min.year() < Year() || (m_min.year() == Year() && m_min.month() < Month());
}
bool TCalendarModel::CanNextMonth() const
{
    return !m_max.isValid() || Year() < m_max.year() || (Year() == m_max.year() && Month() < m_max.month());
}
bool TCalendarModel::CanNextYear() const
{
    return !m_max.isValid() || Year() < m_max.year();
}

QString TCalendarModel::Title() const
{
    // Month() - 1 indexes a 12-name list, and value() returns an empty name for an index that is
    // out of range.
    return kv::RussianMonthNames().value(Month() - 1) + QStringLiteral(", ") + QString::number(Year());
}

// ---- painted grid ------------------------------------------------------

TExCalendar::TExCalendar(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // Every model change repaints the grid and is passed on as Change, which the pop-up and the
    // dialog use to refresh their titles and buttons.
    m_model.OnChange = [this] {
        update();
        emit Change();
    };
}

QRect TExCalendar::CellRect(int col, int row) const
{
    // The width and height minus six 1-pixel gaps are split into 7 equal cells, and the remainder
    // is left unused. For example, a width of 185 gives cells 25 pixels wide, and column 6 spans x
    // 156..180.
    const int cw = (width() - 6) / 7, rh = (height() - 6) / 7;
    return QRect(col * (cw + 1), row * (rh + 1), cw, rh);
}

QPoint TExCalendar::CellAt(const QPoint &pos) const
{
    // The gaps between cells belong to no cell, so a point in a gap yields (-1,-1).
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 7; ++c)
            if (CellRect(c, r).contains(pos)) return QPoint(c, r);
    return QPoint(-1, -1);
}

void TExCalendar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    // The selected cell is the cell of the model's current day. Row 0 is excluded below, since
    // CellOfDay always gives a row of 1 or more.
    const QPoint cur = m_model.CellOfDay(m_model.Day());
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 7; ++c) {
            const QRect cell = CellRect(c, r);
            QString text;
            QColor fg = palette().color(QPalette::WindowText);
            const bool selected = r > 0 && QPoint(c, r) == cur;
            bool outside = false;
            if (r == 0) {
                text = m_model.DayNameAt(c);
            } else if (const int d = m_model.DayAt(c, r)) {
                text = QString::number(d);
                // Only days outside the limits are drawn as unselectable. Blank cells keep empty
                // text.
                outside = !m_model.WithinLimits(QDate(m_model.Year(), m_model.Month(), d));
            }
            // The weekend colour is skipped on the selected cell, which draws white on its fill.
            if (m_model.IsWeekendColumn(c) && !selected) fg = m_weekendColor;
            if (selected) {
                p.fillRect(cell, QColor(0, 0, 0x80));
                fg = Qt::white;
            }
            if (outside) {
                // A day that cannot be chosen: in the face colour, engraved on a face-coloured calendar.
                fg = kv::BtnFaceColor();
                // Against a face-coloured background the text is drawn twice: once in the
                // highlight colour shifted down-right by one pixel, then in the shadow colour.
                // This gives the engraved look.
                if (palette().color(QPalette::Window) == kv::BtnFaceColor()) {
                    p.setPen(kv::BtnHighlightColor());
                    p.drawText(cell.translated(1, 1), Qt::AlignCenter, text);
                    fg = kv::BtnShadowColor();
                }
            }
            p.setPen(fg);
            p.drawText(cell, Qt::AlignCenter, text);
            // Only day cells get a frame, which is empty in this class and overridden by
            // TLocCalendar.
            if (r > 0) drawCellFrame(p, cell, c, r);
        }
    p.setPen(kv::BtnShadowColor());
    const QRect h = CellRect(0, 0);
    // A shadow line runs one pixel below the names row, across the whole width.
    p.drawLine(0, h.bottom() + 1, width(), h.bottom() + 1);
}

void TExCalendar::mousePressEvent(QMouseEvent *e)
{
    const QPoint c = CellAt(e->position().toPoint());
    // A click outside the day rows, on a blank or out-of-limit cell, or while read-only does
    // nothing.
    if (c.y() >= 1 && !m_model.ReadOnly() && m_model.CanSelect(c.x(), c.y()))
        m_model.SetDay(m_model.DayAt(c.x(), c.y()));
}

void TExCalendar::mouseDoubleClickEvent(QMouseEvent *e)
{
    // The press is replayed first, so the double-clicked day is selected before listeners react.
    mousePressEvent(e);
    emit doubleClicked();
}

bool TExCalendar::HandleKey(int key, Qt::KeyboardModifiers mods, const QString &text)
{
    // The left and right steps need no Shift, Ctrl or Alt. The keypad minus and plus keys count
    // only when Qt marks them as keypad keys.
    const bool plain = !(mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    if (plain && (key == Qt::Key_Left || (key == Qt::Key_Minus && (mods & Qt::KeypadModifier)))) {
        m_model.PrevDay();
        return true;
    }
    if (plain && (key == Qt::Key_Right || (key == Qt::Key_Plus && (mods & Qt::KeypadModifier)))) {
        m_model.NextDay();
        return true;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        // The key is consumed while read-only, so it does not reach the parent.
        if (m_model.ReadOnly()) return true;
        const QDate d = m_model.CalendarDate().addDays(key == Qt::Key_Up ? -7 : 7);
        // Moving a week up or down stays in the shown month and within the limits. Otherwise the
        // key is consumed with no change, so the grid never leaves the month this way.
        if (d.month() == m_model.Month() && m_model.WithinLimits(d)) m_model.SetDay(d.day());
        return true;
    }
    if (text == QLatin1String("T") || text == QLatin1String("t")) {
        // Today is clamped to the limits by SetCalendarDate.
        m_model.SetCalendarDate(TCalendarModel::Today());
        return true;
    }
    return false;
}

void TExCalendar::keyPressEvent(QKeyEvent *e)
{
    // Unused keys go to QWidget, which passes them on to the parent.
    if (!HandleKey(e->key(), e->modifiers(), e->text())) QWidget::keyPressEvent(e);
}

TLocCalendar::TLocCalendar(QWidget *parent) : TExCalendar(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // Clicks fall through to TPopupCalendar, whose mouseReleaseEvent maps them onto this grid.
    setAttribute(Qt::WA_TransparentForMouseEvents);   // the pop-up takes the mouse
    // The parent pop-up paints the face-coloured background behind it, so the engraved style for
    // out-of-limit days applies.
    setAutoFillBackground(false);
    m_model.SetUseCurrentDate(false);
}

void TLocCalendar::drawCellFrame(QPainter &p, const QRect &r, int col, int row)
{
    const QDate today = TCalendarModel::Today();
    // Today is framed only while today's month is shown. The frame is sunken, with shadow on the
    // top and left and highlight on the bottom and right.
    if (today.year() != m_model.Year() || today.month() != m_model.Month()) return;
    if (m_model.DayAt(col, row) != today.day()) return;
    p.setPen(kv::BtnShadowColor());
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(kv::BtnHighlightColor());
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

// ---- glyphs ------------------------------------------------------------

QImage CalendarGlyph(const QString &name)
{
    // The image is 10 x 7 pixels, filled with one background colour, and arrows are drawn on it in
    // black.
    QImage img(10, 7, QImage::Format_RGB32);
    img.fill(QColor(0xFF, 0x00, 0xFF));
    const bool next = name.startsWith(QLatin1String("NEXT"));
    const int count = name.endsWith(QLatin1Char('2')) ? 2 : 1;
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < 4; ++i) {
            // Each arrow has 4 columns. Column i spans rows i..6-i, so the tall column is at the
            // base and the 1-pixel column at the tip. NEXT puts the tip on the right (x grows with
            // i), and PREV mirrors it. A single arrow covers x 3..6, and a double arrow covers x
            // 1..4 and 5..8.
            const int x = (count == 2 ? 1 + k * 4 : 3) + (next ? i : 3 - i);
            for (int y = 3 - (3 - i); y <= 3 + (3 - i); ++y) img.setPixel(x, y, qRgb(0, 0, 0));
        }
    return img;
}

// The small font of message boxes that the calendars use.
static void UseMessageFont(QWidget *w)
{
    QFont f = QApplication::font();
    // A fixed size of 8 points is set on the application font.
    f.setPointSize(8);
    w->setFont(f);
}

// The three tables are indexed alike: 0 is the previous year, 1 the previous month, 2 the next
// month and 3 the next year. The m_buttons arrays and enableNav follow the same order.
static const char *const kNav[4] = {"PrevYearBtn", "PrevMonthBtn", "NextMonthBtn", "NextYearBtn"};
static const char *const kGlyph[4] = {"PREV2", "PREV1", "NEXT1", "NEXT2"};
static const char *const kHint[4] = {"Предыдущий год|", "Предыдущий месяц|", "Следующий месяц|", "Следующий год|"};

static void applyHints(TExTimerSpeedButton *const buttons[4], const QStringList &hints)
{
    for (int i = 0; i < 4; ++i) {
        QString h = QString::fromUtf8(kHint[i]);
        // A missing or empty hint keeps the built-in text.
        if (i < hints.size() && !hints[i].isEmpty()) h = hints[i];
        // Only the part before the first '|' becomes the tooltip, so "A|B" shows "A".
        buttons[i]->setToolTip(h.section(QLatin1Char('|'), 0, 0));
    }
}

static void enableNav(TExTimerSpeedButton *const b[4], const TCalendarModel &m)
{
    b[0]->setEnabled(m.CanPrevYear());
    b[1]->setEnabled(m.CanPrevMonth());
    b[2]->setEnabled(m.CanNextMonth());
    b[3]->setEnabled(m.CanNextYear());
}

// ---- pop-up ------------------------------------------------------------

TPopupCalendar::TPopupCalendar(QWidget *edit) : QWidget(edit, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("PopupCalendar"));
    // The pop-up is a frameless tool window that neither takes focus nor activates on show. Keys
    // reach it only through HandleKey.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    UseMessageFont(this);
    resize(187, 124);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kv::BtnFaceColor());
    setPalette(pal);
    auto *top = new QWidget(this);
    top->setGeometry(1, 1, width() - 2, 18);
    const int pw = top->width();
    // With the pop-up 187 wide, pw is 185, so the buttons sit at x -1, 12, 159 and 172. The title
    // fills the 29..156 span between them.
    const int xs[4] = {-1, 12, pw - 26, pw - 13};
    for (int i = 0; i < 4; ++i) {
        m_buttons[i] = new TExTimerSpeedButton(top);
        m_buttons[i]->setObjectName(QString::fromLatin1(kNav[i]));
        m_buttons[i]->setGeometry(xs[i], -1, 14, 14);
        m_buttons[i]->setGlyph(CalendarGlyph(QString::fromLatin1(kGlyph[i])));
    }
    m_title = new QLabel(top);
    m_title->setObjectName(QStringLiteral("TitleLabel"));
    m_title->setGeometry(29, 1, pw - 58, 14);
    m_title->setAlignment(Qt::AlignCenter);
    m_calendar = new TLocCalendar(this);
    m_calendar->setObjectName(QStringLiteral("Calendar"));
    m_calendar->setGeometry(1, 19, width() - 2, height() - 20);
    // Each button only steps the model. The model's change then reaches UpdateTitle through
    // Change.
    connect(m_buttons[0], &QAbstractButton::clicked, this, [this] { m_calendar->Model().PrevYear(); });
    connect(m_buttons[1], &QAbstractButton::clicked, this, [this] { m_calendar->Model().PrevMonth(); });
    connect(m_buttons[2], &QAbstractButton::clicked, this, [this] { m_calendar->Model().NextMonth(); });
    connect(m_buttons[3], &QAbstractButton::clicked, this, [this] { m_calendar->Model().NextYear(); });
    connect(m_calendar, &TExCalendar::Change, this, &TPopupCalendar::UpdateTitle);
    applyHints(m_buttons, {});
    UpdateTitle();
    hide();
}

void TPopupCalendar::UpdateTitle()
{
    m_title->setText(m_calendar->Model().Title());
    enableNav(m_buttons, m_calendar->Model());
}

void TPopupCalendar::SetHints(const QStringList &hints)
{
    applyHints(m_buttons, hints);
}

void TPopupCalendar::SetValue(const QDate &d)
{
    // An invalid date shows today.
    m_calendar->Model().SetCalendarDate(d.isValid() ? d : TCalendarModel::Today());
    UpdateTitle();
}

void TPopupCalendar::SetValueText(const QString &text)
{
    // The dots are removed to tell an empty edit, which holds nothing but separators, from typed
    // text.
    const QString bare = kv::SubstituteAll(text, QStringLiteral("."), QString()).trimmed();
    QDate d;
    // The full original text is parsed. Text that is present but unreadable also falls back to
    // today, and an empty edit reaches SetValue as an invalid date, which also means today.
    if (!bare.isEmpty()) d = kv::ReadDate(text);
    if (!bare.isEmpty() && !d.isValid()) d = TCalendarModel::Today();
    SetValue(d);
}

void TPopupCalendar::ShowAt(const QPoint &globalPos)
{
    move(globalPos);
    show();
}

bool TPopupCalendar::HandleKey(int key, Qt::KeyboardModifiers mods, const QString &text)
{
    TCalendarModel &m = m_calendar->Model();
    if (key == Qt::Key_PageUp) {
        (mods & Qt::ControlModifier) ? m.PrevYear() : m.PrevMonth();
        return true;
    }
    if (key == Qt::Key_PageDown) {
        (mods & Qt::ControlModifier) ? m.NextYear() : m.NextMonth();
        return true;
    }
    return m_calendar->HandleKey(key, mods, text);
}

void TPopupCalendar::mouseReleaseEvent(QMouseEvent *e)
{
    // Only a plain left-button release picks a day. The position is mapped from pop-up coordinates
    // into the grid's own.
    if (e->button() != Qt::LeftButton || (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
        return;
    const QPoint c = m_calendar->CellAt(m_calendar->mapFrom(this, e->position().toPoint()));
    if (c.y() >= 1 && m_calendar->Model().CanSelect(c.x(), c.y())) {
        m_calendar->Model().SetDay(m_calendar->Model().DayAt(c.x(), c.y()));
        // CloseUp(true) is emitted only when a selectable day was hit. Other releases leave the
        // pop-up open.
        emit CloseUp(true);
    }
}

// ---- dialog ------------------------------------------------------------

TSelectDateDlg::TSelectDateDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectDateDlg"));
    setWindowTitle(QString::fromUtf8("Выбор даты"));
    setWindowFlags(Qt::Dialog | Qt::Tool | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The size is fixed at 222 x 158, split into a 22-pixel top panel, the grid panel and a
    // 25-pixel row of buttons.
    setFixedSize(222, 158);
    UseMessageFont(this);
    auto *top = m_top = new QFrame(this);
    top->setObjectName(QStringLiteral("TopPanel"));
    top->setFrameShape(QFrame::Panel);
    top->setFrameShadow(QFrame::Sunken);
    top->setGeometry(0, 0, 222, 22);
    m_title = new QLabel(top);
    m_title->setObjectName(QStringLiteral("TitleLabel"));
    m_title->setGeometry(35, 4, 152, 14);
    m_title->setAlignment(Qt::AlignCenter);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setStyleSheet(QStringLiteral("color: #0000ff"));
    // The filter turns a double-click on the title into a jump to today (TopPanelDblClick).
    m_title->installEventFilter(this);
    const int xs[4] = {3, 18, 188, 203};
    for (int i = 0; i < 4; ++i) {
        m_buttons[i] = new TExTimerSpeedButton(top);
        m_buttons[i]->setObjectName(QString::fromLatin1(kNav[i]));
        m_buttons[i]->setGeometry(xs[i], 3, 16, 16);
        m_buttons[i]->setGlyph(CalendarGlyph(QString::fromLatin1(kGlyph[i])));
    }
    auto *middle = m_middle = new QFrame(this);
    middle->setFrameShape(QFrame::Panel);
    middle->setFrameShadow(QFrame::Sunken);
    // The grid panel is 111 pixels high, the space left between the top panel and the buttons.
    middle->setGeometry(0, 22, 222, 158 - 22 - 25);
    m_calendar = new TExCalendar(middle);
    m_calendar->setObjectName(QStringLiteral("Calendar"));
    m_calendar->setGeometry(1, 1, middle->width() - 2, middle->height() - 2);
    m_calendar->Model().SetUseCurrentDate(false);
    // The filter catches the dialog's keys while the grid has focus, since key events go to the
    // grid first.
    m_calendar->installEventFilter(this);
    auto *ok = m_ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OkBtn"));
    ok->setGeometry(0, 158 - 25, 111, 25);
    ok->setDefault(true);
    auto *cancel = m_cancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    cancel->setGeometry(111, 158 - 25, 111, 25);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_buttons[0], &QAbstractButton::clicked, this, &TSelectDateDlg::PrevYearBtnClick);
    connect(m_buttons[1], &QAbstractButton::clicked, this, &TSelectDateDlg::PrevMonthBtnClick);
    connect(m_buttons[2], &QAbstractButton::clicked, this, &TSelectDateDlg::NextMonthBtnClick);
    connect(m_buttons[3], &QAbstractButton::clicked, this, &TSelectDateDlg::NextYearBtnClick);
    connect(m_calendar, &TExCalendar::Change, this, &TSelectDateDlg::CalendarChange);
    connect(m_calendar, &TExCalendar::doubleClicked, this, &TSelectDateDlg::CalendarDblClick);
    applyHints(m_buttons, {});
    m_calendar->setFocus();
    // This fills in the title and button states before the first change.
    CalendarChange();
}

void TSelectDateDlg::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    const int w = width(), h = height();
    m_top->setGeometry(0, 0, w, 22);
    // The left edges and sizes stay fixed, and the right-hand buttons keep their distance from the
    // right edge. At width 222 this gives the constructor's 188 and 203.
    m_title->setGeometry(35, 4, w - 70, 14);
    m_buttons[2]->move(w - 34, 3);
    m_buttons[3]->move(w - 19, 3);
    m_middle->setGeometry(0, 22, w, h - 22 - 25);
    m_calendar->setGeometry(1, 1, m_middle->width() - 2, m_middle->height() - 2);
    m_ok->setGeometry(0, h - 25, w / 2, 25);
    // Cancel takes w - w/2, so an odd width is fully covered. For example, at 223 OK is 111 and
    // Cancel is 112.
    m_cancel->setGeometry(w / 2, h - 25, w - w / 2, 25);
}

void TSelectDateDlg::SetHints(const QStringList &hints) { applyHints(m_buttons, hints); }
void TSelectDateDlg::UpdateButtons() { enableNav(m_buttons, m_calendar->Model()); }
void TSelectDateDlg::PrevYearBtnClick() { m_calendar->Model().PrevYear(); }
void TSelectDateDlg::NextYearBtnClick() { m_calendar->Model().NextYear(); }
void TSelectDateDlg::PrevMonthBtnClick() { m_calendar->Model().PrevMonth(); }
void TSelectDateDlg::NextMonthBtnClick() { m_calendar->Model().NextMonth(); }
void TSelectDateDlg::CalendarDblClick() { accept(); }
void TSelectDateDlg::TopPanelDblClick() { m_calendar->Model().SetCalendarDate(TCalendarModel::Today()); }

void TSelectDateDlg::CalendarChange()
{
    m_title->setText(m_calendar->Model().Title());
    UpdateButtons();
}

static bool dialogKey(TSelectDateDlg *d, QKeyEvent *k)
{
    TCalendarModel &m = d->Calendar()->Model();
    const bool ctrl = k->modifiers() & Qt::ControlModifier;
    // Tab and Backtab step months instead of moving focus. Return and Enter accept, and Escape
    // rejects. Unknown keys return false, so the caller passes them on.
    switch (k->key()) {
    case Qt::Key_Tab: m.NextMonth(); break;
    case Qt::Key_Backtab: m.PrevMonth(); break;
    case Qt::Key_PageUp: ctrl ? m.PrevYear() : m.PrevMonth(); break;
    case Qt::Key_PageDown: ctrl ? m.NextYear() : m.NextMonth(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: d->accept(); return true;
    case Qt::Key_Escape: d->reject(); return true;
    default: return false;
    }
    // After a navigation step the title label is repainted and the button states are refreshed at
    // once.
    d->TitleLabel()->repaint();
    d->UpdateButtons();
    return true;
}

bool TSelectDateDlg::event(QEvent *e)
{
    // This is checked here, before QDialog::event, so Tab and Backtab are taken before the
    // widget's focus handling can use them.
    if (e->type() == QEvent::KeyPress && dialogKey(this, static_cast<QKeyEvent *>(e))) return true;
    return QDialog::event(e);
}

void TSelectDateDlg::keyPressEvent(QKeyEvent *e)
{
    // This covers key presses that reach keyPressEvent directly.
    if (!dialogKey(this, e)) QDialog::keyPressEvent(e);
}

bool TSelectDateDlg::eventFilter(QObject *o, QEvent *e)
{
    // Grid keys that dialogKey does not use (arrows, T) return false here and reach
    // TExCalendar::keyPressEvent.
    if (o == m_calendar && e->type() == QEvent::KeyPress && dialogKey(this, static_cast<QKeyEvent *>(e)))
        return true;
    if (o == m_title && e->type() == QEvent::MouseButtonDblClick) {
        TopPanelDblClick();
        return true;
    }
    return QDialog::eventFilter(o, e);
}

QPoint SelectDatePlacement(const QRect &edit, const QSize &dlg, const QSize &screen)
{
    // The first choice is below the edit, with the dialog's top row on the edit's bottom row.
    int top = edit.y() + edit.height() - 1;
    // If that runs off the bottom, the dialog goes above the edit, with its bottom row on the
    // edit's top row. If that runs off the top, it goes back below.
    if (top + dlg.height() > screen.height()) top = edit.y() - dlg.height() + 1;
    if (top < 0) top = edit.y() + edit.height() - 1;
    // The dialog is right-aligned with the edit, then pushed left to fit the screen, and if the
    // left edge is negative it is placed at the edit's x, no less than 0. For example, an edit at
    // (100,700) sized 80x20, a 222x158 dialog and a 1024x768 screen give (100,543).
    int left = edit.x() + edit.width() - dlg.width();
    if (left + dlg.width() > screen.width()) left = screen.width() - dlg.width();
    if (left < 0) left = qMax(edit.x(), 0);
    return QPoint(left, top);
}

namespace {
// Puts the dialog's frame beside its edit. The frame is known only once the
// window manager has framed the shown dialog: until then the dialog stands
// where a frame of the size last seen would; then it is moved where its
// real frame belongs, and left alone once it stands there.
class FrameBesideEdit : public QObject
{
public:
    // The helper is owned by the dialog, so it is deleted with the dialog.
    FrameBesideEdit(QWidget *dialog, QWidget *edit) : QObject(dialog), m_dialog(dialog), m_edit(edit)
    {
        m_poll.setInterval(20);
        connect(&m_poll, &QTimer::timeout, this, &FrameBesideEdit::check);
        dialog->installEventFilter(this);
        // The first move uses whatever frame size is known before the dialog is shown.
        m_dialog->move(wanted(m_dialog->frameGeometry().size()));
    }

    bool eventFilter(QObject *, QEvent *e) override
    {
        // Polling runs only while the dialog is shown, and the 5-second limit counts from the
        // latest Show.
        if (e->type() == QEvent::Show) {
            m_shown.start();
            m_poll.start();
        } else if (e->type() == QEvent::Hide) {
            m_poll.stop();
        }
        // Events are only watched, never consumed.
        return false;
    }

private:
    QPoint wanted(const QSize &frame) const
    {
        const QPoint o = m_edit->mapToGlobal(QPoint(0, 0));
        QScreen *s = m_edit->screen();
        // With no screen known, a 1024 x 768 screen is assumed.
        const QSize screen = s ? s->geometry().size() : QSize(1024, 768);
        return SelectDatePlacement(QRect(o, m_edit->size()), frame, screen);
    }

    void check()
    {
        // A window manager that places it otherwise has the last word.
        if (!m_edit || m_shown.elapsed() > 5000) {
            m_poll.stop();
            return;
        }
        const auto p = kv::FramedWindowPlace(m_dialog);
        // No framed place known yet means the next tick is awaited.
        if (!p) return;
        const QRect frame = p->frame();
        const QPoint at = wanted(frame.size());
        if (frame.topLeft() == at) {
            // The frame must stand at the target for 10 ticks in a row, about 200 ms at the 20 ms
            // interval, before polling stops.
            if (++m_there >= 10) m_poll.stop();
            return;
        }
        m_there = 0;
        // Moves are requested at most once every 250 ms, so the window manager can carry out each
        // one before the next is asked for.
        if (m_asked.isValid() && m_asked.elapsed() < 250) return;
        m_asked.start();
        // The target is for the frame, so the window itself is asked to go to that point plus the
        // frame's left and top margins. For example, a target of (100,543) with margins of 1 and
        // 30 puts the window at (101,573), keeping its size.
        kv::PlaceFramedWindow(m_dialog, QRect(at + QPoint(p->margins.left(), p->margins.top()), p->window.size()),
                              p->margins);
    }

    QWidget *m_dialog;
    QPointer<QWidget> m_edit;
    QTimer m_poll;
    QElapsedTimer m_shown, m_asked;
    int m_there = 0;
};
} // namespace

bool RunSelectDateDialog(QWidget *edit, QDate &date, const SelectDateOptions &opt)
{
    // The dialog's parent is the edit's window, or none when no edit is given.
    kv::Owned<TSelectDateDlg> dlg(new TSelectDateDlg(edit ? edit->window() : nullptr));
    if (!opt.caption.isEmpty()) dlg->setWindowTitle(opt.caption);
    TCalendarModel &m = dlg->Calendar()->Model();
    // The limits are set before the date, so the date set below is clamped to them.
    m.SetMinDate(opt.minDate);
    m.SetMaxDate(opt.maxDate);
    // Its width is final (its title whole) before it is put beside the edit.
    kv::FitWindowTitle(*dlg);
    if (edit) new FrameBesideEdit(dlg.get(), edit);
    // An invalid date opens on today, also clamped.
    m.SetCalendarDate(date.isValid() ? date : TCalendarModel::Today());
    m.SetStartOfWeek(opt.startOfWeek);
    m.SetWeekends(opt.weekends);
    dlg->Calendar()->SetWeekendColor(opt.weekendColor);
    dlg->SetHints(opt.hints);
    // The edit's window may go while the dialog runs: then nothing is taken.
    const bool ok = kv::UiOf(edit).runModal(*dlg) == QDialog::Accepted && dlg;
    // The date is written back only on acceptance, and left untouched otherwise.
    if (ok) date = dlg->Calendar()->Model().CalendarDate();
    return ok;
}
