/*
 * Finds the record whose key field text matches a value by moving the data set's cursor, and
 * restores the cursor when nothing matches. FindRecord checks the current record first, then tries
 * an index search, Locate, or a record-by-record scan, in that order. It also validates the text
 * for non-string fields, and clears its search state on every exit. NewLocateObject builds search
 * objects through a replaceable factory that falls back to TDBLocate. The remaining routines store
 * and restore field position, display width and visibility in a layout storage.
 */
#include "controls/findrecord.h"
#include "platform/bounds.h"
#include "platform/ui.h"

#include "controls/vclutils.h"
#include "controls/winlayout.h"
#include "platform/error.h"
#include "platform/ini.h"
#include "platform/text.h"
#include "platform/typednumber.h"

#include <QRegularExpression>
#include <QWidget>

using namespace kv;

namespace {

TLocateFactory &factorySlot()
{
    // The function-local static holds the factory; it stays empty until SetLocateFactory sets it.
    static TLocateFactory f;
    return f;
}

} // namespace

// ------------------------------------------------------------ TLocateObject

bool TLocateObject::ValueMatches(const Field *field) const
{
    if (!field) return false;
    QString s = field->Text();
    // A non-exact search compares only a prefix: field text "Smithson" matches "Smith".
    if (!m_exact) s = s.left(m_text.size());
    return m_caseSensitive ? s == m_text : sameText(s, m_text);
}

void TLocateObject::ValidateLookupValue(Field *) {}

bool TLocateObject::CanUseFilter() const
{
    // Locate is used only for data and internal calculated fields.
    return m_field && (m_field->Kind() == FieldKind::Data || m_field->Kind() == FieldKind::InternalCalc);
}

bool TLocateObject::FindByLocate()
{
    kv::BusyCursor busy;
    LocateOptions o;
    o.caseInsensitive = !m_caseSensitive;
    o.partialKey = !m_exact;
    // Empty text is passed to Locate as a null QVariant.
    const QVariant key = m_text.isEmpty() ? QVariant() : QVariant(m_text);
    return DataSet->Locate(m_field->FieldName(), key, o);
}

bool TLocateObject::FindByScan()
{
    DataSet->First();
    while (!DataSet->Eof()) {
        if (ValueMatches(m_field)) return true;
        const int moved = DataSet->MoveBy(1);
        // A move that reports no rows moved ends the scan, even if Eof is not yet set.
        if (moved == 0) break;
    }
    return false;
}

bool TLocateObject::FindRecord(const QString &keyField, const QString &keyValue, bool exact, bool caseSensitive)
{
    if (!DataSet) return false;
    // Pending edits are posted before the cursor moves.
    DataSet->CheckBrowseMode();
    Field *field = DataSet->FieldByName(keyField);
    // An empty data set has no record whose text could match, not even an
    // empty one.
    if (DataSetHasNoRows(DataSet)) return false;

    // The destructor clears the text and field on every exit from FindRecord, including the early
    // returns and exceptions.
    struct SearchState
    {
        TLocateObject &o;
        ~SearchState()
        {
            o.m_text.clear();
            o.m_field = nullptr;
        }
    } state{*this};
    m_field = field;
    m_text = keyValue;
    m_exact = exact;
    m_caseSensitive = caseSensitive;
    // Non-string fields are compared case-sensitively, and text that fails validation returns
    // false without moving the cursor.
    if (field->DataType() != FieldType::String) {
        m_caseSensitive = true;
        try {
            ValidateLookupValue(field);
        } catch (const Error &) {
            return false;
        }
    }

    const Bookmark saved = DataSet->GetBookmark();
    DataSet::ControlsLock lock(*DataSet);
    // A current record that already matches is kept without searching.
    if (ValueMatches(field)) return true;
    DataSetChanging();
    bool found = false;
    try {
        if (CanUseIndex()) found = FindByIndex();
        else if (CanUseFilter()) found = FindByLocate();
        else found = FindByScan();
    } catch (const Error &) {
        found = false;
    }
    // On failure the cursor goes back to the saved record when that is still possible.
    if (!found) ReturnToBookmark(DataSet, saved);
    return found;
}

// ---------------------------------------------------------------- TDBLocate

void TDBLocate::ValidateLookupValue(Field *field)
{
    const QString text = LookupText().trimmed();
    switch (field->DataType()) {
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
    case FieldType::Boolean:
    case FieldType::String:
    case FieldType::WideString:
        // Dates, times, booleans and strings pass unchecked; empty text passes for the numeric
        // types too.
        return;
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::AutoInc:
    case FieldType::LargeInt: {
        // "12,5" is no whole number: never searched for as 125.
        if (!text.isEmpty() && !ReadWholeNumber(text, Fraction::Told))
            throw Error(QStringLiteral("'%1' - неверное целое значение для поля '%2'")
                            .arg(LookupText(), field->FieldName()));
        return;
    }
    case FieldType::Float:
    case FieldType::BCD:
    case FieldType::Currency: {
        if (!text.isEmpty() && !ReadNumber(text))
            throw Error(QStringLiteral("'%1' - неверное число для поля '%2'").arg(LookupText(), field->FieldName()));
        return;
    }
    default:
        // Memos and blobs cannot be searched by a key text.
        throw Error(QStringLiteral("Поле '%1' не может быть ключом поиска").arg(field->FieldName()));
    }
}

// ------------------------------------------------------------------- routines

TLocateFactory SetLocateFactory(TLocateFactory factory)
{
    // The previous factory is returned so the caller can put it back.
    TLocateFactory old = std::move(factorySlot());
    factorySlot() = std::move(factory);
    return old;
}

std::unique_ptr<TLocateObject> NewLocateObject(DataSet *ds)
{
    if (factorySlot()) {
        std::unique_ptr<TLocateObject> o = factorySlot()(ds);
        if (o) {
            // DataSet is assigned to whatever the factory returns; a null result falls back to
            // TDBLocate.
            o->DataSet = ds;
            return o;
        }
    }
    return std::make_unique<TDBLocate>(ds);
}

bool ReturnToBookmark(DataSet *ds, const Bookmark &bookmark)
{
    // Every failing condition, and any Error from the move, yields false instead of throwing.
    if (!ds || !ds->Active() || bookmark.isNull() || DataSetHasNoRows(ds) || !ds->BookmarkValid(bookmark))
        return false;
    try {
        ds->GotoBookmark(bookmark);
        return true;
    } catch (const Error &) {
        return false;
    }
}

bool DataSetHasNoRows(const DataSet *ds)
{
    // A null or inactive data set counts as having no rows.
    return !ds || !ds->Active() || ds->IsEmpty();
}

QString DataSetLayoutSection(const DataSet *ds, const QString &section)
{
    if (!section.isEmpty()) return section;
    if (!ds) return QString();
    // An explicit section wins; otherwise the window of the nearest widget ancestor names it, and
    // the data set's own name is the last fallback.
    for (QObject *p = ds->parent(); p; p = p->parent())
        if (auto *w = qobject_cast<QWidget *>(p)) return FormClassName(w->window());
    return ds->Name();
}

QStringList LayoutWords(const QString &value)
{
    // Runs of spaces and commas split the value, so "3, 80,1" gives "3", "80" and "1".
    static const QRegularExpression sep(QStringLiteral("[ ,]+"));
    return value.split(sep, Qt::SkipEmptyParts);
}

void StoreFieldLayout(DataSet *ds, LayoutStorage &s, const QString &section)
{
    if (!ds) return;
    const QString sec = DataSetLayoutSection(ds, section);
    // Key is the data set name followed by the field name, and the value is
    // "position,width,visible", e.g. "2,15,1".
    for (Field *f : ds->FieldList())
        LayoutWriteString(s, sec, ds->Name() + f->FieldName(),
                          QStringLiteral("%1,%2,%3")
                              .arg(QString::number(f->Index()), QString::number(f->DisplayWidth()),
                                   QString::number(f->Visible() ? 1 : 0)));
}

void LoadFieldLayout(DataSet *ds, const LayoutStorage &s, const QString &section, bool restoreVisible)
{
    if (!ds) return;
    const QString sec = DataSetLayoutSection(ds, section);
    struct Entry { Field *field; int index; };
    QList<Entry> entries;
    for (Field *f : ds->FieldList()) {
        Entry e{f, f->Index()};
        const QString value = LayoutReadString(s, sec, ds->Name() + f->FieldName(), QString());
        if (!value.isEmpty()) {
            const QStringList w = LayoutWords(value);
            bool ok = false;
            int v = w.value(0).toInt(&ok);
            if (ok) e.index = v;
            // The stored width passes through bounds::ColumnChars with the current width as
            // fallback, and is applied only if it parsed and differs.
            v = kv::bounds::ColumnChars(w.value(1).toInt(&ok), f->DisplayWidth());
            if (ok && v != f->DisplayWidth()) f->SetDisplayWidth(v);
            // Visibility is restored only when asked for and a third word exists.
            if (restoreVisible && w.size() > 2) {
                v = w.value(2).toInt(&ok);
                if (ok) f->SetVisible(v != 0);
            }
        }
        entries << e;
    }
    // As with grid columns, each position goes to the first entry stored for it; positions no
    // entry claims are skipped.
    for (int i = 0; i < entries.size(); ++i)
        for (const Entry &e : entries)
            if (e.index == i) {
                e.field->SetIndex(i);
                break;
            }
}

void StoreFieldLayout(DataSet *ds, TIniFile &ini, const QString &section)
{
    IniLayoutStorage s(ini);
    StoreFieldLayout(ds, s, section);
}

void LoadFieldLayout(DataSet *ds, TIniFile &ini, const QString &section, bool restoreVisible)
{
    IniLayoutStorage s(ini);
    LoadFieldLayout(ds, s, section, restoreVisible);
}
