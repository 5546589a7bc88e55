// The one check of a table's records has one home, and every door goes
// through it: a test over the sources, failing when a second check or a door
// around it appears.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace {

struct Source
{
    QString rel;   // from the source root ("data/materials/materials.cpp")
    QStringList lines;
};

// The program's own sources: every library, without tests, their support,
// the benches, the fuzz harnesses and the developer tools.
QList<Source> programSources()
{
    const QString root = QStringLiteral(KV_SOURCE_DIR "/");
    QList<Source> out;
    for (const char *lib : {"platform", "engine", "memdata", "controls", "widgets", "toolbars", "report", "data",
                            "print", "resources", "app"}) {
        QDirIterator it(root + QLatin1String(lib), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString rel = path.mid(root.size());
            if (rel.contains(QLatin1String("/tests/")) || rel.contains(QLatin1String("/testsupport/"))
                || rel.contains(QLatin1String("/tools/")))
                continue;
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) continue;
            out.append({rel, QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))});
        }
    }
    return out;
}

bool inDbLayer(const QString &rel) { return rel.startsWith(QLatin1String("platform/db/")); }

}   // namespace

// Whether a record holds the values of its table is judged in one place
// (platform/db/tablecheck.*, from what the reader finds in dbffile.*); no
// other source decodes records around the table store, reads a table's rows
// for itself, or reads a table whole without asking the check.
TEST(TableDoors, TheValueCheckHasOneHomeAndNoDoorGoesAroundIt)
{
    const QList<Source> sources = programSources();
    ASSERT_GT(sources.size(), 300);
    const QRegularExpression judges(
        QStringLiteral(R"(\bholdsValue\b|\bRecordDecoder\b|\binspectImage\b|\bbadField\b|\bzeroed\b|\.bad\s*[<>=!)])"));
    const QRegularExpression rowsRead(QStringLiteral(R"(DbfFile::(read|parse)\(([^;]*))"));
    const QRegularExpression wholeRead(QStringLiteral(R"(\bInspectTable(Image)?\()"));
    const QRegularExpression asked(QStringLiteral(R"(\b(ShapeDamage|RecordDamage)\()"));
    QStringList found;
    bool storeAsks = false;
    for (const Source &s : sources) {
        const bool db = inDbLayer(s.rel);
        const bool judgeHome = s.rel.startsWith(QLatin1String("platform/db/dbffile."))
                               || s.rel.startsWith(QLatin1String("platform/db/tablecheck."))
                               || s.rel.startsWith(QLatin1String("platform/db/tablestore."));
        // Only a source on the tables' reader can judge their records.
        const bool onReader = db
                              || s.lines.join(QLatin1Char('\n'))
                                     .contains(QRegularExpression(QStringLiteral(
                                         R"(#include "platform/db/(dbffile|tablecheck|tablestore)\.h")")));
        bool readsWhole = false, asks = false;
        for (qsizetype i = 0; i < s.lines.size(); ++i) {
            const QString &line = s.lines[i];
            const QString at = QStringLiteral("%1:%2: %3").arg(s.rel).arg(i + 1).arg(line.trimmed());
            if (line.trimmed().startsWith(QLatin1String("//"))) continue;
            if (onReader && !judgeHome && judges.match(line).hasMatch())
                found << QStringLiteral("judges records itself: ") + at;
            if (!db) {
                const QRegularExpressionMatch m = rowsRead.match(line);
                if (m.hasMatch() && !m.captured(2).contains(QLatin1String("false")))
                    found << QStringLiteral("reads a table's rows around the store: ") + at;
            }
            readsWhole = readsWhole || wholeRead.match(line).hasMatch();
            asks = asks || asked.match(line).hasMatch();
        }
        if (!s.rel.startsWith(QLatin1String("platform/db/tablecheck.")) && s.rel.endsWith(QLatin1String(".cpp"))
            && readsWhole && !asks)
            found << QStringLiteral("reads a table whole without the check: ") + s.rel;
        if (s.rel == QLatin1String("platform/db/tablestore.cpp")) storeAsks = asks && readsWhole;
    }
    EXPECT_TRUE(storeAsks) << "the table store takes every file through the check";
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// The materials and edge-banding tables are also held to their kind and to
// a code in every record: no statement, cursor or copy takes one of them by
// its bare path; each takes it from the service's checked path.
TEST(TableDoors, EveryRoadToTheMaterialsOrEdgeBandingTableTakesTheCheckedPath)
{
    const QRegularExpression bare(
        QStringLiteral(R"((?<![A-Za-z])(MaterialsTable|OwnMaterialsTable|ExternalMaterialsCopy|BordersTable)\(\))"));
    const QRegularExpression opens(QStringLiteral(
        R"(\b(QuotePath|SetFile|SetTableName|SetDatabaseName|MakeWorkingCopy|PrintListSQL|PartBasePrintSql|OpenQuery|Exec|CopyTableFile|CopyTable)\(|TableStore::get\()"));
    QStringList found;
    int doors = 0;
    for (const Source &s : programSources()) {
        for (qsizetype i = 0; i < s.lines.size(); ++i) {
            const QString &line = s.lines[i];
            if (line.trimmed().startsWith(QLatin1String("//"))) continue;
            if (line.contains(QLatin1String("CheckedMaterialsTable()"))
                || line.contains(QLatin1String("CheckedBordersTable()")))
                ++doors;
            if (bare.match(line).hasMatch() && opens.match(line).hasMatch())
                found << QStringLiteral("%1:%2: %3").arg(s.rel).arg(i + 1).arg(line.trimmed());
        }
    }
    EXPECT_GT(doors, 0);
    EXPECT_TRUE(found.isEmpty()) << "take the checked path:\n" << found.join(QLatin1Char('\n')).toStdString();
}
