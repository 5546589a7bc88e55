/*
 * Converts, checks, reads and writes the field values of a data set, and ties views to data sets.
 * coerceValue is the one converter. SetValue, the numeric, boolean and date readers, and the dbf
 * encoder all pass values through it, so each type's rules live in one place. A Field reads and
 * writes through its owning data set (m_ds), which must be active, and whether a write is allowed
 * depends on that data set's state. A DataLink is bound to a data set either directly or through a
 * DataSource, and a source re-attaches every one of its links whenever its own data set changes.
 */
#include "platform/db/dataset_p.h"

#include "platform/dates.h"
#include "platform/typednumber.h"

#include <optional>

namespace kv {


QString fieldNotFoundMessage(const QString &name)
{
    return QStringLiteral("Поле '%1' не найдено").arg(name);
}

// Memo types count as text here, so SetText stores typed text into a memo unchanged, just as it
// does for a String field.
bool isStringType(FieldType t)
{
    return t == FieldType::String || t == FieldType::WideString || isMemoType(t);
}

bool isMemoType(FieldType t) { return t == FieldType::Memo || t == FieldType::FmtMemo; }

// Covers the memo types as well as the binary ones. valueToDisplayText uses it to show a bracketed
// kind name in place of the value.
bool isBlobType(FieldType t)
{
    switch (t) {
    case FieldType::Memo: case FieldType::FmtMemo: case FieldType::Blob: case FieldType::Graphic:
    case FieldType::ParadoxOle: case FieldType::DBaseOle: case FieldType::TypedBinary:
        return true;
    default: return false;
    }
}

// AutoInc and LargeInt count as integers. coerceValue keeps only LargeInt as 64 bits and narrows
// the others to int.
bool isIntegerType(FieldType t)
{
    return t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::Word ||
           t == FieldType::AutoInc || t == FieldType::LargeInt;
}

bool isNumericType(FieldType t)
{
    return isIntegerType(t) || t == FieldType::Float || t == FieldType::Currency || t == FieldType::BCD;
}

// Returns the value converted to the storage form of type t. A null result with *ok still true
// means "no value" (null input, or blank text for a non-text type). A null result with *ok false
// means the value cannot be taken, and the callers turn that into an error message.
QVariant coerceValue(FieldType t, const QVariant &v, bool *ok)
{
    if (ok) *ok = true;
    // A null input is accepted for every field type before any type check, so clearing a field
    // never fails here.
    if (!v.isValid() || v.isNull()) return QVariant();
    auto fail = [&]() { if (ok) *ok = false; return QVariant(); };
    const int id = typeId(v);
    switch (t) {
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::Memo:
    case FieldType::FmtMemo:
        // A text target takes other kinds in their display forms: dates through formatDate,
        // doubles in their shortest form, booleans as True/False, and bytes decoded from code page
        // 1251.
        if (id == QMetaType::QDate) return formatDate(v.toDate());
        if (id == QMetaType::Double || id == QMetaType::Float) return formatShortest(v.toDouble());
        if (id == QMetaType::Bool) return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        if (id == QMetaType::QByteArray) return fromCp1251(v.toByteArray());
        return v.toString();
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::AutoInc:
    case FieldType::LargeInt: {
        qint64 r = 0;
        if (id == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty()) return QVariant();
            // Text that parseInt64 refuses gets a second try as a float, but only a whole result
            // is kept. For example "12.0" becomes 12, while "12.5" fails and is never rounded.
            if (!parseInt64(s, &r)) {
                bool okf = false;
                const double d = parseFloat(s, &okf);
                if (!okf || d != std::floor(d)) return fail();
                r = roundToInt64(d);
            }
        } else if (id == QMetaType::Double || id == QMetaType::Float) {
            // Unlike text, a double is rounded by roundToInt64 rather than refused when it has a
            // fraction. Only infinities and NaN fail.
            const double d = v.toDouble();
            if (!std::isfinite(d)) return fail();
            r = roundToInt64(d);
        } else if (id == QMetaType::Bool) {
            r = v.toBool() ? 1 : 0;
        } else if (isNumberVariant(v)) {
            r = v.toLongLong();
        } else {
            return fail();
        }
        // Range checks after conversion. LargeInt keeps all 64 bits, and every other integer type
        // must fit an int first. For example 70000 fails for SmallInt (limit 32767), and -1 fails
        // for Word (0..65535).
        if (t == FieldType::LargeInt) return QVariant(r);
        if (r < std::numeric_limits<int>::min() || r > std::numeric_limits<int>::max()) return fail();
        if (t == FieldType::SmallInt && (r < -32768 || r > 32767)) return fail();
        if (t == FieldType::Word && (r < 0 || r > 65535)) return fail();
        return QVariant(int(r));
    }
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD: {
        if (id == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty()) return QVariant();
            bool okf = false;
            const double d = parseFloat(s, &okf);
            if (!okf) return fail();
            return QVariant(d);
        }
        // A boolean becomes 1.0 or 0.0. Any other number kind is widened to double.
        if (id == QMetaType::Bool) return QVariant(v.toBool() ? 1.0 : 0.0);
        if (isNumberVariant(v)) return QVariant(v.toDouble());
        return fail();
    }
    case FieldType::Boolean: {
        if (id == QMetaType::Bool) return v;
        if (id == QMetaType::QString) {
            // Blank text is no value. Other text is read by parseBoolText, and text it does not
            // know fails.
            if (v.toString().trimmed().isEmpty()) return QVariant();
            bool okb = false;
            const bool b = parseBoolText(v.toString(), &okb);
            if (!okb) return fail();
            return QVariant(b);
        }
        // Any nonzero number is true.
        if (isNumberVariant(v)) return QVariant(v.toDouble() != 0);
        return fail();
    }
    case FieldType::Date: {
        // An invalid QDate is treated as no value, not as a failure.
        if (id == QMetaType::QDate) return v.toDate().isValid() ? v : QVariant();
        // The time of day is dropped.
        if (id == QMetaType::QDateTime) return QVariant(v.toDateTime().date());
        if (id == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty()) return QVariant();
            // The date readers are tried in order: ReadDate, then yyyy-MM-dd, then the compact
            // yyyyMMdd form, but only for text of exactly 8 characters.
            QDate d = ReadDate(s);
            if (!d.isValid()) d = QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
            if (!d.isValid() && s.size() == 8) d = QDate::fromString(s, QStringLiteral("yyyyMMdd"));
            if (!d.isValid()) return fail();
            return QVariant(d);
        }
        return fail();
    }
    case FieldType::DateTime: {
        if (id == QMetaType::QDateTime) return v;
        if (id == QMetaType::QDate) return QVariant(v.toDate().startOfDay());
        if (id == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty()) return QVariant();
            // The first space-separated word is the date and the second is an optional time in
            // H:mm:ss or H:mm form. Any further words are ignored, and with no time part the value
            // falls at midnight.
            const QStringList parts = s.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            QDate d = ReadDate(parts.value(0));
            if (!d.isValid()) d = QDate::fromString(parts.value(0), QStringLiteral("yyyy-MM-dd"));
            if (!d.isValid()) return fail();
            QTime tm(0, 0);
            if (parts.size() > 1) {
                tm = QTime::fromString(parts[1], QStringLiteral("H:mm:ss"));
                if (!tm.isValid()) tm = QTime::fromString(parts[1], QStringLiteral("H:mm"));
                if (!tm.isValid()) return fail();
            }
            return QVariant(QDateTime(d, tm));
        }
        return fail();
    }
    case FieldType::Time: {
        if (id == QMetaType::QTime) return v;
        if (id == QMetaType::QDateTime) return QVariant(v.toDateTime().time());
        if (id == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty()) return QVariant();
            QTime tm = QTime::fromString(s, QStringLiteral("H:mm:ss"));
            if (!tm.isValid()) tm = QTime::fromString(s, QStringLiteral("H:mm"));
            if (!tm.isValid()) return fail();
            return QVariant(tm);
        }
        return fail();
    }
    case FieldType::Blob:
    case FieldType::Graphic:
    case FieldType::ParadoxOle:
    case FieldType::DBaseOle:
    case FieldType::TypedBinary:
        if (id == QMetaType::QByteArray) return v;
        // Text given to a binary field is stored as its code page 1251 bytes.
        if (id == QMetaType::QString) return QVariant(toCp1251(v.toString()));
        return fail();
    case FieldType::Unknown:
        return v;
    }
    // A type not handled by the switch passes the value through unchanged.
    return v;
}

// ======================================================================= Field

Field::Field(const QString &name, FieldType type, int size, FieldKind kind)
    : m_name(name), m_type(type), m_kind(kind), m_size(size)
{
}

Field::~Field() = default;

void Field::SetSize(int size)
{
    // The size may change only while the data set is closed or the field is detached.
    if (m_ds && m_ds->Active()) throw Error(QString::fromUtf8(kOpen));
    m_size = size;
}

void Field::SetDecimals(int decimals) { m_decimals = decimals; }

int Field::Index() const { return m_index; }

// Moves the field to another position in its data set. The position is clamped, so with 5 fields
// SetIndex(9) moves it to 4. A field without a data set is left alone.
void Field::SetIndex(int index)
{
    if (!m_ds) return;
    auto &v = m_ds->m_fields;
    index = std::clamp(index, 0, int(v.size()) - 1);
    if (index == m_index) return;
    // The owning slot is moved out before the erase, so the field is not destroyed while it
    // changes place. This relies on m_index being the field's current position.
    auto owned = std::move(v[size_t(m_index)]);
    v.erase(v.begin() + m_index);
    v.insert(v.begin() + index, std::move(owned));
    // After the move every position has shifted, so the fields are renumbered before views are
    // told the layout changed.
    m_ds->renumberFields();
    m_ds->NotifyLayoutChanged();
}

void Field::SetVisible(bool v)
{
    // Views are notified only when visibility really changes.
    if (m_visible == v) return;
    m_visible = v;
    if (m_ds) m_ds->NotifyLayoutChanged();
}

// An explicit width (0 or more) wins. Otherwise a default is chosen by type. An Integer of size 0
// gives 10, and a Float of size 3 gives max(3, 5) = 5.
int Field::DisplayWidth() const
{
    if (m_displayWidth >= 0) return m_displayWidth;
    switch (m_type) {
    case FieldType::String: case FieldType::WideString: return m_size > 0 ? m_size : 20;
    case FieldType::Boolean: return 5;
    case FieldType::Date: return 10;
    case FieldType::DateTime: return 18;
    case FieldType::Time: return 8;
    case FieldType::SmallInt: return 6;
    case FieldType::Memo: case FieldType::FmtMemo: case FieldType::Blob: case FieldType::Graphic:
    case FieldType::ParadoxOle: case FieldType::DBaseOle: case FieldType::TypedBinary: return 10;
    default: return m_size > 0 ? std::max(m_size, 5) : 10;
    }
}

void Field::SetDisplayWidth(int w)
{
    m_displayWidth = w;
    if (m_ds) m_ds->NotifyLayoutChanged();
}

void Field::SetDisplayLabel(const QString &label)
{
    m_label = label;
    if (m_ds) m_ds->NotifyLayoutChanged();
}

Qt::Alignment Field::Alignment() const
{
    return isNumericType(m_type) ? Qt::AlignRight : (m_type == FieldType::Boolean ? Qt::AlignCenter : Qt::AlignLeft);
}

QVariant Field::Value() const
{
    // Reading needs an attached, active data set and raises otherwise. The value is taken from
    // this field's slot in the current record.
    if (!m_ds || !m_ds->Active()) throw Error(QString::fromUtf8(kClosed));
    return m_ds->activeValue(m_slot);
}

// Raises unless the field may be written now. During calculation of fields (CalcFields) only
// non-data fields may be set, and the read-only flag is not checked. In Edit or Insert any field
// may be set except read-only and lookup fields.
void Field::checkWritable() const
{
    if (!m_ds || !m_ds->Active()) throw Error(QString::fromUtf8(kClosed));
    const DataSetState st = m_ds->m_state;
    if (st == DataSetState::CalcFields) {
        if (m_kind == FieldKind::Data) throw Error(QString::fromUtf8(kNotEditing));
        return;
    }
    if (st != DataSetState::Edit && st != DataSetState::Insert)
        throw Error(QString::fromUtf8(kNotEditing));
    if (m_readOnly || m_kind == FieldKind::Lookup)
        throw Error(QStringLiteral("Поле '%1' не может быть изменено").arg(DisplayLabel()));
}

// Writes in a fixed order: check the state, coerce to the field type, pick an error text by type
// family on failure, cut text to the declared size, and hand the value to the data set.
void Field::SetValue(const QVariant &v)
{
    checkWritable();
    bool ok = true;
    QVariant c = coerceValue(m_type, v, &ok);
    if (!ok) {
        const QString text = v.toString();
        if (isIntegerType(m_type))
            throw Error(QStringLiteral("'%1' - неверное целое значение для поля '%2'").arg(text, DisplayLabel()));
        if (m_type == FieldType::Float || m_type == FieldType::Currency || m_type == FieldType::BCD)
            throw Error(QStringLiteral("'%1' - неверное число для поля '%2'").arg(text, DisplayLabel()));
        if (m_type == FieldType::Date || m_type == FieldType::DateTime || m_type == FieldType::Time)
            throw Error(QStringLiteral("'%1' - неверная дата для поля '%2'").arg(text, DisplayLabel()));
        throw Error(QStringLiteral("'%1' - неверное значение для поля '%2'").arg(text, DisplayLabel()));
    }
    // Only String and WideString are cut, measured in characters. With size 5, "abcdefg" is stored
    // as "abcde". Memo text is never cut.
    if ((m_type == FieldType::String || m_type == FieldType::WideString) && m_size > 0 && c.isValid()) {
        const QString s = c.toString();
        if (s.size() > m_size) c = s.left(m_size);
    }
    m_ds->setActiveValue(const_cast<Field *>(this), c);
}

bool Field::IsNull() const
{
    const QVariant v = Value();
    return !v.isValid() || v.isNull();
}

void Field::Clear() { SetValue(QVariant()); }

// Shared by the numeric readers. A null value reads as 0, and a value that does not convert raises
// with the `what` text in the message.
QVariant Field::numberAs(FieldType t, const char *what) const
{
    const QVariant v = Value();
    if (!v.isValid() || v.isNull()) return QVariant(0);
    bool ok = true;
    const QVariant c = coerceValue(t, v, &ok);
    if (!ok)
        throw Error(QStringLiteral("'%1' - %2 для поля '%3'").arg(v.toString(), QString::fromUtf8(what), DisplayLabel()));
    return c;
}

// A value outside the int range raises here, because coerceValue refuses it for Integer.
int Field::AsInteger() const { return numberAs(FieldType::Integer, "неверное целое значение").toInt(); }

qint64 Field::AsLargeInt() const { return numberAs(FieldType::LargeInt, "неверное целое значение").toLongLong(); }

double Field::AsFloat() const { return numberAs(FieldType::Float, "неверное число").toDouble(); }

// Gives the plain text of a value by field type. Null gives an empty string.
QString Field::valueToText(FieldType type, const QVariant &v)
{
    if (!v.isValid() || v.isNull()) return QString();
    switch (type) {
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
        return formatShortest(v.toDouble());
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Date:
        return formatDate(v.toDate());
    case FieldType::DateTime: {
        const QDateTime dt = v.toDateTime();
        // A date and time at exactly midnight shows only the date, which matches how a string
        // without a time part is parsed back.
        if (dt.time() == QTime(0, 0)) return formatDate(dt.date());
        return formatDate(dt.date()) + QLatin1Char(' ') + dt.time().toString(QStringLiteral("H:mm:ss"));
    }
    case FieldType::Time:
        return v.toTime().toString(QStringLiteral("H:mm:ss"));
    case FieldType::Blob:
    case FieldType::Graphic:
    case FieldType::ParadoxOle:
    case FieldType::DBaseOle:
    case FieldType::TypedBinary:
        return fromCp1251(v.toByteArray());
    // Other types, such as text, integers and Unknown, still get the shortest double form and the
    // date format when the stored kind is a double or a date.
    default:
        if (typeId(v) == QMetaType::Double) return formatShortest(v.toDouble());
        if (typeId(v) == QMetaType::QDate) return formatDate(v.toDate());
        return v.toString();
    }
}

QString Field::valueToDisplayText(const QVariant &v) const
{
    // Fixed decimals apply only to Float, Currency and BCD fields with a display setting of 0 or
    // more. Other fields fall back to the plain text.
    if ((m_type == FieldType::Float || m_type == FieldType::Currency || m_type == FieldType::BCD) &&
        m_displayDecimals >= 0 && v.isValid() && !v.isNull())
        return formatFixed(v.toDouble(), m_displayDecimals);
    if (isBlobType(m_type)) {
        // Large values show as their kind in brackets, upper case when present.
        QString kind;
        switch (m_type) {
        case FieldType::Memo: kind = QStringLiteral("memo"); break;
        case FieldType::FmtMemo: kind = QStringLiteral("fmtmemo"); break;
        case FieldType::Graphic: kind = QStringLiteral("graphic"); break;
        case FieldType::ParadoxOle: kind = QStringLiteral("paradoxole"); break;
        case FieldType::DBaseOle: kind = QStringLiteral("dbaseole"); break;
        case FieldType::TypedBinary: kind = QStringLiteral("typedbinary"); break;
        default: kind = QStringLiteral("blob"); break;
        }
        const bool present = v.isValid() && !v.isNull();
        // A present memo shows "(MEMO)" and an empty one shows "(memo)".
        return QLatin1Char('(') + (present ? kind.toUpper() : kind) + QLatin1Char(')');
    }
    return valueToText(m_type, v);
}

QString Field::AsString() const { return valueToText(m_type, Value()); }

bool Field::AsBoolean() const
{
    const QVariant v = Value();
    // A null value reads as false rather than raising.
    if (!v.isValid() || v.isNull()) return false;
    bool ok = true;
    const QVariant c = coerceValue(FieldType::Boolean, v, &ok);
    if (!ok) throw Error(QStringLiteral("'%1' - неверное логическое значение для поля '%2'").arg(v.toString(), DisplayLabel()));
    return c.toBool();
}

QDateTime Field::AsDateTime() const
{
    const QVariant v = Value();
    // A null value gives an invalid QDateTime, so AsDate on a null field gives an invalid QDate.
    if (!v.isValid() || v.isNull()) return QDateTime();
    bool ok = true;
    const QVariant c = coerceValue(FieldType::DateTime, v, &ok);
    if (!ok) throw Error(QStringLiteral("'%1' - неверная дата для поля '%2'").arg(v.toString(), DisplayLabel()));
    return c.toDateTime();
}

QDate Field::AsDate() const { return AsDateTime().date(); }

void Field::SetAsInteger(int v) { SetValue(v); }
void Field::SetAsLargeInt(qint64 v) { SetValue(v); }
void Field::SetAsFloat(double v) { SetValue(v); }
void Field::SetAsString(const QString &v) { SetValue(v); }
void Field::SetAsBoolean(bool v) { SetValue(v); }
// An invalid date or date-time is stored as no value.
void Field::SetAsDateTime(const QDateTime &v) { SetValue(v.isValid() ? QVariant(v) : QVariant()); }
void Field::SetAsDate(const QDate &v) { SetValue(v.isValid() ? QVariant(v) : QVariant()); }

QString Field::Text() const
{
    QString t = AsString();
    // OnGetText may replace the text. The last argument is false for the edit text and true for
    // the display text.
    if (OnGetText) OnGetText(const_cast<Field &>(*this), t, false);
    return t;
}

QString Field::DisplayText() const
{
    QString t = valueToDisplayText(Value());
    if (OnGetText) OnGetText(const_cast<Field &>(*this), t, true);
    return t;
}

void Field::SetText(const QString &text)
{
    // A handler in OnSetText takes over completely, and none of the reading below happens.
    if (OnSetText) {
        OnSetText(*this, text);
        return;
    }
    if (isStringType(m_type)) {
        SetValue(text);
        return;
    }
    // For every non-text type, blank input clears the field.
    if (text.trimmed().isEmpty()) {
        SetValue(QVariant());
        return;
    }
    // What is typed into a number or a date is read by the one reader of
    // each: "12,5" is twelve and a half, refused by a whole-number field
    // (an integer, or a column of whole numbers by its definition, N(10,0)
    // of a part base, where it would be rounded without a word) and never
    // taken as 125; "150126" is the 15th of January 2026; text that is no
    // date never becomes one by another reading.
    const bool whole = isIntegerType(m_type) || (m_type == FieldType::Float && m_size > 0 && m_decimals == 0);
    // A Float column declared with size and 0 decimals is read like an integer, so a fraction is
    // refused rather than silently rounded away.
    if (whole) {
        const std::optional<double> v = ReadWholeNumber(text, Fraction::Told);
        // The 9e18 bound keeps the double inside the qint64 range before the cast.
        if (!v || std::abs(*v) > 9e18)
            throw Error(QStringLiteral("'%1' - неверное целое значение для поля '%2'").arg(text, DisplayLabel()));
        // Integer fields get a qint64, and coerceValue then narrows it with range checks. Whole
        // Float fields keep a double.
        SetValue(isIntegerType(m_type) ? QVariant(qint64(*v)) : QVariant(*v));
        return;
    }
    if (isNumericType(m_type)) {
        const std::optional<double> v = ReadNumber(text);
        if (!v) throw Error(QStringLiteral("'%1' - неверное число для поля '%2'").arg(text, DisplayLabel()));
        SetValue(*v);
        return;
    }
    // Only the first word is checked with ReadDate. A Date field stores that date and ignores any
    // time. A DateTime field with a time gets the re-formatted date plus the time text, which
    // coerceValue then parses.
    if (m_type == FieldType::Date || m_type == FieldType::DateTime) {
        const QString datePart = text.trimmed().section(QLatin1Char(' '), 0, 0);
        if (!ReadDate(datePart).isValid())
            throw Error(QStringLiteral("'%1' - неверная дата для поля '%2'").arg(text, DisplayLabel()));
        const QString timePart = text.trimmed().section(QLatin1Char(' '), 1).trimmed();
        SetValue(m_type == FieldType::Date || timePart.isEmpty()
                     ? QVariant(ReadDate(datePart))
                     : QVariant(formatDate(ReadDate(datePart)) + QLatin1Char(' ') + timePart));
        return;
    }
    // Boolean, binary and Unknown fields take the text through coerceValue.
    SetValue(text);
}

bool Field::CanModify() const
{
    // Calculated fields count as not modifiable here, even though checkWritable lets them be set
    // during CalcFields.
    return !m_readOnly && m_kind != FieldKind::Lookup && m_kind != FieldKind::Calculated && m_ds && m_ds->CanModify();
}

Bookmark Bookmark::fromString(const QString &s)
{
    bool ok = false;
    const qint64 id = s.toLongLong(&ok);
    // Text that is not a number, or a negative number such as "-3", gives an empty Bookmark.
    return ok && id >= 0 ? Bookmark(id) : Bookmark();
}

// ==================================================================== DataLink

DataLink::~DataLink()
{
    // The source is left before the data set, so neither the source nor the data set keeps a
    // pointer to this destroyed link.
    SetDataSource(nullptr);
    SetDataSet(nullptr);
}

// Moves this link from one data set's m_links to another's. ActiveChanged fires on every real
// change, including detaching to null.
void DataLink::attach(DataSet *ds)
{
    if (m_ds == ds) return;
    if (m_ds) m_ds->m_links.removeAll(this);
    m_ds = ds;
    if (m_ds) m_ds->m_links.append(this);
    ActiveChanged();
}

void DataLink::SetDataSet(DataSet *ds)
{
    // Binding to a data set directly ends any binding through a source.
    if (m_src) {
        m_src->m_links.removeAll(this);
        m_src = nullptr;
    }
    attach(ds);
}

void DataLink::SetDataSource(DataSource *src)
{
    if (m_src == src) return;
    if (m_src) m_src->m_links.removeAll(this);
    m_src = src;
    if (m_src) m_src->m_links.append(this);
    // The link follows the source's current data set. A null source detaches it.
    attach(m_src ? m_src->m_ds : nullptr);
}

bool DataLink::Active() const { return m_ds && m_ds->Active(); }

// Puts the data set into edit mode for this link. The result is true when it is editing or
// inserting afterwards. It is false when the data set is closed or cannot be modified.
bool DataLink::Edit()
{
    if (!m_ds || !m_ds->Active()) return false;
    if (m_ds->State() == DataSetState::Edit || m_ds->State() == DataSetState::Insert) return true;
    if (!m_ds->CanModify()) return false;
    m_ds->Edit();
    // The result is read from the state after the call, not assumed from the call itself.
    return m_ds->State() == DataSetState::Edit || m_ds->State() == DataSetState::Insert;
}

DataSource::~DataSource()
{
    // Detaching first re-attaches every link to no data set. The links then forget this source, so
    // their own destructors do not touch it.
    SetDataSet(nullptr);
    for (DataLink *l : QList<DataLink *>(m_links)) l->m_src = nullptr;
}

// Registers with the new data set's m_sources and moves each link along with it. The loop runs
// over a copy of the list.
void DataSource::SetDataSet(DataSet *ds)
{
    if (m_ds == ds) return;
    if (m_ds) m_ds->m_sources.removeAll(this);
    m_ds = ds;
    if (m_ds) m_ds->m_sources.append(this);
    for (DataLink *l : QList<DataLink *>(m_links)) l->attach(ds);
}


} // namespace kv
