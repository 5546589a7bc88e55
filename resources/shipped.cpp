/*
 * Fingerprints template bytes with the printer name and the trailing dates left out, and checks a
 * fingerprint against the history recorded for a file name. ShippedFingerprint parses just enough
 * of the header to find where the name ends. ShippedFingerprints looks up the history by name, and
 * IsShippedTemplate joins the two; an empty fingerprint never matches.
 */
#include "resources/shipped.h"

#include "platform/text.h"

#include <QCryptographicHash>

namespace kv {

namespace {

// version, print-to-default flag, two-pass flag, then the printer's name
constexpr int kNameAt = 5;
// the creation and last-change dates close the document information
constexpr int kDates = 16;

} // namespace

QByteArray ShippedFingerprint(const QByteArray &bytes)
{
    // The shortest accepted input is 5 + 3 + 16 = 24 bytes (an empty name), and the first byte
    // must be 25.
    if (bytes.size() < kNameAt + 3 + kDates || quint8(bytes[0]) != 25) return QByteArray();
    // The name's length is two bytes, low byte first, at offset 5. For example, 03 00 gives a name
    // at 7 to 9 with its terminator at 10, so afterName is 11.
    const int length = quint8(bytes[kNameAt]) | quint8(bytes[kNameAt + 1]) << 8;
    const qsizetype afterName = kNameAt + 2 + length + 1;
    if (afterName + kDates > bytes.size() || bytes[afterName - 1] != '\0') return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(bytes).first(kNameAt));
    hash.addData(QByteArrayView(bytes).sliced(afterName, bytes.size() - afterName - kDates));
    // The SHA-256 result in hex is cut to its first 32 characters, the form the history stores.
    return hash.result().toHex().left(32);
}

QStringList ShippedFingerprints(const QString &fileName)
{
    const QHash<QString, QStringList> &history = ShippedHistory();
    // A linear scan that returns the first key sameText matches.
    for (auto it = history.constBegin(); it != history.constEnd(); ++it)
        if (sameText(it.key(), fileName)) return it.value();
    return {};
}

bool IsShippedTemplate(const QString &fileName, const QByteArray &bytes)
{
    const QByteArray print = ShippedFingerprint(bytes);
    return !print.isEmpty() && ShippedFingerprints(fileName).contains(QString::fromLatin1(print));
}

} // namespace kv
