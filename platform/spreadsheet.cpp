// libgsf's headers come first: GLib uses names that Qt defines as macros.
#include <gsf/gsf-infile-zip.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>

#include "platform/spreadsheet.h"

#include "platform/error.h"
#include "platform/savefile.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <QXmlStreamReader>

#include <xlsxwriter.h>

#include <cerrno>

namespace kv {

namespace {

// An error number that says why a write failed.
bool isWriteError(int err)
{
    switch (err) {
    case ENOSPC: case EDQUOT: case EFBIG: case EIO: case EROFS: case EACCES: case EPERM: return true;
    default: return false;
    }
}

struct GObjectUnref
{
    void operator()(gpointer p) const { if (p) g_object_unref(p); }
};
template <class T> using GPtr = std::unique_ptr<T, GObjectUnref>;

// Every part of the package read whole and every XML part well formed: the
// library reads its parts back from scratch files whose failed writes it
// does not see, and zips what it finds.
bool partsWhole(GsfInfile *folder, int &xmlParts)
{
    const int n = gsf_infile_num_children(folder);
    for (int i = 0; i < n; ++i) {
        GPtr<GsfInput> child(gsf_infile_child_by_index(folder, i));
        if (!child) return false;
        if (GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0) {
            if (!partsWhole(GSF_INFILE(child.get()), xmlParts)) return false;
            continue;
        }
        const gsf_off_t size = gsf_input_size(child.get());
        const guint8 *data = size > 0 ? gsf_input_read(child.get(), size_t(size), nullptr) : nullptr;
        if (size > 0 && !data) return false;
        const QString name = QString::fromUtf8(gsf_input_name(child.get()));
        if (!name.endsWith(QLatin1String(".xml")) && !name.endsWith(QLatin1String(".rels"))) continue;
        QXmlStreamReader xml(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
        while (!xml.atEnd()) xml.readNext();
        if (xml.hasError()) return false;
        ++xmlParts;
    }
    return true;
}

bool workbookWhole(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = f.readAll();
    GPtr<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8 *>(bytes.constData()), bytes.size(), FALSE));
    GError *error = nullptr;
    GPtr<GsfInfile> zip(gsf_infile_zip_new(input.get(), &error));
    if (error) g_error_free(error);
    if (!zip) return false;
    int xmlParts = 0;
    return partsWhole(zip.get(), xmlParts) && xmlParts > 0;
}

} // namespace

struct XlsxSpreadsheet::Impl
{
    QString fileName;
    std::unique_ptr<SaveFileBeside> file;
    QByteArray staging;
    lxw_workbook *book = nullptr;
    lxw_worksheet *sheet = nullptr;

    [[noreturn]] void fail(const QString &reason)
    {
        throw Error(WriteErrorText(fileName, reason), reason);
    }
};

XlsxSpreadsheet::XlsxSpreadsheet(const QString &fileName, const QString &sheetName) : d(std::make_unique<Impl>())
{
    d->fileName = fileName;
    // The workbook goes to the save road's temporary file beside the target,
    // the library's scratch files to its staging folder there, not to the
    // system's temporary folder: both go whatever happens.
    d->file = std::make_unique<SaveFileBeside>(fileName);
    const QString temp = d->file->TempPath();
    const QString staging = d->file->StagingFolder();
    if (temp.isEmpty() || staging.isEmpty()) d->fail(d->file->Reason());
    d->staging = QFile::encodeName(staging);
    lxw_workbook_options options{};
    options.constant_memory = LXW_FALSE;
    options.tmpdir = d->staging.data();
    d->book = workbook_new_opt(QFile::encodeName(temp).constData(), &options);
    if (!d->book) d->fail(FileErrorReason(errno));
    const QByteArray name = sheetName.left(31).toUtf8();
    d->sheet = workbook_add_worksheet(d->book, name.isEmpty() ? nullptr : name.constData());
}

XlsxSpreadsheet::~XlsxSpreadsheet()
{
    // Not closed: nothing is written, the temporary file goes with the road.
    if (d->book) lxw_workbook_free(d->book);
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
    if (!d->book) return;
    errno = 0;
    const lxw_error rc = workbook_close(d->book);
    const int err = errno;
    d->book = nullptr;
    d->sheet = nullptr;
    // Written whole and read back whole, or told why not.
    if (rc != LXW_NO_ERROR || !workbookWhole(d->file->TempPath())) {
        int why = isWriteError(err) ? err : d->file->ProbeRoom();
        d->file->Fail(why);
        d->fail(d->file->Reason());
    }
    if (!d->file->Commit()) d->fail(d->file->Reason());
}

bool OpenWithDesktop(const QString &fileName)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

} // namespace kv
