/*
 * Builds the per-job options file from the settings file and the warehouse stock, and copies it
 * back. PrepareJobFile fills each material's section from the settings, AutoBounds and
 * CheckJobStock rewrite sheet size, counting switch and DefQuantity in that same file, and
 * CopyJobToSettings writes every job section into the settings. Each function does all its writes
 * inside a single Update of the file it changes.
 */
#include "app/cutting/joboptions.h"

#include "data/matoptions.h"
#include "data/messages.h"
#include "data/settings.h"
#include "data/stock/sheetcount.h"

namespace kv {

void PrepareJobFile(const TIniFile &settings, TIniFile &job, const QStringList &codes, const QStringList &remarks)
{
    // The job file is written once for all the materials.
    job.Update([&] {
        for (const QString &code : codes) {
            // A code that is not a number gives 0 from toInt, so its options go to the section of
            // material 0.
            const QString section = MaterialSection(code.toInt());
            TOptimSettings o = UnpackOptimSettings(settings, section);
            // Cleared first so a material without a remark line gets an empty remark; when several
            // lines share its prefix, the last one wins.
            o.Remark.clear();
            // The '=' keeps code "1" from matching the line "12=oak".
            const QString prefix = code + QLatin1Char('=');
            for (const QString &line : remarks)
                if (line.startsWith(prefix))
                    o.Remark = line.mid(prefix.size());
            // The stock count starts at 0; only CheckJobStock sets it, and only for materials
            // switched on with counting.
            o.DefQuantity = 0;
            PackOptimSettings(job, section, o);
        }
    });
}

void CopyJobToSettings(const TIniFile &job, TIniFile &settings)
{
    // The options of every material of the job reach the settings in one write.
    settings.Update([&] {
        // Values travel as strings; sections of the settings file that the job lacks stay as they
        // were.
        for (const QString &section : job.ReadSections())
            for (const QString &key : job.ReadSection(section))
                settings.WriteString(section, key, job.ReadString(section, key, QString()));
    });
}

void AutoBounds(TIniFile &job, const QStringList &codes, const StdSheetsOf &sheetsOf)
{
    job.Update([&] {
        for (const QString &code : codes) {
            // With no lookup function every material gets an empty list and so a 0 x 0 sheet.
            const QList<StdSheetRow> rows = sheetsOf ? sheetsOf(code.toInt()) : QList<StdSheetRow>();
            const QString section = MaterialSection(code.toInt());
            // Only the first row counts, in table order; other sizes of the same material are
            // ignored.
            const int l = rows.isEmpty() ? 0 : int(rows.first().length);
            const int w = rows.isEmpty() ? 0 : int(rows.first().width);
            SetOptimSheetSize(job, section, l, w);
            SetOptimStandart(job, section, true);
        }
    });
}

QString CheckJobStock(TIniFile &job, const QStringList &codes, const QStringList &names, const StdSheetsOf &sheetsOf)
{
    // The counts of every material checked reach the job file in one write.
    QString missing;
    job.Update([&] {
        for (int i = 0; i < codes.size(); ++i) {
            const int code = codes[i].toInt();
            const QString section = MaterialSection(code);
            const TOptimSettings o = UnpackOptimSettings(job, section);
            // Materials switched off or without counting keep their DefQuantity as it is.
            if (!o.Enabled || !o.Standart) continue;
            const qint64 many =
                SheetSizeStock(sheetsOf ? sheetsOf(code) : QList<StdSheetRow>(), o.SheetWidth, o.SheetHeight);
            // The return leaves only the lambda, so the loop stops at the first material lacking
            // sheets; counts already set for earlier materials are still written by the same
            // Update. A missing name gives an empty name in the message.
            if (many <= 0) {
                missing = FormatMsg<65172>({i < names.size() ? names[i] : QString(), o.SheetWidth, o.SheetHeight});
                return;
            }
            SetOptimDefQuantity(job, section, SheetSizeCount(many));
        }
    });
    return missing;
}

} // namespace kv
