/*
 * Writes a part base into a spreadsheet sink and chooses the file it goes to. ExportPartBase lays
 * out a title row with the file name, a block of four label, value and unit rows for the totals, a
 * row of column titles at row 9 and one row per record from row 10. It walks the dataset from its
 * first record and puts it back on the bookmarked record whether the walk ends or fails.
 * ExportFileFor names a new file in the export folder that no existing entry takes.
 */
#include "data/partbase/partbaseexport.h"

#include "data/messages.h"
#include "platform/db/dataset.h"
#include "platform/error.h"
#include "platform/strutils.h"

#include <QDir>
#include <QFileInfo>

namespace kv {

void ExportPartBase(SpreadsheetSink &sheet, const QString &fileName, const PartBaseTotalsText &totals,
                    const QList<ExportColumn> &columns, DataSet &ds)
{
    sheet.SetCell(1, 1, Msg<65093>());
    sheet.SetCell(1, 2, fileName);
    sheet.SetCell(3, 1, Msg<65094>());
    const QString labels[4] = {Msg<65111>(), Msg<65113>(), Msg<65125>(), Msg<65126>()};
    const QString values[4] = {totals.quantity, totals.square, totals.perimeter, totals.edge};
    const QString units[4] = {Msg<65129>(), Msg<65133>(), Msg<65131>(), Msg<65131>()};
    for (int i = 0; i < 4; ++i) {
        sheet.SetCell(4 + i, 1, labels[i]);
        sheet.SetCell(4 + i, 2, values[i]);
        sheet.SetCell(4 + i, 3, units[i]);
    }
    QList<Field *> fields;
    for (int c = 0; c < columns.size(); ++c) {
        sheet.SetCell(9, c + 1, columns[c].title);
        // Fields are looked up once, in column order, so each cell of a row is read through the
        // same index as its title.
        fields << ds.FieldByName(columns[c].field);
    }
    DataSet::ControlsLock lock(ds);
    // The position is restored afterwards both on success and on failure; the catch rethrows so
    // the caller still sees the error.
    const Bookmark mark = ds.GetBookmark();
    try {
        int row = 10;
        // Row and record advance together: the first record lands on row 10, directly under the
        // titles of row 9.
        for (ds.First(); !ds.Eof(); ds.Next(), ++row)
            for (int c = 0; c < fields.size(); ++c) sheet.SetCell(row, c + 1, fields[c]->DisplayText());
    } catch (...) {
        // A null bookmark or one the dataset no longer accepts leaves the cursor where the failure
        // left it.
        if (mark && ds.BookmarkValid(mark)) ds.GotoBookmark(mark);
        throw;
    }
    if (mark && ds.BookmarkValid(mark)) ds.GotoBookmark(mark);
}

QString ExportFileFor(const QString &exportFolder, const QString &captionName)
{
    QString base = QFileInfo(captionName).completeBaseName();
    // An untitled base has an empty caption, so a fixed message text serves as the base name.
    if (base.isEmpty()) base = Msg<65093>();
    // Every export is a new spreadsheet: an earlier one is never replaced.
    QString name = base + QStringLiteral(".xlsx");
    // Names are compared as the numbered ones are: without regard to case.
    const QStringList taken = QDir(exportFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    if (taken.contains(name, Qt::CaseInsensitive)) {
        QString pattern = base;
        // FindFreeFileName takes a pattern in which '%' is special, so a literal '%' is doubled:
        // "Kitchen 50%" becomes "Kitchen 50%% (%d).xlsx", and numbering starts at 1.
        pattern.replace(QLatin1Char('%'), QStringLiteral("%%"));
        name = FindFreeFileName(exportFolder, pattern + QStringLiteral(" (%d).xlsx"), kFindFreeFileNameTries, 1);
        if (name.isEmpty())
            throw Error(QStringLiteral("Не удаётся подобрать имя нового файла в папке \"%1\".")
                            .arg(QDir::toNativeSeparators(exportFolder)));
    }
    return QDir(exportFolder).filePath(name);
}

} // namespace kv
