#pragma once
// Small writers of the two metafile kinds for tests, record by record, so
// that every test picture is made here.
#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QtEndian>

namespace kvtest {

struct Bytes
{
    QByteArray b;
    Bytes &u8(int v)
    {
        b.append(char(v));
        return *this;
    }
    Bytes &u16(int v)
    {
        char d[2];
        qToLittleEndian<quint16>(quint16(v), d);
        b.append(d, 2);
        return *this;
    }
    Bytes &u32(qint64 v)
    {
        char d[4];
        qToLittleEndian<quint32>(quint32(v), d);
        b.append(d, 4);
        return *this;
    }
    void put32(int at, qint64 v) { qToLittleEndian<quint32>(quint32(v), b.data() + at); }
};

// Colours as the files hold them: 0x00BBGGRR.
constexpr quint32 kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;

// An enhanced metafile of a size in pixels (96 to the inch), its logical
// units the pixels of that size.
class EmfWriter
{
public:
    EmfWriter(int width, int height) : m_width(width), m_height(height), m_frame(0, 0, width, height), m_bounds(m_frame)
    {}
    // The picture's frame in pixels (its size comes from it) and the drawing's
    // own extent; both the whole picture unless set.
    EmfWriter &frame(const QRect &r)
    {
        m_frame = r;
        return *this;
    }
    EmfWriter &bounds(const QRect &r)
    {
        m_bounds = r;
        return *this;
    }
    // A solid brush in the next handle, selected.
    EmfWriter &brush(quint32 color)
    {
        const int handle = ++m_handles;
        record(39, Bytes().u32(handle).u32(0).u32(color).u32(0));
        return select(quint32(handle));
    }
    // A stock object (0x80000000 + index): 5 hollow brush, 8 no pen.
    EmfWriter &select(quint32 object) { return record(37, Bytes().u32(object)); }
    EmfWriter &rectangle(int l, int t, int r, int b) { return record(43, Bytes().u32(l).u32(t).u32(r).u32(b)); }
    EmfWriter &polygon(const QList<QPoint> &points)
    {
        Bytes p;
        p.u32(0).u32(0).u32(m_width - 1).u32(m_height - 1).u32(points.size());
        for (const QPoint &pt : points) p.u32(pt.x()).u32(pt.y());
        return record(3, p);
    }
    QByteArray bytes() const
    {
        const Bytes end = Bytes().u32(14).u32(20).u32(0).u32(16).u32(20);
        Bytes h;
        h.u32(1).u32(88);
        h.u32(m_bounds.left()).u32(m_bounds.top()).u32(m_bounds.right()).u32(m_bounds.bottom());   // inclusive pixels
        const auto mm = [](int px) { return px * 2540 / 96; };   // hundredths of a millimetre
        h.u32(mm(m_frame.left())).u32(mm(m_frame.top())).u32(mm(m_frame.right() + 1)).u32(mm(m_frame.bottom() + 1));
        h.u32(0x464D4520).u32(0x10000).u32(88 + m_records.size() + end.b.size()).u32(m_count + 2);
        h.u16(m_handles + 1).u16(0).u32(0).u32(0).u32(0);
        h.u32(1024).u32(768).u32(271).u32(203);   // the device, 96 pixels to the inch
        return h.b + m_records + end.b;
    }

private:
    EmfWriter &record(int type, const Bytes &data)
    {
        m_records += Bytes().u32(type).u32(8 + data.b.size()).b + data.b;
        ++m_count;
        return *this;
    }
    int m_width, m_height;
    QRect m_frame, m_bounds;
    int m_handles = 0, m_count = 0;
    QByteArray m_records;
};

// A Windows metafile with its placeable header, `units` to the inch, its
// window the frame. Objects take the table's slots as the player gives them
// (the lowest free one); the test names the slot it selects.
class WmfWriter
{
public:
    WmfWriter(int width, int height, int units = 96) : m_width(width), m_height(height), m_units(units)
    {
        record(0x020B, Bytes().u16(0).u16(0));            // window origin
        record(0x020C, Bytes().u16(height).u16(width));   // window extent
    }
    WmfWriter &brush(quint32 color)
    {
        ++m_objects;
        return record(0x02FC, Bytes().u16(0).u32(color).u16(0));
    }
    WmfWriter &noPen()
    {
        ++m_objects;
        return record(0x02FA, Bytes().u16(5).u16(0).u16(0).u32(0));
    }
    WmfWriter &select(int slot) { return record(0x012D, Bytes().u16(slot)); }
    WmfWriter &remove(int slot) { return record(0x01F0, Bytes().u16(slot)); }
    WmfWriter &rectangle(int l, int t, int r, int b) { return record(0x041B, Bytes().u16(b).u16(r).u16(t).u16(l)); }
    WmfWriter &polygon(const QList<QPoint> &points)
    {
        Bytes p;
        p.u16(points.size());
        for (const QPoint &pt : points) p.u16(pt.x()).u16(pt.y());
        return record(0x0324, p);
    }
    QByteArray bytes() const
    {
        Bytes h;
        h.u32(0x9AC6CDD7).u16(0).u16(0).u16(0).u16(m_width).u16(m_height).u16(m_units).u32(0);
        quint16 sum = 0;
        for (int i = 0; i < 10; ++i) sum ^= qFromLittleEndian<quint16>(h.b.constData() + 2 * i);
        h.u16(sum);
        const QByteArray records = m_records + Bytes().u32(3).u16(0).b;
        Bytes m;
        m.u16(1).u16(9).u16(0x0300).u32((18 + records.size()) / 2).u16(m_objects).u32(m_largest).u16(0);
        return h.b + m.b + records;
    }

private:
    WmfWriter &record(int function, const Bytes &params)
    {
        const int words = 3 + int(params.b.size()) / 2;
        m_records += Bytes().u32(words).u16(function).b + params.b;
        m_largest = std::max(m_largest, words);
        return *this;
    }
    int m_width, m_height, m_units;
    int m_objects = 0, m_largest = 3;
    QByteArray m_records;
};

}   // namespace kvtest
