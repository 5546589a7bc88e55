/*
 * Notes and finds accepted variants in an INI file, one section per variant holding the time and
 * the file name. A section's key is a SHA-256 checksum of the maps' content, followed by the run
 * id when the maps have one. For maps without a run id, Find also tries the checksum taken over
 * whole codes. Add writes through TIniFile::Update in one write. WithAdded and NotedUntil use
 * Prepare, which only returns the bytes the file would hold; the caller writes them.
 */
#include "data/stock/acceptedmaps.h"

#include "data/maps/mapfiles.h"
#include "data/stock/accept.h"
#include "platform/ini.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kv {

namespace {

const QString kWhen = QStringLiteral("Date");
const QString kFile = QStringLiteral("File");
const QString kWhenFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");

// Codes as the map file keeps them (`kept`), or whole as the list noted
// them before it took the file's measure.
QString checksum(const MapDocument &doc, bool kept)
{
    // Each number is hashed as its decimal text plus a comma, and each text is prefixed by its
    // byte length. Letters tag each tab, part, off-cut and used-sheet entry, so different
    // sequences cannot run together. For example, part titles "ab","c" hash as "2,ab1,c" while
    // "a","bc" hash as "1,a2,bc".
    QCryptographicHash h(QCryptographicHash::Sha256);
    auto num = [&](qint64 v) {
        h.addData(QByteArray::number(v));
        h.addData(",");
    };
    auto text = [&](const QString &s) {
        // With `kept`, the text first goes through MapKeptText at kMapNameSize. The sheet name is
        // treated the same way as part titles.
        const QByteArray b = (kept ? MapKeptText(s, kMapNameSize) : s).toUtf8();
        num(b.size());
        h.addData(b);
    };
    for (const MapTab &t : doc.Tabs) {
        h.addData("T");
        num(t.MaterialCode);
        num(t.RealWidth);
        num(t.RealHeight);
        num(t.IsScraps);
        text(t.SheetName);
        num(t.Quantity);
        for (const MapPart &p : t.Parts) {
            h.addData("P");
            text(p.Title);
            for (int32_t v : {p.RealLeft, p.RealTop, p.RealWidth, p.RealHeight}) num(v);
        }
        for (const MapScrap &s : t.Scraps) {
            h.addData("S");
            for (int32_t v : {s.RealLeft, s.RealTop, s.RealWidth, s.RealHeight}) num(v);
        }
    }
    // Both the remaining and the initial count of every used-sheet entry enter the sum. The same
    // cut taken from a different stock level therefore gives a different key.
    for (const TUsingSheets::Entry &e : doc.UsingSheets.Entries()) {
        h.addData("U");
        for (int32_t v : {e.Code, e.Length, e.Width, e.Remaining, e.Initial}) num(v);
    }
    return QString::fromLatin1(h.result().toHex());
}

}   // namespace

QString AcceptedVariants::Checksum(const MapDocument &doc) { return checksum(doc, true); }

QString AcceptedVariants::Key(const MapDocument &doc)
{
    const QString sum = Checksum(doc);
    // An empty RunId gives the bare checksum. Otherwise a checksum "3f" with RunId "7" gives
    // "3f.7", so two runs of one order are two sections.
    return doc.RunId.isEmpty() ? sum : sum + QLatin1Char('.') + doc.RunId;
}

std::optional<AcceptedVariants::Entry> AcceptedVariants::Find(const MapDocument &doc) const
{
    const TIniFile ini(m_file);
    QString sec = Key(doc);
    // A variant noted before with codes longer than the file keeps (maps of
    // files written before runs were told apart).
    if (doc.RunId.isEmpty())
        if (const QString whole = checksum(doc, false); !ini.SectionExists(sec) && ini.SectionExists(whole)) sec = whole;
    // Neither key present means the variant was never noted.
    if (!ini.SectionExists(sec)) return std::nullopt;
    // A time that does not parse in kWhenFormat gives an invalid QDateTime, which AgainQuestion
    // then leaves out of its text.
    return Entry{QDateTime::fromString(ini.ReadString(sec, kWhen, QString()), kWhenFormat),
                 ini.ReadString(sec, kFile, QString())};
}

void AcceptedVariants::Add(const MapDocument &doc, const QString &fileName, const QDateTime &when)
{
    Add({{Key(doc), Entry{when, fileName}}});
}

namespace {

// Writes both values of every pair. Noting a key again replaces its time and file.
void note(TIniFile &ini, const QList<QPair<QString, AcceptedVariants::Entry>> &noted)
{
    for (const auto &n : noted) {
        ini.WriteString(n.first, kWhen, n.second.when.toString(kWhenFormat));
        ini.WriteString(n.first, kFile, n.second.fileName);
    }
}

}   // namespace

void AcceptedVariants::Add(const QList<QPair<QString, Entry>> &noted)
{
    TIniFile ini(m_file);
    ini.Update([&] { note(ini, noted); });
}

QByteArray AcceptedVariants::WithAdded(const QList<QPair<QString, Entry>> &noted) const
{
    TIniFile ini(m_file);
    return ini.Prepare([&] { note(ini, noted); });
}

QByteArray AcceptedVariants::Bytes() const
{
    QFile f(m_file);
    // Gives empty bytes both when there is no file and when it cannot be opened.
    return QFileInfo(m_file).isFile() && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray AcceptedVariants::NotedUntil(const QDateTime &when) const
{
    TIniFile ini(m_file);
    return ini.Prepare([&] {
        for (const QString &sec : ini.ReadSections()) {
            const QDateTime noted = QDateTime::fromString(ini.ReadString(sec, kWhen, QString()), kWhenFormat);
            // Only sections whose time parses and is strictly later than `when` are erased. A
            // section noted exactly at `when` stays.
            if (noted.isValid() && noted > when) ini.EraseSection(sec);
        }
    });
}

QString AcceptedVariants::AgainQuestion(const Entry &e)
{
    // Times are shown to the minute here, while they are stored to the second.
    QString when = e.when.isValid() ? e.when.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QString();
    QString text = QStringLiteral("ВНИМАНИЕ!\r\rЭтот вариант раскроя уже принят на склад");
    if (!when.isEmpty()) text += QLatin1Char(' ') + when;
    if (!e.fileName.isEmpty()) text += QStringLiteral(" (\"%1\")").arg(QDir::toNativeSeparators(e.fileName));
    text += QStringLiteral(".\rПовторное принятие ещё раз изменит склад.\r\r");
    return text + QString::fromUtf16(kAcceptQuestion);
}

} // namespace kv
