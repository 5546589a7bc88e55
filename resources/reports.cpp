/*
 * Keeps the program's list of report templates, each a file name paired with a function that fills
 * a report, and writes them into a reports folder. For each template, WriteMissingReports looks
 * for an entry of that name in any case and builds the report. It then writes a missing file,
 * skips a file that is the user's or already current, and replaces a file only when its bytes
 * match a fingerprint recorded for that name but not the fingerprint of what the current
 * description saves. Failures of single templates are collected so the rest are still written.
 */
#include "resources/reports.h"

#include "platform/error.h"
#include "platform/readfile.h"
#include "platform/savefile.h"
#include "platform/text.h"
#include "report/building/report.h"
#include "resources/maps_reports.h"
#include "resources/partbase_reports.h"
#include "resources/shipped.h"
#include "resources/stats_reports.h"
#include "resources/stock_reports.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace kv {

namespace {
// Larger than any template the program wrote: such a file is read no further.
constexpr qint64 kMaxShippedTemplateBytes = 1 << 20;
} // namespace

const QList<ReportTemplate> &reportTemplates()
{
    // The list is built once; its order is the order of writing, and pointers returned by
    // findReportTemplate stay valid for the program's life.
    static const QList<ReportTemplate> all = {
        {QStringLiteral("Group.rpf"), [](TrpReportBase &r) { DescribePartBaseReport(r, true, false); }},
        {QStringLiteral("Group_brd.rpf"), [](TrpReportBase &r) { DescribePartBaseReport(r, true, true); }},
        {QStringLiteral("Group2.rpf"), [](TrpReportBase &r) { DescribePartBaseReport(r, false, false); }},
        {QStringLiteral("Group2_brd.rpf"), [](TrpReportBase &r) { DescribePartBaseReport(r, false, true); }},
        {QStringLiteral("ModelsList.rpf"), [](TrpReportBase &r) { DescribeModelsListReport(r); }},
        {QStringLiteral("StdSheets.rpf"), [](TrpReportBase &r) { DescribeStockListReport(r, false); }},
        {QStringLiteral("Scraps.rpf"), [](TrpReportBase &r) { DescribeStockListReport(r, true); }},
        {QStringLiteral("WareHouseInfo.rpf"), [](TrpReportBase &r) { DescribeWareHouseInfoReport(r); }},
        {QStringLiteral("RskMaps.rpf"), [](TrpReportBase &r) { DescribeMapsReport(r); }},
        {QStringLiteral("Statistic.rpf"), [](TrpReportBase &r) { DescribeStatisticReport(r); }},
        {QStringLiteral("ScrapsLbl.rpf"), [](TrpReportBase &r) { DescribeScrapsLabelReport(r); }},
        {QStringLiteral("ScrapsInfo.rpf"), [](TrpReportBase &r) { DescribeScrapsInfoReport(r); }},
    };
    return all;
}

const ReportTemplate *findReportTemplate(const QString &fileName)
{
    // The first entry whose name sameText matches is returned.
    for (const ReportTemplate &t : reportTemplates())
        if (sameText(t.fileName, fileName)) return &t;
    return nullptr;
}

QStringList WriteMissingReports(const QString &reportsFolder, QStringList *problems)
{
    QStringList written, failed;
    QDir dir(reportsFolder);
    // The folder is the only failure that stops everything: it throws before any template is
    // tried.
    if (!dir.exists() && !QDir().mkpath(reportsFolder))
        throw Error(QStringLiteral("Невозможно создать папку \"%1\".").arg(QDir::toNativeSeparators(reportsFolder)));
    // Folders and other things too: a name a template would take is the user's.
    const QStringList present = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const ReportTemplate &t : reportTemplates()) {
        QString existing;
        for (const QString &name : present)
            if (sameText(name, t.fileName)) existing = name;
        const QString file = dir.filePath(existing.isEmpty() ? t.fileName : existing);
        const QString native = QDir::toNativeSeparators(file);
        // One template that cannot be kept never keeps the others, nor the program, from the user.
        try {
            TrpReport report;
            // The report is built before the checks because both the comparison and the write need
            // it.
            t.describe(report);
            if (!existing.isEmpty()) {
                // Only a template a version of the program wrote is the
                // program's to replace, and only when it is not the current
                // one; anything else is the user's and stays as it is.
                const QFileInfo info(file);
                // A folder in the template's place goes to the catch below and is reported as a
                // failure.
                if (info.isDir()) throw Error(FileErrorReason(EISDIR));
                // A file larger than 1 MiB is taken as the user's and skipped without reading or
                // report.
                if (info.isFile() && info.size() > kMaxShippedTemplateBytes) continue;
                QByteArray bytes;
                QString why;
                if (!ReadWholeFile(file, bytes, &why)) {
                    failed << QStringLiteral(
                                  "Не удаётся прочитать шаблон отчёта \"%1\".\r%2\rШаблон оставлен без изменений.")
                                  .arg(native, why);
                    continue;
                }
                // Bytes that match none of this name's recorded fingerprints are the user's and
                // are left alone.
                if (!IsShippedTemplate(t.fileName, bytes)) continue;
                QBuffer current;
                current.open(QIODevice::WriteOnly);
                report.SaveToStream(current);
                // The fingerprints leave out the printer name and dates, so a file from the
                // current version is not rewritten just because it was written with another
                // printer.
                if (ShippedFingerprint(current.data()) == ShippedFingerprint(bytes)) continue;
            }
            // This is reached for a missing file or an outdated shipped one; the name is recorded
            // only after the save returns.
            report.SaveToFile(file);
            written << t.fileName;
        } catch (const Error &e) {
            failed << QStringLiteral("Не удаётся записать шаблон отчёта \"%1\".\r%2")
                          .arg(native, e.cause().isEmpty() ? e.message() : e.cause());
        }
    }
    // With `problems`, the list is replaced even when empty. Without it, all failures are raised
    // together, separated by blank lines, after every other template has been written.
    if (problems) *problems = failed;
    else if (!failed.isEmpty()) throw Error(failed.join(QStringLiteral("\r\r")));
    return written;
}

} // namespace kv
