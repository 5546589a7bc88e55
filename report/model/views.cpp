/*
 * Gives the band, subreport, picture and line views of a report template their script properties,
 * editor property tables, stream records and, for pictures and lines, their geometry. Script
 * access goes through SetProperty, GetProperty and CallMethod, which match names in upper case and
 * hand any name they do not handle to TrpView. While a report is built, a band view passes some
 * names to its BuiltBand instead of its own fields. Pictures live in TrpPicture, which keeps the
 * raw bytes beside the decoded image, so a picture is written back from its bytes even when they
 * could not be decoded. Each record is read with readViewRecord followed by the view's own fields,
 * and written in the same order.
 */
#include "report/model/views.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include "platform/error.h"
#include "report/model/factory.h"
#include "platform/text.h"
#include "report/core/metafile.h"
#include "report/core/utils.h"
#include "report/model/page.h"
#include "report/script/scriptengine.h"

namespace {

// Every property and method name is compared in upper case, so script names match whatever case
// they are written in.
QString up(const QString &s) { return kv::upperCase(s); }

// Sets or clears one bit; for example, flags 5 with bit 4 and on false gives 1.
void setBit(quint16 &flags, int bit, bool on) { flags = quint16(on ? (flags | bit) : (flags & ~bit)); }

struct BandFlagName { const char *name; int bit; };
// Maps each boolean band property name to its Flags bit, so SetProperty and GetProperty treat all
// eight the same way.
const BandFlagName kBandFlags[] = {
    {"FORMNEWPAGE", rpbfFormNewPage}, {"PRINTIFSUBSETEMPTY", rpbfPrintIfSubsetEmpty}, {"BREAKED", rpbfBreaked},
    {"ONFIRSTPAGE", rpbfOnFirstPage}, {"ONLASTPAGE", rpbfOnLastPage}, {"REPEATHEADER", rpbfRepeatHeader},
    {"PRINTCHILDIFINVISIBLE", rpbfPrintChildIfInvisible}, {"STRETCHED", rpbfStretched}};

bool inList(int kind, std::initializer_list<int> kinds)
{
    for (int k : kinds)
        if (k == kind) return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------- band view

TrpBandView::TrpBandView()
{
    BaseName = QStringLiteral("Band");
    TypeCode = rpgtBand;
    // A new band prints on the first and last page until a script or the editor clears those bits.
    Flags = rpbfOnFirstPage | rpbfOnLastPage;
    DisplayFormat = 0;
    RecordMinor = 1;
}

void TrpBandView::SetProperty(const QString &name, const TrpValue &value)
{
    const QString n = up(name);
    // While a report is built, these names go to the built band and the method returns, so the
    // view's own fields, the DataSource text included, keep their old values.
    if (BuiltBand && (n == QLatin1String("LEFT") || n == QLatin1String("TOP") || n == QLatin1String("WIDTH")
                      || n == QLatin1String("HEIGHT") || n == QLatin1String("VISIBLE")
                      || n == QLatin1String("DATASOURCE"))) {
        BuiltBand->SetBandProperty(n, value);
        return;
    }
    if (n == QLatin1String("CHILDBAND")) ChildBand = value.toText();
    else if (n == QLatin1String("MASTER")) Master = value.toText();
    else if (n == QLatin1String("CONDITION") || n == QLatin1String("DATASOURCE")) DisplayFormatText = value.toText();
    else if (n == QLatin1String("COLUMNS")) Columns = rpColumns(value.toInt32());
    else if (n == QLatin1String("COLUMNGAP")) ColumnGap = rpColumnSize(value.toInt32(), kDefaultColumnGap);
    else if (n == QLatin1String("COLUMNWIDTH")) ColumnWidth = rpColumnSize(value.toInt32(), kDefaultColumnWidth);
    else if (n == QLatin1String("NEWCOLUMNAFTER")) NewColumnAfter = rpColumns(value.toInt32());
    else if (n == QLatin1String("ONBEFOREPRINT")) Memo = SplitLines(value.toText());
    else {
        // Any other name is looked for among the flag names; only when none matches does TrpView
        // get it, and returning there skips the forwarding below.
        bool done = false;
        for (const BandFlagName &f : kBandFlags)
            if (n == QLatin1String(f.name)) {
                setBit(Flags, f.bit, value.toBool());
                done = true;
            }
        if (!done) {
            TrpView::SetProperty(name, value);
            return;
        }
    }
    // Child band, breaked and condition are kept in the view and also passed to a built band, so
    // both hold the same value while building.
    if (BuiltBand && (n == QLatin1String("CHILDBAND") || n == QLatin1String("BREAKED")
                      || n == QLatin1String("CONDITION")))
        BuiltBand->SetBandProperty(n, value);
}

TrpValue TrpBandView::GetProperty(const QString &name)
{
    const QString n = up(name);
    TrpValue v;
    // The built band answers first for these names; when it does not handle the name, the view's
    // own value is used.
    if (BuiltBand && (n == QLatin1String("LEFT") || n == QLatin1String("TOP") || n == QLatin1String("WIDTH")
                      || n == QLatin1String("HEIGHT") || n == QLatin1String("VISIBLE")
                      || n == QLatin1String("BREAKED") || n == QLatin1String("EOF"))
        && BuiltBand->GetBandProperty(n, v))
        return v;
    if (n == QLatin1String("CHILDBAND")) return ChildBand;
    if (n == QLatin1String("MASTER")) return Master;
    if (n == QLatin1String("CONDITION") || n == QLatin1String("DATASOURCE")) return DisplayFormatText;
    if (n == QLatin1String("COLUMNS")) return int(Columns);
    if (n == QLatin1String("COLUMNGAP")) return int(ColumnGap);
    if (n == QLatin1String("COLUMNWIDTH")) return int(ColumnWidth);
    if (n == QLatin1String("NEWCOLUMNAFTER")) return int(NewColumnAfter);
    if (n == QLatin1String("ONBEFOREPRINT")) return JoinLines(Memo);
    // When no built band answers, EOF reads as true.
    if (n == QLatin1String("EOF")) return true;
    for (const BandFlagName &f : kBandFlags)
        if (n == QLatin1String(f.name)) return bool(Flags & f.bit);
    return TrpView::GetProperty(name);
}

TrpValue TrpBandView::CallMethod(const QString &name, const TrpValue &p1, const TrpValue &p2, const TrpValue &p3)
{
    const QString n = up(name);
    // Record moves only act while building; with no built band they do nothing, and the result is
    // null either way.
    if (n == QLatin1String("NEXT") || n == QLatin1String("PRIOR") || n == QLatin1String("FIRST")) {
        if (BuiltBand) BuiltBand->CallBandMethod(n);
        return TrpValue::null();
    }
    return TrpView::CallMethod(name, p1, p2, p3);
}

void TrpBandView::BuildPropertyTable()
{
    TrpView::BuildPropertyTable();
    // The script memo appears in the editor as OnBeforePrint, the name SetProperty and GetProperty
    // use for it.
    for (TrpPropertyRecord &r : m_props)
        if (r.Name == QLatin1String("Memo")) r.Name = QStringLiteral("OnBeforePrint");
    const int k = BandType();
    QStringList children;
    // The ChildBand choices are the names of the other child bands on the same page, joined by
    // semicolons.
    if (OwnerPage)
        for (const auto &v : OwnerPage->Views())
            if (v.get() != this && v->TypeCode == rpgtBand && v->FrameTyp == btChild) children << v->Name;
    // A page footer gets no child band.
    if (k != btPageFooter) {
        AddEnumProperty(QStringLiteral("ChildBand"), children.join(QLatin1Char(';')));
        AddProperty(QStringLiteral("PrintChildIfInvisible"), rpkBoolean);
    }
    // The master, detail and subdetail bands: header, data, footer.
    const bool masterToSubdetail = k >= btMasterHeader && k <= btSubDetailFooter;
    const bool dataOrFooter = inList(k, {btMasterData, btMasterFooter, btDetailData, btDetailFooter, btSubDetailData,
                                         btSubDetailFooter});
    // Kinds 4 to 12 fall in the master to subdetail range, so they get Stretched and Breaked
    // without being listed.
    if (inList(k, {btReportTitle, btReportSummary, btPageHeader, btGroupHeader, btGroupFooter, btCrossHeader, btChild})
        || masterToSubdetail)
        AddProperty(QStringLiteral("Stretched"), rpkBoolean);
    if (inList(k, {btReportTitle, btReportSummary, btGroupHeader}) || dataOrFooter)
        AddProperty(QStringLiteral("FormNewPage"), rpkBoolean);
    if (inList(k, {btMasterData, btDetailData})) AddProperty(QStringLiteral("PrintIfSubsetEmpty"), rpkBoolean);
    if (inList(k, {btReportTitle, btReportSummary, btGroupHeader, btGroupFooter, btChild}) || masterToSubdetail)
        AddProperty(QStringLiteral("Breaked"), rpkBoolean);
    if (inList(k, {btPageHeader, btPageFooter})) AddProperty(QStringLiteral("OnFirstPage"), rpkBoolean);
    if (k == btPageFooter) AddProperty(QStringLiteral("OnLastPage"), rpkBoolean);
    if (inList(k, {btMasterHeader, btDetailHeader, btSubDetailHeader, btGroupHeader, btCrossHeader}))
        AddProperty(QStringLiteral("RepeatHeader"), rpkBoolean);
    if (k == btCrossData) AddProperty(QStringLiteral("DataSource"), rpkEditor);
    // Only the three data kinds get multi-column layout and a data source; a cross data band gets
    // only the source.
    if (rpIsDataKind(k)) {
        AddProperty(QStringLiteral("Columns"), rpkInteger);
        AddProperty(QStringLiteral("ColumnWidth"), rpkPosition);
        AddProperty(QStringLiteral("ColumnGap"), rpkPosition);
        AddProperty(QStringLiteral("DataSource"), rpkEditor);
    }
    // A group header's Master choices are the data bands of its page other than itself.
    if (k == btGroupHeader) {
        AddProperty(QStringLiteral("Condition"), 1);
        QStringList masters;
        if (OwnerPage)
            for (const auto &v : OwnerPage->Views())
                if (v.get() != this && v->TypeCode == rpgtBand && rpIsDataKind(v->FrameTyp)) masters << v->Name;
        AddEnumProperty(QStringLiteral("Master"), masters.join(QLatin1Char(';')));
    }
    AddProperty(QStringLiteral("EOF"), rpkScriptOnly);
}

void TrpBandView::LoadFromStream(QIODevice &s)
{
    // The view record comes first; the band fields follow only in files whose version is above 23.
    readViewRecord(s);
    const int version = rpObjects().Version;
    if (version > 23) {
        ChildBand = ReadStreamString(s);
        Columns = rpColumns(ReadStreamInteger(s));
        ColumnWidth = rpColumnSize(ReadStreamInteger(s), kDefaultColumnWidth);
        ColumnGap = rpColumnSize(ReadStreamInteger(s), kDefaultColumnGap);
        NewColumnAfter = rpColumns(ReadStreamInteger(s));
        // For example, RecordMajor 2 and RecordMinor 1 give 21, so Master is read; 2.0 gives 20,
        // so it is not.
        if (RecordMajor * 10 + RecordMinor > 20) Master = ReadStreamString(s);
    }
}

void TrpBandView::SaveToStream(QIODevice &s)
{
    // The record is always marked minor version 1 and carries every band field, Master included,
    // in the order LoadFromStream reads them.
    RecordMinor = 1;
    writeViewRecord(s);
    WriteStreamString(s, ChildBand);
    WriteStreamInteger(s, Columns);
    WriteStreamInteger(s, ColumnWidth);
    WriteStreamInteger(s, ColumnGap);
    WriteStreamInteger(s, NewColumnAfter);
    WriteStreamString(s, Master);
}

// ---------------------------------------------------------------- subreport view

TrpSubReportView::TrpSubReportView()
{
    BaseName = QStringLiteral("SubReport");
    TypeCode = rpgtSubReport;
}

void TrpSubReportView::LoadFromStream(QIODevice &s)
{
    readViewRecord(s);
    // The target page number follows the view record directly.
    TargetPage = ReadStreamInteger(s);
}

void TrpSubReportView::SaveToStream(QIODevice &s)
{
    writeViewRecord(s);
    WriteStreamInteger(s, TargetPage);
}

// ---------------------------------------------------------------- pictures

bool TrpPicture::load(int kind, const QByteArray &bytes)
{
    // The picture is cleared first, so a failed load leaves it empty.
    clear();
    // No kind counts as a successful empty picture; a real kind with no bytes fails.
    if (kind == rppkNone || bytes.isEmpty()) return kind == rppkNone;
    if (kind == rppkMetafile) {
        // Kept for saving again and drawn as the metafile libraries play it.
        // A metafile they cannot play stays in the template as it was.
        Kind = kind;
        Data = bytes;
        Metafile = TrpMetafile::Load(bytes);
        // Image stays null when Load gives no metafile, so width and height then come out 0.
        if (Metafile) Image = Metafile->Image();
        return true;
    }
    // Only the bitmap, icon and JPEG kinds are decoded here; any other kind fails with the picture
    // cleared.
    const char *format = kind == rppkBitmap ? "BMP" : kind == rppkIcon ? "ICO" : kind == rppkJPEG ? "JPEG" : nullptr;
    if (!format) return false;
    QImage img;
    // Kind and bytes are stored only after the image decodes.
    if (!img.loadFromData(bytes, format) || img.isNull()) return false;
    Kind = kind;
    Data = bytes;
    Image = img;
    return true;
}

bool TrpPicture::loadFromFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray b = f.readAll();
    int kind = rppkNone;
    // The kind comes from the file's leading bytes alone; a file that matches none fails before
    // load, so the picture keeps its old contents.
    if (b.startsWith("BM")) kind = rppkBitmap;
    else if (b.startsWith("\xFF\xD8")) kind = rppkJPEG;
    else if (b.startsWith(QByteArray("\0\0\1\0", 4))) kind = rppkIcon;
    else if (b.startsWith(QByteArray("\1\0\0\0", 4)) || b.startsWith("\xD7\xCD\xC6\x9A")) kind = rppkMetafile;
    if (kind == rppkNone) return false;
    return load(kind, b);
}

// A metafile's own size is used before the image's; an empty picture measures 0.
int TrpPicture::width() const { return Metafile ? Metafile->Size().width() : Image.isNull() ? 0 : Image.width(); }
int TrpPicture::height() const { return Metafile ? Metafile->Size().height() : Image.isNull() ? 0 : Image.height(); }

TrpPictureView::TrpPictureView()
{
    BaseName = QStringLiteral("Picture");
    TypeCode = rpgtPicture;
    Flags = rppfStretched | rppfKeepAspect;
    // Each new picture view sets the BlobType names as engine constants, with the numbers that
    // BlobType and the editor's enum use.
    TrpVariables &c = rpEngine().Constants();
    c.SetValue(QStringLiteral("btBMP"), 0);
    c.SetValue(QStringLiteral("btJPG"), 1);
    c.SetValue(QStringLiteral("btICO"), 2);
    c.SetValue(QStringLiteral("btWMF"), 3);
}

void TrpPictureView::SetProperty(const QString &name, const TrpValue &value)
{
    const QString n = up(name);
    if (n == QLatin1String("CENTER")) setBit(Flags, rppfCenter, value.toBool());
    else if (n == QLatin1String("KEEPASPECT")) setBit(Flags, rppfKeepAspect, value.toBool());
    else if (n == QLatin1String("BLOBTYPE")) BlobType = quint8(value.toInt32());
    else if (n == QLatin1String("PICTURE")) {
        // Another picture view's picture, given by the number read from its "Picture".
        const qint64 id = value.toInteger();
        auto copyFrom = [&](const TrpPage *page) {
            if (page)
                for (const auto &v : page->Views())
                    if (v->ObjectID == id && v->TypeCode == rpgtPicture) {
                        // A match returns true even when it is this view, which ends the search
                        // without copying anything.
                        if (v.get() != this) Picture = static_cast<TrpPictureView *>(v.get())->Picture;
                        return true;
                    }
            return false;
        };
        // The owner page is searched first, then every other page until PageAt gives null; an id
        // found nowhere leaves the picture unchanged.
        if (!copyFrom(OwnerPage)) {
            TrpReportLink &r = rpReport();
            for (int i = 0; TrpPage *p = r.PageAt(i); ++i)
                if (p != OwnerPage && copyFrom(p)) break;
        }
    } else TrpView::SetProperty(name, value);
}

TrpValue TrpPictureView::GetProperty(const QString &name)
{
    const QString n = up(name);
    if (n == QLatin1String("CENTER")) return bool(Flags & rppfCenter);
    if (n == QLatin1String("KEEPASPECT")) return bool(Flags & rppfKeepAspect);
    if (n == QLatin1String("BLOBTYPE")) return int(BlobType);
    // Reading Picture gives this view's own ObjectID, the number that a write to Picture on
    // another view looks up.
    if (n == QLatin1String("PICTURE")) return int(ObjectID);
    return TrpView::GetProperty(name);
}

TrpValue TrpPictureView::CallMethod(const QString &name, const TrpValue &p1, const TrpValue &p2, const TrpValue &p3)
{
    if (up(name) == QLatin1String("LOADFROMFILE")) {
        QString file;
        try {
            // The argument is an expression the report computes, not a literal file name.
            file = rpReport().Calculate(p1.toText()).toText();
        } catch (const kv::Error &e) {
            // a missing file clears the picture; an expression that cannot
            // be computed is told, with this picture and the expression
            throw TrpObjectFailure(Name, {p1.toText()},
                                   kv::uiText("The picture's file name cannot be computed: %1").arg(e.message()));
        }
        // An empty name, a path that is not a file, or bytes of an unknown kind all leave the
        // picture empty.
        if (file.isEmpty() || !QFileInfo(file).isFile() || !Picture.loadFromFile(file)) Picture.clear();
        return TrpValue::null();
    }
    return TrpView::CallMethod(name, p1, p2, p3);
}

void TrpPictureView::BuildPropertyTable()
{
    TrpView::BuildPropertyTable();
    AddProperty(QStringLiteral("Picture"), rpkEditor);
    AddProperty(QStringLiteral("Stretched"), rpkBoolean);
    AddProperty(QStringLiteral("Center"), rpkBoolean);
    AddProperty(QStringLiteral("KeepAspect"), rpkBoolean);
    AddProperty(QStringLiteral("DataField"), 321);
    // The enum values match the btBMP to btWMF constants set in the constructor.
    AddEnumProperty(QStringLiteral("BlobType"), QStringLiteral("btBMP;btJPG;btICO;btWMF"), {0, 1, 2, 3});
}

void TrpPictureView::GetBlob(TrpFieldSource *source, const QString &field)
{
    if (!source) return;
    const TrpValue v = source->fieldValue(field);
    // A null or empty field clears the picture.
    if (v.isNull() || v.isEmpty()) {
        Picture.clear();
        return;
    }
    static const int kinds[] = {rppkBitmap, rppkJPEG, rppkIcon, rppkMetafile};
    // BlobType picks the kind: btBMP gives bitmap, btJPG JPEG, btICO icon and btWMF metafile;
    // values above 3 are read as bitmap.
    const int kind = kinds[BlobType <= 3 ? BlobType : 0];
    const QVariant var = v.toVariant();
    // Byte array fields are used as they are; any other value is taken as text and converted with
    // kv::toCp1251.
    const QByteArray bytes = var.typeId() == QMetaType::QByteArray ? var.toByteArray() : kv::toCp1251(v.toText());
    if (!Picture.load(kind, bytes)) Picture.clear();
}

void TrpPictureView::LoadFromStream(QIODevice &s)
{
    readViewRecord(s);
    const int kind = ReadStreamByte(s);
    // BlobType is stored only in records above 1.0: RecordMajor 1 with RecordMinor 1 gives 11 and
    // reads it, while 1.0 gives 10 and keeps the default.
    if (RecordMajor * 10 + RecordMinor > 10) BlobType = ReadStreamByte(s);
    // The record stores the absolute stream position where the picture bytes end, not their
    // length.
    const qint32 end = ReadStreamInteger(s);
    const qint64 here = s.pos();
    // The end position must lie within the stream and not before the data.
    if (end < here || end > s.size())
        throw kv::Error(kv::uiText("The picture of \"%1\" is damaged").arg(Name));
    const QByteArray data = ReadStreamBytes(s, end - here);
    Picture.clear();
    // Kinds above rppkJPEG are refused only after the bytes are read and the picture cleared.
    if (kind > rppkJPEG) throw kv::Error(kv::uiText("The picture of \"%1\" is damaged").arg(Name));
    if (kind != rppkNone && !Picture.load(kind, data)) {
        // Bytes a reader cannot decode are kept, so saving loses nothing.
        Picture.Kind = kind;
        Picture.Data = data;
    }
    // Seeking to the stored end leaves the stream at the next record, whatever the load did.
    s.seek(end);
}

void TrpPictureView::SaveToStream(QIODevice &s)
{
    writeViewRecord(s);
    // A picture without bytes is written as no kind, whatever Kind holds.
    const int kind = Picture.Data.isEmpty() ? rppkNone : Picture.Kind;
    WriteStreamByte(s, quint8(kind));
    WriteStreamByte(s, BlobType);
    const qint64 at = s.pos();
    // A placeholder end position is written now and patched below once the data length is known;
    // for example, with the placeholder at 100 and the bytes ending at 500, 500 is written at 100
    // and the stream returns to 500.
    WriteStreamInteger(s, qint32(at));
    if (kind != rppkNone) WriteStreamBytes(s, Picture.Data);
    const qint64 end = s.pos();
    // The end is stored as a 32-bit integer, so a position beyond that range cannot be saved.
    if (end > 0x7FFFFFFF) throw kv::Error(kv::uiText("The report is too large to be saved"));
    s.seek(at);
    WriteStreamInteger(s, qint32(end));
    s.seek(end);
}

TrpRect TrpPictureView::PictureTarget() const
{
    TrpRect t = DrawRect;
    const int pw = Picture.width(), ph = Picture.height();
    // An empty picture fills the whole DrawRect.
    if (pw <= 0 || ph <= 0) return t;
    // Stretched without KeepAspect also keeps the full DrawRect.
    if (Flags & rppfStretched) {
        if (Flags & rppfKeepAspect) {
            const double kx = double(DrawRect.width()) / pw;
            const double ky = double(DrawRect.height()) / ph;
            int w = DrawRect.width(), h = DrawRect.height();
            // The smaller scale is used so the picture fits: a DrawRect of 200 by 100 and a 50 by
            // 50 picture give kx 4 and ky 2, so the width becomes 100, the height stays 100, and
            // Center shifts the picture 50 to the right.
            if (kx >= ky) w = rpRound(pw * ky);
            else h = rpRound(ph * kx);
            t.Right = t.Left + w;
            t.Bottom = t.Top + h;
            if (Flags & rppfCenter) {
                const int dx = (DrawRect.width() - w) / 2, dy = (DrawRect.height() - h) / 2;
                t.Left += dx; t.Right += dx; t.Top += dy; t.Bottom += dy;
            }
        }
    } else {
        // Unstretched, the picture keeps its own size times the drawing scale and may be larger
        // than DrawRect, in which case centering gives negative offsets.
        const int w = rpRound(pw * DrawScaleX), h = rpRound(ph * DrawScaleY);
        t.Right = t.Left + w;
        t.Bottom = t.Top + h;
        if (Flags & rppfCenter) {
            const int dx = (DrawRect.width() - w) / 2, dy = (DrawRect.height() - h) / 2;
            t.Left += dx; t.Right += dx; t.Top += dy; t.Bottom += dy;
        }
    }
    return t;
}

// ---------------------------------------------------------------- line view

TrpLineView::TrpLineView()
{
    BaseName = QStringLiteral("Line");
    TypeCode = rpgtLine;
    // A new line is a vertical left line.
    FrameTyp = rpftLeft;
    FillColor = rpClWhite;
}

void TrpLineView::BuildPropertyTable()
{
    TrpView::BuildPropertyTable();
    AddProperty(QStringLiteral("Stretched"), rpkBoolean);
}

void TrpLineView::Orient()
{
    // A square box counts as vertical: Width becomes 0 and the left line is used.
    if (Height < Width) {
        Height = 0;
        FrameTyp = rpftTop;
    } else {
        Width = 0;
        FrameTyp = rpftLeft;
    }
}

QRegion TrpLineView::GetClipRegion(bool enlarged)
{
    const bool dbl = FrameStyle == rppsDouble;
    // h is how far the region reaches before the line and e how far after it; FrameWidth 3 gives h
    // 1 and e 1, and a double line of width 3 gives h 4 and e 4.
    const int h = dbl ? int(FrameWidth * 1.5) : int(FrameWidth * 0.5);
    const int e = dbl ? int(double(int((FrameWidth - 1) / 2)) + FrameWidth) : int((FrameWidth - 1) / 2);
    // The +1 keeps a line of zero width or height one unit across.
    int l = Left, t = Top, r = Left + Width + 1, b = Top + Height + 1;
    // This test matches Orient, so a square line is widened sideways.
    if (!(Height < Width)) {   // vertical
        l -= h;
        r += e;
    } else {
        t -= h;
        b += e;
    }
    // Enlarged adds a margin of 10 units on every side.
    if (enlarged) {
        l -= 10; t -= 10; r += 10; b += 10;
    }
    return QRegion(QRect(l, t, r - l, b - t));
}

