#pragma once
// The variants already taken into the warehouse. Acceptance is once per
// results window, but a map file saved after it and opened again would take
// the same stock out a second time; so every accepted variant is noted by a
// checksum of what acceptance reads from its maps (sheets, parts, off-cuts,
// standard sheets used), with when and from which file, in "Accepted.ini"
// of the program folder. The map files themselves are not changed.
#include "data/maps/mapdoc.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace kv {

class AcceptedVariants
{
public:
    explicit AcceptedVariants(const QString &file) : m_file(file) {}

    // Equal for a variant and the same variant saved and opened again: the
    // codes of parts and stock off-cuts count as far as the map file keeps
    // them; the display (colours, fonts, switches, captions) and the codes
    // given to off-cuts at acceptance do not count.
    static QString Checksum(const MapDocument &doc);
    // Where a variant is noted: its checksum, with the run it came from
    // when the maps know it (the same order cut twice is two variants).
    static QString Key(const MapDocument &doc);

    struct Entry
    {
        QDateTime when;
        QString fileName;   // the map file or the window's caption then
    };
    std::optional<Entry> Find(const MapDocument &doc) const;
    // Notes the variant as accepted now (one write of the file).
    void Add(const MapDocument &doc, const QString &fileName, const QDateTime &when);
    // Notes variants under their keys (Key), in one write.
    void Add(const QList<QPair<QString, Entry>> &noted);
    // The bytes the file would hold with `noted` added, nothing written: for
    // the save of the stock that writes them in the same step.
    QByteArray WithAdded(const QList<QPair<QString, Entry>> &noted) const;
    // The file as it stands (empty when there is none).
    QByteArray Bytes() const;
    // The file as it was at `when`: without the variants noted later (one
    // whose time cannot be read stays: a warning too many takes nothing twice).
    QByteArray NotedUntil(const QDateTime &when) const;

    // The question asked before a variant is accepted again, with the
    // acceptance question itself.
    static QString AgainQuestion(const Entry &e);

private:
    QString m_file;
};

} // namespace kv
