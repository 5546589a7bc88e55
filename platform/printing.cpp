/*
 * Wraps Qt Print Support in the PrintSystem interface and sends finished PDF files straight to
 * CUPS. Every query to the print system bumps one shared atomic counter, which PrintSystemQueries
 * reports. ReadPrinter and PropertiesDialog both build a high-resolution QPrinter and pass it to
 * read(), which switches that one printer through each supported page size in both orientations to
 * collect the rectangles, measures a custom size for its margins, and then restores the starting
 * layout. PrintSystem's default Target and Submit forward to the free functions TargetPrinter and
 * SubmitPdfToPrinter.
 */
#include "platform/printing.h"

#include <QAtomicInt>
#include <QFile>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include <cups/cups.h>

#include <cmath>

namespace kv {

namespace {

// A function-local static, so the counter exists on first use from any caller; relaxed operations
// are enough because only the count is read, never an ordering with other data.
QAtomicInt &queries()
{
    static QAtomicInt n;
    return n;
}

void asked() { queries().fetchAndAddRelaxed(1); }

// The platform's bin codes of the paper sources.
int binCode(QPrinter::PaperSource s)
{
    // Sources with no code give 0, which read() treats as no bin to list.
    switch (s) {
    case QPrinter::OnlyOne: return 1;
    case QPrinter::Lower: return 2;
    case QPrinter::Middle: return 3;
    case QPrinter::Manual: return 4;
    case QPrinter::Envelope: return 5;
    case QPrinter::EnvelopeManual: return 6;
    case QPrinter::Auto: return 7;
    case QPrinter::Tractor: return 8;
    case QPrinter::SmallFormat: return 9;
    case QPrinter::LargeFormat: return 10;
    case QPrinter::LargeCapacity: return 11;
    case QPrinter::Cassette: return 14;
    case QPrinter::FormSource: return 15;
    default: return 0;
    }
}

QString binName(QPrinter::PaperSource s)
{
    // Covers the same cases as binCode, so BinCodes and BinNames stay parallel, index for index.
    switch (s) {
    case QPrinter::OnlyOne: return QStringLiteral("Only one");
    case QPrinter::Lower: return QStringLiteral("Lower");
    case QPrinter::Middle: return QStringLiteral("Middle");
    case QPrinter::Manual: return QStringLiteral("Manual");
    case QPrinter::Envelope: return QStringLiteral("Envelope");
    case QPrinter::EnvelopeManual: return QStringLiteral("Envelope manual");
    case QPrinter::Auto: return QStringLiteral("Automatically select");
    case QPrinter::Tractor: return QStringLiteral("Tractor");
    case QPrinter::SmallFormat: return QStringLiteral("Small format");
    case QPrinter::LargeFormat: return QStringLiteral("Large format");
    case QPrinter::LargeCapacity: return QStringLiteral("Large capacity");
    case QPrinter::Cassette: return QStringLiteral("Cassette");
    case QPrinter::FormSource: return QStringLiteral("Form source");
    default: return QString();
    }
}

// Used for tenths of a millimetre: an A4 width of 210 mm gives 210 * 10 = 2100.
int rounded(double v) { return int(std::nearbyint(v)); }

class QtPrintSystem : public PrintSystem
{
public:
    QStringList PrinterNames() override
    {
        asked();
        return QPrinterInfo::availablePrinterNames();
    }

    QString DefaultPrinter() override
    {
        asked();
        return QPrinterInfo::defaultPrinterName();
    }

    bool ReadPrinter(const QString &name, PrinterProfile &profile) override
    {
        // Counted even when the printer turns out to be gone.
        asked();
        const QPrinterInfo info = QPrinterInfo::printerInfo(name);
        if (info.isNull()) return false;
        // High resolution, so every rectangle read() takes is in device pixels at the printer's
        // own resolution.
        QPrinter p(info, QPrinter::HighResolution);
        return read(info, p, profile);
    }

    bool PropertiesDialog(const QString &name, QWidget *parent, PrinterProfile &profile) override
    {
        asked();
        const QPrinterInfo info = QPrinterInfo::printerInfo(name);
        if (info.isNull()) return false;
        QPrinter p(info, QPrinter::HighResolution);
        QPageSetupDialog dialog(&p, parent);
        // On cancel, read() is not called and the caller's profile stays as it was; on OK, read()
        // reads the QPrinter as the dialog left it.
        return dialog.exec() == QDialog::Accepted && read(info, p, profile);
    }

private:
    // One printer object answers every paper: its device is read once.
    static bool read(const QPrinterInfo &info, QPrinter &p, PrinterProfile &profile)
    {
        // The profile is filled in a local copy and assigned only at the end, so a false result
        // never leaves it half written.
        if (!p.isValid()) return false;
        PrinterProfile r;
        r.Name = info.printerName();
        r.DpiX = r.DpiY = p.resolution();
        const QPageLayout start = p.pageLayout();
        const int startCode = start.pageSize().windowsId();
        // A custom page size, or one with no platform code, is reported as 256.
        r.PaperSize = start.pageSize().id() == QPageSize::Custom || startCode <= 0 ? 256 : startCode;
        r.Orientation = start.orientation() == QPageLayout::Landscape ? 1 : 0;
        const QPrinter::PaperSource source = p.paperSource();
        for (const QPageSize &s : info.supportedPageSizes()) {
            const int code = s.windowsId();
            // 256 is the custom size, which is no paper of the list.
            if (code <= 0 || code == 256 || r.FindPaper(code) || r.Papers.size() >= 256) continue;
            PrinterPaper paper;
            paper.Code = code;
            paper.Name = s.name().left(64);
            const QSizeF mm = s.size(QPageSize::Millimeter);
            paper.Width = rounded(mm.width() * 10);
            paper.Height = rounded(mm.height() * 10);
            // o = 0 fills the portrait entries and o = 1 the landscape ones; the orientation is
            // set before the size on each pass.
            for (int o = 0; o < 2; ++o) {
                p.setPageOrientation(o ? QPageLayout::Landscape : QPageLayout::Portrait);
                p.setPageSize(s);
                paper.Sheet[o] = p.paperRect(QPrinter::DevicePixel).toRect();
                paper.Printable[o] = p.pageRect(QPrinter::DevicePixel).toRect();
            }
            r.Papers.append(paper);
        }
        r.CustomSizes = info.supportsCustomPageSizes();
        // A size that no paper of the printer matches shows the custom margins.
        p.setPageOrientation(QPageLayout::Portrait);
        // ExactMatch keeps Qt from snapping this size to a standard paper, so the margins read are
        // those of a custom size.
        p.setPageSize(QPageSize(QSizeF(123.4, 234.5), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
        const QRect sheet = p.paperRect(QPrinter::DevicePixel).toRect();
        const QRect page = p.pageRect(QPrinter::DevicePixel).toRect();
        // QRect right() and bottom() are inclusive on both rectangles, so the four edges are
        // measured alike: a sheet spanning 0..4959 with a page spanning 100..4859 gives 100 on the
        // left and 100 on the right.
        r.CustomMargins[0] = page.left() - sheet.left();
        r.CustomMargins[1] = page.top() - sheet.top();
        r.CustomMargins[2] = sheet.right() - page.right();
        r.CustomMargins[3] = sheet.bottom() - page.bottom();
        // Puts the starting paper and orientation back after the probing.
        p.setPageLayout(start);
        // Qt names no bins of a printer: the list keeps the source in use, if any.
        if (source != QPrinter::Auto && binCode(source) > 0) {
            r.BinCodes.append(binCode(source));
            r.BinNames.append(binName(source));
        }
        // -1 stands for automatic selection.
        r.Bin = source == QPrinter::Auto ? -1 : binCode(source);
        profile = r;
        return true;
    }
};

} // namespace

const PrinterPaper *PrinterProfile::FindPaper(int code) const
{
    for (const PrinterPaper &p : Papers)
        if (p.Code == code) return &p;
    return nullptr;
}

std::unique_ptr<PrintSystem> CreateQtPrintSystem() { return std::make_unique<QtPrintSystem>(); }

int PrintSystemQueries() { return queries().loadRelaxed(); }

// The default Target and Submit reach the real printer, so a test subclass that overrides only the
// queries still prints through them.
void PrintSystem::Target(QPrinter &printer, const QString &name)
{
    TargetPrinter(printer, name);
}

QString PrintSystem::Submit(const QString &name, const QString &pdfFile, const PrintJob &job)
{
    return SubmitPdfToPrinter(name, pdfFile, job);
}

QString SubmitPdfToPrinter(const QString &name, const QString &pdfFile, const PrintJob &job)
{
    asked();
    // "queue/instance": the job goes to the queue with the instance's options.
    const QByteArray queue = name.section(QLatin1Char('/'), 0, 0).toUtf8();
    const QByteArray instance = name.section(QLatin1Char('/'), 1).toUtf8();
    cups_option_t *options = nullptr;
    int count = 0;
    // cupsAddOption returns the new count and may reallocate the array, so both are carried
    // forward on each call.
    if (!job.Media.isEmpty()) count = cupsAddOption("media", job.Media.toUtf8().constData(), count, &options);
    if (job.Copies > 1) {
        count = cupsAddOption("copies", QByteArray::number(job.Copies).constData(), count, &options);
        // Copies of a document are made page by page: collated copies come as pages.
        count = cupsAddOption("Collate", "False", count, &options);
    }
    // Every job asks for one-sided printing.
    count = cupsAddOption("sides", "one-sided", count, &options);
    if (cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.constData(),
                                             instance.isEmpty() ? nullptr : instance.constData())) {
        // A destination's saved option is added only when the job has not already set that name,
        // so the job's media, copies and sides take precedence.
        for (int i = 0; i < dest->num_options; ++i)
            if (!cupsGetOption(dest->options[i].name, count, options))
                count = cupsAddOption(dest->options[i].name, dest->options[i].value, count, &options);
        cupsFreeDests(1, dest);
    }
    // cupsPrintFile2 returns the job id, which is 0 on failure.
    const int id = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.constData(), QFile::encodeName(pdfFile).constData(),
                                  job.Title.toUtf8().constData(), count, options);
    cupsFreeOptions(count, options);
    // An empty string means the queue took the job.
    if (id > 0) return QString();
    const QString reason = QString::fromUtf8(cupsLastErrorString());
    // Falls back to the program's own message when CUPS gives no reason.
    return reason.isEmpty() ? QStringLiteral("Системная ошибка печати.") : reason;
}

void TargetPrinter(QPrinter &printer, const QString &printerName, const QString &pdfFile)
{
    // An empty printer name means output goes to a PDF file.
    if (printerName.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        // An empty file name would take the printer back to the default one.
        if (!pdfFile.isEmpty()) printer.setOutputFileName(pdfFile);
        return;
    }
    // Only the native-printer path counts as a query.
    asked();
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(printerName);
}

} // namespace kv
