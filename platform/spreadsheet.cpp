#include "platform/spreadsheet.h"

#include "platform/error.h"
#include "platform/savefile.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <xlsxwriter.h>

namespace kv {

struct XlsxSpreadsheet::Impl
{
    explicit Impl(const QString &name) : fileName(name), file(name) {}
    QString fileName;
    // The workbook is written under a temporary name beside the file and
    // takes its name in one rename: a kill leaves the older file whole.
    SaveFileBeside file;
    lxw_workbook *book = nullptr;
    bool closed = false;
    lxw_worksheet *sheet = nullptr;
};

XlsxSpreadsheet::XlsxSpreadsheet(const QString &fileName, const QString &sheetName)
    : d(std::make_unique<Impl>(fileName))
{
    // A file that cannot be made is told at Close, as a failed write is.
    const QString temp = d->file.TempPath();
    if (!temp.isEmpty()) d->book = workbook_new(QFile::encodeName(temp).constData());
    if (!d->book) return;
    const QByteArray name = sheetName.left(31).toUtf8();
    d->sheet = workbook_add_worksheet(d->book, name.isEmpty() ? nullptr : name.constData());
}

XlsxSpreadsheet::~XlsxSpreadsheet()
{
    // The temporary file goes with `file`; the older file stays.
    if (d->book) workbook_close(d->book);
}

void XlsxSpreadsheet::SetCell(int row, int col, const QVariant &value)
{
    if (!d->sheet || row < 1 || col < 1) return;
    const auto r = lxw_row_t(row - 1);
    const auto c = lxw_col_t(col - 1);
    lxw_error rc;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        rc = worksheet_write_number(d->sheet, r, c, value.toDouble(), nullptr);
        break;
    default:
        rc = worksheet_write_string(d->sheet, r, c, value.toString().toUtf8().constData(), nullptr);
        break;
    }
    if (rc != LXW_NO_ERROR) throw Error(QString::fromUtf8(lxw_strerror(rc)));
}

void XlsxSpreadsheet::Close()
{
    if (!d->book) {
        if (d->closed) return;
        d->closed = true;
        throw Error(WriteErrorText(d->fileName, d->file.Reason()), d->file.Reason());
    }
    d->closed = true;
    const lxw_error rc = workbook_close(d->book);
    d->book = nullptr;
    d->sheet = nullptr;
    const QString err = QStringLiteral("Не удаётся записать файл \"%1\".").arg(QDir::toNativeSeparators(d->fileName));
    if (rc != LXW_NO_ERROR) throw Error(err);
    if (!d->file.Commit()) throw Error(WriteErrorText(d->fileName, d->file.Reason()), d->file.Reason());
}

bool OpenWithDesktop(const QString &fileName)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

} // namespace kv
