#pragma once
// The print queue a test may fill: the one .ci/with-cups makes beside a
// scheduler of its own (KV_CUPS_QUEUE), and what that scheduler holds: its
// jobs by lpstat and the documents it received (KV_CUPS_SPOOL, kept after
// the jobs end). Elsewhere the queue is empty and a test skips itself.
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace kv::test {

// The queue's name, or "" when there is no queue of our own (or no lpstat).
inline QString OwnPrintQueue()
{
    if (QStandardPaths::findExecutable(QStringLiteral("lpstat")).isEmpty()) return QString();
    return qEnvironmentVariable("KV_CUPS_QUEUE");
}

// Job ids of a queue in one state ("completed", "not-completed", "all").
inline QSet<QString> QueueJobs(const QString &queue, const char *which = "all")
{
    QProcess p;
    p.start(QStringLiteral("lpstat"), {QStringLiteral("-W"), QString::fromLatin1(which), QStringLiteral("-o"), queue});
    p.waitForFinished(30000);
    QSet<QString> ids;
    const QRegularExpression id(QStringLiteral("^(%1-\\d+)\\s").arg(QRegularExpression::escape(queue)));
    for (const QString &line : QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = id.match(line);
        if (m.hasMatch()) ids.insert(m.captured(1));
    }
    return ids;
}

// The documents the scheduler received ("d<job>-001"), full paths.
inline QSet<QString> SpooledDocuments()
{
    const QString spool = qEnvironmentVariable("KV_CUPS_SPOOL");
    QSet<QString> files;
    if (spool.isEmpty()) return files;
    const QDir dir(spool);
    for (const QString &name : dir.entryList({QStringLiteral("d*")}, QDir::Files)) files.insert(dir.filePath(name));
    return files;
}

// The document of a job id ("PDF-7"), whether or not it is there.
inline QString SpooledDocument(const QString &jobId)
{
    const int n = jobId.section(QLatin1Char('-'), -1).toInt();
    return QDir(qEnvironmentVariable("KV_CUPS_SPOOL")).filePath(QStringLiteral("d%1-001").arg(n, 5, 10, QLatin1Char('0')));
}

} // namespace kv::test
