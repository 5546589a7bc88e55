/*
 * Keeps the process's one engine printer and turns prepared report pages into a print job. A
 * static table maps paper codes to sizes in tenths of a millimetre, and rpQtPageSize turns codes
 * into Qt page sizes. TrpPrinter takes its paper and bin lists either from a print system's
 * profile or, for the virtual printer, from that table, and it remembers the last applied paper so
 * a refused paper falls back to it. rpPrintPages parses the page list, draws each chosen sheet
 * through the caller's drawer into a PDF, and checks that the PDF is complete. Only then does it
 * commit the file or submit it to a queue, with the engine printer's Printing flag set throughout
 * so that settings stay fixed.
 */
#include "report/output/printer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/error.h"
#include "platform/savefile.h"
#include "platform/text.h"
#include "report/core/canvas.h"
#include "report/core/utils.h"
#include "report/core/value.h"

namespace {

// Every size conversion in this file rounds through kv::roundHalfEven and then narrows to int.
int rnd(double v) { return int(kv::roundHalfEven(v)); }

} // namespace

// 254 tenths of a millimetre make an inch; rpUnitsPerInch is a double, so nothing is cut by
// integer division. A4 width 2100 gives 2100 * 91.6256 / 254 = 757.54, which rounds to 758.
int rpTenthsMmToUnits(int tenths) { return rnd(tenths * rpUnitsPerInch / 254); }
// This is not the exact inverse of rpTenthsMmToUnits: 758 units give 758 * 50 / 18 = 2105.6, which
// rounds to 2106, not back to 2100.
int rpUnitsToTenthsMm(int units) { return rnd(units * 10.0 * 5 / 18); }

// ---------------------------------------------------------------- paper table
const QVector<TrpPaper> &rpStandardPapers()
{
    // The table is built once, on the first call, by a function-local static. Every caller gets
    // the same vector, so pointers from rpFindStandardPaper stay valid for the life of the
    // process.
    static const QVector<TrpPaper> table = [] {
        // Widths and heights are in tenths of a millimetre as each row lists them, so Ledger is
        // wider than tall. The custom row is 0 x 0.
        struct Row { int code; const char *name; int w, h; };
        // Names stand in for engine texts 55008-55074 when those are not localised.
        static const Row rows[] = {
            {1, "Letter, 8 1/2 x 11\"", 2159, 2794}, {2, "Letter small, 8 1/2 x 11\"", 2159, 2794},
            {3, "Tabloid, 11 x 17\"", 2794, 4318}, {4, "Ledger, 17 x 11\"", 4318, 2794},
            {5, "Legal, 8 1/2 x 14\"", 2159, 3556}, {6, "Statement, 5 1/2 x 8 1/2\"", 1397, 2159},
            {7, "Executive, 7 1/4 x 10 1/2\"", 1842, 2667}, {8, "A3 297 x 420 mm", 2970, 4200},
            {9, "A4 210 x 297 mm", 2100, 2970}, {10, "A4 small sheet, 210 x 297 mm", 2100, 2970},
            {11, "A5 148 x 210 mm", 1480, 2100}, {12, "B4 250 x 354 mm", 2500, 3540},
            {13, "B5 182 x 257 mm", 1820, 2570}, {14, "Folio, 8 1/2 x 13\"", 2159, 3302},
            {15, "Quarto Sheet, 215 x 275 mm", 2150, 2750}, {16, "10 x 14\"", 2540, 3556},
            {17, "11 x 17\"", 2794, 4318}, {18, "Note, 8 1/2 x 11\"", 2159, 2794},
            {19, "9 Envelope, 3 7/8 x 8 7/8\"", 984, 2254}, {20, "#10 Envelope, 4 1/8  x 9 1/2\"", 1048, 2413},
            {21, "#11 Envelope, 4 1/2 x 10 3/8\"", 1143, 2635}, {22, "#12 Envelope, 4 3/4 x 11\"", 1207, 2794},
            {23, "#14 Envelope, 5 x 11 1/2\"", 1270, 2921}, {24, "C Sheet, 17 x 22\"", 4318, 5588},
            {25, "D Sheet, 22 x 34\"", 5588, 8636}, {26, "E Sheet, 34 x 44\"", 8636, 11176},
            {27, "DL Envelope, 110 x 220 mm", 1100, 2200}, {28, "C5 Envelope, 162 x 229 mm", 1620, 2290},
            {29, "C3 Envelope,  324 x 458 mm", 3240, 4580}, {30, "C4 Envelope,  229 x 324 mm", 2290, 3240},
            {31, "C6 Envelope,  114 x 162 mm", 1140, 1620}, {32, "C65 Envelope, 114 x 229 mm", 1140, 2290},
            {33, "B4 Envelope,  250 x 353 mm", 2500, 3530}, {34, "B5 Envelope,  176 x 250 mm", 1760, 2500},
            {35, "B6 Envelope,  176 x 125 mm", 1760, 1250}, {36, "Italy Envelope, 110 x 230 mm", 1100, 2300},
            {37, "Monarch Envelope, 3 7/8 x 7 1/2\"", 984, 1905}, {38, "6 3/4 Envelope, 3 5/8 x 6 1/2\"", 920, 1651},
            {39, "US Std Fanfold, 14 7/8 x 11\"", 3778, 2794}, {40, "German Std Fanfold, 8 1/2 x 12\"", 2159, 3048},
            {41, "German Legal Fanfold, 8 1/2 x 13\"", 2159, 3302}, {42, "B4 (ISO) 250 x 353 mm", 2500, 3530},
            {43, "Japanese Postcard 100 x 148 mm", 1000, 1480}, {44, "9 x 11\"", 2286, 2794},
            {45, "10 x 11\"", 2540, 2794}, {46, "15 x 11\"", 3810, 2794},
            {47, "Envelope Invite 220 x 220 mm", 2200, 2200}, {50, "Letter Extra 9 \\275 x 12\"", 2355, 3048},
            {51, "Legal Extra 9 \\275 x 15\"", 2355, 3810}, {52, "Tabloid Extra 11.69 x 18\"", 2969, 4572},
            {53, "A4 Extra 9.27 x 12.69\"", 2354, 3223}, {54, "Letter Transverse 8 \\275 x 11\"", 2101, 2794},
            {55, "A4 Transverse 210 x 297 mm", 2100, 2970}, {56, "Letter Extra Transverse 9\\275 x 12\"", 2355, 3048},
            {57, "SuperA/SuperA/A4 227 x 356 mm", 2270, 3560}, {58, "SuperB/SuperB/A3 305 x 487 mm", 3050, 4870},
            {59, "Letter Plus 8.5 x 12.69\"", 2159, 3223}, {60, "A4 Plus 210 x 330 mm", 2100, 3300},
            {61, "A5 Transverse 148 x 210 mm", 1480, 2100}, {62, "B5 (JIS) Transverse 182 x 257 mm", 1820, 2570},
            {63, "A3 Extra 322 x 445 mm", 3220, 4450}, {64, "A5 Extra 174 x 235 mm", 1740, 2350},
            {65, "B5 (ISO) Extra 201 x 276 mm", 2010, 2760}, {66, "A2 420 x 594 mm", 4200, 5940},
            {67, "A3 Transverse 297 x 420 mm", 2970, 4200}, {68, "A3 Extra Transverse 322 x 445 mm", 3220, 4450},
            {256, "Custom size", 0, 0},
        };
        QVector<TrpPaper> t;
        // Texts follow row order, not codes: code 47 takes 55054, and code 50 takes 55055 because
        // codes 48 and 49 have no rows.
        int text = 55008;
        for (const Row &r : rows) {
            QString name = LoadEngineString(text++);
            // An empty engine text falls back to the built-in name.
            if (name.isEmpty()) name = QString::fromUtf8(r.name);
            t.append({r.code, name, r.w, r.h});
        }
        return t;
    }();
    return table;
}

// Linear search; the first row with the code wins. Returns nullptr for codes without a row, such
// as 48. Code 256 is found with a 0 x 0 size.
const TrpPaper *rpFindStandardPaper(int code)
{
    for (const TrpPaper &p : rpStandardPapers())
        if (p.Code == code) return &p;
    return nullptr;
}

// A code Qt knows by its Windows id ignores width, height and orientation. Any other code, and the
// custom code, builds a size from width and height.
QPageSize rpQtPageSize(int paperSize, int width, int height, int orientation)
{
    if (paperSize != rpCustomPaper) {
        const QPageSize::PageSizeId id = QPageSize::id(paperSize);
        if (id != QPageSize::Custom) return QPageSize(id);
    }
    // A non-positive size yields an invalid QPageSize, which rpPrintPages rejects before it
    // creates any output.
    if (width <= 0 || height <= 0) return QPageSize();
    // Sizes come as oriented; the page size is the portrait sheet.
    int w = width, h = height;
    // Landscape 2970 x 2100 becomes 210 x 297 mm. A portrait sheet that is wider than tall is kept
    // as given.
    if (orientation == 1 && w > h) std::swap(w, h);
    // ExactMatch keeps Qt from snapping a custom size to a nearby standard one.
    return QPageSize(QSizeF(w / 10.0, h / 10.0), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

// ---------------------------------------------------------------- engine printer
namespace {

QString defaultBinName()
{
    const QString t = LoadEngineString(55435);
    return t.isEmpty() ? QStringLiteral("Default") : t;
}

} // namespace

// The list holds only the virtual entry, so index 0 is virtual. useVirtual fills the paper lists
// from the table for the default A4 fields.
TrpPrinter::TrpPrinter()
{
    m_printers << LoadEngineString(55007);
    m_index = 0;
    useVirtual();
}

TrpPrinter::~TrpPrinter() = default;

// A null platform leaves AssignPrinter with no names, and so only the virtual printer.
void TrpPrinter::SetPlatform(std::unique_ptr<kv::PrintSystem> platform)
{
    m_platform = std::move(platform);
    AssignPrinter();
}

// m_calls counts each query to the platform. DefaultPrinter is asked only when at least one
// printer exists.
void TrpPrinter::AssignPrinter()
{
    QStringList names;
    QString def;
    if (m_platform) {
        ++m_calls;
        names = m_platform->PrinterNames();
        if (!names.isEmpty()) {
            ++m_calls;
            def = m_platform->DefaultPrinter();
        }
    }
    // The virtual entry is always appended last, which is what VirtualPrinterIndex and IsVirtual
    // rely on.
    m_printers = names;
    m_printers << LoadEngineString(55007);
    if (names.isEmpty()) {
        m_index = VirtualPrinterIndex();
        useVirtual();
        return;
    }
    // A default that is unknown or not in the list picks the first platform printer. ReadSettings
    // can still fall back to virtual if that printer cannot be read.
    const int i = int(names.indexOf(def));
    m_index = i < 0 ? 0 : i;
    ReadSettings();
}

void TrpPrinter::RefreshPrinters()
{
    if (!m_platform) return;
    ++m_calls;
    const QStringList names = m_platform->PrinterNames();
    const bool wasVirtual = IsVirtual();
    // The current name is read before the list is replaced, so the printer can be found again by
    // name.
    const QString current = PrinterName();
    m_printers = names;
    m_printers << LoadEngineString(55007);
    // A virtual current printer stays virtual even if a platform printer has the virtual entry's
    // name. A printer found again only moves its index; its profile and paper are not reread.
    const int i = wasVirtual ? -1 : int(names.indexOf(current));
    if (i >= 0) {
        m_index = i;
    } else {
        m_index = VirtualPrinterIndex();
        // An already-virtual printer keeps its lists and paper and only follows the entry to the
        // new end. A printer that disappeared resets to the virtual lists.
        if (!wasVirtual) useVirtual();
    }
}

QString TrpPrinter::PrinterName() const
{
    // An index outside the list gives an empty name.
    return m_index >= 0 && m_index < m_printers.size() ? m_printers[m_index] : QString();
}

void TrpPrinter::SetPrinterIndex(int index)
{
    // Reselecting the current index does nothing, so it never rereads the printer.
    if (index == m_index || index < 0 || index >= m_printers.size()) return;
    m_index = index;
    if (IsVirtual())
        useVirtual();
    else
        ReadSettings();
}

void TrpPrinter::ReadSettings()
{
    // Without a platform, any index is forced back to the virtual printer.
    if (IsVirtual() || !m_platform) {
        m_index = VirtualPrinterIndex();
        useVirtual();
        return;
    }
    kv::PrinterProfile profile;
    ++m_calls;
    if (!m_platform->ReadPrinter(PrinterName(), profile)) {
        // A printer that cannot be read gives way to the virtual printer.
        m_index = VirtualPrinterIndex();
        useVirtual();
        return;
    }
    useProfile(profile);
}

// The profile replaces the paper lists, the paper and the orientation. If the profile does not
// list its own paper, PaperWidth and PaperHeight keep their earlier values. The default bin is put
// first in the bin lists, and the result becomes the fallback paper.
void TrpPrinter::useProfile(const kv::PrinterProfile &profile)
{
    m_profile = profile;
    PaperCodes.clear();
    PaperNames.clear();
    for (const kv::PrinterPaper &p : profile.Papers) {
        PaperCodes.append(p.Code);
        PaperNames.append(p.Name);
    }
    PaperSize = profile.PaperSize;
    Orientation = profile.Orientation;
    if (const kv::PrinterPaper *p = profile.FindPaper(PaperSize)) {
        PaperWidth = Orientation == 1 ? p->Height : p->Width;
        PaperHeight = Orientation == 1 ? p->Width : p->Height;
    }
    Bin = profile.Bin;
    BinCodes = QVector<int>{rpDefaultBin} + profile.BinCodes;
    BinNames = QStringList{defaultBinName()} + profile.BinNames;
    rememberPaper();
}

// PaperSize, Orientation and Bin are kept as they were; only the lists and the sheet size come
// from the table.
void TrpPrinter::useVirtual()
{
    m_profile = kv::PrinterProfile();
    PaperCodes.clear();
    PaperNames.clear();
    for (const TrpPaper &p : rpStandardPapers()) {
        PaperCodes.append(p.Code);
        PaperNames.append(p.Name);
    }
    BinCodes = {rpDefaultBin};
    BinNames = {defaultBinName()};
    applyVirtualPaper();
    rememberPaper();
}

// A custom code keeps the size as given. Code 9 landscape becomes 2970 x 2100. A code absent from
// the table also keeps its given size.
void TrpPrinter::applyVirtualPaper()
{
    if (PaperSize == rpCustomPaper) return;
    if (const TrpPaper *p = rpFindStandardPaper(PaperSize)) {
        PaperWidth = p->Width;
        PaperHeight = p->Height;
        if (Orientation == 1) std::swap(PaperWidth, PaperHeight);
    }
}

void TrpPrinter::applyProfilePaper()
{
    // What the printer would answer: a paper it offers with its own size, a
    // custom size as asked; a paper it lacks is refused and the last one stays.
    if (PaperSize != rpCustomPaper) {
        // When the paper is refused, the last accepted paper comes back. If the profile lacks that
        // one too, its remembered width and height stay, unswapped.
        const kv::PrinterPaper *p = m_profile.FindPaper(PaperSize);
        if (!p) {
            PaperSize = m_last.Size;
            PaperWidth = m_last.Width;
            PaperHeight = m_last.Height;
            p = m_profile.FindPaper(PaperSize);
        }
        if (p) {
            PaperWidth = Orientation == 1 ? p->Height : p->Width;
            PaperHeight = Orientation == 1 ? p->Width : p->Height;
        }
    }
    // A bin that is neither the default nor in BinCodes gives way to the last accepted bin.
    if (Bin != rpDefaultBin && !BinCodes.contains(Bin)) Bin = m_last.Bin;
}

void TrpPrinter::ApplySettings()
{
    if (IsVirtual() || !m_platform)
        applyVirtualPaper();
    else
        applyProfilePaper();
    rememberPaper();
}

// Orientation is not recorded, so a refused paper keeps the orientation that was asked for.
void TrpPrinter::rememberPaper() { m_last = {PaperSize, PaperWidth, PaperHeight, Bin}; }

// Different codes are never equal. Custom sizes may differ by one tenth of a millimetre (2100
// matches 2101) and ignore the bin. Standard codes ignore the size, and a default bin matches any
// current bin.
bool TrpPrinter::IsEqualTo(int paperSize, int width, int height, int orientation, int bin) const
{
    if (paperSize != PaperSize) return false;
    if (paperSize == rpCustomPaper && PaperSize == rpCustomPaper)
        return std::abs(width - PaperWidth) <= 1 && std::abs(height - PaperHeight) <= 1 && orientation == Orientation;
    return orientation == Orientation && (bin == Bin || bin == rpDefaultBin);
}

void TrpPrinter::SetPrinterInfo(int paperSize, int width, int height, int orientation, int bin, bool force)
{
    // While pages are being drawn, any change is ignored.
    if (Printing) return;
    // force applies the values even when they match. The values are stored first and then
    // corrected by ApplySettings, which may replace them.
    if (!force && IsEqualTo(paperSize, width, height, orientation, bin)) return;
    PaperSize = paperSize;
    PaperWidth = width;
    PaperHeight = height;
    Orientation = orientation;
    Bin = bin;
    ApplySettings();
}

void TrpPrinter::FillPageMetrics(TrpPageMetrics &m) const
{
    m = TrpPageMetrics();
    // Virtual metrics use fixed 5 mm offsets, 50 tenths giving 18 units, and leave the device
    // fields at zero. A4 portrait gives 758 x 1071 with 722 x 1035 printable.
    if (IsVirtual() || !m_platform) {
        m.Width = rpTenthsMmToUnits(PaperWidth);
        m.Height = rpTenthsMmToUnits(PaperHeight);
        m.OffsetX = m.OffsetY = rpTenthsMmToUnits(50);
        m.PrintableWidth = m.Width - 2 * m.OffsetX;
        m.PrintableHeight = m.Height - 2 * m.OffsetY;
        return;
    }
    // The profile's Sheet and Printable rectangles are indexed by orientation, portrait first.
    const int o = Orientation == 1 ? 1 : 0;
    QRect sheet, printable;
    // A custom paper, or a code the profile lacks, is sized from the paper at the profile's DPI:
    // 2100 at 600 dpi gives 4961 pixels. CustomMargins trim left, top, right and bottom in that
    // order.
    const kv::PrinterPaper *p = PaperSize == rpCustomPaper ? nullptr : m_profile.FindPaper(PaperSize);
    if (p) {
        sheet = p->Sheet[o];
        printable = p->Printable[o];
    } else {
        sheet = QRect(0, 0, rnd(PaperWidth * m_profile.DpiX / 254.0), rnd(PaperHeight * m_profile.DpiY / 254.0));
        const int *e = m_profile.CustomMargins;
        printable = sheet.adjusted(e[0], e[1], -e[2], -e[3]);
    }
    // max(1, ...) guards against a zero DPI. kx is page units per device pixel, about 0.1527 at
    // 600 dpi.
    const double kx = rpUnitsPerInch / std::max(1, m_profile.DpiX), ky = rpUnitsPerInch / std::max(1, m_profile.DpiY);
    m.DeviceWidth = sheet.width();
    m.DeviceHeight = sheet.height();
    // Offsets are measured from the sheet's own origin, not from the device's.
    m.DeviceOffsetX = printable.left() - sheet.left();
    m.DeviceOffsetY = printable.top() - sheet.top();
    m.DevicePrintableWidth = printable.width();
    m.DevicePrintableHeight = printable.height();
    m.Width = rnd(m.DeviceWidth * kx);
    m.Height = rnd(m.DeviceHeight * ky);
    m.OffsetX = rnd(m.DeviceOffsetX * kx);
    m.OffsetY = rnd(m.DeviceOffsetY * ky);
    m.PrintableWidth = rnd(m.DevicePrintableWidth * kx);
    m.PrintableHeight = rnd(m.DevicePrintableHeight * ky);
}

bool TrpPrinter::PropertiesDialog(QWidget *parent)
{
    // Returns false for the virtual printer, without a platform, or when the platform's dialog
    // returns false. On success the whole profile, including paper and orientation, replaces the
    // current settings.
    if (IsVirtual() || !m_platform) return false;
    kv::PrinterProfile profile;
    ++m_calls;
    if (!m_platform->PropertiesDialog(PrinterName(), parent, profile)) return false;
    useProfile(profile);
    return true;
}

namespace {

// Both fields live in one function-local static, created on first use.
struct EnginePrinter
{
    TrpPrinter printer;
    // Code 9 is the table's A4 row.
    int defaultPaper = 9;
};

EnginePrinter &enginePrinter()
{
    static EnginePrinter p;
    return p;
}

} // namespace

TrpPrinter &rpPrinter() { return enginePrinter().printer; }
int rpDefaultPaperSize() { return enginePrinter().defaultPaper; }

// The paper is reset before SetPlatform, so a virtual fallback lays out A4 portrait;
// applyVirtualPaper then takes the width and height from the table. The default becomes whatever
// paper the assignment leaves, which is the profile's paper when a printer was read.
void rpAssignPrintSystem(std::unique_ptr<kv::PrintSystem> system)
{
    EnginePrinter &e = enginePrinter();
    // As at the start of the engine: A4 portrait until a printer says otherwise.
    TrpPrinter &p = e.printer;
    p.PaperSize = 9;
    p.Orientation = 0;
    p.Bin = rpDefaultBin;
    p.SetPlatform(std::move(system));
    // A printer without a readable paper keeps the virtual printer's A4.
    e.defaultPaper = p.PaperSize;
}

void TrpPrinter::Target(QPrinter &printer, const QString &pdfFile) const
{
    // The virtual printer passes an empty printer name and the PDF file name; a platform printer
    // is set up by the platform itself.
    if (IsVirtual()) kv::TargetPrinter(printer, QString(), pdfFile);
    else if (m_platform) m_platform->Target(printer, PrinterName());
    else kv::TargetPrinter(printer, PrinterName());
}

void rpTargetPrinter(QPrinter &printer, const QString &pdfFile)
{
    rpPrinter().Target(printer, pdfFile);
}

// ---------------------------------------------------------------- page lists
namespace {

// QChar::isDigit also accepts digits of other scripts, so any character above '9' is rejected as
// well. An empty item, or a number too large for qint64 (toLongLong fails), throws, and the
// message quotes the whole list. "0" is accepted and matches no page.
qint64 pageNumber(const QString &item, const QString &list)
{
    bool ok = !item.isEmpty();
    for (QChar c : item)
        if (!c.isDigit() || c.unicode() > '9') ok = false;
    qint64 v = 0;
    if (ok) v = item.toLongLong(&ok);
    // The whole list is named, with the hint of the print dialog: an empty
    // item (two commas in a row) has nothing to show by itself.
    if (!ok)
        throw EConvertError(kv::uiText("The page list \"%1\" is wrong.").arg(list) + QLatin1Char('\r') +
                            LoadEngineString(53048));
    return v;
}

} // namespace

// The message quotes the text as typed, spaces included. An empty list means every page. "2-" with
// 21 pages becomes "2-21". Only a dash that ends the whole text is filled, so "2-,5" and "-3"
// throw on their empty side. Items split at the first dash, so "1-2-3" fails on "2-3".
TrpPageList TrpPageList::Parse(const QString &text, int pageCount)
{
    TrpPageList list;
    QString t = text;
    t.remove(QLatin1Char(' '));
    if (t.isEmpty()) return list;
    if (t.endsWith(QLatin1Char('-'))) t += QString::number(pageCount);
    for (const QString &item : t.split(QLatin1Char(','))) {
        const qsizetype dash = item.indexOf(QLatin1Char('-'));
        if (dash < 0) {
            const qint64 n = pageNumber(item, text);
            list.m_ranges.append({n, n});
        } else {
            const qint64 a = pageNumber(item.left(dash), text);
            const qint64 b = pageNumber(item.mid(dash + 1), text);
            list.m_ranges.append({a, b});   // b < a selects nothing
        }
    }
    return list;
}

bool TrpPageList::Contains(int page) const
{
    // Ranges are inclusive and may overlap; any hit counts.
    for (const auto &r : m_ranges)
        if (page >= r.first && page <= r.second) return true;
    return false;
}

// ---------------------------------------------------------------- printing
QRect rpPrintableTarget(const QRect &page, const TrpPageMetrics &m, const qint32 margins[4], double kx, double ky)
{
    // Margins push the origin in and shrink the size. With OffsetX 18, a left margin of 20 and kx
    // 2, the left edge moves in by 76 pixels.
    return QRect(page.left() + rnd((m.OffsetX + margins[0]) * kx), page.top() + rnd((m.OffsetY + margins[1]) * ky),
                 rnd((m.PrintableWidth - margins[0] - margins[2]) * kx),
                 rnd((m.PrintableHeight - margins[1] - margins[3]) * ky));
}

namespace {

// Why no temporary file could be made in the system's folder, in the
// program's words (Qt's reason is the system's English text).
QString tempFolderReason(const QString &path, int err)
{
    // Checks run in order: missing or empty path, not a folder, not writable. Only then is the
    // system's own error used.
    const QFileInfo folder(path);
    if (path.isEmpty() || !folder.exists()) return kv::FileErrorReason(ENOENT);
    if (!folder.isDir()) return kv::FileErrorReason(ENOTDIR);
    if (!folder.isWritable()) return kv::FileErrorReason(EACCES);
    // An error of zero is reported as EIO.
    return kv::FileErrorReason(err != 0 ? err : EIO);
}

// The PDF writer tells no failed write (a full disk): its file then stops
// short of the "%%EOF" it ends with. 0 when the file is whole, else why it
// is not, as the system says when one more byte is written.
int unfinishedPdf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return ENOENT;
    const qint64 size = f.size();
    // The last 16 bytes are trimmed and must end with "%%EOF". A file shorter than 16 bytes counts
    // as unfinished.
    if (size >= 16 && f.seek(size - 16) && f.read(16).trimmed().endsWith("%%EOF")) return 0;
    f.close();
    // Writing one more byte brings out the system's error, such as a full disk. If the write
    // succeeds, the file still counts as unfinished, now reported as EIO.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return errno ? errno : EIO;
    const char byte = '\n';
    const int err = ::write(fd, &byte, 1) == 1 ? EIO : (errno ? errno : EIO);
    ::close(fd);
    return err;
}

// Where printed pages are drawn first: a PDF file that reaches its target
// only when the last page is done. For a file that is the file itself,
// written beside it and renamed; for a printer a temporary file handed to
// its queue. Dropped before that, it leaves nothing: no job, no file, an
// older file of the name as it was.
class PrintOutput
{
public:
    // A PDF output format means a file target named by the output file; otherwise the target is
    // the printer name. m_toFile is declared before m_name, which is why m_name's initialiser can
    // read it.
    explicit PrintOutput(const QPrinter &target)
        : m_toFile(target.outputFormat() == QPrinter::PdfFormat),
          m_name(m_toFile ? target.outputFileName() : target.printerName())
    {
        if (m_name.isEmpty()) throw kv::Error(LoadEngineString(55210));
        if (m_toFile) {
            m_file = std::make_unique<kv::SaveFileBeside>(m_name);
            // An empty temporary path means the file beside the target could not be made.
            if (m_file->TempPath().isEmpty()) throw kv::Error(kv::WriteErrorText(m_name, m_file->Reason()));
            m_path = m_file->TempPath();
        } else {
            // Qt names no folder when the one set is not there: then not the
            // root folder but a message.
            const QString system = QDir::tempPath();
            // TMPDIR is read only to name the folder in the message; the function throws before
            // using it.
            const QString folder = system.isEmpty() ? qEnvironmentVariable("TMPDIR") : system;
            if (system.isEmpty()) throw kv::Error(kv::WriteErrorText(folder, tempFolderReason(folder, 0)));
            m_temp.setFileTemplate(folder + QStringLiteral("/korvalt-print-XXXXXX.pdf"));
            // errno is cleared so that a failure which sets none is reported through
            // tempFolderReason as EIO.
            errno = 0;
            if (!m_temp.open()) {
                const int err = errno;
                throw kv::Error(kv::WriteErrorText(folder, tempFolderReason(folder, err)));
            }
            // Only the name is kept. The QTemporaryFile member keeps the file until PrintOutput is
            // destroyed, including when a stopped job returns without delivering.
            m_path = m_temp.fileName();
            m_temp.close();
        }
    }

    // The printer makes the copies of a print system's job; a file gets them as pages.
    bool MakesCopies() const { return !m_toFile; }
    const QString &Path() const { return m_path; }

    // Messages name the target file in file mode, and the temporary path in printer mode.
    void Deliver(const kv::PrintJob &job)
    {
        // Nothing cut short reaches the file or a queue.
        if (const int err = unfinishedPdf(m_path)) {
            const QString text = kv::WriteErrorText(m_toFile ? m_name : m_path, kv::FileErrorReason(err));
            throw kv::Error(m_toFile ? text : QStringLiteral("Печать не выполнена.\r") + text);
        }
        if (m_toFile) {
            if (!m_file->Commit()) throw kv::Error(kv::WriteErrorText(m_name, m_file->Reason()));
            return;
        }
        // The job goes through the engine printer's Submit, not through the caller's QPrinter.
        const QString reason = rpPrinter().Submit(m_name, m_path, job);
        if (!reason.isEmpty())
            throw kv::Error(LoadEngineString(55210) + QLatin1Char('\r') + m_name + QStringLiteral(": ") + reason);
    }

private:
    bool m_toFile;
    QString m_name;
    QString m_path;
    // Set only in file mode; m_temp is used only in printer mode.
    std::unique_ptr<kv::SaveFileBeside> m_file;
    QTemporaryFile m_temp;
};

} // namespace

QString TrpPrinter::Submit(const QString &printerName, const QString &pdfFile, const kv::PrintJob &job)
{
    // Without a platform the PDF goes to kv::SubmitPdfToPrinter.
    ++m_calls;
    return m_platform ? m_platform->Submit(printerName, pdfFile, job) : kv::SubmitPdfToPrinter(printerName, pdfFile, job);
}

// Pages come out in ascending order, each at most once, however the list repeats or overlaps.
// Numbers beyond pageCount are dropped. "1,3-5" with odd pages only, of 6, gives indexes 0, 2 and
// 4.
QList<int> rpChosenPages(const TrpPrintOptions &options, int pageCount)
{
    const TrpPageList list = TrpPageList::Parse(options.Pages, pageCount);
    QList<int> chosen;
    for (int n = 1; n <= pageCount; ++n) {
        if (!list.IsEmpty() && !list.Contains(n)) continue;
        if (options.OddEven == 1 && n % 2 == 0) continue;
        if (options.OddEven == 2 && n % 2 == 1) continue;
        chosen.append(n - 1);
    }
    return chosen;
}

QString rpNoChosenPageText(const QString &pages, int pageCount)
{
    // An empty list is shown as "1-N", for example when the odd/even filter leaves nothing.
    const QString list = pages.trimmed().isEmpty() ? QStringLiteral("1-%1").arg(pageCount) : pages.trimmed();
    return kv::uiText("The report has no page of the list \"%1\" (pages in the report: %2).")
        .arg(list, QString::number(pageCount));
}

int rpPrintPages(QPrinter &printer, const QList<TrpPrintPage> &pages, const TrpPrintOptions &options,
                 const TrpPageDrawer &draw)
{
    // Every chosen page's paper is checked before any output exists, so an invalid page leaves no
    // file behind.
    const QList<int> chosen = rpChosenPages(options, int(pages.size()));
    if (chosen.isEmpty()) return 0;
    for (int i : chosen) {
        const TrpPrintPage &p = pages[i];
        if (!rpQtPageSize(p.PaperSize, p.PaperWidth, p.PaperHeight, p.Orientation).isValid())
            throw kv::Error(LoadEngineString(55210));
    }

    PrintOutput output(printer);
    // Copies are clamped to 1..999.
    const int copies = std::clamp(options.Copies, 1, rpMaxCopies);
    // Collated, the pages go once per copy; not collated, a printer makes the
    // copies of each page and a file gets each page as many times.
    const int rounds = options.Collate ? copies : 1;
    // With 3 copies, not collated: a file gets each page 3 times in a row with job.Copies 1, while
    // a printer gets each page once with job.Copies 3. Collated, the whole run is drawn 3 times.
    const int eachPage = !options.Collate && !output.MakesCopies() ? copies : 1;
    kv::PrintJob job;
    job.Title = options.Title.isEmpty() ? LoadEngineString(55209) : options.Title;
    job.Copies = !options.Collate && output.MakesCopies() ? copies : 1;

    // Drawing uses its own QPrinter. Only resolution, creator and colour mode come from the
    // caller's printer, and the output is always the PDF at output.Path().
    QPrinter out(QPrinter::HighResolution);
    out.setResolution(printer.resolution());
    out.setOutputFormat(QPrinter::PdfFormat);
    out.setOutputFileName(output.Path());
    out.setDocName(job.Title);
    out.setCreator(printer.creator());
    out.setColorMode(printer.colorMode());
    // With full page and zero margins, paperRect starts at the sheet's corner.
    out.setFullPage(true);

    // The flag is cleared on return and on any exception, and it blocks SetPrinterInfo while draw
    // runs.
    struct PrintingFlag
    {
        PrintingFlag() { rpPrinter().Printing = true; }
        ~PrintingFlag() { rpPrinter().Printing = false; }
    } flag;

    auto layoutOf = [](const TrpPrintPage &p) {
        return QPageLayout(rpQtPageSize(p.PaperSize, p.PaperWidth, p.PaperHeight, p.Orientation),
                           p.Orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
    };
    // The job's media is named from the first chosen page only.
    const QPageLayout first = layoutOf(pages[chosen.first()]);
    job.Media = first.pageSize().key();
    out.setPageLayout(first);
    QPainter painter;
    if (!painter.begin(&out)) throw kv::Error(kv::WriteErrorText(output.Path(), QString()));
    int sheets = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int i : chosen) {
            for (int copy = 0; copy < eachPage; ++copy) {
                // A stop returns before Deliver, so no job or file is left. The count includes
                // every sheet drawn before the stop.
                if (options.Stopped && options.Stopped()) {
                    // Nothing of a stopped job goes anywhere.
                    painter.end();
                    return sheets;
                }
                const TrpPrintPage &p = pages[i];
                // The first sheet uses the layout set before begin. Later sheets set their layout
                // before newPage, so the new page gets it.
                if (sheets > 0) {
                    out.setPageLayout(layoutOf(p));
                    out.newPage();
                }
                const QRect paper = out.paperRect(QPrinter::DevicePixel).toRect();
                QRect target(0, 0, paper.width(), paper.height());
                // A page stretched to the printable area is drawn into it, as the preview shows it.
                if (!p.UseMargins && p.Metrics.Width > 0 && p.Metrics.Height > 0)
                    target = rpPrintableTarget(target, p.Metrics, p.Margins, double(paper.width()) / p.Metrics.Width,
                                               double(paper.height()) / p.Metrics.Height);
                TrpCanvas canvas(&painter, TrpCanvasKind::Printer);
                canvas.Font = rpPrinter().CanvasFont;
                // The drawer receives the 0-based index into pages and the rectangle in device
                // pixels.
                draw(i, canvas, TrpRect::fromQRect(target));
                ++sheets;
            }
        }
    }
    // Cancel on the last page stops the job as well.
    const bool stopped = options.Stopped && options.Stopped();
    // A failed end is ignored when the job was stopped, since nothing is delivered anyway.
    if (!painter.end() && !stopped) throw kv::Error(kv::WriteErrorText(output.Path(), QString()));
    if (!stopped) output.Deliver(job);
    return sheets;
}

void rpTakePrinterChoice(const QPrinter &chosen)
{
    TrpPrinter &engine = rpPrinter();
    const QString name = chosen.printerName();
    // Names match case-insensitively. When no name matches, the current printer stays, and a name
    // equal to the virtual entry selects the virtual printer.
    if (!name.isEmpty())
        for (int i = 0; i < engine.Printers().size(); ++i)
            if (engine.Printers()[i].compare(name, Qt::CaseInsensitive) == 0) {
                engine.SetPrinterIndex(i);
                break;
            }
    const QPageLayout layout = chosen.pageLayout();
    const QSizeF size = layout.pageSize().size(QPageSize::Millimeter);
    const int orientation = layout.orientation() == QPageLayout::Landscape ? 1 : 0;
    // A size without a Windows id becomes custom. The millimetre size carries no orientation,
    // which is passed separately, and the current bin is kept. force applies it even when it
    // matches.
    int code = layout.pageSize().windowsId();
    if (code <= 0) code = rpCustomPaper;
    engine.SetPrinterInfo(code, rnd(size.width() * 10), rnd(size.height() * 10), orientation, engine.Bin, true);
}
