#pragma once
// Metafile pictures (enhanced and the older Windows kind), played through the
// libraries made for the formats into a vector drawing that is drawn straight
// onto the target painter: a printer or a PDF gets lines and text, not a
// screen-sized bitmap.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <memory>

class QPainter;
class QRectF;
class QSvgRenderer;

enum class TrpMetafileKind { Unknown, Enhanced, Windows };

// The kind by the bytes: an enhanced metafile's header record, or a Windows
// metafile with or without its placeable header.
TrpMetafileKind rpMetafileKind(const QByteArray &bytes);

class TrpMetafile
{
public:
    // Null when the bytes are no metafile the libraries can play. The same
    // bytes loaded again (a logo on every row) share one drawing.
    static std::shared_ptr<const TrpMetafile> Load(const QByteArray &bytes);
    ~TrpMetafile();
    TrpMetafile(const TrpMetafile &) = delete;
    TrpMetafile &operator=(const TrpMetafile &) = delete;

    // Its own size in pixels, 96 to the inch.
    QSize Size() const { return m_size; }
    // Played into a rectangle of the painter: stretched to it, nothing drawn outside it.
    void Draw(QPainter &painter, const QRectF &target) const;
    // At its own size, for the exports that write bitmaps.
    QImage Image() const;

private:
    TrpMetafile(QSize size, std::unique_ptr<QSvgRenderer> renderer);
    QSize m_size;
    std::unique_ptr<QSvgRenderer> m_renderer;
    mutable QImage m_image;
};

// The picture at its own size (96 pixels to the inch); a null image when the
// bytes are no metafile the libraries can play.
QImage rpRenderMetafile(const QByteArray &bytes);
