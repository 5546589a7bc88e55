#include "platform/cfbread.h"

#include "platform/error.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace kv::cfb {

namespace {

constexpr quint32 kMaxSector = 0xFFFFFFFA;   // this and above: no sector
constexpr quint32 kNoEntry = 0xFFFFFFFF;
constexpr qsizetype kEntrySize = 128;
constexpr qsizetype kMiniSector = 64;

QString tr(const char *utf8) { return QString::fromUtf8(utf8); }

[[noreturn]] void notCompound() { throw Error(tr("Файл не является файлом хранилища или повреждён.")); }
[[noreturn]] void damagedDirectory() { throw Error(tr("Каталог файла хранилища повреждён.")); }

class Reader
{
public:
    Reader(const QByteArray &bytes, const Limits &limits) : m_bytes(bytes), m_limits(limits) {}

    std::vector<Element> run()
    {
        readHeader();
        readFat();
        m_dir = chain(u32(48), -1);
        m_entries = quint32(std::min<qsizetype>(m_dir.size() / kEntrySize, kNoEntry - 1));
        if (m_entries == 0) notCompound();
        const int rootType = type(0);
        if (rootType != 5 && rootType != 1) notCompound();
        return walk();
    }

private:
    const QByteArray &m_bytes;
    const Limits m_limits;
    int m_major = 3;
    qsizetype m_sector = 512;
    std::vector<quint32> m_fat;
    QByteArray m_dir;
    quint32 m_entries = 0;
    QByteArray m_miniFat;
    QByteArray m_mini;
    bool m_miniRead = false;
    quint32 m_cutoff = 4096;
    qint64 m_dataRead = 0;
    // Sectors and mini sectors already gathered by a chain: in a sound file
    // each belongs to one chain at most, so one met twice is a loop or a
    // shared chain, and all chains together gather at most the file.
    std::vector<bool> m_used;
    std::vector<bool> m_miniUsed;

    // The mini stream and its table, read when a stream first needs them.
    void readMini()
    {
        if (m_miniRead) return;
        m_miniRead = true;
        m_miniFat = chain(u32(60), -1);
        const qint64 miniSize = size(0);
        if (miniSize < 0 || miniSize > m_bytes.size()) notCompound();
        m_mini = chain(start(0), miniSize);
        if (m_mini.size() > miniSize) m_mini.truncate(qsizetype(miniSize));
        m_miniUsed.assign(size_t(m_miniFat.size() / 4), false);
    }

    quint32 u32(qsizetype at) const
    {
        return at >= 0 && at + 4 <= m_bytes.size() ? qFromLittleEndian<quint32>(m_bytes.constData() + at) : kNoEntry;
    }
    static quint32 u32of(const QByteArray &b, qsizetype at)
    {
        return at >= 0 && at + 4 <= b.size() ? qFromLittleEndian<quint32>(b.constData() + at) : kNoEntry;
    }
    quint16 u16(qsizetype at) const { return qFromLittleEndian<quint16>(m_bytes.constData() + at); }

    // Byte offset of a sector, or -1 when it does not lie wholly in the file.
    qsizetype sectorAt(quint32 n) const
    {
        if (n >= kMaxSector) return -1;
        const qsizetype at = (qsizetype(n) + 1) * m_sector;
        return at + m_sector <= m_bytes.size() ? at : -1;
    }
    qsizetype sectorsInFile() const { return m_bytes.size() / m_sector; }

    void readHeader()
    {
        static const char signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
        if (m_bytes.size() < 512 || std::memcmp(m_bytes.constData(), signature, 8) != 0) notCompound();
        // The two layouts the format has: 512-byte sectors (version 3) and
        // 4096-byte ones (version 4); mini sectors of 64 bytes in both.
        const int shift = u16(30);
        if ((shift != 9 && shift != 12) || u16(32) != 6) notCompound();
        m_sector = qsizetype(1) << shift;
        m_major = shift == 12 ? 4 : 3;
        m_cutoff = u32(56);
        m_used.assign(size_t(sectorsInFile()), false);
    }

    void readFat()
    {
        const quint32 count = u32(44);
        if (qsizetype(count) > sectorsInFile()) notCompound();
        std::vector<quint32> fatSectors;
        fatSectors.reserve(count);
        for (int i = 0; i < 109 && fatSectors.size() < count; ++i) fatSectors.push_back(u32(76 + 4 * i));
        // The rest are listed in a chain of sectors, each ending with the next.
        const qsizetype perSector = m_sector / 4 - 1;
        quint32 next = u32(68);
        for (qsizetype steps = 0; fatSectors.size() < count; ++steps) {
            const qsizetype at = sectorAt(next);
            if (at < 0 || steps > sectorsInFile()) notCompound();
            for (qsizetype i = 0; i < perSector && fatSectors.size() < count; ++i) fatSectors.push_back(u32(at + 4 * i));
            next = u32(at + 4 * perSector);
        }
        m_fat.reserve(size_t(count) * size_t(m_sector / 4));
        for (quint32 s : fatSectors) {
            const qsizetype at = sectorAt(s);
            if (at < 0) notCompound();
            for (qsizetype i = 0; i < m_sector / 4; ++i) m_fat.push_back(u32(at + 4 * i));
        }
    }

    // The sectors of a chain, up to `want` bytes (-1: to its end). A chain
    // that loops, meets another or leaves the file is damaged; one that ends
    // early gives what it has (the caller judges). The table may list one of
    // its sectors many times, so its length bounds nothing: the file's own
    // sectors do.
    QByteArray chain(quint32 first, qint64 want)
    {
        QByteArray out;
        if (want > 0) out.reserve(qsizetype(std::min<qint64>(want, m_bytes.size())));
        quint32 s = first;
        while (s < kMaxSector && (want < 0 || out.size() < want)) {
            const qsizetype at = sectorAt(s);
            if (at < 0 || s >= m_fat.size() || s >= m_used.size() || m_used[s]) notCompound();
            m_used[s] = true;
            out.append(m_bytes.constData() + at, m_sector);
            s = m_fat[s];
        }
        return out;
    }

    qsizetype entryAt(quint32 id) const { return qsizetype(id) * kEntrySize; }
    int type(quint32 id) const { return quint8(m_dir.at(entryAt(id) + 66)); }
    quint32 link(quint32 id, int offset) const { return u32of(m_dir, entryAt(id) + offset); }
    quint32 start(quint32 id) const { return link(id, 116); }
    qint64 size(quint32 id) const
    {
        // Version 3 files may hold anything in the upper half.
        const qint64 low = link(id, 120);
        return m_major == 3 ? low : low | qint64(link(id, 124)) << 32;
    }
    QString name(quint32 id) const
    {
        const qsizetype e = entryAt(id);
        const int chars = std::clamp(int(qFromLittleEndian<quint16>(m_dir.constData() + e + 64)) / 2 - 1, 0, 31);
        QString out;
        for (int i = 0; i < chars; ++i) {
            const char16_t c = qFromLittleEndian<quint16>(m_dir.constData() + e + 2 * i);
            if (c == 0) break;
            out.append(QChar(c));
        }
        return out;
    }

    QByteArray streamData(quint32 id, const QString &streamName)
    {
        const qint64 n = size(id);
        // What a sound file holds fits in it once: streams never share sectors.
        if (n < 0 || n > m_bytes.size() - m_dataRead) throw Error(tr("Ошибка чтения потока \"%1\".").arg(streamName));
        m_dataRead += n;
        if (n == 0) return {};
        QByteArray out;
        if (n < m_cutoff) {
            readMini();
            out.reserve(qsizetype(n));
            quint32 s = start(id);
            while (out.size() < n) {
                const qsizetype at = qsizetype(s) * kMiniSector;
                if (s >= m_miniUsed.size() || at + kMiniSector > m_mini.size() || m_miniUsed[s])
                    throw Error(tr("Ошибка чтения потока \"%1\".").arg(streamName));
                m_miniUsed[s] = true;
                out.append(m_mini.constData() + at, kMiniSector);
                s = u32of(m_miniFat, 4 * qsizetype(s));
            }
        } else {
            out = chain(start(id), n);
        }
        if (out.size() < n) throw Error(tr("Ошибка чтения потока \"%1\".").arg(streamName));
        out.truncate(qsizetype(n));
        return out;
    }

    // Each storage's children are a tree of left and right links, walked in
    // order with a stack of our own; storages found wait on another.
    std::vector<Element> walk()
    {
        std::vector<Element> out;
        std::vector<bool> seen(m_entries, false);
        seen[0] = true;
        struct Storage { quint32 firstChild; qsizetype index; int depth; };
        std::vector<Storage> storages{{link(0, 76), -1, 0}};
        std::vector<quint32> path;
        while (!storages.empty()) {
            const Storage st = storages.back();
            storages.pop_back();
            quint32 cur = st.firstChild;
            while (cur != kNoEntry || !path.empty()) {
                for (; cur != kNoEntry; cur = link(cur, 68)) {
                    if (cur >= m_entries || seen[cur]) damagedDirectory();
                    seen[cur] = true;
                    path.push_back(cur);
                }
                cur = path.back();
                path.pop_back();
                const int kind = type(cur);
                // Kinds other than storages and streams are not the program's.
                if (kind == 1 || kind == 2) {
                    if (qsizetype(out.size()) >= m_limits.maxElements)
                        throw Error(tr("Слишком много элементов в файле хранилища."));
                    Element e;
                    e.name = name(cur);
                    e.isStorage = kind == 1;
                    e.parent = st.index;
                    if (e.isStorage) {
                        if (st.depth + 1 > m_limits.maxDepth) throw Error(tr("Слишком глубокая вложенность хранилищ."));
                        storages.push_back({link(cur, 76), qsizetype(out.size()), st.depth + 1});
                    } else {
                        e.data = streamData(cur, e.name);
                    }
                    out.push_back(std::move(e));
                }
                cur = link(cur, 72);
            }
        }
        return out;
    }
};

} // namespace

std::vector<Element> ReadTree(const QByteArray &bytes, const Limits &limits)
{
    return Reader(bytes, limits).run();
}

} // namespace kv::cfb
