#pragma once
// The templates earlier versions of the program wrote into "Reports\": a
// file that is one of them, byte for byte but for what each installation
// writes its own way, is the program's and is replaced by the current
// version at start-up; any other file is the user's and stays.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace kv {

// The bytes of a template without what differs between installations that
// wrote the same version (the name of the printer chosen then, the dates of
// the document information), as a hash in hexadecimal; empty for bytes that
// are no template of version 25.
QByteArray ShippedFingerprint(const QByteArray &bytes);
// File name -> the fingerprints of its earlier versions, taken from the
// templates every earlier commit of the generator writes
// (scripts/shipped-template-history.sh).
const QHash<QString, QStringList> &ShippedHistory();
// The fingerprints of the versions of `fileName` the program shipped before
// (without regard to case); none for a name it never shipped.
QStringList EarlierShippedFingerprints(const QString &fileName);
// True when `bytes` are a template an earlier version wrote as `fileName`.
bool IsEarlierShippedTemplate(const QString &fileName, const QByteArray &bytes);

} // namespace kv
