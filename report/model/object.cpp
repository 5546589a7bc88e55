/*
 * Holds the shared behaviour of report objects: a property table built on first use, script access
 * to properties, methods and string lists, the binary view record and how it is read for each file
 * version, scaling a view for drawing, writing a view into a prepared page, and placing views
 * along a row of a band. Every view reaches one process-wide TrpObjectState through rpObjects(),
 * which holds the current view and page, the report link, the version being read and the ID
 * counter. Print, CopyView and BeginDraw change fields of the view for a while and put them back
 * afterwards, so each BeginDraw must be followed by EndDraw. ResolveObjectProperty turns a dotted
 * script name into an object and a property name.
 */
#include "report/model/object.h"

#include <QBuffer>
#include <algorithm>
#include <cmath>

#include "platform/error.h"
#include "platform/text.h"
#include "report/core/utils.h"
#include "report/model/page.h"
#include "report/model/views.h"
#include "report/script/scriptengine.h"

namespace {

// Fallback link used while no report is registered, so rpReport() can always return a reference
// and never null.
TrpReportLink &nullReport()
{
    static TrpReportLink r;
    return r;
}

QString up(const QString &s) { return kv::upperCase(s); }

} // namespace

TrpValue TrpReportLink::Calculate(const QString &expression) { return rpEngine().Calculate(expression); }

// Function-local static: one state for the whole process, created on first use and shared by every
// view.
TrpObjectState &rpObjects()
{
    static TrpObjectState s;
    return s;
}

TrpReportLink &rpReport()
{
    TrpReportLink *r = rpObjects().Report;
    return r ? *r : nullReport();
}

// std::nearbyint follows the current rounding mode, which is ties-to-even by default: 2.5 gives 2
// and 3.5 gives 4. Every scaled coordinate in BeginDraw and GetClipRegion goes through this.
int rpRound(double v) { return rpSaturate(std::nearbyint(v)); }

// ---------------------------------------------------------------- TrpObject

void TrpObject::AddProperty(const QString &name, int kind, std::function<void(TrpObject *)> editor,
                            TrpObject *editorObject)
{
    TrpPropertyRecord r;
    // Names longer than 32 characters are cut, so FindProperty must be asked for the cut form.
    r.Name = name.left(32);
    r.Kind = kind;
    r.Editor = std::move(editor);
    r.EditorObject = editorObject;
    m_props.push_back(std::move(r));
}

void TrpObject::AddEnumProperty(const QString &name, const QString &valueNames, const QList<TrpValue> &values)
{
    TrpPropertyRecord r;
    r.Name = name.left(32);
    r.Kind = rpkEnum;
    r.EnumNames = SplitList(valueNames);
    r.EnumValues = values;
    // With no values given, each enum name gets a null value, so EnumNames and EnumValues always
    // have the same length.
    if (r.EnumValues.isEmpty())
        for (qsizetype i = 0; i < r.EnumNames.size(); ++i) r.EnumValues << TrpValue::null();
    m_props.push_back(std::move(r));
}

const std::vector<TrpPropertyRecord> &TrpObject::PropertyTable()
{
    // The table is built on first request; an object that clears its records gets them rebuilt on
    // the next lookup.
    if (m_props.empty()) BuildPropertyTable();
    return m_props;
}

const TrpPropertyRecord *TrpObject::FindProperty(const QString &name)
{
    // First record whose name matches by kv::sameText wins, so a name added twice resolves to its
    // first record.
    for (const TrpPropertyRecord &r : PropertyTable())
        if (kv::sameText(r.Name, name)) return &r;
    return nullptr;
}

// ---------------------------------------------------------------- font and list helpers

bool SetFontProperty(TrpFont &font, const QString &upperName, const TrpValue &value)
{
    // Expects the name already upper-cased by the caller. Returns false for any name that is not a
    // font property, so the caller can go on to its own names.
    if (upperName == QLatin1String("FONT.NAME")) font.name = value.toText();
    else if (upperName == QLatin1String("FONT.SIZE")) font.size = rpFontSize(value.toInt32());
    else if (upperName == QLatin1String("FONT.STYLE")) font.style = StreamToFontStyle(value.toInt32());
    else if (upperName == QLatin1String("FONT.COLOR")) font.color = value.toInt32();
    else return false;
    return true;
}

bool GetFontProperty(const TrpFont &font, const QString &upperName, TrpValue &value)
{
    if (upperName == QLatin1String("FONT.NAME")) value = font.name;
    else if (upperName == QLatin1String("FONT.SIZE")) value = font.size;
    else if (upperName == QLatin1String("FONT.STYLE")) value = FontStyleToStream(font.style);
    else if (upperName == QLatin1String("FONT.COLOR")) value = int(font.color);
    else return false;
    return true;
}

TrpValue TrpView::CallListMethod(QStringList &list, const QString &method, const QString &listName,
                                 const TrpValue &p1, const TrpValue &p2, const TrpValue &p3)
{
    // `method` is compared as given, so callers pass it upper-cased (TrpView::CallMethod does).
    // For the index methods p1 names the list, which allows one object to serve several lists.
    const QString ln = up(listName);
    auto evaluated = [](const TrpValue &v) { return rpReport().Calculate(v.toText()); };
    if (method == QLatin1String("SETINDEXPROPERTY")) {
        if (up(p1.toText()) == ln) {
            const int i = p2.toInt32();
            // An index outside the list is ignored without error; the value in p3 is stored as
            // given, not evaluated.
            if (i >= 0 && i < list.size()) list[i] = p3.toText();
        }
        return TrpValue::null();
    }
    if (method == QLatin1String("GETINDEXPROPERTY")) {
        if (up(p1.toText()) == ln) {
            const int i = p2.toInt32();
            // Index out of range gives an empty string, while a list name that does not match
            // gives null, so a caller can tell the two apart.
            if (i >= 0 && i < list.size()) return list[i];
            return QString();
        }
        return TrpValue::null();
    }
    if (method == ln + QLatin1String(".ADD")) {
        list << evaluated(p1).toText();
    } else if (method == ln + QLatin1String(".CLEAR")) {
        list.clear();
    } else if (method == ln + QLatin1String(".DELETE")) {
        const int i = evaluated(p1).toInt32();
        if (i >= 0 && i < list.size()) list.removeAt(i);
    } else if (method == ln + QLatin1String(".INDEXOF")) {
        return int(list.indexOf(evaluated(p1).toText()));
    }
    return TrpValue::null();
}

// ---------------------------------------------------------------- TrpView

TrpView::TrpView()
{
    DisplayFormat = (2 << 8) | '.';
    // IDs come from the shared counter, so each view made in this process gets a number one above
    // the last.
    ObjectID = ++rpObjects().NextObjectID;
}

TrpView::~TrpView()
{
    TrpObjectState &st = rpObjects();
    // Keeps the shared state from pointing at a destroyed view after script or drawing code set
    // it.
    if (st.CurView == this) st.CurView = nullptr;
}

QString TrpView::JoinLines(const QStringList &lines) { return lines.join(QStringLiteral("\r\n")); }

QStringList TrpView::SplitLines(const QString &text)
{
    if (text.isEmpty()) return {};
    // Text with no line break is one line, so "abc" gives ["abc"] and an empty text gives no lines
    // at all.
    if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'))) return {text};
    QString t = text;
    // CR LF, a lone CR and a lone LF all count as one break. One trailing break is dropped:
    // "a\r\nb\r\n" gives ["a","b"], and "\n" gives one empty line.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (t.endsWith(QLatin1Char('\n'))) t.chop(1);
    return t.split(QLatin1Char('\n'));
}

QString TrpView::memoPropertyName() const { return QStringLiteral("Memo"); }

void TrpView::SetProperty(const QString &name, const TrpValue &value)
{
    const QString n = up(name);
    if (n == QLatin1String("NAME")) Name = value.toText();
    else if (n == QLatin1String("LEFT")) Left = rpCoord(value.toInt32());
    else if (n == QLatin1String("TOP")) Top = rpCoord(value.toInt32());
    else if (n == QLatin1String("WIDTH")) Width = rpExtent(value.toInt32());
    else if (n == QLatin1String("HEIGHT")) Height = rpExtent(value.toInt32());
    else if (n == QLatin1String("FLAGS")) Flags = quint16(value.toInt32());
    else if (n == QLatin1String("FRAMETYP")) FrameTyp = quint16(value.toInt32());
    else if (n == QLatin1String("FRAMEWIDTH")) FrameWidth = rpFrameWidth(value.toFloat());
    else if (n == QLatin1String("FRAMECOLOR")) FrameColor = value.toInt32();
    else if (n == QLatin1String("FRAMESTYLE")) FrameStyle = quint16(std::clamp(value.toInt32(), int(rppsSolid), int(rppsDouble)));
    else if (n == QLatin1String("FILLCOLOR")) FillColor = value.toInt32();
    else if (n == QLatin1String("VISIBLE")) Visible = value.toBool();
    else if (n == QLatin1String("MEMO")) Memo = SplitLines(value.toText());
    else if (n == QLatin1String("GAPX")) GapX = rpGap(value.toInt32(), kDefaultGapX);
    else if (n == QLatin1String("GAPY")) GapY = rpGap(value.toInt32(), kDefaultGapY);
    else if (n == QLatin1String("STRETCHED")) Flags = quint16(value.toBool() ? (Flags | rpflStretched) : (Flags & ~rpflStretched));
    else if (n == QLatin1String("BANDALIGN")) BandAlign = quint8(value.toInt32());
    else if (n == QLatin1String("DATAFIELD")) Memo = SplitLines(value.toText());
    else if (n == QLatin1String("TAG")) Tag = value.toText();
}

TrpValue TrpView::GetProperty(const QString &name)
{
    const QString n = up(name);
    if (n == QLatin1String("NAME")) return Name;
    if (n == QLatin1String("LEFT")) return int(Left);
    if (n == QLatin1String("TOP")) return int(Top);
    if (n == QLatin1String("WIDTH")) return int(Width);
    if (n == QLatin1String("HEIGHT")) return int(Height);
    if (n == QLatin1String("FLAGS")) return int(Flags);
    if (n == QLatin1String("FRAMETYP")) return int(FrameTyp);
    if (n == QLatin1String("FRAMEWIDTH")) return FrameWidth;
    if (n == QLatin1String("FRAMECOLOR")) return int(FrameColor);
    if (n == QLatin1String("FRAMESTYLE")) return int(FrameStyle);
    if (n == QLatin1String("FILLCOLOR")) return int(FillColor);
    if (n == QLatin1String("VISIBLE")) return Visible;
    if (n == QLatin1String("MEMO")) return JoinLines(Memo);
    if (n == QLatin1String("GAPX")) return int(GapX);
    if (n == QLatin1String("GAPY")) return int(GapY);
    if (n == QLatin1String("STRETCHED")) return bool(Flags & rpflStretched);
    if (n == QLatin1String("BANDALIGN")) return int(BandAlign);
    if (n == QLatin1String("DATAFIELD")) return Memo.isEmpty() ? QString() : Memo.first();
    if (n == QLatin1String("TAG")) return Tag;
    if (n == QLatin1String("MEMO.COUNT")) return int(Memo.size());
    return TrpValue::null();
}

TrpValue TrpView::CallMethod(const QString &name, const TrpValue &p1, const TrpValue &p2, const TrpValue &p3)
{
    const QString n = up(name);
    // HIDE and SHOW go through the virtual SetProperty, so an override such as TrpControl's also
    // sees the change.
    if (n == QLatin1String("HIDE")) { SetProperty(QStringLiteral("VISIBLE"), false); return TrpValue::null(); }
    if (n == QLatin1String("SHOW")) { SetProperty(QStringLiteral("VISIBLE"), true); return TrpValue::null(); }
    // Every other method name is tried as a list method on Memo, so "MEMO.ADD" and the index
    // methods work on every view; unknown names give null.
    return CallListMethod(Memo, n, QStringLiteral("MEMO"), p1, p2, p3);
}

void TrpView::BuildPropertyTable()
{
    ClearPropertyTable();
    AddProperty(QStringLiteral("Name"), 257);
    AddProperty(QStringLiteral("Left"), rpkPosition);
    AddProperty(QStringLiteral("Top"), rpkPosition);
    AddProperty(QStringLiteral("Width"), rpkPosition);
    AddProperty(QStringLiteral("Height"), rpkPosition);
    AddProperty(QStringLiteral("Flags"), rpkScriptOnly);
    // Frame, fill, Tag and BandAlign entries are listed only for objects that report frame
    // properties.
    if (hasFrameProperties()) {
        AddProperty(QStringLiteral("FrameTyp"), rpkInteger);
        AddProperty(QStringLiteral("FrameWidth"), rpkFloat | rpkPosition);
        AddProperty(QStringLiteral("FrameColor"), rpkColor);
        AddEnumProperty(QStringLiteral("FrameStyle"), QStringLiteral("psSolid;psDash;psDot;psDashDot;psDashDotDot;psDouble"),
                        {0, 1, 2, 3, 4, 5});
        AddProperty(QStringLiteral("FillColor"), rpkColor);
        AddProperty(QStringLiteral("Tag"), 320);
        AddEnumProperty(QStringLiteral("BandAlign"),
                        QStringLiteral("baNone;baLeft;baRight;baCenter;baWidth;baBottom;baTop;baRest"),
                        {0, 1, 2, 3, 4, 5, 6, 7});
    }
    AddProperty(QStringLiteral("Visible"), rpkBoolean);
    AddProperty(memoPropertyName(), 320);
    AddProperty(QStringLiteral("Memo.Count"), rpkScriptOnly);
    AddProperty(QStringLiteral("Restrictions"), rpkEditor);
}

void TrpView::SetBounds(int left, int top, int width, int height)
{
    Left = left;
    Top = top;
    Width = width;
    Height = height;
}

void TrpView::CreateUniqueName()
{
    TrpReportLink &r = rpReport();
    // Tries BaseName1, BaseName2 and so on up to 10000. A candidate is taken when the report
    // already knows it or another view on the owner page holds it, so the view may keep its own
    // current name.
    for (int i = 1; i <= 10000; ++i) {
        const QString candidate = BaseName + QString::number(i);
        bool taken = r.NameExists(candidate);
        if (!taken && OwnerPage) {
            const TrpView *v = OwnerPage->FindView(candidate);
            taken = v && v != this;
        }
        if (!taken) {
            Name = candidate;
            return;
        }
    }
    // When all 10000 candidates are taken the view is left with an empty name.
    Name.clear();
}

QString TrpView::ExpandBrackets(const QString &text) { return rpReport().ExpandBrackets(text, this); }

qint32 TrpView::EncodeFrameWidth(double width)
{
    // A whole width up to 10 is stored as is; anything else (a fraction, or a
    // whole width above 10 that a reader would take for thousandths) as
    // thousandths, so every width reads back as it was.
    const bool whole = width == std::floor(width);
    if (whole && width >= 0 && width <= 10) return qint32(width);
    const double v = std::nearbyint(width * 1000.0);
    if (v > 2147483647.0 || v < -2147483648.0) throw kv::Error(kv::uiText("Frame width %1 cannot be saved").arg(width));
    const qint32 stored = qint32(v);
    if (stored <= 10 && width > 0)   // too thin to be told from a whole width: the smallest fraction kept
        return 11;
    return stored;
}

double TrpView::DecodeFrameWidth(qint32 stored)
{
    // A damaged file may hold any number: no frame is thinner than nothing,
    // and none so wide that the text inside it no longer fits on a page.
    return rpFrameWidth(stored > 10 ? stored / 1000.0 : double(stored));
}

void TrpView::readViewRecord(QIODevice &s)
{
    const int version = rpObjects().Version;
    const bool prepared = InPreparedPage;
    // Name is in the record from version 24 on, and in version 23 only for design records;
    // otherwise a fresh unique name is made, so the result depends on views already loaded.
    if (version > 23 || (version == 23 && !prepared)) Name = ReadStreamString(s, version);
    else CreateUniqueName();
    if (version > 23) {
        RecordMajor = ReadStreamByte(s);
        RecordMinor = ReadStreamByte(s);
    } else {
        // Older records carry no record version: zero here makes the BandAlign byte below unread
        // for them.
        RecordMajor = 0;
        RecordMinor = 0;
    }
    Left = rpCoord(ReadStreamInteger(s));
    Top = rpCoord(ReadStreamInteger(s));
    Width = rpExtent(ReadStreamInteger(s));
    Height = rpExtent(ReadStreamInteger(s));
    Flags = quint16(ReadStreamWord(s));
    FrameTyp = quint16(ReadStreamWord(s));
    FrameWidth = DecodeFrameWidth(ReadStreamInteger(s));
    FrameColor = ReadStreamInteger(s);
    FrameStyle = quint16(ReadStreamWord(s));
    if (FrameStyle > rppsDouble) FrameStyle = rppsSolid;   // no such style: a damaged record
    FillColor = ReadStreamInteger(s);
    // Prepared-page records leave out DisplayFormat, the print script and Visible, because the
    // view has already been evaluated.
    if (!prepared) {
        DisplayFormat = ReadStreamInteger(s);
        DisplayFormatText = ReadStreamString(s, version);
    }
    Memo = ReadStreamMemo(s, version);
    if (version > 22 && !prepared) {
        PrintScript = ReadStreamMemo(s, version);
        Visible = ReadStreamWord(s) != 0;
    }
    if (version > 23) {
        Restrictions = quint16(ReadStreamWord(s));
        Tag = ReadStreamString(s, version);
        GapX = rpGap(ReadStreamInteger(s), kDefaultGapX);
        GapY = rpGap(ReadStreamInteger(s), kDefaultGapY);
    }
    // BandAlign is present only from record major version 2, which writeViewRecord always writes.
    if (RecordMajor > 1) BandAlign = ReadStreamByte(s);
}

void TrpView::writeViewRecord(QIODevice &s)
{
    const bool prepared = InPreparedPage;
    // Always writes the newest layout; the field order must match readViewRecord's branch for
    // version above 23, or every later field is read from the wrong offset.
    RecordMajor = 2;
    WriteStreamString(s, Name);
    WriteStreamByte(s, RecordMajor);
    WriteStreamByte(s, RecordMinor);
    WriteStreamInteger(s, Left);
    WriteStreamInteger(s, Top);
    WriteStreamInteger(s, Width);
    WriteStreamInteger(s, Height);
    WriteStreamWord(s, qint16(Flags));
    WriteStreamWord(s, qint16(FrameTyp));
    WriteStreamInteger(s, EncodeFrameWidth(FrameWidth));
    WriteStreamInteger(s, FrameColor);
    WriteStreamWord(s, qint16(FrameStyle));
    WriteStreamInteger(s, FillColor);
    if (!prepared) {
        WriteStreamInteger(s, DisplayFormat);
        WriteStreamString(s, DisplayFormatText);
    }
    // A prepared page stores the expanded text that was printed, a design record the raw lines
    // with their bracketed expressions.
    WriteStreamMemo(s, prepared ? ExpandedMemo : Memo);
    if (!prepared) {
        WriteStreamMemo(s, PrintScript);
        // True is written as -1; the reader takes any non-zero word as visible.
        WriteStreamWord(s, Visible ? -1 : 0);
    }
    WriteStreamWord(s, qint16(Restrictions));
    WriteStreamString(s, Tag);
    WriteStreamInteger(s, GapX);
    WriteStreamInteger(s, GapY);
    WriteStreamByte(s, BandAlign);
}

void TrpView::LoadFromStream(QIODevice &stream) { readViewRecord(stream); }
void TrpView::SaveToStream(QIODevice &stream) { writeViewRecord(stream); }

std::unique_ptr<TrpView> TrpView::CopyView()
{
    // Copies by writing this view's record into memory and reading it back into a new object of
    // the same class.
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    const bool prepared = InPreparedPage;
    // Cleared so that the full design record, with script, DisplayFormat and raw Memo, is written
    // even for a prepared view; it is restored even if writing throws.
    InPreparedPage = false;
    try {
        SaveToStream(buffer);
    } catch (...) {
        InPreparedPage = prepared;
        throw;
    }
    InPreparedPage = prepared;
    buffer.seek(0);
    std::unique_ptr<TrpView> copy = Create();
    // the record as this program writes it, whatever template is being read
    TrpObjectState &state = rpObjects();
    const int version = state.Version;
    // Version 25 makes the reader take the newest layout, including name, gaps and BandAlign,
    // whatever file is being loaded. The copy therefore carries the same name as this view.
    state.Version = 25;
    try {
        copy->LoadFromStream(buffer);
    } catch (...) {
        state.Version = version;
        throw;
    }
    state.Version = version;
    // These fields are not in the record and are copied by hand.
    copy->TypeCode = TypeCode;
    copy->InPreparedPage = InPreparedPage;
    copy->OwnerBand = OwnerBand;
    copy->OwnerPage = OwnerPage;
    return copy;
}

void TrpView::WriteObject(QIODevice &stream)
{
    WriteStreamByte(stream, TypeCode);
    // Add-in objects are followed by their class name so that the reader can create the right
    // class before reading the record.
    if (TypeCode == rpgtAddIn) WriteStreamString(stream, ClassName());
    SaveToStream(stream);
}

void TrpView::GetBlob(TrpFieldSource *source, const QString &field) { (void)source; (void)field; }

void TrpView::BeginDraw()
{
    // Original geometry is kept so that EndDraw can restore it; the fields below hold scaled
    // device values only until then.
    SavedBounds = {Left, Top, Width, Height, GapX, GapY, FrameWidth};
    double sx = DrawScaleX, sy = DrawScaleY;
    int ox = DrawOffsetX, oy = DrawOffsetY;
    if (rpObjects().Designing) {
        sx = sy = 1;
        ox = oy = 0;
    }
    Left = rpRound(Left * sx) + ox;
    Top = rpRound(Top * sy) + oy;
    Width = rpRound(sx * Width);
    Height = rpRound(sy * Height);
    FrameWidth = sx * SavedBounds.FrameWidth;
    const int halfX = rpRound(sx * SavedBounds.FrameWidth / 2);
    const int halfY = rpRound(sy * SavedBounds.FrameWidth / 2);
    GapX = halfX + rpRound(sx * SavedBounds.GapX);
    // Only a quarter of the vertical frame width is added to GapY (halfY / 2 in integer division),
    // while GapX takes the full half.
    GapY = rpRound(sy * SavedBounds.GapY) + halfY / 2;
    DrawRect.Left = Left + ((FrameTyp & rpftLeft) ? rpRound((FrameWidth - 1) / 2) : 0);
    DrawRect.Top = Top + ((FrameTyp & rpftTop) ? rpRound((FrameWidth - 1) / 2) : 0);
    // The right and bottom edges are scaled from the unscaled far edge instead of Left + Width, so
    // rounding does not add up: with sx 1.5, Left 3 and Width 3, Left and Width both become 4, yet
    // Right is rpRound(9) + 1 = 10 rather than 9.
    DrawRect.Right = rpRound(sx * (SavedBounds.Left + SavedBounds.Width) + ox) + 1
                     - ((FrameTyp & rpftRight) ? halfX : 0);
    DrawRect.Bottom = rpRound(sy * (SavedBounds.Top + SavedBounds.Height) + oy) + 1
                      - ((FrameTyp & rpftBottom) ? halfY : 0);
}

// Undoes BeginDraw; without it the view would keep its scaled geometry and the next BeginDraw
// would scale it again.
void TrpView::EndDraw()
{
    Left = SavedBounds.Left;
    Top = SavedBounds.Top;
    Width = SavedBounds.Width;
    Height = SavedBounds.Height;
    GapX = SavedBounds.GapX;
    GapY = SavedBounds.GapY;
    FrameWidth = SavedBounds.FrameWidth;
}

QRegion TrpView::GetClipRegion(bool enlarged)
{
    int h, e;
    // A double frame reaches further outside than a single one: for FrameWidth 2, a single frame
    // gives h = 1 and e = rpRound(0.5) = 0, a double one h = 3 and e = rpRound(2.5) = 2.
    if (FrameStyle == rppsDouble) {
        h = rpRound(1.5 * FrameWidth);
        e = rpRound(FrameWidth + (FrameWidth - 1) / 2);
    } else {
        h = rpRound(FrameWidth / 2);
        e = rpRound((FrameWidth - 1) / 2);
    }
    int l = Left - ((FrameTyp & rpftLeft) ? h : 0);
    int t = Top - ((FrameTyp & rpftTop) ? h : 0);
    int r = Left + Width + 1 + ((FrameTyp & rpftRight) ? e : 0);
    int b = Top + Height + 1 + ((FrameTyp & rpftBottom) ? e : 0);
    // The enlarged region adds 10 pixels on every side of the framed rectangle.
    if (enlarged) {
        l -= 10;
        t -= 10;
        r += 10;
        b += 10;
    }
    return QRegion(QRect(l, t, r - l, b - t));
}

void TrpView::Print(QIODevice &stream)
{
    // Order matters: placement first, then the memo is copied, the blob field filled, BeforePrint
    // run and the print script run, so the script sees the expanded text and may hide the view
    // before anything is written.
    ApplyBandAlign(nullptr);
    ExpandedMemo = Memo;
    if (FieldDataSet && !FieldName.isEmpty()) GetBlob(FieldDataSet, FieldName);
    TrpReportLink &r = rpReport();
    r.BeforePrint(ExpandedMemo, this);
    if (!PrintScript.isEmpty()) r.RunScript(PrintScript, this);
    if (!Visible) return;
    const QString savedTag = Tag;
    const quint8 savedAlign = BandAlign;
    const int savedWidth = Width;
    Tag = ExpandBrackets(Tag);
    // When a cross strip fixed the width, the record is written without alignment, so a reader of
    // the prepared page does not place the view again.
    if (AlignToPrintingBand()) BandAlign = baNone;
    const bool wasPrepared = InPreparedPage;
    // Set so that WriteObject writes the prepared record (ExpandedMemo, without script); Tag,
    // BandAlign and Width are put back afterwards, also on exception.
    InPreparedPage = true;
    try {
        WriteObject(stream);
    } catch (...) {
        InPreparedPage = wasPrepared;
        Tag = savedTag;
        BandAlign = savedAlign;
        Width = savedWidth;
        throw;
    }
    InPreparedPage = wasPrepared;
    Tag = savedTag;
    BandAlign = savedAlign;
    Width = savedWidth;
}

TrpBandView *TrpView::FindBandUnder() const
{
    TrpPage *page = OwnerPage ? OwnerPage : rpObjects().CurPage;
    if (!page) return nullptr;
    TrpBandView *found = nullptr;
    // Every band containing the view's top-left corner is checked, and the last one in the page's
    // list wins.
    for (const auto &o : page->Views())
        if (auto *b = dynamic_cast<TrpBandView *>(o.get());
            b && Left >= b->Left && Left <= b->Left + b->Width && Top >= b->Top && Top <= b->Top + b->Height)
            found = b;
    return found;
}

bool TrpView::AlignToPrintingBand()
{
    if (BandAlign != baTop && BandAlign != baBottom && BandAlign != baWidth) return false;
    TrpReportLink &report = rpReport();
    TrpBandPlace place;
    // a split band places its views part by part itself
    if (!report.IsBuilding() || !OwnerBand || !report.PrintingBandPlace(this, place) || place.Split) return false;
    switch (BandAlign) {
    case baTop:
        Top = place.Top;
        // Top and bottom alignment move the view and return false, so BandAlign is kept in the
        // written record.
        return false;
    case baBottom:
        Top = place.Top + place.Height - Height;
        return false;
    default:
        if (!place.Cross) return false;
        // the strip's width is final: drawn prepared pages must not widen it to the page
        Left = place.CellLeft;
        Width = place.CellWidth;
        return true;
    }
}

void TrpView::ExportData() { rpReport().ExportObject(this); }

void TrpView::ApplyBandAlign(TrpCanvas *canvas)
{
    // Canvas and current view are set first, so they are up to date even when there is nothing to
    // align.
    CurCanvas = canvas;
    TrpObjectState &st = rpObjects();
    st.CurView = this;
    if (BandAlign == baNone) return;
    TrpPage *page = OwnerPage ? OwnerPage : st.CurPage;
    if (!page) return;
    TrpReportLink &report = rpReport();
    const bool building = report.IsBuilding();
    const int pageLeft = page->LeftMarginUsed();
    const int pageRight = page->RightEdge();
    // While a report is built the views of a band hold tops relative to it, and
    // the one being printed has been moved onto the page: rows are compared as
    // designed, among the views of the same band.
    TrpBandPlace place;
    const bool inBand = building && OwnerBand && report.PrintingBandPlace(this, place);
    // Inside a printing band the shift onto the page is taken off again, so this view is compared
    // with its peers at designed coordinates.
    const int myTop = inBand ? Top - place.ShiftY : Top;
    const int myLeft = inBand ? Left - place.ShiftX : Left;
    auto peer = [&](const TrpView *o) {
        // Peers exclude bands and this view; during building they must belong to the same band
        // and, if the place lists its views, be among them.
        if (o == this || o->TypeCode == rpgtBand) return false;
        if (!inBand) return true;
        if (o->OwnerBand != OwnerBand) return false;
        return !place.Views || std::find(place.Views->begin(), place.Views->end(), o) != place.Views->end();
    };
    // Views of a row are ordered by their left edge, and two designed at one
    // place by the list: the earlier stands further left.
    const auto &views = page->Views();
    auto indexOf = [&](const TrpView *v) {
        for (size_t i = 0; i < views.size(); ++i)
            if (views[i].get() == v) return qsizetype(i);
        return qsizetype(-1);
    };
    // Nearest peer on the row with the given alignment, left of or right of
    // `v` standing at `left`.
    auto neighbour = [&](const TrpView *v, int rowTop, int left, quint8 align, bool toLeft) -> const TrpView * {
        const qsizetype at = indexOf(v);
        const TrpView *best = nullptr;
        qsizetype bestAt = -1;
        for (qsizetype i = 0; i < qsizetype(views.size()); ++i) {
            const TrpView *o = views[size_t(i)].get();
            // Only views with the wanted alignment whose Top equals the row's top exactly count as
            // being on the row.
            if (!peer(o) || o->BandAlign != align || o->Top != rowTop) continue;
            // Ties on Left are broken by list position, so two views designed at one place keep a
            // fixed order.
            const auto before = [](int l1, qsizetype i1, int l2, qsizetype i2) { return l1 < l2 || (l1 == l2 && i1 < i2); };
            if (toLeft ? (before(o->Left, i, left, at) && (!best || before(best->Left, bestAt, o->Left, i)))
                       : (before(left, at, o->Left, i) && (!best || before(o->Left, i, best->Left, bestAt)))) {
                best = o;
                bestAt = i;
            }
        }
        return best;
    };
    // Where an aligned peer itself goes: after (or before) its own neighbours,
    // so that a row of baLeft views packs from the left edge. Each step moves
    // strictly outwards, so the chain ends.
    std::function<int(const TrpView *, int, int)> placedLeft = [&](const TrpView *v, int rowTop, int left) -> int {
        if (v->BandAlign == baLeft) {
            const TrpView *n = neighbour(v, rowTop, left, baLeft, true);
            // Each baLeft view starts where its placed left neighbour ends: with pageLeft 10, A
            // (Left 50, Width 30) and B (Left 100), both baLeft, A goes to 10 and B to 40.
            return n ? placedLeft(n, rowTop, n->Left) + n->Width : pageLeft;
        }
        const TrpView *n = neighbour(v, rowTop, left, baRight, false);
        // A baRight view ends one pixel before its placed right neighbour, or at the page's right
        // edge: with pageRight 500 and a last view of width 40, that view goes to 460, and one of
        // width 20 before it to 439.
        return n ? placedLeft(n, rowTop, n->Left) - v->Width - 1 : pageRight - v->Width;
    };
    auto leftNeighbourEnd = [&]() {
        const TrpView *n = neighbour(this, myTop, myLeft, baLeft, true);
        return n ? placedLeft(n, myTop, n->Left) + n->Width : pageLeft;
    };
    auto rightNeighbourLeft = [&]() {
        const TrpView *n = neighbour(this, myTop, myLeft, baRight, false);
        return n ? placedLeft(n, myTop, n->Left) : pageRight;
    };
    switch (BandAlign) {
    case baLeft:
        Left = leftNeighbourEnd();
        break;
    case baRight:
        Left = placedLeft(this, myTop, myLeft);
        break;
    case baCenter:
        // Centred on the page: pageLeft 10, pageRight 500 and Width 90 give Left 210.
        Left = pageLeft + (pageRight - pageLeft - Width) / 2;
        break;
    case baWidth:
        // Left unchanged while a band is being printed; AlignToPrintingBand handles that case.
        if (building && report.PrintingBand()) break;
        if (!st.DrawingPrepared) {
            // a view on a cross band spans the strip, not the page (and so stays on it)
            const TrpView *strip = nullptr;
            for (const auto &o : page->Views())
                if (o->TypeCode == rpgtBand && o->FrameTyp >= 18 && o->FrameTyp <= 20 && Left >= o->Left
                    && Left <= o->Left + o->Width && Top >= o->Top && Top <= o->Top + o->Height)
                    strip = o.get();
            if (strip) {
                Left = strip->Left;
                Width = strip->Width;
                break;
            }
        }
        Left = pageLeft;
        // On drawn prepared pages the width is one pixel narrower than the span between the
        // margins.
        Width = pageRight - pageLeft - (st.DrawingPrepared ? 1 : 0);
        break;
    case baRest: {
        // Fills the gap between the end of the placed baLeft neighbours and the start of the
        // nearest baRight neighbour, or the page edges when there is none.
        Left = leftNeighbourEnd();
        Width = rightNeighbourLeft() - Left;
        break;
    }
    default:
        break;
    }
}


// ---------------------------------------------------------------- TrpStretcheable

TrpValue TrpStretcheable::CallMethod(const QString &name, const TrpValue &p1, const TrpValue &p2, const TrpValue &p3)
{
    // Lets scripts ask any stretchable object for its height through CallMethod.
    if (up(name) == QLatin1String("CALCHEIGHT")) return CalcHeight();
    return TrpView::CallMethod(name, p1, p2, p3);
}

// ---------------------------------------------------------------- controls

TrpControl::TrpControl()
{
    // Controls start filled with the button-face colour and with no frame.
    FillColor = rpClBtnFace;
    FrameTyp = rpftNone;
}

void TrpControl::SetProperty(const QString &name, const TrpValue &value)
{
    TrpView::SetProperty(name, value);
    // Keeps a live widget's visibility matching the property, also when HIDE or SHOW were called.
    if (ShownControl && up(name) == QLatin1String("VISIBLE")) ShownControl->setProperty("visible", bool(Visible));
}

void TrpControl::BuildPropertyTable()
{
    // Controls list only name, position, size, visibility and restrictions, with no frame or memo
    // entries.
    ClearPropertyTable();
    AddProperty(QStringLiteral("Name"), 257);
    AddProperty(QStringLiteral("Left"), rpkPosition);
    AddProperty(QStringLiteral("Top"), rpkPosition);
    AddProperty(QStringLiteral("Width"), rpkPosition);
    AddProperty(QStringLiteral("Height"), rpkPosition);
    AddProperty(QStringLiteral("Visible"), rpkBoolean);
    AddProperty(QStringLiteral("Restrictions"), rpkEditor);
}

TrpNonVisualControl::TrpNonVisualControl() : IconBitmap(rpNonVisualIcon())
{
    // Non-visual controls are a fixed 28 by 28 placeholder showing their icon.
    Width = 28;
    Height = 28;
}

void TrpNonVisualControl::SetProperty(const QString &name, const TrpValue &value)
{
    TrpControl::SetProperty(name, value);
    // Renaming the view renames the hosted component as well, so both carry the same name.
    if (HostedComponent && up(name) == QLatin1String("NAME")) HostedComponent->setObjectName(Name);
}

void TrpNonVisualControl::BuildPropertyTable()
{
    ClearPropertyTable();
    AddProperty(QStringLiteral("Name"), 257);
    AddProperty(QStringLiteral("Restrictions"), rpkEditor);
}

// ---------------------------------------------------------------- name resolution

bool ResolveObjectProperty(const QString &qualifiedName, TrpObject *&object, QString &propertyName)
{
    TrpObjectState &st = rpObjects();
    const int dot = int(qualifiedName.indexOf(QLatin1Char('.')));
    // A name without a dot is a property of the current view, and fails when there is none.
    if (dot < 0) {
        object = st.CurView;
        propertyName = qualifiedName;
        return object != nullptr;
    }
    const QString objName = qualifiedName.left(dot);
    // The property part is cut to 255 characters.
    const QString prop = qualifiedName.mid(dot + 1).left(255);
    TrpReportLink &r = rpReport();
    object = nullptr;
    // "Page2.Height" resolves to PageAt(1): page numbers are 1-based. "Page2a.x" starts like a
    // page but does not parse as a number, so it resolves to nothing and is not tried as an object
    // name.
    if (objName.size() > 4 && objName.left(4).compare(QLatin1String("PAGE"), Qt::CaseInsensitive) == 0
        && objName[4].isDigit()) {
        bool ok = false;
        const int n = objName.mid(4).toInt(&ok);
        if (ok) object = r.PageAt(n - 1);
        propertyName = prop;
    } else if (TrpView *v = r.FindObject(objName)) {
        object = v;
        propertyName = prop;
    } else if (st.CurView && st.CurView->FindProperty(qualifiedName)) {
        object = st.CurView;
        propertyName = qualifiedName;
    }
    // Builds the found object's property table on first use, so it is ready for the caller's
    // lookup.
    if (object) object->PropertyTable();
    return object != nullptr;
}
