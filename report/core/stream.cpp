/*
 * Reads and writes a little-endian binary record format: raw bytes, booleans, bytes, 16- and
 * 32-bit integers, 10-byte extended floats, cp1251 strings with a 16-bit length and a terminating
 * byte, memos of such lines joined by '\r', and fonts. Every primitive goes through readRaw or
 * writeRaw, which work on a TrpMemoryStream's bytes directly and otherwise use QIODevice read and
 * write, throwing on a short read or write. A TrpMemoryStream either writes into an attached
 * QByteArray, starting at its end, or reads a borrowed buffer, starting at its first byte. Text
 * written at the end of an attached array is encoded straight into it, and a text or memo that
 * fails leaves the array as it was. Short decoded texts are kept per thread, so repeats share one
 * QString.
 */
#include "report/core/stream.h"
#include "report/core/bounds.h"

#include "platform/error.h"
#include "platform/extended.h"
#include "platform/text.h"

#include <cstring>
#include <typeinfo>

namespace {

// The largest 16-bit count; longer texts and memos of more lines are refused.
constexpr int kMaxWord = 65535;

[[noreturn]] void readError() { rpStreamReadError(); }
[[noreturn]] void writeError() { rpStreamWriteError(); }

// `count` more bytes at the end of `a`, to be filled by the caller. With room
// left in an array of its own the size is only moved on: resize and append
// cost a call and their checks for every few bytes of a record.
char *appendRoom(QByteArray &a, qsizetype count)
{
    QByteArray::DataPointer &d = a.data_ptr();
    const qsizetype n = d.size;
    // The free space must exceed the count by at least one byte, because the terminating zero goes
    // right after the new size.
    if (!d.needsDetach() && d.freeSpaceAtEnd() > count) {
        d.size = n + count;
        // The size was moved by hand rather than by resize, so the terminating zero the array
        // keeps after its data is written here.
        d.data()[d.size] = '\0';
    } else {
        a.resize(n + count);
    }
    return a.data() + n;
}

// The engine's own memory stream, reached without QIODevice's work per call.
// The class is final and its type information lives in this library, so the
// addresses compare; a miss would only take the slower road.
TrpMemoryStream *fast(QIODevice &s)
{
    return &typeid(s) == &typeid(TrpMemoryStream) ? static_cast<TrpMemoryStream *>(&s) : nullptr;
}

// Exactly `count` bytes into `out`.
void readRaw(QIODevice &s, char *out, qint64 count)
{
    if (TrpMemoryStream *m = fast(s)) {
        // take gives null when fewer than `count` bytes are left, and the position then stays
        // where it was.
        const char *p = m->take(count);
        if (!p) readError();
        std::memcpy(out, p, size_t(count));
        return;
    }
    if (s.read(out, count) != count) readError();
}

void writeRaw(QIODevice &s, const char *data, qint64 count)
{
    // A count of zero or less writes nothing, so an empty array never reaches put or write.
    if (count <= 0) return;
    if (TrpMemoryStream *m = fast(s)) {
        m->put(data, count);
        return;
    }
    if (s.write(data, count) != count) writeError();
}

char readChar(QIODevice &s)
{
    char c = 0;
    readRaw(s, &c, 1);
    return c;
}

quint16 readU16(QIODevice &s)
{
    char b[2];
    readRaw(s, b, 2);
    // Low byte first: the bytes 0x34 0x12 give 0x1234.
    return quint16(quint8(b[0]) | (quint8(b[1]) << 8));
}

void writeU16(QIODevice &s, quint16 v)
{
    const char b[2] = {char(v & 0xFF), char(v >> 8)};
    writeRaw(s, b, 2);
}

[[noreturn]] void tooLong(qsizetype bytes)
{
    throw kv::Error(kv::uiText("Text of %1 bytes is too long to be saved (at most 65535)").arg(bytes));
}

QByteArray checkedBytes(const QString &value)
{
    // The limit applies to the encoded bytes, not to the QString's length.
    QByteArray b = kv::toCp1251(value);
    if (b.size() > kMaxWord) tooLong(b.size());
    return b;
}

// Short texts recur in every record of a page (view names, font names,
// the same values): the last ones decoded are kept and shared, so a repeat
// costs no allocation.
class RecentTexts
{
public:
    QString decode(const char *p, quint16 n)
    {
        // Longer texts are decoded every time, since a slot holds at most kLongest bytes.
        if (n > kLongest) return kv::fromCp1251(std::string_view(p, n));
        quint32 h = n;
        for (quint16 i = 0; i < n; ++i) h = h * 31 + quint8(p[i]);
        // Each text maps to one of 512 slots, and a different text landing in the same slot
        // replaces it, so a slot keeps only the last text it saw.
        Slot &slot = m_slots[(h ^ (h >> 9)) % kSlots];
        // A slot starts with size 0xFFFF, which no n of 32 or less equals, so an unused slot never
        // matches.
        if (slot.size == n && std::memcmp(slot.bytes, p, n) == 0) return slot.text;
        slot.text = kv::fromCp1251(std::string_view(p, n));
        slot.size = n;
        std::memcpy(slot.bytes, p, n);
        return slot.text;
    }

private:
    static constexpr quint16 kLongest = 32;
    static constexpr quint32 kSlots = 512;
    struct Slot
    {
        quint16 size = 0xFFFF;
        char bytes[kLongest];
        QString text;
    };
    Slot m_slots[kSlots];
};

QString decodeText(const char *p, quint16 n)
{
    // Each thread has its own table, so the slots need no locking.
    thread_local RecentTexts recent;
    return recent.decode(p, n);
}

// cp1251 text read as `n` bytes.
QString readText(QIODevice &s, quint16 n)
{
    if (n == 0) return QString();
    if (TrpMemoryStream *m = fast(s)) {
        const char *p = m->take(n);
        if (!p) readError();
        return decodeText(p, n);
    }
    // n is at most 65535, so this buffer always holds the whole text.
    char buf[kMaxWord];
    readRaw(s, buf, n);
    return kv::fromCp1251(std::string_view(buf, n));
}

// A 16-bit length and the cp1251 bytes of `value`, encoded straight into a
// memory stream's array when writing at its end.
void writeCountedText(QIODevice &s, const QString &value)
{
    TrpMemoryStream *m = fast(s);
    QByteArray *t = m ? m->target() : nullptr;
    // The direct road needs a memory stream with an attached array and the position at its end;
    // any other case encodes first and writes through the device.
    if (!t || m->pos() != t->size()) {
        const QByteArray b = checkedBytes(value);
        writeU16(s, quint16(b.size()));
        writeRaw(s, b.constData(), b.size());
        return;
    }
    const qsizetype at = t->size();
    // Two bytes for the length, then one byte per UTF-16 unit, which is the most the text can take
    // because each character becomes one byte. The length is filled in once it is known.
    char *d = appendRoom(*t, 2 + value.size()) + 2;
    qsizetype n = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A surrogate pair is one character without a code: one '?'.
        if (c.isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate()) ++i;
        d[n++] = kv::toCp1251Char(c);
    }
    if (n > kMaxWord) {
        // A text too long takes back its room and its length, leaving the array as it was before
        // the call.
        t->truncate(at);
        tooLong(n);
    }
    // The length goes into the two bytes reserved before the text, low byte first.
    d[-2] = char(n & 0xFF);
    d[-1] = char(n >> 8);
    // A surrogate pair takes two units but one byte. For example, five units with one pair give n
    // = 4, so one spare byte is cut.
    if (n < value.size()) t->truncate(at + 2 + n);
    // The position is moved to the new end, so the next write appends.
    m->seek(t->size());
}

} // namespace

// ---------------------------------------------------------------- memory stream

TrpMemoryStream::~TrpMemoryStream() = default;

void TrpMemoryStream::reopen(OpenMode mode)
{
    // The device is closed first so that the new open mode takes effect.
    if (isOpen()) close();
    // Unbuffered: nothing is held between this object and its bytes.
    open(mode | QIODevice::Unbuffered);
}

void TrpMemoryStream::attach(QByteArray *target)
{
    m_target = target;
    m_data = nullptr;
    m_size = 0;
    reopen(QIODevice::ReadWrite);
    // Writes start after whatever the array already holds.
    m_pos = target->size();
}

void TrpMemoryStream::attach(const char *data, qint64 size)
{
    m_target = nullptr;
    m_data = data;
    m_size = size;
    reopen(QIODevice::ReadOnly);
    // Only the pointer is kept, so the buffer must outlive the reading.
    m_pos = 0;
}

bool TrpMemoryStream::seek(qint64 pos)
{
    if (pos < 0) return false;
    // With an attached array the position may pass its end, and a later put fills the gap with
    // zeros. A read-only buffer limits the position to its size.
    if (!m_target && pos > m_size) return false;
    m_pos = pos;
    return true;
}

const char *TrpMemoryStream::take(qint64 count)
{
    // A pointer into the attached array stays good only until the next write to it, because
    // appending can move its data.
    const char *base = m_target ? m_target->constData() : m_data;
    // With a negative count or too few bytes left, take returns null and does not move the
    // position.
    if (count < 0 || count > size() - m_pos) return nullptr;
    const char *p = base + m_pos;
    m_pos += count;
    return p;
}

void TrpMemoryStream::put(const char *data, qint64 count)
{
    // A stream reading a borrowed buffer cannot be written, so writing to it throws.
    if (!m_target) writeError();
    const qint64 n = m_target->size();
    if (m_pos == n) {
        std::memcpy(appendRoom(*m_target, count), data, size_t(count));
    } else {
        // Over bytes written before (a length filled in afterwards); past the
        // end the gap is zero bytes, as a buffer would leave it.
        if (m_pos + count > n) m_target->resize(m_pos + count, char(0));
        if (m_pos > n) std::memset(m_target->data() + n, 0, size_t(m_pos - n));
        std::memcpy(m_target->data() + m_pos, data, size_t(count));
    }
    m_pos += count;
}

qint64 TrpMemoryStream::readData(char *data, qint64 maxSize)
{
    // Copies as much as remains, and nothing at or past the end.
    const qint64 n = std::min(maxSize, size() - m_pos);
    if (n <= 0) return 0;
    std::memcpy(data, (m_target ? m_target->constData() : m_data) + m_pos, size_t(n));
    m_pos += n;
    return n;
}

qint64 TrpMemoryStream::writeData(const char *data, qint64 size)
{
    // -1 tells QIODevice that writing failed on a read-only stream.
    if (!m_target) return -1;
    put(data, size);
    return size;
}

// ---------------------------------------------------------------- primitives

void rpStreamReadError() { throw EStreamReadError(kv::uiText("Stream read error")); }

void rpStreamWriteError() { throw kv::Error(kv::uiText("Stream write error")); }

QByteArray ReadStreamBytes(QIODevice &s, qint64 count)
{
    // A count of zero or less reads nothing.
    if (count <= 0) return QByteArray();
    if (TrpMemoryStream *m = fast(s)) {
        const char *p = m->take(count);
        if (!p) readError();
        return QByteArray(p, count);
    }
    QByteArray b = s.read(count);
    if (b.size() != count) readError();
    return b;
}

void WriteStreamBytes(QIODevice &s, const QByteArray &bytes)
{
    writeRaw(s, bytes.constData(), bytes.size());
}

QString ReadStreamString(QIODevice &s)
{
    const quint16 n = readU16(s);
    QString text = readText(s, n);
    readChar(s);   // the terminating byte, whatever it holds
    return text;
}

void WriteStreamString(QIODevice &s, const QString &value)
{
    writeCountedText(s, value);
    const char zero = 0;
    writeRaw(s, &zero, 1);
}

QStringList ReadStreamMemo(QIODevice &s)
{
    QStringList lines;
    const quint16 count = readU16(s);
    if (count == 0) {
        // An empty memo is a count of 0 and one more byte.
        readChar(s);
        return lines;
    }
    // The separators, not the count, decide how many lines there are.
    lines.reserve(std::min<qsizetype>(count, 16));
    while (true) {
        const quint16 n = readU16(s);
        lines << readText(s, n);
        // After each line one byte follows: zero ends the memo, and any other value means another
        // line. A count other than 0 is not otherwise used.
        if (readChar(s) == 0) break;
    }
    return lines;
}

void WriteStreamMemo(QIODevice &s, const QStringList &lines)
{
    if (lines.size() > kMaxWord)
        throw kv::Error(kv::uiText("A list of %1 lines is too long to be saved (at most 65535)").arg(lines.size()));
    TrpMemoryStream *m = fast(s);
    if (m && m->target() && m->pos() == m->target()->size()) {
        // Straight into the array; a line too long leaves it as it was.
        QByteArray *t = m->target();
        const qsizetype at = t->size();
        // writeCountedText throws on a line too long. The catch then cuts away everything written
        // for this memo, earlier lines too, and moves the position back.
        try {
            writeU16(s, quint16(lines.size()));
            for (qsizetype i = 0; i < lines.size(); ++i) {
                writeCountedText(s, lines[i]);
                if (i + 1 < lines.size()) m->put("\r", 1);
            }
            m->put("", 1);
        } catch (...) {
            t->truncate(at);
            m->seek(at);
            throw;
        }
        return;
    }
    // The whole memo is built first, so a line too long throws before any byte reaches the device.
    QByteArray out;
    out.append(char(lines.size() & 0xFF)).append(char(lines.size() >> 8));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray b = checkedBytes(lines[i]);
        out.append(char(b.size() & 0xFF)).append(char(b.size() >> 8)).append(b);
        if (i + 1 < lines.size()) out.append('\r');
    }
    out.append('\0');
    WriteStreamBytes(s, out);
}

QString ReadStreamStringOld(QIODevice &s)
{
    QByteArray b;
    // Old format: bytes up to a zero byte, with no length before them.
    for (char c = readChar(s); c != 0; c = readChar(s)) b.append(c);
    return kv::fromCp1251(b);
}

QStringList ReadStreamMemoOld(QIODevice &s)
{
    QStringList lines;
    QByteArray cur;
    // Lines end at '\r' and the memo at a zero byte, and an empty last line is dropped. For
    // example "a\rb\0" gives two lines, "a\r\0" gives one and "\0" gives none.
    for (char c = readChar(s);; c = readChar(s)) {
        if (c == 0) {
            if (!cur.isEmpty()) lines << kv::fromCp1251(cur);
            break;
        }
        if (c == '\r') {
            lines << kv::fromCp1251(cur);
            cur.clear();
        } else {
            cur.append(c);
        }
    }
    return lines;
}

QString ReadStreamString(QIODevice &s, int version)
{
    // Versions below 23 use the older format, which has no lengths.
    return version < 23 ? ReadStreamStringOld(s) : ReadStreamString(s);
}

QStringList ReadStreamMemo(QIODevice &s, int version)
{
    return version < 23 ? ReadStreamMemoOld(s) : ReadStreamMemo(s);
}

bool ReadStreamBoolean(QIODevice &s) { return readChar(s) != 0; }
void WriteStreamBoolean(QIODevice &s, bool value) { WriteStreamByte(s, value ? 1 : 0); }
quint8 ReadStreamByte(QIODevice &s) { return quint8(readChar(s)); }
void WriteStreamByte(QIODevice &s, quint8 value)
{
    const char c = char(value);
    writeRaw(s, &c, 1);
}
qint16 ReadStreamWord(QIODevice &s) { return qint16(readU16(s)); }
void WriteStreamWord(QIODevice &s, qint16 value) { writeU16(s, quint16(value)); }

qint32 ReadStreamInteger(QIODevice &s)
{
    char b[4];
    readRaw(s, b, 4);
    quint32 v = 0;
    // Byte i holds bits 8*i to 8*i+7, so the low byte comes first.
    for (int i = 0; i < 4; ++i) v |= quint32(quint8(b[i])) << (8 * i);
    return qint32(v);
}

void WriteStreamInteger(QIODevice &s, qint32 value)
{
    const quint32 v = quint32(value);
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    writeRaw(s, b, 4);
}

double ReadStreamExtended(QIODevice &s)
{
    char b[10];
    readRaw(s, b, 10);
    return kv::decodeExtended(reinterpret_cast<const std::uint8_t *>(b));
}

void WriteStreamExtended(QIODevice &s, double value)
{
    const kv::Extended80 e = kv::encodeExtended(value);
    writeRaw(s, reinterpret_cast<const char *>(e.data()), 10);
}

int StreamToFontStyle(int bits)
{
    int style = 0;
    // Stream bits 1, 2, 4 and 8 stand for italic, bold, underline and strikeout; for example 3
    // gives Italic | Bold.
    if (bits & 1) style |= TrpFont::Italic;
    if (bits & 2) style |= TrpFont::Bold;
    if (bits & 4) style |= TrpFont::Underline;
    if (bits & 8) style |= TrpFont::StrikeOut;
    return style;
}

int FontStyleToStream(int style)
{
    int bits = 0;
    if (style & TrpFont::Italic) bits |= 1;
    if (style & TrpFont::Bold) bits |= 2;
    if (style & TrpFont::Underline) bits |= 4;
    if (style & TrpFont::StrikeOut) bits |= 8;
    return bits;
}

void ReadStreamFont(QIODevice &s, TrpFont &font)
{
    font.name = ReadStreamString(s);
    font.size = rpFontSize(ReadStreamInteger(s));
    font.style = StreamToFontStyle(ReadStreamWord(s));
    font.color = ReadStreamInteger(s);
    // The charset is a whole word in the stream, and only its low byte is kept.
    font.charset = quint8(ReadStreamWord(s));
}

void WriteStreamFont(QIODevice &s, const TrpFont &font)
{
    WriteStreamString(s, font.name);
    WriteStreamInteger(s, font.size);
    WriteStreamWord(s, qint16(FontStyleToStream(font.style)));
    WriteStreamInteger(s, font.color);
    // Written back as a word with its high byte zero.
    WriteStreamWord(s, qint16(font.charset & 0xFF));
}
