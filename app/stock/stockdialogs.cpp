/*
 * Builds the warehouse's small modal dialogs in code, and passes their values in and out through
 * plain setters, getters and settings structs. The shared helpers name each widget, make the
 * range-limited spin edits and add the OK/Cancel row. Every OK first checks the ranges of the
 * dialog's spin edits, then either accepts or runs the dialog's own check. The Load and Read pairs
 * convert units on the way, such as square metres to square millimetres and a start number to the
 * last number given. The day chooser keeps its month box, year field and calendar in step, and
 * uses the m_updating flag to stop the updates from feeding back into one another.
 */
#include "app/stock/stockdialogs.h"

#include "controls/calendar.h"
#include "controls/dateedit.h"
#include "controls/spinedit.h"
#include "data/messages.h"
#include "data/stock/minsheets.h"
#include "engine/counts.h"
#include "platform/opening.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "platform/clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace kv;

namespace {

template <class T>
T *named(T *w, const char *name)
{
    // Returns the same pointer it was given, so a widget can be made and named in one expression.
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

TExSpinEdit *spin(const char *name, double max, QWidget *parent, int decimals = 0)
{
    auto *s = named(new TExSpinEdit(parent), name);
    // The field holds integers unless `decimals` is positive, which makes it a float field with
    // that many decimals.
    if (decimals > 0) {
        s->setValueType(TExSpinEdit::vtFloat);
        s->setDecimal(decimals);
    }
    // The minimum starts at 0; callers such as the marking and day dialogs raise it afterwards.
    s->setMinValue(0);
    s->setMaxValue(max);
    return s;
}

// "&Да" and "&Отмена" at the foot of a dialog; OK runs `ok` (accept by default).
QHBoxLayout *okCancel(QDialog *d, const std::function<void()> &ok = {})
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *bbOk = named(new QPushButton(QStringLiteral("&Да"), d), "bbOk");
    auto *bbCancel = named(new QPushButton(QStringLiteral("&Отмена"), d), "bbCancel");
    bbOk->setDefault(true);
    // The lambda copies `d` and `ok`, so it stays valid after this helper returns.
    QObject::connect(bbOk, &QPushButton::clicked, d, [d, ok] {
        RunGuarded([&] {
            // OK does nothing while any spin edit of the dialog is out of range.
            if (!TExSpinEdit::CheckRanges(d)) return;
            ok ? ok() : d->accept();
        }, d);
    });
    QObject::connect(bbCancel, &QPushButton::clicked, d, &QDialog::reject);
    row->addWidget(bbOk);
    row->addWidget(bbCancel);
    return row;
}

int whole(const TExSpinEdit *s)
{
    // Every integer read from a spin edit in this file goes through here.
    return s->IntValue();
}

// January sits at index 0, so a month box index plus 1 gives the month number.
const char *const kMonths[] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                               "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};

} // namespace

// ---- "Добавление листов"

TfrmAddSheets::TfrmAddSheets(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAddSheets"));
    setWindowTitle(QStringLiteral("Добавление листов"));
    cbMaterial = named(new QComboBox(this), "cbMaterial");
    cbMaterial->setMinimumWidth(220);
    // Length and width are capped by kMaxSheetSize, and the quantity by kMaxRowCount.
    seLength = spin("seLength", kv::engine::kMaxSheetSize, this);
    seWidth = spin("seWidth", kv::engine::kMaxSheetSize, this);
    seQuantity = spin("seQuantity", kv::engine::kMaxRowCount, this);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Материал"), cbMaterial);
    form->addRow(QStringLiteral("Длина, мм"), seLength);
    form->addRow(QStringLiteral("Ширина, мм"), seWidth);
    form->addRow(QStringLiteral("Количество"), seQuantity);
    auto *v = new QVBoxLayout(this);
    v->addLayout(form);
    // OK goes to bbOkClick after the range check, instead of accepting straight away.
    v->addLayout(okCancel(this, [this] { bbOkClick(); }));
    // The material comes chosen: the keyboard starts on the length.
    seLength->setFocus();
}

void TfrmAddSheets::SetMaterials(const MaterialList &materials, int current)
{
    cbMaterial->clear();
    for (const auto &m : materials) {
        // The all-materials entry is left out, because a sheet needs a real material.
        if (m.first == kAllMaterials) continue;
        cbMaterial->addItem(m.second, m.first);
    }
    // If `current` is not in the list, findData gives -1, nothing is chosen, and MaterialCode()
    // returns -1.
    cbMaterial->setCurrentIndex(cbMaterial->findData(current));
}

int TfrmAddSheets::SheetLength() const
{
    return whole(seLength);
}

int TfrmAddSheets::SheetWidth() const
{
    return whole(seWidth);
}

int TfrmAddSheets::Quantity() const
{
    return whole(seQuantity);
}

int TfrmAddSheets::MaterialCode() const
{
    return cbMaterial->currentIndex() < 0 ? -1 : cbMaterial->currentData().toInt();
}

void TfrmAddSheets::bbOkClick()
{
    int field = -1;
    // CheckNewSheets returns an empty text when all is well. Otherwise it gives the message and
    // sets `field` to the index of the field at fault.
    const QString err = CheckNewSheets(SheetLength(), SheetWidth(), Quantity(), MaterialCode() >= 0, &field);
    if (err.isEmpty()) {
        accept();
        return;
    }
    ShowError(err, this);
    // The order here follows the indices `field` uses: 0 length, 1 width, 2 quantity, 3 material.
    QWidget *fields[] = {seLength, seWidth, seQuantity, cbMaterial};
    fields[field]->setFocus();
}

// ---- "Количество листов"

int ExecuteChangeSheetsQuantity(Ui &ui, int start, QWidget *parent)
{
    Owned<QDialog> d(new QDialog(parent));
    d->setObjectName(QStringLiteral("frmSheetsQuantity"));
    d->setWindowTitle(QStringLiteral("Количество листов"));
    // The field opens on `start` and is capped by kMaxMinSheets.
    TExSpinEdit *se = spin("seQuantity", kMaxMinSheets, d.get());
    se->setValue(start);
    auto *v = new QVBoxLayout(d.get());
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Количество листов"), se);
    v->addLayout(form);
    v->addLayout(okCancel(d.get()));
    // Returns -1 on Cancel, or when the dialog no longer exists after the modal run.
    if (ui.runModal(*d) != QDialog::Accepted || !d) return -1;
    return whole(se);
}

// ---- "Параметры поступления остатков"

namespace {
// The area field's maximum, in square metres. Times 1,000,000 this is 2,147,483,000 mm², which
// stays under the int limit of 2,147,483,647.
constexpr double kMaxScrapSquare = 2147.483;
}

TfmClearScraps::TfmClearScraps(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmClearScraps"));
    setWindowTitle(QStringLiteral("Параметры поступления остатков"));
    lbScrapsName = named(new QLabel(this), "lbScrapsName");
    auto *group = named(new QGroupBox(QStringLiteral("Считать отходами с"), this), "gbWaste");
    auto *grid = new QGridLayout(group);
    // Each row holds references to the member pointers, so the loop below fills in the dialog's
    // members.
    struct Row { QCheckBox *&check; const char *checkName; const char *caption; TExSpinEdit *&edit; const char *editName;
        QLabel *&unit;
        QString unitText;
        int decimals;
    };
    // There are five rows. Only the area row has decimals (three), with its unit text from
    // Msg<65133>(); the others are whole millimetres. Each row's checkbox, edit and unit label are
    // tied together as listed here; for example, chbLength goes with seWidth.
    Row rows[] = {
        {chbLength, "chbLength", "длиной меньше", seWidth, "seWidth", lbWidthUnit, QStringLiteral("мм"), 0},
        {chbHeight, "chbHeight", "шириной меньше", seHeight, "seHeight", lbHeightUnit, QStringLiteral("мм"), 0},
        {chbSquare, "chbSquare", "площадью меньше", seSquare, "seSquare", lbSquareUnit, Msg<65133>(), 3},
        {chbSquareWidth, "chbSquareWidth", "минимальная длина", seSquareWidth, "seSquareWidth", lbSquareWidthUnit,
         QStringLiteral("мм"), 0},
        {chbSquareHeight, "chbSquareHeight", "минимальная ширина", seSquareHeight, "seSquareHeight", lbSquareHeightUnit,
         QStringLiteral("мм"), 0},
    };
    int r = 0;
    for (Row &row : rows) {
        row.check = named(new QCheckBox(QString::fromUtf8(row.caption), group), row.checkName);
        // The area is kept in square millimetres in a 32-bit key: 2147.483 m² at most.
        row.edit = spin(row.editName, row.decimals ? kMaxScrapSquare : 1000000000, group, row.decimals);
        // Room for the largest value, the area's three decimals included.
        row.edit->setMinimumWidth(row.edit->fontMetrics().horizontalAdvance(QStringLiteral("0000000.000")) + 32);
        row.unit = new QLabel(row.unitText, group);
        // Rows 3 and 4 start one column in and span one column instead of two. Column 0 is at
        // least 16 wide, which makes the indent.
        const int indent = r >= 3 ? 1 : 0;   // the minimums belong to the area test
        grid->addWidget(row.check, r, indent, 1, 2 - indent);
        grid->addWidget(row.edit, r, 2);
        grid->addWidget(row.unit, r, 3);
        // Changing any checkbox re-runs UpdateStates, so each edit follows its checkbox.
        connect(row.check, &QCheckBox::toggled, this, &TfmClearScraps::UpdateStates);
        ++r;
    }
    grid->setColumnMinimumWidth(0, 16);
    chbLogicSumma = named(new QCheckBox(QStringLiteral("Использовать параметры совместно"), this), "chbLogicSumma");
    cbxDelScraps = named(new QCheckBox(QStringLiteral("Удалять отходы со склада"), this), "cbxDelScraps");
    connect(cbxDelScraps, &QCheckBox::clicked, this, &TfmClearScraps::UpdateStates);

    auto *v = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("Текущая база остатков"), this));
    head->addWidget(lbScrapsName, 1);
    v->addLayout(head);
    v->addWidget(group);
    v->addWidget(chbLogicSumma);
    v->addWidget(cbxDelScraps);
    v->addLayout(okCancel(this));
    UpdateStates();
}

void TfmClearScraps::SetMaterialName(const QString &name)
{
    lbScrapsName->setText(name);
}

void TfmClearScraps::Load(const TScrapSettings &s)
{
    chbLogicSumma->setChecked(s.CheckLogicSumma);
    chbLength->setChecked(s.CheckLength);
    seWidth->setValue(s.Length);
    chbHeight->setChecked(s.CheckHeight);
    seHeight->setValue(s.Height);
    chbSquare->setChecked(s.CheckSquare);
    // Square metres from square millimetres: 2,500,000 mm² is shown as 2.5.
    seSquare->setValue(s.Square / 1000000.0);
    chbSquareWidth->setChecked(s.CheckSquareWidth);
    seSquareWidth->setValue(s.SquareWidth);
    chbSquareHeight->setChecked(s.CheckSquareHeight);
    seSquareHeight->setValue(s.SquareHeight);
    cbxDelScraps->setChecked(s.DeleteWaste != 0);
    // setChecked emits nothing when the state stays the same, so the enabling is set here
    // explicitly.
    UpdateStates();
}

TScrapSettings TfmClearScraps::Read() const
{
    TScrapSettings s;
    s.CheckLogicSumma = chbLogicSumma->isChecked();
    s.CheckLength = chbLength->isChecked();
    s.Length = whole(seWidth);
    s.CheckHeight = chbHeight->isChecked();
    s.Height = whole(seHeight);
    s.CheckSquare = chbSquare->isChecked();
    // The value is clamped to the field's range, turned into mm² and rounded, then held within
    // 0..INT_MAX: 2.5 gives 2,500,000, and 0.0000004 gives 0.
    s.Square = int(std::clamp<long long>(std::llround(seSquare->ClampValue(seSquare->Value()) * 1000000.0), 0,
                                         std::numeric_limits<int>::max()));
    s.CheckSquareWidth = chbSquareWidth->isChecked();
    s.SquareWidth = whole(seSquareWidth);
    s.CheckSquareHeight = chbSquareHeight->isChecked();
    s.SquareHeight = whole(seSquareHeight);
    s.DeleteWaste = cbxDelScraps->isChecked() ? 1 : 0;
    return s;
}

void TfmClearScraps::UpdateStates()
{
    seWidth->setEnabled(chbLength->isChecked());
    lbWidthUnit->setEnabled(chbLength->isChecked());
    seHeight->setEnabled(chbHeight->isChecked());
    lbHeightUnit->setEnabled(chbHeight->isChecked());
    // The two minimums belong to the area test. When the area is off, their checkboxes are greyed
    // but keep their checked state.
    const bool area = chbSquare->isChecked();
    seSquare->setEnabled(area);
    lbSquareUnit->setEnabled(area);
    chbSquareWidth->setEnabled(area);
    chbSquareHeight->setEnabled(area);
    seSquareWidth->setEnabled(area && chbSquareWidth->isChecked());
    lbSquareWidthUnit->setEnabled(area && chbSquareWidth->isChecked());
    seSquareHeight->setEnabled(area && chbSquareHeight->isChecked());
    lbSquareHeightUnit->setEnabled(area && chbSquareHeight->isChecked());
}

void TfmClearScraps::showEvent(QShowEvent *e)
{
    // The stored "together" switch is shown as it is (it used to be cleared
    // here, so OK wrote it back off).
    if (kv::OpensWindow(*this, e)) UpdateStates();
    QDialog::showEvent(e);
}

// ---- "Маркировка остатков"

TfrmInputMarkerData::TfrmInputMarkerData(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmInputMarkerData"));
    setWindowTitle(QStringLiteral("Маркировка остатков"));
    edPrefix = named(new QLineEdit(this), "edPrefix");
    edSuffix = named(new QLineEdit(this), "edSuffix");
    // Prefix and suffix are each limited to kScrapNameSize characters.
    edPrefix->setMaxLength(kScrapNameSize);
    edSuffix->setMaxLength(kScrapNameSize);
    chbNumbering = named(new QCheckBox(QStringLiteral("Сквозная нумерация остатков"), this), "chbNumbering");
    lbStart = named(new QLabel(QStringLiteral("начать с"), this), "lbStart");
    // The start number is limited to 1..2147483647, so start - 1 in Read() is at least 0 and fits
    // an int.
    seMaxNumber = spin("seMaxNumber", 2147483647.0, this);
    seMaxNumber->setMinValue(1);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Префикс"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Номер"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Суффикс"), this), 0, 2);
    grid->addWidget(edPrefix, 1, 0);
    grid->addWidget(named(new QLabel(QStringLiteral("1, 2, 3 ..."), this), "lbSample"), 1, 1, Qt::AlignCenter);
    grid->addWidget(edSuffix, 1, 2);
    auto *num = new QHBoxLayout;
    num->addWidget(chbNumbering);
    num->addStretch();
    num->addWidget(lbStart);
    num->addWidget(seMaxNumber);
    auto *v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addLayout(num);
    v->addLayout(okCancel(this));
    // `clicked` fires only on user clicks, which is why Load and the constructor call
    // chbNumberingClick themselves.
    connect(chbNumbering, &QCheckBox::clicked, this, &TfrmInputMarkerData::chbNumberingClick);
    chbNumberingClick();
}

void TfrmInputMarkerData::Load(const TMarkSettings &m)
{
    chbNumbering->setChecked(m.MarkNumbering);
    edPrefix->setText(m.MarkPrefix);
    edSuffix->setText(m.MarkSuffix);
    // The dialog shows the next number: MarkMaxNumber 41 is shown as 42, and Read turns 42 back
    // into 41.
    seMaxNumber->setValue(double(m.MarkMaxNumber) + 1);
    chbNumberingClick();
}

TMarkSettings TfrmInputMarkerData::Read() const
{
    TMarkSettings m;
    m.MarkNumbering = chbNumbering->isChecked();
    m.MarkPrefix = edPrefix->text();
    m.MarkSuffix = edSuffix->text();
    // The lower bound of 0 keeps the result from going negative.
    m.MarkMaxNumber = std::max(0, whole(seMaxNumber) - 1);
    return m;
}

void TfrmInputMarkerData::chbNumberingClick()
{
    seMaxNumber->setEnabled(chbNumbering->isChecked());
    lbStart->setEnabled(chbNumbering->isChecked());
}

void TfrmInputMarkerData::showEvent(QShowEvent *e)
{
    if (kv::OpensWindow(*this, e)) chbNumberingClick();
    QDialog::showEvent(e);
}

// ---- "Фильтр"

TfrmInputDateFilter::TfrmInputDateFilter(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmInputDateFilter"));
    setWindowTitle(QStringLiteral("Фильтр"));
    dtFrom = named(new TDateEdit(this), "dtFrom");
    dtBefore = named(new TDateEdit(this), "dtBefore");
    for (TDateEdit *d : {dtFrom, dtBefore}) {
        d->SetDefaultToday(true);
        d->SetCheckOnExit(true);
    }
    lbFrom = new QLabel(QStringLiteral("с"), this);
    lbBefore = new QLabel(QStringLiteral("по"), this);
    cbShowAll = named(new QCheckBox(QStringLiteral("Показать все отходы"), this), "cbShowAll");
    auto *group = new QGroupBox(QStringLiteral("Показывать отходы, внесённые в базу отходов"), this);
    auto *row = new QHBoxLayout(group);
    row->addWidget(lbFrom);
    row->addWidget(dtFrom);
    row->addWidget(lbBefore);
    row->addWidget(dtBefore);
    auto *v = new QVBoxLayout(this);
    v->addWidget(group);
    v->addWidget(cbShowAll);
    v->addLayout(okCancel(this, [this] { bbOkClick(); }));
    connect(cbShowAll, &QCheckBox::toggled, this, &TfrmInputDateFilter::UpdateStates);
}

void TfrmInputDateFilter::SetRange(const DateRange &r)
{
    dtFrom->setText(formatDate(r.from));
    dtBefore->setText(formatDate(r.to));
    // Unchecking emits `toggled` only if the box was checked; showEvent refreshes the enabling
    // when the window opens in any case.
    cbShowAll->setChecked(false);
}

bool TfrmInputDateFilter::ShowAll() const
{
    return cbShowAll->isChecked();
}

void TfrmInputDateFilter::UpdateStates()
{
    const bool on = !cbShowAll->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{lbFrom, lbBefore, dtFrom, dtBefore}) w->setEnabled(on);
}

void TfrmInputDateFilter::showEvent(QShowEvent *e)
{
    const bool opens = kv::OpensWindow(*this, e);
    if (opens) UpdateStates();
    QDialog::showEvent(e);
    // Focus is set after the base showEvent so that it lands on the "from" date once the window is
    // shown.
    if (opens) dtFrom->setFocus();
}

void TfrmInputDateFilter::bbOkClick()
{
    // With "show all" checked, the dates are not parsed and m_range is left unchanged.
    if (cbShowAll->isChecked()) {
        accept();
        return;
    }
    QString message;
    const std::optional<DateRange> r = ParseDateRange(dtFrom->text(), dtBefore->text(), &message);
    if (!r) {
        // The dates stay as typed for mending.
        ShowError(message, this);
        return;
    }
    m_range = *r;
    accept();
}

// ---- "Выбор дня"

TfrmSelectDate::TfrmSelectDate(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSelectDate"));
    setWindowTitle(QStringLiteral("Выбор дня"));
    Calendar = named(new TExCalendar(this), "Calendar");
    Calendar->setMinimumSize(220, 140);
    cbMonth = named(new QComboBox(this), "cbMonth");
    for (const char *m : kMonths) cbMonth->addItem(QString::fromUtf8(m));
    // The year field allows kFirstYear..kLastYear.
    seYear = spin("seYear", kLastYear, this);
    seYear->setMinValue(kFirstYear);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("месяц"), this));
    row->addWidget(cbMonth, 1);
    row->addWidget(new QLabel(QStringLiteral("год"), this));
    row->addWidget(seYear);
    auto *v = new QVBoxLayout(this);
    v->addLayout(row);
    v->addWidget(Calendar, 1);
    v->addLayout(okCancel(this));
    // `activated` fires only on the user's choice, so the setCurrentIndex call in showCalendarDate
    // does not come back here.
    connect(cbMonth, &QComboBox::activated, this, &TfrmSelectDate::cbMonthChange);
    // Typing in the year field and clicking its up and down arrows all reach seYearChange.
    for (auto sig : {&TExSpinEdit::Change, &TExSpinEdit::topClicked, &TExSpinEdit::bottomClicked})
        connect(seYear, sig, this, &TfrmSelectDate::seYearChange);
    // The double click calls the overridden accept, so the year check applies to it too.
    connect(Calendar, &TExCalendar::doubleClicked, this, &QDialog::accept);
    connect(Calendar, &TExCalendar::Change, this, [this] { showCalendarDate(); });
}

void TfrmSelectDate::SetDate(const QDate &d)
{
    // An invalid date opens on today.
    QDate shown = d.isValid() ? d : kv::Today();
    // A date beyond the years the dialog offers opens on the nearest of
    // them, as the year field shows it: what OK gives is what is seen.
    if (shown.year() < kFirstYear || shown.year() > kLastYear) {
        const int year = std::clamp(shown.year(), kFirstYear, kLastYear);
        // The day is cut to the target month's length: 29 Feb 3200 becomes 28 Feb 2999.
        shown = QDate(year, shown.month(), std::min(shown.day(), QDate(year, shown.month(), 1).daysInMonth()));
    }
    Calendar->Model().SetCalendarDate(shown);
    // `force` writes the year even over a year being typed, because SetDate sets a whole new date.
    showCalendarDate(true);
}

QDate TfrmSelectDate::SelectedDate() const
{
    return Calendar->Model().CalendarDate();
}

void TfrmSelectDate::showCalendarDate(bool force)
{
    // seYear->setValue below emits Change; the flag makes seYearChange return without acting on
    // it.
    if (m_updating) return;
    m_updating = true;
    const QDate d = Calendar->Model().CalendarDate();
    cbMonth->setCurrentIndex(d.month() - 1);
    // A year being typed is never rewritten, nor one beyond the range (told
    // at OK instead of dropped for the calendar's): only another sound year.
    const int typed = yearTyped();
    // For example, a typed 2023 with the calendar on 2024 is set to 2024. An empty field or an
    // out-of-range year (0 here) is left as it is.
    if (force || (typed && typed != d.year())) seYear->setValue(d.year());
    m_updating = false;
}

int TfrmSelectDate::yearTyped() const
{
    if (seYear->text().trimmed().isEmpty() || seYear->OutOfRange()) return 0;
    return whole(seYear);
}

void TfrmSelectDate::cbMonthChange(int index)
{
    // An index below 0 means no month is chosen, and the calendar is left as it is.
    if (m_updating || index < 0) return;
    Calendar->Model().SetMonth(index + 1);
    Calendar->update();
    showCalendarDate();
}

void TfrmSelectDate::seYearChange()
{
    if (m_updating) return;
    const int y = yearTyped();
    if (!y) return;   // still being typed, or not a year of the dialog: told at OK
    Calendar->Model().SetYear(y);
    Calendar->update();
}

void TfrmSelectDate::accept()
{
    // OK, Enter and a double click on a day alike: the day is the calendar's
    // only while the year field shows its year.
    if (!yearTyped()) {
        // The field is brought into view, the range is shown, and the text is selected for
        // retyping; the dialog stays open.
        seYear->BringIntoView();
        ShowError(seYear->RangeText(), this);
        seYear->setFocus();
        seYear->selectAll();
        return;
    }
    QDialog::accept();
}

// `date` is both input and output; on Cancel it is left unchanged and false is returned.
bool TfrmSelectDate::Execute(Ui &ui, QDate &date)
{
    SetDate(date);
    if (ui.runModal(*this) != QDialog::Accepted) return false;
    date = SelectedDate();
    return true;
}
