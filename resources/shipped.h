#pragma once
// The templates the program's versions wrote into "Reports\": a file that is
// one of them, byte for byte but for what each installation writes its own
// way, is the program's and is replaced at start-up when it is not the
// current version; any other file is the user's and stays.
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
// File name -> the fingerprints of every version of it the program wrote up
// to this one, taken from the templates the commits of the generator write
// (scripts/shipped-template-history.sh).
const QHash<QString, QStringList> &ShippedHistory();
// The fingerprints of the versions of `fileName` the program wrote (without
// regard to case); none for a name it never wrote.
QStringList ShippedFingerprints(const QString &fileName);
// True when `bytes` are a template a version of the program wrote as `fileName`.
bool IsShippedTemplate(const QString &fileName, const QByteArray &bytes);

} // namespace kv
