#pragma once
// The program's report templates ("Reports\*.rpf"), each described in our
// own code. At start-up every template missing from the program folder is
// written there, as the empty tables of "Pattern\" are, and one an earlier
// version wrote (recognised by its bytes, resources/shipped.h) is replaced
// by the current one; a template a user has made or changed is left as it is.
//
// A new template: write its description (a function that fills a report,
// see reportkit.h) and add one line to the list in reports.cpp.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TrpReportBase;

namespace kv {

struct ReportTemplate
{
    QString fileName;                                // "Group.rpf"
    std::function<void(TrpReportBase &)> describe;   // fills the report's pages
};

const QList<ReportTemplate> &reportTemplates();
// The description of a template by its file name (without regard to case); null when none.
const ReportTemplate *findReportTemplate(const QString &fileName);
// Writes every template missing from `reportsFolder` (made when needed) or
// written there by an earlier version; returns the file names written. A
// template that cannot be written (a folder in its place, a write refused)
// or read (to tell whether it is the program's) is left as it is, and the
// others are written all the same: `problems` gets what the user is told of
// each; without it, kv::Error is raised with all of them after the others
// are written. Raises kv::Error when the folder cannot be made.
QStringList WriteMissingReports(const QString &reportsFolder, QStringList *problems = nullptr);

} // namespace kv
