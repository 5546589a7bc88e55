// The ".rpf" template file and the report's template state.
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>

#include "platform/error.h"
#include "platform/savefile.h"
#include "platform/text.h"
#include "report/core/clock.h"
#include "report/core/format.h"
#include "report/core/utils.h"
#include "report/model/factory.h"
#include "report/model/memo.h"
#include "report/model/reportbase.h"

namespace {

// The version byte a template is written with; a template whose first byte is higher is refused as
// unsupported, and one below 21 is read as version 21 with that byte taken back into the data.
constexpr quint8 kVersion = 25;
// Tag bytes of the pages block. Values 0 to 10 there are object type codes instead, and any other
// value from 11 to 251 makes the template damaged.
constexpr quint8 kTagPage = 255, kTagDictionary = 254, kTagExtension = 253, kTagEnd = 252;

// Derived from kv::Error, so the catch in readTemplate turns it into the Damaged outcome along
// with every other read failure.
class EBadTemplate : public kv::Error
{
public:
    using kv::Error::Error;
};

[[noreturn]] void badTemplate() { throw EBadTemplate(LoadEngineString(55345)); }

// The name of a damaged object as a message shows it: a damaged record may
// have read the bytes after the name into it, which are no text.
QString readableName(const QString &name)
{
    // Keeps at most 64 characters and stops at the first control character (code below 32). For
    // example, "Memo1" followed by a \x01 byte and stray bytes shows as "Memo1".
    qsizetype end = 0;
    while (end < name.size() && end < 64 && name.at(end).unicode() >= 32) ++end;
    return name.left(end);
}

// Sets rpObjects().Version for the lifetime of the scope and puts the earlier value back on exit,
// also when an exception leaves the scope.
struct VersionScope
{
    int saved;
    explicit VersionScope(int v) : saved(rpObjects().Version) { rpObjects().Version = v; }
    ~VersionScope() { rpObjects().Version = saved; }
};

// Same pattern for rpObjects().Report: the report is set while reading or writing, and the earlier
// one is restored afterwards.
struct ReportScope
{
    TrpReportLink *saved;
    explicit ReportScope(TrpReportLink *r) : saved(rpObjects().Report) { rpObjects().Report = r; }
    ~ReportScope() { rpObjects().Report = saved; }
};

QString readInfoText(QIODevice &s)
{
    // Cast to unsigned, so the 16-bit length reads as 0 to 65535. A length beyond the bytes left
    // marks the template damaged.
    const quint16 n = quint16(ReadStreamWord(s));
    if (n > s.bytesAvailable()) badTemplate();
    return kv::fromCp1251(ReadStreamBytes(s, n));
}

void writeInfoText(QIODevice &s, const QString &text)
{
    const QByteArray b = kv::toCp1251(text);
    // The length is a 16-bit word, so longer texts are refused; a size such as 40000 is written as
    // its bit pattern and read back unsigned by readInfoText.
    if (b.size() > 65535) throw kv::Error(kv::uiText("A text of the document information is too long to be saved"));
    WriteStreamWord(s, qint16(quint16(b.size())));
    WriteStreamBytes(s, b);
}

double readDouble(QIODevice &s)
{
    const QByteArray b = ReadStreamBytes(s, 8);
    quint64 bits = 0;
    // Assembles the 8 bytes least significant first, so the stored order does not depend on the
    // host's byte order. memcpy then reinterprets the bits as the double.
    for (int i = 0; i < 8; ++i) bits |= quint64(quint8(b[i])) << (8 * i);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

void writeDouble(QIODevice &s, double d)
{
    quint64 bits;
    // Inverse of readDouble: the double's bits are written as 8 bytes, least significant first.
    std::memcpy(&bits, &d, 8);
    QByteArray b(8, '\0');
    for (int i = 0; i < 8; ++i) b[i] = char((bits >> (8 * i)) & 0xFF);
    WriteStreamBytes(s, b);
}


QString cannotOpen(const QString &fileName)
{
    return kv::uiText("Cannot open file \"%1\".").arg(QDir::toNativeSeparators(fileName));
}

// A template or prepared report written whole or not at all, a failure told
// with its reason.
void saveWhole(const QString &fileName, const QByteArray &bytes)
{
    QString reason;
    // A directory is refused before the atomic save is tried. A failed save raises with the reason
    // SaveFileAtomically gave.
    if (QFileInfo(fileName).isDir()) throw kv::Error(rpWriteFailureText(fileName));
    if (!kv::SaveFileAtomically(fileName, bytes, &reason)) throw kv::Error(kv::WriteErrorText(fileName, reason));
}

} // namespace

// ---------------------------------------------------------------- the report's template state

TrpReportBase::TrpReportBase()
    : Now(rpNowAsDays), m_pages(this), m_emfPages(std::make_unique<TrpEMFPages>(this))
{
    // Now is already set by the initializer list, so ResetDocumentInfo stamps both dates. The new
    // report starts with one page under a unique name.
    FileName = LoadEngineString(55209);
    ResetDocumentInfo();
    m_pages.Add();
    m_pages.GetPage(0)->Name = m_pages.UniquePageName();
}

TrpReportBase::~TrpReportBase()
{
    TrpObjectState &st = rpObjects();
    // Clears the shared report pointer only when it is this report, so another report set there is
    // left alone.
    if (st.Report == this) st.Report = nullptr;
    // The prepared pages are released before the template pages are cleared.
    m_emfPages.reset();
    m_pages.Clear();
}

void TrpReportBase::ResetDocumentInfo()
{
    Info = TrpDocumentInfo();
    // Without a clock, both dates are 0.
    Info.CreationDate = Info.LastChange = Now ? Now() : 0;
}

void TrpReportBase::ClearTemplate()
{
    // Leaves zero pages; the readers add a page afterwards when none was read. Info, FileName and
    // PrinterName are not touched here.
    m_pages.Clear();
    m_dictionary.Clear();
    DoublePassReport = false;
    PrintToDefault = true;
}

void TrpReportBase::ShowError(const QString &text)
{
    LastError = text;
    if (ErrorHook) ErrorHook(text);
}

TrpView *TrpReportBase::FindObject(const QString &name)
{
    // Pages are searched in order, and the first view with the name wins.
    for (int i = 0; i < m_pages.Count(); ++i)
        if (TrpView *v = m_pages.GetPage(i)->FindView(name)) return v;
    return nullptr;
}

// ---------------------------------------------------------------- reading

void TrpReportBase::readPagesBlock(QIODevice &s, int version, QStringList &missing, QStringList &damaged)
{
    // The stream size is the upper bound for the end positions of version 24+ entries.
    const qint64 size = s.size();
    // Tags are read while the stream has bytes: a template without the end
    // tag (and the document information after it) is whole.
    while (!s.atEnd()) {
        const quint8 tag = ReadStreamByte(s);
        if (tag == kTagEnd) return;
        if (tag == kTagPage) {
            TrpPage *page = m_pages.Add();
            page->ReadTemplateRecord(s, version);
            if (page->Name.isEmpty()) page->Name = m_pages.UniquePageName();
            continue;
        }
        if (tag == kTagDictionary) {
            m_dictionary.LoadFromStream(s, version);
            continue;
        }
        if (tag == kTagExtension) {
            // No extension hook here: the block is empty, the end tag after it
            // is consumed and the pages block ends.
            if (!s.atEnd()) ReadStreamByte(s);
            return;
        }
        if (tag > 10) badTemplate();

        int type = tag;
        QString className;
        // Only add-in entries carry a class name; for the other types the name stays empty and
        // CreateObject goes by the type code.
        if (type == rpgtAddIn) className = ReadStreamString(s, version);
        bool framedMemo = false;
        // The two lookup-control class names are read as TrpDBLookupControl. A framed memo is read
        // as a plain memo whose 8 trailing bytes are skipped after it loads.
        const QString upperName = kv::upperCase(className);
        if (upperName == QLatin1String("TRPBDELOOKUPCONTROL") || upperName == QLatin1String("TRPIBXLOOKUPCONTROL"))
            className = QStringLiteral("TrpDBLookupControl");
        else if (upperName == QLatin1String("TRPFRAMEDMEMOVIEW")) {
            type = rpgtMemo;
            framedMemo = true;
        }
        // The page byte indexes pages already read, so every page record must come before the
        // objects on it. writePagesBlock writes all pages first.
        const int pageNo = ReadStreamByte(s);
        TrpPage *page = m_pages.GetPage(pageNo);
        if (!page) badTemplate();
        rpObjects().CurPage = page;
        TrpView *view = nullptr;
        try {
            if (std::unique_ptr<TrpView> created = CreateObject(type, className)) view = page->AddView(std::move(created));
        } catch (const EClassNotFound &) {
            // For version 24 and later, reading goes on: the end position lets the unknown
            // object's bytes be skipped.
            missing << className;
            // Before version 24 the record's length is unknown: what follows cannot be
            // read, so the pages block ends here and what was read so far stays.
            if (version < 24) return;
        }
        // -1 stands for an unknown end (before version 24); seeks are made only for a known end.
        qint64 end = -1;
        if (version >= 24) {
            // An absolute stream position, patched in by writePagesBlock after the object was
            // saved.
            end = ReadStreamInteger(s);
            // Without a sound end position nothing after this entry can be found.
            if (end <= s.pos() || end > size) badTemplate();
        }
        if (!view) {
            // Types 5 to 9 and unknown classes: nothing to read.
            if (end >= 0) s.seek(end);
            continue;
        }
        try {
            view->LoadFromStream(s);
            if (framedMemo) ReadStreamBytes(s, 8);
        } catch (const kv::Error &) {
            // The damaged object stays on its page under its name; the load says so once.
            if (view->Name.isEmpty()) view->CreateUniqueName();
            damaged << view->Name;
        }
        // The name is set again through SetProperty, also for a damaged object that was just given
        // a unique name.
        view->SetProperty(QStringLiteral("Name"), view->Name);
        // Seeking to the recorded end skips bytes the object left unread, or steps back over bytes
        // it read too far.
        if (end >= 0 && s.pos() != end) s.seek(end);
    }
}

bool TrpReportBase::LoadFromStream(QIODevice &s, bool memoryStream)
{
    // Every read starts out as Whole; readTemplate overwrites this only on the ways it gives up or
    // reports.
    m_lastRead = TrpTemplateRead::Whole;
    return readTemplate(s, memoryStream);
}

bool TrpReportBase::readTemplate(QIODevice &s, bool memoryStream)
{
    ReportScope rs(this);
    TrpObjectState &st = rpObjects();
    m_dictionary.Clear();
    if (s.atEnd()) {
        m_lastRead = TrpTemplateRead::Empty;
        return false;
    }
    const qint64 start = s.pos();
    int version = ReadStreamByte(s);
    // Below 21 the first byte is no version, so the stream is rewound and that byte becomes part
    // of the PrintToDefault word.
    if (version < 21) {
        version = 21;
        s.seek(start);
    }
    st.ErrorFlag = false;
    st.PendingErrorText.clear();
    // A newer version is refused before the pages are cleared, so they stay as they were.
    if (version > kVersion) {
        m_lastRead = TrpTemplateRead::Unsupported;
        ShowError(LoadEngineString(55345));
        return false;
    }
    VersionScope vs(version);
    QStringList missing, damaged;
    // A template read back after a build keeps the margins its views were laid out for.
    std::vector<std::optional<std::array<qint32, 4>>> designed, atLeast;
    // Only for memory streams: each page's margin settings are saved by index and put back after
    // reading, on as many pages as both counts allow.
    if (memoryStream)
        for (int p = 0; p < m_pages.Count(); ++p) {
            designed.push_back(m_pages.GetPage(p)->DesignedMargins);
            atLeast.push_back(m_pages.GetPage(p)->MarginsAtLeast);
        }
    try {
        ClearTemplate();
        // Any nonzero word means true; SaveToStream writes -1 for true.
        PrintToDefault = ReadStreamWord(s) != 0;
        DoublePassReport = ReadStreamWord(s) != 0;
        QString printer = ReadStreamString(s, version);
        // A single character 1 stands for the virtual printer and is turned into its engine text;
        // SaveToStream maps it back.
        if (printer == QString(QChar(1))) printer = LoadEngineString(55007);
        ChangePrinter(printer);
        readPagesBlock(s, version, missing, damaged);
        // Missing components end the read: the pending error text is dropped, at least one page is
        // ensured, and neither the Loaded calls nor the document information happen.
        if (!missing.isEmpty()) {
            QString text = kv::uiText("Report contains the following non-plugged components:") + QLatin1Char('\r');
            for (const QString &n : missing) text += readableName(n) + QLatin1Char('\r');
            text += kv::uiText("You must include these components into your project.");
            st.PendingErrorText.clear();
            if (m_pages.Count() == 0) m_pages.Add();
            m_lastRead = TrpTemplateRead::MissingClasses;
            ShowError(text);
            return false;
        }
        // HoldViewsToPaper and Loaded run only after the whole pages block was read.
        for (int p = 0; p < m_pages.Count(); ++p) {
            m_pages.GetPage(p)->HoldViewsToPaper();
            for (const auto &v : m_pages.GetPage(p)->Views()) v->Loaded();
        }
        // Damaged objects are reported, but reading goes on and the template still counts as
        // taken.
        if (!damaged.isEmpty()) {
            m_lastRead = TrpTemplateRead::DamagedObjects;
            QString text = LoadEngineString(55345) + QLatin1Char('\r');
            for (const QString &n : damaged) text += QLatin1Char('"') + readableName(n) + QStringLiteral("\"\r");
            ShowError(text);
        }
        // The document information is optional; without it the defaults apply, with the current
        // time.
        if (!s.atEnd()) {
            TrpDocumentInfo info;
            info.Comment = readInfoText(s);
            info.Name = readInfoText(s);
            info.Author = readInfoText(s);
            info.VMajor = readInfoText(s);
            info.VMinor = readInfoText(s);
            info.VRelease = readInfoText(s);
            info.VBuild = readInfoText(s);
            // The password is stored as hexadecimal text of its CP1251 bytes.
            info.Password = kv::fromCp1251(FromHexText(readInfoText(s)));
            info.Marker = ReadStreamByte(s);
            info.Protected = ReadStreamByte(s) != 0;
            info.CreationDate = readDouble(s);
            info.LastChange = readDouble(s);
            Info = info;
        } else {
            ResetDocumentInfo();
        }
    } catch (const kv::Error &) {
        // Any kv::Error, EBadTemplate included, leaves one empty uniquely named page.
        m_pages.Clear();
        m_pages.Add()->Name = m_pages.UniquePageName();
        m_lastRead = TrpTemplateRead::Damaged;
        ShowError(LoadEngineString(55345));
        return false;
    }
    if (m_pages.Count() == 0) m_pages.Add()->Name = m_pages.UniquePageName();
    for (int p = 0; p < m_pages.Count() && p < int(designed.size()); ++p) {
        m_pages.GetPage(p)->DesignedMargins = designed[size_t(p)];
        m_pages.GetPage(p)->MarginsAtLeast = atLeast[size_t(p)];
    }
    if (Info.Protected && !memoryStream) {
        QString typed;
        // Without a dialog set, the prompt counts as cancelled. The typed text must equal the
        // password exactly.
        const bool ok = PasswordDialog && PasswordDialog(typed);
        if (!ok || typed != Info.Password) {
            // With OK, a wrong password is Refused; otherwise the prompt was Cancelled. Either way
            // the report is reset to an untitled single page.
            m_lastRead = ok ? TrpTemplateRead::PasswordRefused : TrpTemplateRead::PasswordCancelled;
            ResetDocumentInfo();
            FileName = LoadEngineString(55209);
            m_pages.Clear();
            m_pages.Add()->Name = m_pages.UniquePageName();
            return false;
        }
    }
    return true;
}

bool TrpReportBase::LoadFromFile(const QString &fileName)
{
    // A missing path or a directory returns false without an error shown and without changing
    // LastRead.
    if (!QFileInfo(fileName).isFile()) return false;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        m_lastRead = TrpTemplateRead::CannotOpen;
        ShowError(cannotOpen(fileName));
        return false;
    }
    // Named before reading: a refused password renames the report "Untitled".
    FileName = fileName;
    // The result is not passed on: once the file opened, this returns true, and LastRead tells how
    // the read ended.
    LoadFromStream(f);
    return true;
}

// ---------------------------------------------------------------- writing

void TrpReportBase::writePagesBlock(QIODevice &s)
{
    // A page number is one byte in an object entry.
    if (m_pages.Count() > 256)
        throw kv::Error(kv::uiText("A report of more than 256 pages cannot be saved"));
    // All page records go before any object entry, as readPagesBlock needs each object's page to
    // exist already.
    for (int p = 0; p < m_pages.Count(); ++p) {
        WriteStreamByte(s, kTagPage);
        m_pages.GetPage(p)->WriteTemplateRecord(s);
    }
    for (int p = 0; p < m_pages.Count(); ++p) {
        for (const auto &v : m_pages.GetPage(p)->Views()) {
            WriteStreamByte(s, v->TypeCode);
            if (v->TypeCode == rpgtAddIn) WriteStreamString(s, v->ClassName());
            WriteStreamByte(s, quint8(p));
            // A placeholder for the entry's end position, overwritten once the object is saved.
            const qint64 at = s.pos();
            WriteStreamInteger(s, 0);
            // The view is saved in its template form, and its flag is restored on both the success
            // and the failure path.
            const bool wasPrepared = v->InPreparedPage;
            v->InPreparedPage = false;
            try {
                v->SaveToStream(s);
            } catch (const kv::Error &err) {
                v->InPreparedPage = wasPrepared;
                throw kv::Error(kv::uiText("Object \"%1\": %2").arg(v->Name, err.message()));
            }
            v->InPreparedPage = wasPrepared;
            const qint64 end = s.pos();
            // The end position must fit the 32-bit integer the entry holds.
            if (end > 0x7FFFFFFF) throw kv::Error(kv::uiText("The report is too large to be saved"));
            s.seek(at);
            WriteStreamInteger(s, qint32(end));
            s.seek(end);
        }
    }
}

// Written in the order readTemplate expects: version, two flag words, printer, pages, dictionary,
// end tag, document information.
void TrpReportBase::SaveToStream(QIODevice &s)
{
    ReportScope rs(this);
    VersionScope vs(kVersion);
    WriteStreamByte(s, kVersion);
    WriteStreamWord(s, PrintToDefault ? -1 : 0);
    WriteStreamWord(s, DoublePassReport ? -1 : 0);
    WriteStreamString(s, PrinterName == LoadEngineString(55007) ? QString(QChar(1)) : PrinterName);
    writePagesBlock(s);
    WriteStreamByte(s, kTagDictionary);
    m_dictionary.SaveToStream(s);
    WriteStreamByte(s, kTagEnd);
    writeInfoText(s, Info.Comment);
    writeInfoText(s, Info.Name);
    writeInfoText(s, Info.Author);
    writeInfoText(s, Info.VMajor);
    writeInfoText(s, Info.VMinor);
    writeInfoText(s, Info.VRelease);
    writeInfoText(s, Info.VBuild);
    writeInfoText(s, ToHexText(kv::toCp1251(Info.Password)));
    // The marker is always written as 88, whatever Info.Marker holds.
    WriteStreamByte(s, 88);
    WriteStreamByte(s, Info.Protected ? 1 : 0);
    writeDouble(s, Info.CreationDate);
    // LastChange is updated as the stream is written, even when the later file save fails.
    Info.LastChange = Now ? Now() : 0;
    writeDouble(s, Info.LastChange);
}

void TrpReportBase::SaveToFile(const QString &fileName)
{
    // The whole template is built in memory first, and FileName changes only after the save
    // succeeded.
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    SaveToStream(buf);
    saveWhole(fileName, buf.data());
    FileName = fileName;
}

// ---------------------------------------------------------------- prepared files

void TrpReportBase::LoadPrepared(const QString &fileName)
{
    QFile f(fileName);
    if (!QFileInfo(fileName).isFile() || !f.open(QIODevice::ReadOnly)) throw kv::Error(cannotOpen(fileName));
    ReportScope rs(this);
    try {
        // A file of no pages would leave the preview nothing to show.
        m_emfPages->ReadPreparedFile(f, true);
    } catch (const kv::Error &e) {
        // The reader's message follows the file name on a new line.
        throw kv::Error(kv::uiText("The file \"%1\" cannot be opened as a prepared report.")
                            .arg(QDir::toNativeSeparators(fileName)) + QLatin1Char('\r') + e.message());
    }
    PreparedFromFile = true;
    // An empty printer name from the file leaves the printer unchanged.
    if (!m_emfPages->PrinterName.isEmpty()) ChangePrinter(m_emfPages->PrinterName);
}

void TrpReportBase::SavePrepared(const QString &fileName)
{
    ReportScope rs(this);
    // The report's printer is stored in the prepared pages so the file carries it.
    m_emfPages->PrinterName = PrinterName;
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    m_emfPages->WritePreparedFile(buf);
    saveWhole(fileName, buf.data());
}
