/*
 * Checks the sizes and quantities typed into data-set rows and turns a bad value into a message.
 * CheckPositive judges one field's value. PositiveFieldsCheck hooks into a data set's AfterEdit
 * and BeforePost events: when an edit starts it records the row's checked values, and when the row
 * is posted it checks every column of an inserted row but only the changed columns of an edited
 * one. The part-copy and pending-row helpers serve imports and closes that must report or settle
 * an unposted row.
 */
#include "data/rowchecks.h"

#include "engine/counts.h"
#include "platform/db/dataset.h"
#include "platform/error.h"

#include <algorithm>
#include <cmath>

namespace kv {

QString PartCopiesProblem(const QString &name, qint64 many)
{
    // A count equal to engine::kMaxRowCount still passes; only a larger one gives the message
    // naming the part and the bound.
    if (many <= engine::kMaxRowCount) return {};
    return QStringLiteral("Деталь \"%1\": ").arg(name)
           + QString::fromUtf8(rowtext::TooLarge)
                 .arg(QStringLiteral("Количество"), QString::number(engine::kMaxRowCount));
}

void CheckPartCopies(const QString &name, qint64 many, const QString &failure)
{
    if (const QString why = PartCopiesProblem(name, many); !why.isEmpty())
        throw Error(failure + QLatin1Char('\r') + why);
}

QString PostPendingRow(DataSet &ds)
{
    // A closed data set, or one in browse mode, has nothing pending, so nothing is posted and the
    // result is empty.
    if (!ds.Active() || (ds.State() != DataSetState::Edit && ds.State() != DataSetState::Insert)) return {};
    try {
        // Leaving edit or insert posts the row; a refusal raised on the way, such as the one
        // PositiveFieldsCheck throws from BeforePost, is caught here and its message returned.
        ds.CheckBrowseMode();
    } catch (const Error &e) {
        return e.message();
    }
    return {};
}

QString UnsavedRowQuestion(const QString &why, const QString &base)
{
    return why
           + QStringLiteral("\r\rСтроку %1 нельзя сохранить в таком виде.\r"
                            "Отменить изменения в этой строке и продолжить закрытие?")
                 .arg(base);
}

RowProblem CheckPositive(Field &f, const QString &message, bool zeroAllowed, qint64 maximum)
{
    const QVariant v = f.Value();
    const QString label = f.DisplayLabel();
    auto problem = [&](const char *text, bool empty) {
        return RowProblem{&f, message.isEmpty() ? QString::fromUtf8(text).arg(label) : message, empty};
    };
    // Null, invalid and blank-after-trim values are flagged empty, which lets Problem with
    // emptyCounts false pass a row that is still being typed.
    if (!v.isValid() || v.isNull() || v.toString().trimmed().isEmpty()) return problem(rowtext::Empty, true);
    bool ok = true;
    const QVariant d = coerceValue(FieldType::Float, v, &ok);
    // A text that does not convert, or converts to an infinite or NaN value, gets the
    // invalid-number message, which is never flagged empty.
    if (!ok || !d.isValid() || !std::isfinite(d.toDouble()))
        return {&f, QStringLiteral("'%1' - неверное число для поля '%2'").arg(v.toString(), label), false};
    // Sizes and quantities are read as whole numbers: 0.4 is no part. The
    // bound is looked at before rounding, which a value out of all reason
    // would overflow.
    const double x = d.toDouble();
    // Compared before rounding: with maximum 1000, the value 1000.4 rounds to 1000 and passes,
    // while 1000.5 is refused.
    if (maximum > 0 && x >= double(maximum) + 0.5)
        return {&f, QString::fromUtf8(rowtext::TooLarge).arg(label, QString::number(maximum)), false};
    // After rounding, 0.4 becomes 0 and is refused when zero is not allowed; -0.4 becomes -0,
    // which is not below 0, so it passes when zero is allowed.
    const double n = std::round(std::clamp(x, -9.0e15, 9.0e15));
    if (zeroAllowed && n < 0) return problem(rowtext::Negative, false);
    if (!zeroAllowed && n <= 0) return problem(rowtext::NotPositive, false);
    return {};
}

PositiveFieldsCheck::PositiveFieldsCheck(DataSet &ds, std::vector<CheckedField> fields)
    : m_ds(ds), m_fields(std::move(fields))
{
    // The handlers already installed are captured and called from the new ones, so the check adds
    // to the data set's events instead of replacing them.
    DataSet::Event afterEdit = ds.AfterEdit;
    ds.AfterEdit = [this, afterEdit](DataSet &d) {
        remember();
        if (afterEdit) afterEdit(d);
    };
    DataSet::Event beforePost = ds.BeforePost;
    // The earlier BeforePost runs before the check; a throw from either one stops the post.
    ds.BeforePost = [this, beforePost](DataSet &d) {
        if (beforePost) beforePost(d);
        this->beforePost();
    };
}

void PositiveFieldsCheck::remember()
{
    // One entry per checked field, in m_fields order, with an invalid QVariant for a field the
    // data set lacks, so index i matches m_fields[i].
    m_stored.clear();
    for (const CheckedField &c : m_fields) {
        const Field *f = m_ds.FindField(c.name);
        m_stored << (f ? f->Value() : QVariant());
    }
}

RowProblem PositiveFieldsCheck::Problem(bool emptyCounts, const Field *only) const
{
    const DataSetState st = m_ds.State();
    if (st != DataSetState::Edit && st != DataSetState::Insert) return {};
    for (size_t i = 0; i < m_fields.size(); ++i) {
        Field *f = m_ds.FindField(m_fields[i].name);
        if (!f || (only && f != only)) continue;
        // In Edit state, a column whose value still equals the one recorded at the start of the
        // edit is skipped. In Insert state nothing is skipped.
        if (st == DataSetState::Edit && int(i) < m_stored.size() && f->Value() == m_stored[int(i)]) continue;
        RowProblem p = CheckPositive(*f, m_fields[i].message, m_fields[i].zeroAllowed, m_fields[i].maximum);
        // With emptyCounts false, a problem flagged empty is passed over and the later columns are
        // still checked.
        if (p && (emptyCounts || !p.empty)) return p;
    }
    return {};
}

void PositiveFieldsCheck::beforePost()
{
    // Each live Suspend adds one to the counter, so nested ones work; posts go unchecked until the
    // last one ends.
    if (m_suspended > 0) return;
    if (const RowProblem p = Problem()) throw Error(p.message);
}

} // namespace kv
