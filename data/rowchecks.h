#pragma once
// Sizes and quantities the user types into a row of parts, standard sheets
// or off-cuts: a whole number above 0, a quantity no larger than a run can
// take piece by piece. A row that breaks this is refused
// when it is posted, with a message that names the column by its field's
// display label, and stays in the grid to be put right.
#include "platform/error.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

namespace kv {

class DataSet;
class Field;

namespace rowtext {
inline constexpr const char *Empty = "Необходимо указать значение поля \"%1\".";
inline constexpr const char *NotPositive = "Значение поля \"%1\" должно быть больше 0.";
inline constexpr const char *Negative = "Значение поля \"%1\" не может быть меньше 0.";
inline constexpr const char *TooLarge = "Значение поля \"%1\" не может быть больше %2.";
inline constexpr const char *TooManyStickers = "Ярлычков слишком много (%1): за один раз можно напечатать не более %2.";
} // namespace rowtext

// The most stickers one print makes, one entry of each list per piece.
inline constexpr qint64 kMaxStickers = 100000;

// Raised before a list of stickers is made when it would hold more than
// kMaxStickers; the roads that make lists pass it on to be shown as it is.
class TooManyStickers : public Error
{
public:
    explicit TooManyStickers(qint64 count)
        : Error(QString::fromUtf8(rowtext::TooManyStickers).arg(QString::number(count), QString::number(kMaxStickers)))
    {}
};
// Raises TooManyStickers for a count above the bound.
inline void CheckStickerCount(qint64 count)
{
    if (count > kMaxStickers) throw TooManyStickers(count);
}

// A part that comes to more copies than a run and the stickers take one by
// one (engine::kMaxRowCount), on any road to a part base, refuses what
// brought it: kv::Error with `failure` and, on the next line, the part named
// as PartCopiesProblem names it (empty for a sound count).
QString PartCopiesProblem(const QString &name, qint64 many);
void CheckPartCopies(const QString &name, qint64 many, const QString &failure);

// Posts the pending edit or insert of `ds`, if it has one. Empty when it went
// in (or there was none); else why the row was refused, and the row waits.
QString PostPendingRow(DataSet &ds);
// What a close asks of a row that cannot be saved: the reason, and whether
// to give up the row of `base` ("базы остатков") and go on closing.
QString UnsavedRowQuestion(const QString &why, const QString &base);

// One checked column; `message` (optional) replaces the texts above for a
// value of 0 or below. `zeroAllowed`: 0 is a value (a quantity 0 leaves a
// part out of a run). `maximum` (above 0): the largest value, for counts the
// program takes piece by piece (engine::kMaxRowCount) and for sizes a map
// keeps (engine::kMaxSheetSize).
struct CheckedField
{
    QString name;
    QString message;
    bool zeroAllowed = false;
    qint64 maximum = 0;
};

struct RowProblem
{
    Field *field = nullptr;
    QString message;
    bool empty = false;   // nothing typed yet
    explicit operator bool() const { return field != nullptr; }
};

// The problem of one value as a size or quantity; none for a sound one.
RowProblem CheckPositive(Field &f, const QString &message = QString(), bool zeroAllowed = false, qint64 maximum = 0);

// Installed on a data set (which outlives it): the post of a new row checks
// every column, the post of an edited row the columns whose value changed,
// so that rows the program wrote (a quantity 0 of parts laid out in full)
// can still be edited. BeforePost raises the first problem's message.
class PositiveFieldsCheck
{
public:
    PositiveFieldsCheck(DataSet &ds, std::vector<CheckedField> fields);
    PositiveFieldsCheck(const PositiveFieldsCheck &) = delete;
    PositiveFieldsCheck &operator=(const PositiveFieldsCheck &) = delete;

    // The first problem of the row being edited or inserted, in column
    // order; with `emptyCounts` false a column left empty passes (a row
    // still being typed); with `only` that column alone is looked at.
    RowProblem Problem(bool emptyCounts = true, const Field *only = nullptr) const;

    // The program's own rows (imports, copies, left-over parts) are posted
    // unchecked while one of these lives.
    class Suspend
    {
    public:
        explicit Suspend(PositiveFieldsCheck &c) : m_c(c) { ++m_c.m_suspended; }
        ~Suspend() { --m_c.m_suspended; }
        Suspend(const Suspend &) = delete;
        Suspend &operator=(const Suspend &) = delete;

    private:
        PositiveFieldsCheck &m_c;
    };

private:
    void remember();
    void beforePost();

    DataSet &m_ds;
    std::vector<CheckedField> m_fields;
    QVariantList m_stored;   // the edited row's values when the edit began
    int m_suspended = 0;
};

} // namespace kv
