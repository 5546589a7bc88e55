/*
 * Holds the report's data dictionary: three name/value lists (variables, field aliases, band
 * sources) plus a cache that maps upper-cased names to a field source and field name. HasVariable
 * fills the cache by resolving field references through the ResolveField callback. VariableValue
 * reads the cache first, then the GlobalValue callback, then evaluates text values through
 * Evaluate. LoadFromStream reads either the marked list layout (-1 or -2) or an older layout of
 * typed records plus a memo of names, and turns the latter into the variable list. SaveToStream
 * always writes the -2 layout.
 */
#include "report/model/dictionary.h"

#include "platform/error.h"
#include "platform/text.h"
#include "report/core/stream.h"
#include "report/core/utils.h"

namespace {

// Names given to a kind-2 record of the older layout by its index; index 1 takes the record's
// second string instead of its entry here.
const char *const kOldIndexNames[] = {"PAGE#", "", "DATE", "TIME", "LINE#", "LINETHROUGH#", "COLUMN#",
                                      "CURRENT#", "TOTALPAGES", "REPORTCOMMENT", "REPORTNAME", "REPORTAUTOR",
                                      "VMAJOR", "VMINOR", "VRELEASE", "VBUILD", "REPORTDATE", "REPORTLASTCHANGE"};

// The length is one byte, so a short string holds at most 255 bytes, decoded as cp1251.
QString readShortString(QIODevice &s)
{
    const int n = ReadStreamByte(s);
    return kv::fromCp1251(ReadStreamBytes(s, n));
}

// A count read from a stream must fit in the bytes left (each entry takes at
// least `minEntry` bytes).
qint32 checkedCount(QIODevice &s, qint32 count, int minEntry)
{
    // The product is taken in qint64, so a count of 600 million entries at 8 bytes each cannot
    // wrap around 32 bits and pass the check.
    if (count < 0 || qint64(count) * minEntry > s.bytesAvailable())
        throw kv::Error(kv::uiText("The data dictionary of the report is damaged"));
    return count;
}

void readList(QIODevice &s, TrpVariables &list)
{
    // Each entry is two stream strings, counted as at least 6 bytes together.
    const qint32 n = checkedCount(s, ReadStreamInteger(s), 6);
    for (qint32 i = 0; i < n; ++i) {
        const QString name = ReadStreamString(s);
        const QString value = ReadStreamString(s);
        list.SetValue(name, value);
    }
}

void writeList(QIODevice &s, const TrpVariables &list)
{
    WriteStreamInteger(s, list.Count());
    for (int i = 0; i < list.Count(); ++i) {
        WriteStreamString(s, list.Name(i));
        const TrpValue v = list.Value(i);
        // Null and empty values are both written as an empty string, so after a reload they come
        // back as empty text, not null.
        WriteStreamString(s, v.isNull() || v.isEmpty() ? QString() : v.toText());
    }
}

} // namespace

// Only the lists are cleared; the field cache is kept, which is why LoadFromStream also calls
// ClearCache.
void TrpDataDictionary::Clear()
{
    VariableList.Clear();
    FieldAliasList.Clear();
    BandSourceList.Clear();
}

void TrpDataDictionary::CacheField(const QString &name, TrpFieldSource *source, const QString &field)
{
    // The upper-cased key makes lookups case-insensitive; a later call for the same name replaces
    // the entry.
    m_cache[kv::upperCase(name)] = Cached{source, field};
}

bool TrpDataDictionary::CachedField(const QString &name, TrpFieldSource *&source, QString &field) const
{
    const auto it = m_cache.find(kv::upperCase(name));
    // An entry with a null source counts as absent here, though HasVariable's count check still
    // counts it as present.
    if (it == m_cache.end() || !it->second.source) return false;
    source = it->second.source;
    field = it->second.field;
    return true;
}

// Splits at the last dot outside double quotes and strips one pair of quotes around the field:
// Orders."a.b" gives Orders and a.b, and A.B.C gives A.B and C. With no such dot it returns false
// and leaves both outputs as they were.
bool TrpDataDictionary::SplitFieldName(const QString &text, QString &dataSet, QString &field)
{
    int cut = -1;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('"')) quoted = !quoted;
        else if (text[i] == QLatin1Char('.') && !quoted) cut = i;
    }
    if (cut < 0) return false;
    dataSet = text.left(cut);
    field = text.mid(cut + 1);
    if (field.size() >= 2 && field.startsWith(QLatin1Char('"')) && field.endsWith(QLatin1Char('"')))
        field = field.mid(1, field.size() - 2);
    return true;
}

QString TrpDataDictionary::AliasedDataSetName(const QString &alias) const
{
    // FieldAliasList maps a name to its alias text; the name of the first entry whose value
    // matches alias (case-insensitive) is returned, or alias itself when none matches.
    for (int i = 0; i < FieldAliasList.Count(); ++i) {
        const TrpValue v = FieldAliasList.Value(i);
        if (!v.isNull() && kv::sameText(v.toText(), alias)) return FieldAliasList.Name(i);
    }
    return alias;
}

bool TrpDataDictionary::resolveAndCache(const QString &name, const QString &reference)
{
    // Without a ResolveField callback nothing resolves; a null source or an empty field name also
    // fails, and nothing is cached then.
    if (!ResolveField) return false;
    QString field;
    TrpFieldSource *src = ResolveField(reference, field);
    if (!src || field.isEmpty()) return false;
    CacheField(name, src, field);
    return true;
}

bool TrpDataDictionary::HasVariable(const QString &name)
{
    // Order of lookup: the cache, then the variable list, then a dotted name resolved as a field
    // reference.
    if (m_cache.count(kv::upperCase(name))) return true;
    const int idx = VariableList.IndexOf(name);
    if (idx >= 0) {
        const TrpValue v = VariableList.Value(idx);
        // A text value containing a dot is tried as a field reference and cached on success; the
        // variable counts as present either way.
        if (v.type() == TrpValue::Text && v.toText().contains(QLatin1Char('.'))) resolveAndCache(name, v.toText());
        return true;
    }
    if (!name.contains(QLatin1Char('.'))) return false;
    QString ds, field;
    QString text = name;
    if (SplitFieldName(name, ds, field)) {
        // The data set part is mapped back through the aliases, then an alias entry whose value
        // equals the field and whose name begins with that data set supplies the real field.
        // Example: entries Customers → Cust and Customers.Name → Nm turn Cust.Nm into
        // Customers."Name".
        ds = AliasedDataSetName(ds);
        for (int i = 0; i < FieldAliasList.Count(); ++i) {
            const TrpValue v = FieldAliasList.Value(i);
            if (!v.isNull() && kv::sameText(v.toText(), field)
                && FieldAliasList.Name(i).startsWith(ds, Qt::CaseInsensitive)) {
                QString d2, f2;
                if (SplitFieldName(FieldAliasList.Name(i), d2, f2)) field = f2;
                break;
            }
        }
        text = ds + QStringLiteral(".\"") + field + QLatin1Char('"');
    }
    // When the only dot is inside quotes the split fails and the name itself is resolved.
    return resolveAndCache(name, text);
}

TrpValue TrpDataDictionary::VariableValue(const QString &name)
{
    // Cached names are read straight from their source, which is opened first if it is closed.
    const auto it = m_cache.find(kv::upperCase(name));
    if (it != m_cache.end()) {
        if (!it->second.source) return TrpValue::null();
        it->second.source->openIfClosed();
        return it->second.source->fieldValue(it->second.field);
    }
    const int idx = VariableList.IndexOf(name);
    if (idx < 0) return TrpValue::null();
    TrpValue g;
    // A global value of the same name takes precedence over the stored value; the variable must
    // still be in the list.
    if (GlobalValue && GlobalValue(name, g)) return g;
    const TrpValue v = VariableList.Value(idx);
    // Non-empty text is an expression when Evaluate is set; without it the text is returned
    // unevaluated.
    if (v.type() == TrpValue::Text && !v.toText().isEmpty() && Evaluate) return Evaluate(v.toText());
    if (v.type() == TrpValue::Text && v.toText().isEmpty()) return TrpValue::null();
    return v;
}

void TrpDataDictionary::SaveToStream(QIODevice &s) const
{
    WriteStreamWord(s, -2);
    writeList(s, VariableList);
    writeList(s, FieldAliasList);
    writeList(s, BandSourceList);
}

void TrpDataDictionary::LoadFromStream(QIODevice &s, int version)
{
    Clear();
    ClearCache();
    // -1 and -2 share the list layout and differ only in the conversion and clean-up below.
    const qint16 marker = ReadStreamWord(s);
    if (marker == -1 || marker == -2) {
        readList(s, VariableList);
        readList(s, FieldAliasList);
        readList(s, BandSourceList);
    } else {
        // Any other word was the start of the older layout's record count, so the device is moved
        // back two bytes to read it as an integer.
        s.seek(s.pos() - 2);
        // An older record takes at least 8 bytes: the kind byte, the index integer and three
        // length bytes.
        const qint32 n = checkedCount(s, ReadStreamInteger(s), 8);
        for (qint32 i = 0; i < n; ++i) {
            const int kind = ReadStreamByte(s);
            const qint32 index = ReadStreamInteger(s);
            const QString s1 = readShortString(s), s2 = readShortString(s), s3 = readShortString(s);
            QString value;
            // Kind 2 takes a name from the table by index, kind 1 builds the reference s1."s2",
            // and any other kind leaves the value empty; the key is s3 with a leading blank.
            if (kind == 2) {
                if (index == 1) value = s2;
                else if (index >= 0 && index < int(std::size(kOldIndexNames))) value = QString::fromLatin1(kOldIndexNames[index]);
            } else if (kind == 1) {
                value = s1 + QStringLiteral(".\"") + s2 + QLatin1Char('"');
            }
            FieldAliasList.SetValue(QLatin1Char(' ') + s3, value);
        }
        // Memo lines that are non-empty and do not begin with a blank become variables with empty
        // values; the others take the value of the alias of the same name, or empty text.
        for (const QString &line : ReadStreamMemo(s, version)) {
            if (!line.isEmpty() && !line.startsWith(QLatin1Char(' '))) {
                VariableList.SetValue(line, QString());
            } else {
                const int k = FieldAliasList.IndexOf(line);
                VariableList.SetValue(line, k >= 0 ? FieldAliasList.Value(k) : TrpValue(QString()));
            }
        }
        // The alias list served only as a lookup for the conversion.
        FieldAliasList.Clear();
    }
    // Older blocks marked variables, not categories, with the blank. A block
    // of this layout (-2) already names them so, and one that begins with a
    // variable would lose every variable to the conversion.
    if (marker != -2 && VariableList.Count() > 0 && !VariableList.Name(0).isEmpty()
        && !VariableList.Name(0).startsWith(QLatin1Char(' '))) {
        // Each name flips its leading blank: X becomes " X" and " Y" becomes Y.
        for (int i = 0; i < VariableList.Count(); ++i) {
            const QString n = VariableList.Name(i);
            VariableList.Rename(i, n.startsWith(QLatin1Char(' ')) ? n.mid(1) : QLatin1Char(' ') + n);
        }
    }
    // Backward loops keep the remaining indexes valid while Delete removes entries. Aliases with
    // empty values survive only if ResolveField resolves their name; band sources with empty
    // values are always dropped.
    if (marker == -1) {
        for (int i = FieldAliasList.Count() - 1; i >= 0; --i) {
            const TrpValue v = FieldAliasList.Value(i);
            if (v.isNull() || v.toText().isEmpty()) {
                QString field;
                if (!ResolveField || !ResolveField(FieldAliasList.Name(i), field)) FieldAliasList.Delete(i);
            }
        }
        for (int i = BandSourceList.Count() - 1; i >= 0; --i) {
            const TrpValue v = BandSourceList.Value(i);
            if (v.isNull() || v.toText().isEmpty()) BandSourceList.Delete(i);
        }
    }
}
