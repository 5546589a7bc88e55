#include "report/core/metafile.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>

extern "C" {
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>
}

namespace {

constexpr quint32 kEmfSignature = 0x464D4520;   // " EMF"
constexpr quint32 kEmfPlusSignature = 0x2B464D45;   // "EMF+"
constexpr quint32 kPlaceableKey = 0x9AC6CDD7;
// Pictures larger than this on a side are measured smaller (memory of one image).
constexpr int kMaxSide = 8000;
// Distinct metafiles whose drawings are kept for the next view that shows them.
constexpr size_t kKept = 8;

quint32 u32(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }
qint32 i32(const QByteArray &b, qsizetype at) { return qFromLittleEndian<qint32>(b.constData() + at); }
quint16 u16(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }
void put32(QByteArray &b, qsizetype at, quint32 v) { qToLittleEndian<quint32>(v, b.data() + at); }
void put16(QByteArray &b, qsizetype at, quint16 v) { qToLittleEndian<quint16>(v, b.data() + at); }
void add32(QByteArray &b, quint32 v)
{
    char d[4];
    qToLittleEndian<quint32>(v, d);
    b.append(d, 4);
}
void add16(QByteArray &b, quint16 v)
{
    char d[2];
    qToLittleEndian<quint16>(v, d);
    b.append(d, 2);
}

QSize boundedSize(double w, double h)
{
    if (!(w >= 1) || !(h >= 1)) return {};
    const double k = std::min(1.0, kMaxSide / std::max(w, h));
    return QSize(std::max(1, int(std::lround(w * k))), std::max(1, int(std::lround(h * k))));
}

// A metafile plays as the platform plays it: into its frame, with the
// tools a device context starts with.

// Enhanced. The converter maps the header's bounds (the drawing's own extent)
// onto the picture, the platform the frame: the bounds become the frame in
// pixels of the reference device, so that a drawing smaller than its frame
// keeps its place in it. A device context starts with a white brush and a
// black pen, the converter with a black brush: two selections of stock
// objects come first, after the header (and after the EMF+ header comment,
// which must come first).
QByteArray asPlayedEnhanced(const QByteArray &bytes)
{
    const qsizetype size = bytes.size();
    qsizetype at = u32(bytes, 4);
    if (at < 88 || at > size - 8 || at % 4) return bytes;
    QByteArray out = bytes;
    const double devW = i32(bytes, 72), devH = i32(bytes, 76), mmW = i32(bytes, 80), mmH = i32(bytes, 84);
    const double fl = i32(bytes, 24), ft = i32(bytes, 28), fr = i32(bytes, 32), fb = i32(bytes, 36);
    if (devW > 0 && devH > 0 && mmW > 0 && mmH > 0 && fr > fl && fb > ft) {
        const double kx = devW / (mmW * 100), ky = devH / (mmH * 100);
        const double edges[4] = {fl * kx, ft * ky, fr * kx, fb * ky};
        if (std::all_of(std::begin(edges), std::end(edges), [](double v) { return std::abs(v) < 1e7; }))
            for (int i = 0; i < 4; ++i) put32(out, 8 + 4 * i, quint32(qint32(std::lround(edges[i]))));
    }
    if (u32(bytes, at) == 70 && at + 16 <= size && u32(bytes, at + 12) == kEmfPlusSignature) {
        const quint32 comment = u32(bytes, at + 4);
        if (comment < 16 || comment % 4 || comment > quint32(size - at)) return out;
        at += comment;
    }
    QByteArray tools;
    for (quint32 stock : {0x80000000u /* white brush */, 0x80000007u /* black pen */}) {
        add32(tools, 37);   // select object
        add32(tools, 12);
        add32(tools, stock);
    }
    out.insert(at, tools);
    const quint32 total = u32(bytes, 48), records = u32(bytes, 52);
    if (total <= 0xFFFFFFFFu - quint32(tools.size())) put32(out, 48, total + quint32(tools.size()));
    if (records <= 0xFFFFFFFFu - 2) put32(out, 52, records + 2);
    return out;
}

// Windows: the player starts with no brush, and these files know no stock
// objects, so a white brush is made and selected first. It takes slot 0 of the object table for good, so every
// object the records name moves one slot up.
QByteArray asPlayedWindows(const QByteArray &bytes)
{
    const qsizetype start = u32(bytes, 0) == kPlaceableKey ? 22 : 0;
    const qsizetype size = bytes.size();
    if (start + 18 > size) return bytes;
    const qsizetype records = start + qsizetype(u16(bytes, start + 2)) * 2;
    const quint16 objects = u16(bytes, start + 10);
    if (records < start + 18 || records > size || objects == 0xFFFF) return bytes;
    QByteArray out = bytes;
    for (qsizetype at = records; at + 6 <= size;) {
        const qint64 words = u32(bytes, at);
        const quint16 function = u16(bytes, at + 4);
        if (words < 3 || words > (size - at) / 2) return bytes;   // damaged: played as it stands
        if (function == 0) break;
        // how many of the first parameters name objects
        int named = 0;
        switch (function) {
        case 0x012D:   // select object
        case 0x01F0:   // delete object
        case 0x0234:   // select palette
        case 0x012C:   // select clip region
        case 0x012B:   // paint region
        case 0x012A:   // invert region
            named = 1;
            break;
        case 0x0228:   // fill region: region, brush
        case 0x0429:   // frame region: region, brush, ...
            named = 2;
            break;
        default: break;
        }
        if (named > words - 3) return bytes;
        for (int i = 0; i < named; ++i) {
            const qsizetype p = at + 6 + 2 * i;
            put16(out, p, quint16(u16(bytes, p) + 1));
        }
        at += qsizetype(words) * 2;
    }
    QByteArray tools;
    add32(tools, 7);   // create brush: solid, white
    add16(tools, 0x02FC);
    add16(tools, 0);
    add32(tools, 0x00FFFFFF);
    add16(tools, 0);
    add32(tools, 4);   // select it
    add16(tools, 0x012D);
    add16(tools, 0);
    out.insert(records, tools);
    const quint32 total = u32(bytes, start + 6);
    if (total <= 0xFFFFFFFFu - quint32(tools.size() / 2)) put32(out, start + 6, total + quint32(tools.size() / 2));
    put16(out, start + 10, quint16(objects + 1));
    if (u32(bytes, start + 12) < 7) put32(out, start + 12, 7);
    return out;
}

// An enhanced metafile: its frame (hundredths of a millimetre) gives the size.
QByteArray enhancedToSvg(const QByteArray &bytes, QSize &size)
{
    const double mm = 96.0 / 25.4;
    size = boundedSize((i32(bytes, 32) - i32(bytes, 24)) / 100.0 * mm, (i32(bytes, 36) - i32(bytes, 28)) / 100.0 * mm);
    if (size.isEmpty())
        size = boundedSize(double(i32(bytes, 16)) - i32(bytes, 8) + 1, double(i32(bytes, 20)) - i32(bytes, 12) + 1);
    if (size.isEmpty()) return {};
    generatorOptions options{};
    options.nameSpace = nullptr;
    options.verbose = false;
    options.emfplus = true;
    options.svgDelimiter = true;
    options.imgWidth = size.width();
    options.imgHeight = size.height();
    QByteArray input = asPlayedEnhanced(bytes);
    char *svg = nullptr;
    size_t svgLength = 0;
    const int ok = emf2svg(input.data(), size_t(input.size()), &svg, &svgLength, &options);
    QByteArray text;
    if (svg) {
        text = QByteArray(svg, qsizetype(svgLength));
        std::free(svg);
    }
    return ok ? text : QByteArray();
}

// A Windows metafile: with the placeable header its frame is drawn whole;
// without it the drawing's own extent.
QByteArray windowsToSvg(const QByteArray &bytes, QSize &size)
{
    wmfAPI *api = nullptr;
    wmfAPI_Options options{};
    options.function = wmf_svg_function;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api) wmf_api_destroy(api);
        return {};
    }
    QByteArray text;
    QByteArray input = asPlayedWindows(bytes);
    if (wmf_mem_open(api, reinterpret_cast<unsigned char *>(input.data()), long(input.size())) == wmf_E_None) {
        wmfD_Rect box;
        unsigned int w = 0, h = 0;
        if (wmf_scan(api, 0, &box) == wmf_E_None && wmf_display_size(api, &w, &h, 96, 96) == wmf_E_None) {
            size = boundedSize(w, h);
            const int inch = u32(bytes, 0) == kPlaceableKey ? u16(bytes, 14) : 0;
            if (inch > 0) {
                // the frame in points, as the player measures the drawing
                const auto at = [&](int offset) { return qFromLittleEndian<qint16>(bytes.constData() + offset) * 72.0 / inch; };
                box.TL.x = float(at(6));
                box.TL.y = float(at(8));
                box.BR.x = float(at(10));
                box.BR.y = float(at(12));
            }
            if (!size.isEmpty() && box.BR.x > box.TL.x && box.BR.y > box.TL.y) {
                wmf_svg_t *svg = WMF_SVG_GetData(api);
                svg->out = wmf_stream_create(api, nullptr);
                svg->bbox = box;
                svg->width = unsigned(size.width());
                svg->height = unsigned(size.height());
                svg->flags |= WMF_SVG_INLINE_IMAGES;
                wmfD_Rect played = box;
                const bool whole = svg->out && wmf_play(api, 0, &played) == wmf_E_None;
                if (svg->out) {
                    char *buffer = nullptr;
                    unsigned long length = 0;
                    wmf_stream_destroy(api, svg->out, &buffer, &length);
                    svg->out = nullptr;
                    // the buffer belongs to the player and goes with it
                    if (whole && buffer && length > 0) text = QByteArray(buffer, qsizetype(length));
                }
            }
        }
        wmf_mem_close(api);
    }
    wmf_api_destroy(api);
    return text;
}

} // namespace

TrpMetafileKind rpMetafileKind(const QByteArray &bytes)
{
    if (bytes.size() >= 88 && u32(bytes, 0) == 1 && u32(bytes, 40) == kEmfSignature) return TrpMetafileKind::Enhanced;
    if (bytes.size() >= 22 + 18 && u32(bytes, 0) == kPlaceableKey) return TrpMetafileKind::Windows;
    // a Windows metafile without the placeable header: type 1 or 2, a header of 9 words
    if (bytes.size() >= 18 && (u16(bytes, 0) == 1 || u16(bytes, 0) == 2) && u16(bytes, 2) == 9)
        return TrpMetafileKind::Windows;
    return TrpMetafileKind::Unknown;
}

TrpMetafile::TrpMetafile(QSize size, std::unique_ptr<QSvgRenderer> renderer)
    : m_size(size), m_renderer(std::move(renderer))
{}

TrpMetafile::~TrpMetafile() = default;

std::shared_ptr<const TrpMetafile> TrpMetafile::Load(const QByteArray &bytes)
{
    static std::vector<std::pair<QByteArray, std::shared_ptr<const TrpMetafile>>> kept;
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if (it->first == bytes) {
            std::rotate(kept.begin(), it, it + 1);
            return kept.front().second;
        }
    QSize size;
    QByteArray svg;
    switch (rpMetafileKind(bytes)) {
    case TrpMetafileKind::Enhanced: svg = enhancedToSvg(bytes, size); break;
    case TrpMetafileKind::Windows: svg = windowsToSvg(bytes, size); break;
    default: return nullptr;
    }
    if (svg.isEmpty() || size.isEmpty()) return nullptr;
    auto renderer = std::make_unique<QSvgRenderer>(svg);
    if (!renderer->isValid()) return nullptr;
    std::shared_ptr<const TrpMetafile> made(new TrpMetafile(size, std::move(renderer)));
    kept.insert(kept.begin(), {bytes, made});
    if (kept.size() > kKept) kept.pop_back();
    return made;
}

void TrpMetafile::Draw(QPainter &painter, const QRectF &target) const
{
    if (target.isEmpty()) return;
    painter.save();
    painter.setClipRect(target, Qt::IntersectClip);
    m_renderer->render(&painter, target);
    painter.restore();
}

QImage TrpMetafile::Image() const
{
    if (m_image.isNull()) {
        QImage image(m_size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        Draw(p, QRectF(QPointF(0, 0), QSizeF(m_size)));
        p.end();
        m_image = image;
    }
    return m_image;
}

QImage rpRenderMetafile(const QByteArray &bytes)
{
    const std::shared_ptr<const TrpMetafile> m = TrpMetafile::Load(bytes);
    return m ? m->Image() : QImage();
}
