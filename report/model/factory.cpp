/*
 * Keeps a process-wide table of registered add-in view classes and builds views from type codes:
 * fixed codes make the built-in views, and the add-in code looks its class name up in the table.
 * ReadObject reads one object record by creating the view through CreateObject and letting it load
 * itself. Hex conversion of byte strings and the assembly of calculation error messages sit
 * alongside; both CreateObject's failure path and BuildCalculationError set the shared error flag
 * in rpObjects().
 */
#include "report/model/factory.h"

#include "platform/text.h"
#include "report/core/utils.h"
#include "report/model/memo.h"
#include "report/model/views.h"

namespace {

QList<TrpObjectClass> &objectTable()
{
    // A function-local static, so the table is created on first use and shared by all callers.
    static QList<TrpObjectClass> t;
    return t;
}

} // namespace

std::unique_ptr<TrpView> CreateObject(int typeCode, const QString &className)
{
    std::unique_ptr<TrpView> v;
    switch (typeCode) {
    case rpgtMemo: v = std::make_unique<TrpMemoView>(); break;
    case rpgtPicture: v = std::make_unique<TrpPictureView>(); break;
    case rpgtBand: v = std::make_unique<TrpBandView>(); break;
    case rpgtSubReport: v = std::make_unique<TrpSubReportView>(); break;
    case rpgtLine: v = std::make_unique<TrpLineView>(); break;
    case rpgtAddIn:
        // The first entry whose name equals exactly (case-sensitive) is used; a Create that
        // returns null also ends in the failure below.
        for (const TrpObjectClass &c : objectTable())
            if (c.ClassName == className) {
                v = c.Create();
                break;
            }
        if (!v) {
            TrpObjectState &st = rpObjects();
            st.ErrorFlag = true;
            // Missing names accumulate, separated by '\r', so the exception text lists every
            // missing name gathered so far.
            st.PendingErrorText += className + QLatin1Char('\r');
            throw EClassNotFound(st.PendingErrorText);
        }
        // Add-ins get this type code whatever their Create set.
        v->TypeCode = rpgtAddIn;
        break;
    default:
        return nullptr;
    }
    // IDs come from a shared counter, pre-incremented, so a view never receives the counter's
    // current value.
    v->ObjectID = ++rpObjects().NextObjectID;
    return v;
}

bool RegisterObject(const QString &className, std::function<std::unique_ptr<TrpView>()> create,
                    const QImage &bitmap, const QString &description)
{
    QList<TrpObjectClass> &t = objectTable();
    // Duplicates are rejected before the capacity check; a rejected call leaves the table
    // unchanged.
    for (const TrpObjectClass &c : t)
        if (c.ClassName == className) return false;
    if (t.size() >= rpMaxObjectClasses) return false;
    t.append({className, std::move(create), bitmap, description});
    return true;
}

void UnregisterObject(const QString &className)
{
    QList<TrpObjectClass> &t = objectTable();
    // Only the first match is removed; an unknown name does nothing.
    for (qsizetype i = 0; i < t.size(); ++i)
        if (t[i].ClassName == className) {
            t.removeAt(i);
            return;
        }
}

const QList<TrpObjectClass> &ObjectTable() { return objectTable(); }

std::unique_ptr<TrpView> ReadObject(QIODevice &stream, bool prepared)
{
    const int type = ReadStreamByte(stream);
    QString className;
    // Only add-in records carry a class name, read with the stream version.
    if (type == rpgtAddIn) className = ReadStreamString(stream, rpObjects().Version);
    std::unique_ptr<TrpView> v = CreateObject(type, className);
    if (!v) throw kv::Error(kv::uiText("Unknown object type %1 in the report stream").arg(type));
    // The prepared flag holds only while the view loads itself and is reset to false afterwards.
    v->InPreparedPage = prepared;
    v->LoadFromStream(stream);
    v->InPreparedPage = false;
    return v;
}

QString ToHexText(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex().toUpper()); }

// Each pair of characters gives one byte, high digit first, so "1f" gives 0x1F; an odd final
// character is ignored.
QByteArray FromHexText(const QString &text)
{
    QByteArray out;
    auto digit = [](QChar c) {
        const char16_t u = QChar::toUpper(c.unicode());
        return u > u'9' ? int(u - u'A') + 10 : int(u - u'0');
    };
    for (qsizetype i = 0; i + 1 < text.size(); i += 2)
        out.append(char((digit(text[i]) << 4 | (digit(text[i + 1]) & 0x0F)) & 0xFF));
    return out;
}

QString BuildCalculationError(const QString &exceptionMessage, const QString &reportName)
{
    // The current view supplies the object name and memo text; without one both are empty.
    const TrpView *v = rpObjects().CurView;
    return BuildCalculationError(exceptionMessage, reportName, v ? v->Name : QString(), v ? v->Memo : QStringList());
}

QString BuildCalculationError(const QString &exceptionMessage, const QString &reportName, const QString &objectName,
                              const QStringList &text)
{
    rpObjects().ErrorFlag = true;
    // The message joins, separated by '\r', an engine string, the failing text lines, the report
    // name, the object name when there is one, and the exception message.
    QString s = LoadEngineString(55200);
    for (const QString &l : text) s += QLatin1Char('\r') + l;
    s += QStringLiteral("\r\r") + LoadEngineString(55201) + QLatin1Char(' ') + reportName + QLatin1Char('\r');
    if (!objectName.isEmpty()) s += LoadEngineString(55202) + QLatin1Char(' ') + objectName + QLatin1Char('\r');
    s += QLatin1Char('\r') + exceptionMessage;
    return s;
}
