/*
 * Gives the report one way to walk records. TrpDataset keeps a record index and passes each step
 * to optional callbacks, and it stops at a count when RangeEnd is reCount. TrpDBDataSet drives a
 * kv::DataSet, set directly or reached through a kv::DataSource. It keeps a bookmark, so a range
 * can begin or end at the record that was current when Init ran, and Exit returns the data set to
 * that record. Free routines read field values and blobs. TrpDataSourceHost finds components by a
 * dotted path, and Resolve turns a text into either a counted virtual dataset or a found dataset,
 * initialised.
 */
#include "report/building/datasource.h"

#include <QBuffer>
#include <algorithm>
#include <climits>

#include "platform/text.h"

// ---- TrpDataset

TrpDataset::TrpDataset(QObject *owner) : QObject(owner) {}

TrpDataset::~TrpDataset() = default;

void TrpDataset::First()
{
    RecordIndex = 0;
    if (OnFirst) OnFirst(*this);
}

void TrpDataset::Next()
{
    ++RecordIndex;
    // In a counted range the index still grows past the count, so Eof stays true, but OnNext is no
    // longer called. With a count of 3, the third Next makes the index 3 and returns before
    // OnNext.
    if (RangeEnd == reCount && RecordIndex >= RangeEndCount) return;
    if (OnNext) OnNext(*this);
}

void TrpDataset::Prior()
{
    --RecordIndex;
    if (OnPrior) OnPrior(*this);
}

bool TrpDataset::Eof()
{
    // Without a counted range this starts false, so on its own the base class never reports an
    // end.
    bool eof = RangeEnd == reCount && RecordIndex >= RangeEndCount;
    if (OnCheckEOF) OnCheckEOF(*this, eof);
    return eof;
}

// ---- TrpDBDataSet

TrpDBDataSet::TrpDBDataSet(QObject *owner) : TrpDataset(owner) {}

TrpDBDataSet::~TrpDBDataSet() = default;

void TrpDBDataSet::SetDataSet(kv::DataSet *dataSet)
{
    m_dataSet = dataSet;
    // A direct data set replaces any data source.
    m_dataSource = nullptr;
}

void TrpDBDataSet::SetDataSource(kv::DataSource *source)
{
    m_dataSource = source;
    // A null source leaves the direct data set in place; only a real source drops it.
    if (source) m_dataSet = nullptr;
}

kv::DataSet *TrpDBDataSet::currentDataSet() const
{
    // The source's data set wins whenever it has one; otherwise the directly set one is used,
    // which may be null.
    if (m_dataSource && m_dataSource->GetDataSet()) return m_dataSource->GetDataSet();
    return m_dataSet.data();
}

kv::DataSet *TrpDBDataSet::GetDataSet() const
{
    kv::DataSet *ds = currentDataSet();
    // Unlike currentDataSet, this never returns null, so callers that can live without a data set
    // use currentDataSet.
    if (!ds) throw EDataSetError(kv::uiText("Unable to open dataset %1").arg(Name()));
    return ds;
}

void TrpDBDataSet::Init()
{
    kv::DataSet *ds = GetDataSet();
    if (OpenDataSource) ds->Open();
    if (OnOpen) OnOpen(*this);
    // Reset first so that a bookmark from an earlier Init is never reused.
    m_bookmark.reset();
    // A bookmark is taken only when the range begins or ends at the current record.
    if (RangeBegin == rbCurrent || RangeEnd == reCurrent)
        m_bookmark = std::make_unique<kv::Bookmark>(TakeBookmark(ds));
    m_rangeEndReached = false;
}

void TrpDBDataSet::Exit()
{
    if (m_bookmark) {
        // Moved out first, so the bookmark is gone even when going back to it throws.
        std::unique_ptr<kv::Bookmark> held = std::move(m_bookmark);
        kv::DataSet *ds = currentDataSet();
        if (ds && ds->Active() && !held->isNull()) GoToBookmark(ds, *held);
    }
    if (OnClose) OnClose(*this);
    if (CloseDataSource) {
        if (kv::DataSet *ds = currentDataSet()) ds->Close();
    }
}

void TrpDBDataSet::First()
{
    kv::DataSet *ds = GetDataSet();
    // The walk starts at the real first record unless the range begins at a bookmarked record that
    // is still usable.
    if (RangeBegin == rbFirst || !m_bookmark || m_bookmark->isNull())
        ds->First();
    else
        GoToBookmark(ds, *m_bookmark);
    m_rangeEndReached = false;
    TrpDataset::First();
}

void TrpDBDataSet::Next()
{
    kv::DataSet *ds = GetDataSet();
    m_rangeEndReached = false;
    // A range that ends at the record current at the start stops right after
    // that record; from the first record it walks up to it (the record is
    // passed only once, so the range always ends).
    if (RangeEnd == reCurrent && m_bookmark) {
        const kv::Bookmark here = TakeBookmark(ds);
        // A null bookmark ends the range at the first Next.
        if (m_bookmark->isNull() || BookmarksEqual(ds, here, *m_bookmark)) {
            m_rangeEndReached = true;
            return;
        }
    }
    // The data set moves first, then the base class counts the step and applies any counted range.
    ds->Next();
    TrpDataset::Next();
}

void TrpDBDataSet::Prior()
{
    GetDataSet()->Prior();
    TrpDataset::Prior();
}

bool TrpDBDataSet::Eof()
{
    const bool base = TrpDataset::Eof();
    // The base answer comes first; any of the three ends the walk.
    return base || GetDataSet()->Eof() || m_rangeEndReached;
}

bool TrpDBDataSet::hasField(const QString &name) const
{
    kv::DataSet *ds = currentDataSet();
    if (!ds) return false;
    // A closed data set has no fields yet: it is opened to read its field.
    if (!ds->Active()) ds->Open();
    return ds->FindField(name) != nullptr;
}

TrpValue TrpDBDataSet::fieldValue(const QString &name) const
{
    kv::DataSet *ds = currentDataSet();
    if (!ds) return TrpValue::null();
    // A field of a closed data set: the data set is opened for it.
    if (!ds->Active()) ds->Open();
    kv::Field *f = ds->FindField(name);
    // An unknown field name gives a null value, not an error.
    return f ? GetFieldValue(f) : TrpValue::null();
}

void TrpDBDataSet::openIfClosed()
{
    kv::DataSet *ds = currentDataSet();
    if (ds && !ds->Active()) ds->Open();
}

// ---- database routines

TrpValue GetFieldValue(kv::Field *field)
{
    if (!field) return TrpValue::null();
    // The field's data set is opened when it is closed, so that a value can be read.
    if (kv::DataSet *ds = field->GetDataSet(); ds && !ds->Active()) ds->Open();
    // A field with a text handler always gives its display text, whatever its type.
    if (field->OnGetText) return TrpValue(field->DisplayText());
    using kv::FieldType;
    const FieldType type = field->DataType();
    // Null values get a neutral value by type: texts, memos and dates become an empty text,
    // booleans false, and every other type 0.
    if (field->IsNull()) {
        switch (type) {
        case FieldType::String:
        case FieldType::WideString:
        // An empty memo or date prints nothing, not "0" or the first day of
        // the calendar.
        case FieldType::Memo:
        case FieldType::FmtMemo:
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::DateTime: return TrpValue(QString());
        case FieldType::Boolean: return TrpValue(false);
        default: return TrpValue(0);
        }
    }
    // Large integers pass as their text, not through the variant.
    if (type == FieldType::LargeInt) return TrpValue(field->AsString());
    return TrpValue::fromVariant(field->Value());
}

bool IsBlobField(const kv::Field *field)
{
    return field && kv::isBlobType(field->DataType());
}

void CopyBlobField(const kv::Field *field, QByteArray &target)
{
    // Cleared first, so no field or a null field leaves the target empty.
    target.clear();
    if (!field || field->IsNull()) return;
    const QVariant v = field->Value();
    // Byte arrays are taken as they are; any other value goes in as UTF-8 text.
    if (v.typeId() == QMetaType::QByteArray)
        target = v.toByteArray();
    else
        target = v.toString().toUtf8();
}

void CopyBlobField(const kv::Field *field, QIODevice &target)
{
    QByteArray bytes;
    CopyBlobField(field, bytes);
    target.write(bytes);
    // Rewound to the start so the device is read from its first byte.
    target.seek(0);
}

void ListFieldNames(kv::DataSet *dataSet, QStringList &list)
{
    if (!dataSet) return;
    try {
        QStringList names;
        // Before any fields are created, the names come from the field definitions.
        if (dataSet->FieldCount() == 0) {
            for (const kv::FieldDef &def : dataSet->FieldDefs()) names << def.name;
        } else {
            names = dataSet->FieldNames();
        }
        // The list is replaced only on success; a throw leaves it as it was.
        list = names;
    } catch (...) {
        // a data set that cannot describe itself offers no names
    }
}

kv::Bookmark TakeBookmark(kv::DataSet *dataSet) { return dataSet->GetBookmark(); }

void GoToBookmark(kv::DataSet *dataSet, const kv::Bookmark &bookmark) { dataSet->GotoBookmark(bookmark); }

bool BookmarksEqual(kv::DataSet *dataSet, const kv::Bookmark &a, const kv::Bookmark &b)
{
    return dataSet->CompareBookmarks(a, b) == 0;
}

// ---- lookup

void TrpDataSourceHost::RemoveForm(QObject *form)
{
    // Walked backwards so that removeAt skips no entry; entries whose form has been destroyed are
    // dropped too.
    for (qsizetype i = m_forms.size() - 1; i >= 0; --i)
        if (m_forms[i] == form || m_forms[i].isNull()) m_forms.removeAt(i);
}

QObject *TrpDataSourceHost::findChildNamed(QObject *parent, const QString &name)
{
    if (!parent || name.isEmpty()) return nullptr;
    // The search covers all descendants, and the first case-insensitive match in findChildren
    // order is returned.
    const QList<QObject *> all = parent->findChildren<QObject *>();
    for (QObject *o : all)
        if (o->objectName().compare(name, Qt::CaseInsensitive) == 0) return o;
    return nullptr;
}

QObject *TrpDataSourceHost::FindComponent(const QStringList &path) const
{
    // One name is searched under the owner; two are form.component; three are
    // form.container.component. Each part is trimmed, and more than three parts find nothing.
    if (path.isEmpty() || path.size() > 3) return nullptr;
    if (path.size() == 1) return findChildNamed(Owner.data(), path[0].trimmed());
    QObject *form = nullptr;
    for (const QPointer<QObject> &f : m_forms)
        if (f && f->objectName().compare(path[0].trimmed(), Qt::CaseInsensitive) == 0) {
            form = f.data();
            break;
        }
    // Registered forms are tried first; after them the owner itself can act as the form, by name.
    if (!form && Owner && Owner->objectName().compare(path[0].trimmed(), Qt::CaseInsensitive) == 0)
        form = Owner.data();
    if (!form) return nullptr;
    QObject *scope = form;
    if (path.size() == 3) {
        scope = findChildNamed(form, path[1].trimmed());
        if (!scope) return nullptr;
    }
    return findChildNamed(scope, path.last().trimmed());
}

TrpFieldSource *TrpDataSourceHost::findDataSource(const QStringList &path)
{
    // A component that is not a TrpDataset gives null.
    return dynamic_cast<TrpDataset *>(FindComponent(path));
}

std::unique_ptr<TrpUserDataset> MakeVirtualDataset(int count)
{
    auto ds = std::make_unique<TrpUserDataset>();
    ds->RangeEnd = reCount;
    // A negative count becomes 0: a dataset that is at its end from the start.
    ds->RangeEndCount = count < 0 ? 0 : count;
    return ds;
}

TrpDataset *TrpDataSourceHost::Resolve(const QString &text, bool &owned, QObject *virtualOwner)
{
    owned = false;
    const QString t = text.trimmed();
    // Only a first digit of 1 to 9 makes a count, so "0" and "05" are looked up as names instead.
    if (!t.isEmpty() && t[0] >= QLatin1Char('1') && t[0] <= QLatin1Char('9')) {
        qint64 n = 0;
        for (QChar c : t) {
            // "3a" is no count of records: said, not read as 3
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                throw kv::Error(kv::uiText("\"%1\" is not a number of records").arg(t));
            // Digits build up and are capped at INT_MAX: "12" gives 1, then 12.
            n = std::min<qint64>(n * 10 + (c.unicode() - '0'), INT_MAX);
        }
        auto ds = MakeVirtualDataset(int(n));
        TrpDataset *raw = ds.release();
        raw->setParent(virtualOwner);
        // owned tells the caller that this dataset was made here and did not come from a lookup.
        owned = true;
        raw->Init();
        return raw;
    }
    // Any other text is a dotted path; a miss and a component of the wrong type raise different
    // errors.
    QObject *o = FindComponent(t.split(QLatin1Char('.')));
    if (!o) throw kv::Error(kv::uiText("Missing %1").arg(t));
    auto *ds = dynamic_cast<TrpDataset *>(o);
    if (!ds) throw EInvalidCast(kv::uiText("Invalid class typecast"));
    ds->Init();
    return ds;
}
