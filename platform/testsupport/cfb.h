/*
 * Reads a compound file into a tree of Entry values and builds such files three ways: write lays
 * out an Entry tree with every stream in the mini stream, writeChain makes one long chain of
 * directory entries, and writeRaw puts RawEntry records down exactly as given, with linkSiblings
 * filling their sibling links. read follows the header's list of FAT sectors to build the FAT,
 * takes the directory, mini FAT and mini stream from sector chains, and then walks the directory
 * tree from entry 0. In every writer, sector s sits at byte (s + 1) times the sector size, right
 * after the header, and each chain is a run of consecutive sectors.
 */
#pragma once
// A small reader and writer of compound files written from the format's
// description alone (512-byte sectors, version 3), independent of the library
// the program uses, so tests can check the program's files against another
// implementation. Test-only: no care for speed; malformed input raises.
#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace cfbtest {

// A node of the file's tree: a storage has children and no data, a stream has data and no
// children, and both read and write use only the part that matches storage.
struct Entry
{
    QString name;
    bool storage = true;
    QByteArray data;
    // write ignores this order and sorts a copy itself.
    std::vector<Entry> children;   // in the tree's in-order walk
    // Linear search by exact, case-sensitive name; returns the first match or nullptr, a pointer
    // into children that is valid only while that vector is unchanged.
    const Entry *child(const QString &n) const
    {
        for (const Entry &c : children)
            if (c.name == n) return &c;
        return nullptr;
    }
};

// kEnd ends a chain, kFree marks an unused table slot, kFatSect marks a sector holding the FAT
// itself, and kNone is the empty sibling or child link; kFree and kNone share one value.
constexpr quint32 kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSect = 0xFFFFFFFD, kNone = 0xFFFFFFFF;

// Little-endian read at byte offset at; an offset that would cross the end of b throws instead of
// returning partial data, so bad offsets in read raise.
inline quint32 u32(const QByteArray &b, qsizetype at)
{
    if (at < 0 || at + 4 > b.size()) throw std::runtime_error("cfb: read past the end");
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16
           | quint32(quint8(b[at + 3])) << 24;
}
inline quint16 u16(const QByteArray &b, qsizetype at)
{
    if (at < 0 || at + 2 > b.size()) throw std::runtime_error("cfb: read past the end");
    return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
}

// Parses a whole file held in memory and returns the root entry with its full subtree.
inline Entry read(const QByteArray &f)
{
    static const char sig[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (f.size() < 512 || f.left(8) != QByteArray(sig, 8)) throw std::runtime_error("cfb: no signature");
    // Offset 30 holds the sector size as a power of two (9 gives 512), so the version 4 files
    // writeRaw makes with shift 12 are rejected here.
    if (u16(f, 30) != 9 || u16(f, 32) != 6) throw std::runtime_error("cfb: only 512-byte sectors");
    // Sector s begins after the 512-byte header: sector 0 at byte 512, sector 3 at 2048.
    auto sector = [&](quint32 s) { return qsizetype(s + 1) * 512; };
    // FAT sectors from the header's list and the extra list chain.
    std::vector<quint32> fatSectors;
    const quint32 nFat = u32(f, 44);
    // The header holds up to 109 FAT sector numbers from byte 76; nFat caps how many are taken, so
    // unused slots are never read as sectors.
    for (int i = 0; i < 109 && fatSectors.size() < nFat; ++i) fatSectors.push_back(u32(f, 76 + 4 * i));
    // Further FAT sector numbers come from the extra list: each of its sectors holds 127 numbers
    // and, in its last four bytes at 508, the next sector of the list.
    for (quint32 d = u32(f, 68); d != kEnd && d != kFree && fatSectors.size() < nFat;) {
        for (int i = 0; i < 127 && fatSectors.size() < nFat; ++i) fatSectors.push_back(u32(f, sector(d) + 4 * i));
        d = u32(f, sector(d) + 508);
    }
    std::vector<quint32> fat;
    // Each FAT sector gives 128 entries, so fat[s] is the sector after s in its chain.
    for (quint32 s : fatSectors)
        for (int i = 0; i < 128; ++i) fat.push_back(u32(f, sector(s) + 4 * i));
    // Concatenates whole sectors from start until kEnd; the guard throws once steps exceed the
    // FAT's size, which catches cycles, and fat.at throws on a link past the table. A start of
    // kEnd gives an empty array.
    auto chain = [&](quint32 start) {
        QByteArray out;
        size_t guard = 0;
        for (quint32 s = start; s != kEnd; s = fat.at(s)) {
            if (++guard > fat.size()) throw std::runtime_error("cfb: FAT loop");
            if (sector(s) + 512 > f.size()) throw std::runtime_error("cfb: sector past the end");
            out += f.mid(sector(s), 512);
        }
        return out;
    };
    // The directory chain starts at header offset 48; entries are 128 bytes, so entry id sits at
    // id * 128.
    const QByteArray dir = chain(u32(f, 48));
    // Streams smaller than this cutoff live in the mini stream; write stores 4096 here.
    const quint32 cutoff = u32(f, 56);
    // The mini FAT is read only when its sector count at offset 64 is nonzero; otherwise miniFat
    // stays empty and any mini chain throws.
    const QByteArray miniFatBytes = u32(f, 64) ? chain(u32(f, 60)) : QByteArray();
    std::vector<quint32> miniFat;
    for (qsizetype i = 0; i + 4 <= miniFatBytes.size(); i += 4) miniFat.push_back(u32(miniFatBytes, i));
    // The root entry's start field (entry 0, offset 116) names the first sector of the mini
    // stream, read like any other chain.
    const QByteArray miniStream = chain(u32(dir, 116)) ;
    // An entry's start is at offset 116 and its size at 120. Size 0 gives empty bytes without
    // following any chain; below the cutoff the chain runs through the mini FAT in 64-byte pieces,
    // else through the FAT. Size 100 takes two mini sectors, 128 bytes, and keeps the first 100; a
    // chain shorter than the size throws.
    auto dataOf = [&](qsizetype e) {
        const quint32 start = u32(dir, e + 116), size = u32(dir, e + 120);
        QByteArray out;
        if (size == 0) return out;
        if (size < cutoff) {
            size_t guard = 0;
            for (quint32 s = start; s != kEnd; s = miniFat.at(s)) {
                if (++guard > miniFat.size()) throw std::runtime_error("cfb: mini FAT loop");
                out += miniStream.mid(qsizetype(s) * 64, 64);
            }
        } else {
            out = chain(start);
        }
        if (out.size() < qsizetype(size)) throw std::runtime_error("cfb: stream shorter than its size");
        return out.left(size);
    };
    // Declared before walk so that walk and entry can call each other.
    std::function<Entry(quint32)> entry;
    // In-order walk of one sibling tree: left subtree (offset 68), the entry, then right subtree
    // (offset 72). depth counts within one sibling tree only and restarts at 0 for each storage's
    // children.
    std::function<void(quint32, std::vector<Entry> &, int)> walk = [&](quint32 id, std::vector<Entry> &out, int depth) {
        if (id == kNone) return;
        if (depth > 1000) throw std::runtime_error("cfb: directory loop");
        const qsizetype e = qsizetype(id) * 128;
        walk(u32(dir, e + 68), out, depth + 1);
        out.push_back(entry(id));
        walk(u32(dir, e + 72), out, depth + 1);
    };
    entry = [&](quint32 id) {
        const qsizetype e = qsizetype(id) * 128;
        Entry out;
        // Offset 64 holds the name's byte length including a two-byte terminator, so 10 gives 4
        // characters; a zero field clamps to 0 and the count is capped at 31.
        const int len = std::max(0, u16(dir, e + 64) / 2 - 1);
        out.name = QString::fromUtf16(reinterpret_cast<const char16_t *>(dir.constData() + e), std::min(len, 31));
        const int type = quint8(dir.at(e + 66));
        // Types 1 and 5 (5 is what the writers give the root) are storages; any other type is read
        // as a stream.
        out.storage = type == 1 || type == 5;
        if (out.storage)
            walk(u32(dir, e + 76), out.children, 0);
        else
            out.data = dataOf(e);
        return out;
    };
    return entry(0);
}

// Writes `root` (a storage) with every stream in the mini stream (each must
// be shorter than 4096 bytes). Siblings form a balanced tree in the format's
// name order.
inline QByteArray write(const Entry &root)
{
    // One directory slot per entry in the order add visits them: the entry, its links as directory
    // numbers, and its first mini sector.
    struct Flat { const Entry *e; quint32 left = kNone, right = kNone, child = kNone, start = kEnd; };
    std::vector<Flat> flat;
    QByteArray mini;
    std::vector<quint32> miniFat;
    // Gives e the next directory number before numbering its children, so a storage precedes its
    // descendants and the root is 0.
    std::function<quint32(const Entry &)> add = [&](const Entry &e) {
        const quint32 id = quint32(flat.size());
        flat.push_back({&e});
        if (!e.storage && !e.data.isEmpty()) {
            if (e.data.size() >= 4096) throw std::runtime_error("cfb: stream too big for this writer");
            // Streams are packed back to back in 64-byte mini sectors: 100 bytes starting at mini
            // sector 3 take sectors 3 and 4, with mini FAT entries 4 and kEnd.
            const quint32 first = quint32(mini.size() / 64);
            const int n = int((e.data.size() + 63) / 64);
            for (int i = 0; i < n; ++i) miniFat.push_back(i + 1 < n ? first + i + 1 : kEnd);
            mini += e.data;
            // Padding to whole mini sectors keeps mini.size() / 64 equal to miniFat.size(), which
            // the next stream's first sector relies on.
            mini += QByteArray(n * 64 - e.data.size(), '\0');
            flat[id].start = first;
        }
        if (e.storage) {
            std::vector<const Entry *> kids;
            for (const Entry &c : e.children) kids.push_back(&c);
            // Shorter names come first, then names are compared upper-cased, so "B" precedes "aa".
            std::sort(kids.begin(), kids.end(), [](const Entry *a, const Entry *b) {
                if (a->name.size() != b->name.size()) return a->name.size() < b->name.size();
                return a->name.toUpper() < b->name.toUpper();
            });
            std::vector<quint32> ids;
            // Children are numbered in sorted order, so ids is sorted as tree needs.
            for (const Entry *c : kids) ids.push_back(add(*c));
            // Makes the middle of ids[lo, hi) the subtree's top and recurses on each half; five
            // children put index 2 on top, 1 over 0 on the left and 4 over 3 on the right.
            std::function<quint32(int, int)> tree = [&](int lo, int hi) -> quint32 {
                if (lo >= hi) return kNone;
                const int mid = (lo + hi) / 2;
                flat[ids[mid]].left = tree(lo, mid);
                flat[ids[mid]].right = tree(mid + 1, hi);
                return ids[mid];
            };
            flat[id].child = tree(0, int(ids.size()));
        }
        return id;
    };
    add(root);
    // Layout: sector 0 FAT, then directory, mini FAT, mini stream.
    const quint32 dirSectors = quint32((flat.size() + 3) / 4);
    const quint32 miniFatSectors = quint32((miniFat.size() + 127) / 128);
    const quint32 miniSectors = quint32((mini.size() + 511) / 512);
    const quint32 total = 1 + dirSectors + miniFatSectors + miniSectors;
    // Every sector, the FAT's own included, must be described by the single FAT sector of 128
    // entries, the only one the header lists.
    if (total > 128) throw std::runtime_error("cfb: too big for this writer");
    std::vector<quint32> fat(128, kFree);
    fat[0] = kFatSect;
    quint32 s = 1;
    // Allocates count consecutive sectors from s, chaining each to the next and the last to kEnd,
    // and returns the first, or kEnd for none; s advances, so calls follow the layout order.
    auto run = [&](quint32 count) {
        const quint32 first = count ? s : kEnd;
        for (quint32 i = 0; i < count; ++i, ++s) fat[s] = i + 1 < count ? s + 1 : kEnd;
        return first;
    };
    const quint32 dirStart = run(dirSectors), miniFatStart = run(miniFatSectors), miniStart = run(miniSectors);
    // One sector more than total, for the header in front of sector 0.
    QByteArray out(512 * (total + 1), '\0');
    auto put32 = [&](qsizetype at, quint32 v) { qToLittleEndian<quint32>(v, out.data() + at); };
    auto put16 = [&](qsizetype at, quint16 v) { qToLittleEndian<quint16>(v, out.data() + at); };
    out.replace(0, 8, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    put16(24, 0x3E); put16(26, 3); put16(28, 0xFFFE); put16(30, 9); put16(32, 6);
    // The cutoff of 4096 matches the per-stream limit above, so read takes every stream back from
    // the mini stream.
    put32(44, 1); put32(48, dirStart); put32(56, 4096);
    // No extra list of FAT sectors: start kEnd, count 0.
    put32(60, miniFatStart); put32(64, miniFatSectors); put32(68, kEnd); put32(72, 0);
    for (int i = 0; i < 109; ++i) put32(76 + 4 * i, i == 0 ? 0 : kFree);
    for (int i = 0; i < 128; ++i) put32(512 + 4 * i, fat[i]);
    const qsizetype dirAt = qsizetype(dirStart + 1) * 512;
    for (quint32 i = 0; i < dirSectors * 4; ++i) {   // unused entries stay empty
        const qsizetype e = dirAt + qsizetype(i) * 128;
        put32(e + 68, kNone); put32(e + 72, kNone); put32(e + 76, kNone);
    }
    for (size_t i = 0; i < flat.size(); ++i) {
        const qsizetype e = dirAt + qsizetype(i) * 128;
        const Flat &x = flat[i];
        // The root is always named Root Entry and typed 5, whatever root holds.
        const QString name = i == 0 ? QStringLiteral("Root Entry") : x.e->name;
        for (int k = 0; k < name.size(); ++k) put16(e + 2 * k, name.at(k).unicode());
        // Byte length with the two-byte terminator, the inverse of read's decoding.
        put16(e + 64, quint16(2 * (name.size() + 1)));
        out[e + 66] = char(i == 0 ? 5 : x.e->storage ? 1 : 2);
        out[e + 67] = 1;   // black
        put32(e + 68, x.left); put32(e + 72, x.right); put32(e + 76, x.child);
        // The root's start and size describe the whole mini stream; streams record their first
        // mini sector and exact size, and storages leave both fields zero.
        if (i == 0) {
            put32(e + 116, miniStart); put32(e + 120, quint32(mini.size()));
        } else if (!x.e->storage) {
            put32(e + 116, x.start); put32(e + 120, quint32(x.e->data.size()));
        }
    }
    const qsizetype mfAt = qsizetype(miniFatStart + 1) * 512;
    // Mini FAT slots past the last used mini sector are kFree.
    for (quint32 i = 0; i < miniFatSectors * 128; ++i) put32(mfAt + 4 * i, i < miniFat.size() ? miniFat[i] : kFree);
    // With no stream data there are no mini sectors and miniStart is kEnd, so nothing is copied.
    if (miniSectors) out.replace(qsizetype(miniStart + 1) * 512, mini.size(), mini);
    return out;
}

// A file whose directory is one chain of `links` entries below the root:
// storages each holding the next (`nested`), or siblings of the root, each
// the right sibling of the one before; entry i is named "S<i>", the first
// `first` when given. Written without recursion, for files deeper than any
// real one.
inline QByteArray writeChain(int links, bool nested, const QString &first = QString())
{
    // The root plus one entry per link.
    const quint32 entries = quint32(links) + 1;
    const quint32 dirSectors = (entries + 3) / 4;
    // Smallest FAT sector count whose 128 entries cover the FAT sectors plus the directory: a
    // directory of 127 sectors fits one FAT sector, 128 needs two.
    quint32 fatSectors = 1;
    while (fatSectors * 128 < fatSectors + dirSectors) ++fatSectors;
    // Only the header's 109 FAT slots are used, never an extra list.
    if (fatSectors > 109) throw std::runtime_error("cfb: chain too long for this writer");
    const quint32 total = fatSectors + dirSectors;
    QByteArray out(qsizetype(512) * (total + 1), '\0');
    auto put32 = [&](qsizetype at, quint32 v) { qToLittleEndian<quint32>(v, out.data() + at); };
    auto put16 = [&](qsizetype at, quint16 v) { qToLittleEndian<quint16>(v, out.data() + at); };
    out.replace(0, 8, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    put16(24, 0x3E); put16(26, 3); put16(28, 0xFFFE); put16(30, 9); put16(32, 6);
    // FAT sectors come first, so the directory starts at sector fatSectors.
    put32(44, fatSectors); put32(48, fatSectors); put32(56, 4096);
    // No mini FAT or mini stream, since every stream is empty.
    put32(60, kEnd); put32(64, 0); put32(68, kEnd); put32(72, 0);
    for (quint32 i = 0; i < 109; ++i) put32(76 + 4 * i, i < fatSectors ? i : kFree);
    for (quint32 i = 0; i < fatSectors * 128; ++i) {
        quint32 v = kFree;
        // FAT sectors get kFatSect, the directory sectors one chain ending at kEnd, the rest
        // kFree.
        if (i < fatSectors) v = kFatSect;
        else if (i < total) v = i + 1 < total ? i + 1 : kEnd;
        put32(512 + 4 * qsizetype(i), v);
    }
    const qsizetype dirAt = qsizetype(fatSectors + 1) * 512;
    for (quint32 i = 0; i < dirSectors * 4; ++i) {
        const qsizetype e = dirAt + qsizetype(i) * 128;
        put32(e + 68, kNone); put32(e + 72, kNone); put32(e + 76, kNone);
        if (i >= entries) continue;
        const QString name = i == 0                    ? QStringLiteral("Root Entry")
                             : i == 1 && !first.isEmpty() ? first
                                                          : QStringLiteral("S%1").arg(i);
        for (int k = 0; k < name.size(); ++k) put16(e + 2 * k, name.at(k).unicode());
        put16(e + 64, quint16(2 * (name.size() + 1)));
        const bool last = i + 1 == entries;
        // With nested, every entry but the last is a storage; otherwise all but the root are
        // streams.
        out[e + 66] = char(i == 0 ? 5 : (nested && !last) ? 1 : 2);
        out[e + 67] = 1;
        // The root's child is entry 1; each later entry names the next through its child link
        // (nested) or its right link.
        if (i == 0) put32(e + 76, 1);
        else if (!last) put32(e + (nested ? 76 : 72), i + 1);
        // Every start is kEnd and every size stays 0.
        put32(e + 116, kEnd);
    }
    return out;
}

// One directory entry as it stands in the file: links are entry numbers
// (kNone for none), so a test can shape any directory, sound or damaged.
struct RawEntry
{
    QString name;
    int type = 2;   // 1 storage, 2 stream, 5 root
    // Directory numbers, written unchecked.
    quint32 left = kNone, right = kNone, child = kNone;
    // Used only for type 2 entries other than entry 0.
    QByteArray data;
};

// Writes the entries as they are (entry 0 is the root) with sectors of
// 1 << `shift` bytes (9: version 3, 12: version 4): streams under 4096 bytes
// in the mini stream, the rest in sectors; allocation tables of any size
// (the extra list of table sectors too). Written without recursion.
inline QByteArray writeRaw(const std::vector<RawEntry> &entries, int shift = 9)
{
    // Sector size and 32-bit table entries per sector: 128 for shift 9, 1024 for shift 12.
    const qsizetype sector = qsizetype(1) << shift;
    const quint32 per = quint32(sector / 4);
    QByteArray mini;
    std::vector<quint32> miniFat;
    std::vector<quint32> startOf(entries.size(), kEnd);
    std::vector<size_t> big;
    quint32 bigSectors = 0;
    // Entry 0 is skipped; streams of 4096 bytes or more get whole sectors later, shorter ones are
    // packed into 64-byte mini sectors as in write.
    for (size_t i = 1; i < entries.size(); ++i) {
        const QByteArray &d = entries[i].data;
        if (entries[i].type != 2 || d.isEmpty()) continue;
        if (d.size() >= 4096) {
            big.push_back(i);
            bigSectors += quint32((d.size() + sector - 1) / sector);
            continue;
        }
        const quint32 first = quint32(mini.size() / 64);
        const quint32 n = quint32((d.size() + 63) / 64);
        for (quint32 k = 0; k < n; ++k) miniFat.push_back(k + 1 < n ? first + k + 1 : kEnd);
        mini += d;
        mini += QByteArray(qsizetype(n) * 64 - d.size(), '\0');
        startOf[i] = first;
    }
    // Sizes in sectors, rounded up: 5 entries in 512-byte sectors take 640 bytes, so 2 sectors.
    const quint32 dirSectors = quint32((qsizetype(entries.size()) * 128 + sector - 1) / sector);
    const quint32 miniFatSectors = quint32((qsizetype(miniFat.size()) * 4 + sector - 1) / sector);
    const quint32 miniSectors = quint32((mini.size() + sector - 1) / sector);
    const quint32 data = dirSectors + miniFatSectors + miniSectors + bigSectors;
    // Grows fatSectors until its entries cover every sector, FAT and extra list included. Past the
    // header's 109, each extra-list sector holds per - 1 FAT numbers and a link: with per 128, 110
    // to 236 FAT sectors need one extra-list sector, 237 need two.
    quint32 fatSectors = 1, difatSectors = 0;
    for (;;) {
        difatSectors = fatSectors > 109 ? (fatSectors - 109 + per - 2) / (per - 1) : 0;
        if (qint64(fatSectors) * per >= qint64(data) + fatSectors + difatSectors) break;
        ++fatSectors;
    }
    const quint32 total = fatSectors + difatSectors + data;
    std::vector<quint32> fat(size_t(fatSectors) * per, kFree);
    for (quint32 i = 0; i < fatSectors; ++i) fat[i] = kFatSect;
    // Extra-list sectors follow the FAT sectors and get their own marker.
    for (quint32 i = 0; i < difatSectors; ++i) fat[fatSectors + i] = 0xFFFFFFFC;
    quint32 next = fatSectors + difatSectors;
    // Consecutive allocation as in write: directory, mini FAT and mini stream first, then each big
    // stream in entry order.
    auto run = [&](quint32 count) {
        const quint32 first = count ? next : kEnd;
        for (quint32 i = 0; i < count; ++i, ++next) fat[next] = i + 1 < count ? next + 1 : kEnd;
        return first;
    };
    const quint32 dirStart = run(dirSectors), miniFatStart = run(miniFatSectors), miniStart = run(miniSectors);
    for (size_t i : big) startOf[i] = run(quint32((entries[i].data.size() + sector - 1) / sector));

    QByteArray out(sector * (qsizetype(total) + 1), '\0');
    auto at = [&](quint32 s) { return qsizetype(s + 1) * sector; };
    auto put32 = [&](qsizetype pos, quint32 v) { qToLittleEndian<quint32>(v, out.data() + pos); };
    auto put16 = [&](qsizetype pos, quint16 v) { qToLittleEndian<quint16>(v, out.data() + pos); };
    out.replace(0, 8, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    // The version follows the sector size: 4 for shift 12, else 3.
    put16(24, 0x3E); put16(26, shift == 12 ? 4 : 3); put16(28, 0xFFFE); put16(30, quint16(shift)); put16(32, 6);
    put32(44, fatSectors); put32(48, dirStart); put32(56, 4096);
    put32(60, miniFatStart); put32(64, miniFatSectors);
    // The extra list, when present, starts right after the FAT sectors.
    put32(68, difatSectors ? fatSectors : kEnd); put32(72, difatSectors);
    for (quint32 i = 0; i < 109; ++i) put32(76 + 4 * i, i < fatSectors ? i : kFree);
    // Extra-list sector d lists FAT sectors from 109 + d * (per - 1), unused slots kFree, and its
    // last slot links to the next extra-list sector or kEnd.
    for (quint32 d = 0; d < difatSectors; ++d) {
        const qsizetype pos = at(fatSectors + d);
        for (quint32 k = 0; k + 1 < per; ++k) {
            const quint32 n = 109 + d * (per - 1) + k;
            put32(pos + 4 * k, n < fatSectors ? n : kFree);
        }
        put32(pos + 4 * (per - 1), d + 1 < difatSectors ? fatSectors + d + 1 : kEnd);
    }
    for (quint32 i = 0; i < fatSectors; ++i)
        for (quint32 k = 0; k < per; ++k) put32(at(i) + 4 * k, fat[size_t(i) * per + k]);
    // sector / 128 entries per sector; slots past the last entry keep only kNone links.
    for (quint32 i = 0; i < dirSectors * (sector / 128); ++i) {
        const qsizetype e = at(dirStart) + qsizetype(i) * 128;   // the directory's sectors follow each other
        put32(e + 68, kNone); put32(e + 72, kNone); put32(e + 76, kNone);
        if (i >= entries.size()) continue;
        const RawEntry &x = entries[i];
        const QString name = x.name.left(31);
        for (int k = 0; k < name.size(); ++k) put16(e + 2 * k, name.at(k).unicode());
        put16(e + 64, quint16(2 * (name.size() + 1)));
        out[e + 66] = char(x.type);
        out[e + 67] = 1;
        put32(e + 68, x.left); put32(e + 72, x.right); put32(e + 76, x.child);
        if (i == 0) {
            // The root's start is kEnd when there is no mini stream.
            put32(e + 116, miniSectors ? miniStart : kEnd); put32(e + 120, quint32(mini.size()));
        } else if (x.type == 2) {
            // A stream's start is a mini sector for small data, a sector for big data, or kEnd
            // when empty; other types get no start or size.
            put32(e + 116, startOf[i]); put32(e + 120, quint32(x.data.size()));
        }
    }
    for (quint32 i = 0; i < miniFatSectors * per; ++i)
        put32(at(miniFatStart) + 4 * qsizetype(i), i < miniFat.size() ? miniFat[i] : kFree);
    if (miniSectors) out.replace(at(miniStart), mini.size(), mini);
    // Each big stream fills its run; the rest of its last sector stays zero.
    for (size_t i : big) out.replace(at(startOf[i]), entries[i].data.size(), entries[i].data);
    return out;
}

enum class Siblings { RightChain, LeftChain, Balanced };

// Links the entries `ids` (in the format's name order for Balanced) as the
// siblings of one storage; the entry its parent's child link names.
inline quint32 linkSiblings(std::vector<RawEntry> &d, const std::vector<quint32> &ids, Siblings how)
{
    // No ids gives kNone, an empty child link.
    if (ids.empty()) return kNone;
    // A chain links each entry to the next through right (RightChain) or left (LeftChain) links
    // and returns the first; other links stay as they were.
    if (how != Siblings::Balanced) {
        for (size_t i = 0; i + 1 < ids.size(); ++i)
            (how == Siblings::RightChain ? d[ids[i]].right : d[ids[i]].left) = ids[i + 1];
        return ids.front();
    }
    // An explicit stack of half-open ranges, each with the link that receives its middle entry,
    // replaces recursion; three ids put ids[1] on top, ids[0] left, ids[2] right. The link
    // pointers hold because d is never resized here.
    struct Range { size_t lo, hi; quint32 *link; };
    quint32 top = kNone;
    std::vector<Range> todo{{0, ids.size(), &top}};
    while (!todo.empty()) {
        const Range r = todo.back();
        todo.pop_back();
        if (r.lo >= r.hi) continue;
        const size_t mid = r.lo + (r.hi - r.lo) / 2;
        *r.link = ids[mid];
        todo.push_back({r.lo, mid, &d[ids[mid]].left});
        todo.push_back({mid + 1, r.hi, &d[ids[mid]].right});
    }
    return top;
}

} // namespace cfbtest
