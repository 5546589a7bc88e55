#pragma once
// A workshop's whole job written into a program folder: a materials base of
// `materials` materials, two rows of standard sheets and three off-cuts of
// each, the cutting options of every material ("Использовать базу
// остатков" and the standard sheet of "База листов", counted), and a part
// base of `parts` parts spread over the materials. What the cutting road of
// the benchmarks and the scale tests starts from; the same arguments always
// give the same files.
#include "data/matoptions.h"
#include "data/paths.h"
#include "data/partbase/partbasedoc.h"
#include "platform/db/dbffile.h"
#include "platform/ini.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <map>
#include <stdexcept>

namespace kvtest {

struct Workshop
{
    QString header;                       // the part base's ".kdx"
    int materials = 0, parts = 0;
    int64_t copies = 0;                   // parts times their quantities
    double area = 0;                      // of every copy, mm²
    int sheetLength = 2800, sheetWidth = 2070;
    // Stock before the job, per material: standard sheets and off-cuts by size.
    std::map<int, std::map<QString, int>> sheets, scraps;
};

namespace workshop_detail {

inline int fieldIndex(const kv::DbfFile &f, const char *name)
{
    for (int i = 0; i < f.fields.size(); ++i)
        if (f.fields[i].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return i;
    throw std::runtime_error(std::string("no field ") + name);
}

// A row of the table's fields with the named values set.
inline kv::DbfRow row(const kv::DbfFile &f, std::initializer_list<std::pair<const char *, QVariant>> values)
{
    kv::DbfRow r;
    r.values = QVariantList(f.fields.size());
    for (const auto &[name, v] : values) r.values[fieldIndex(f, name)] = v;
    return r;
}

inline QString sizeKey(int l, int w) { return QStringLiteral("%1x%2").arg(l).arg(w); }

} // namespace workshop_detail

// The stock tables and the part-base template must exist (the data module
// made them); the settings file is written through `settings`.
inline Workshop MakeWorkshop(const kv::Paths &paths, kv::TIniFile &settings, int materials, int parts,
                             const QString &name = QStringLiteral("Цех"))
{
    using namespace workshop_detail;
    Workshop w;
    w.materials = materials;
    w.parts = parts;

    kv::DbfFile types = kv::DbfFile::read(paths.OwnMaterialsTable());
    kv::DbfFile sheets = kv::DbfFile::read(paths.SheetsTable());
    kv::DbfFile scraps = kv::DbfFile::read(paths.ScrapsTable());
    types.rows.clear();
    sheets.rows.clear();
    scraps.rows.clear();
    const QDate day(2026, 2, 2);
    const int scrapSizes[3][2] = {{1400, 900}, {1000, 650}, {2000, 450}};
    settings.Update([&] {
        for (int c = 1; c <= materials; ++c) {
            types.rows << row(types, {{"MATERIAL", QStringLiteral("ЛДСП %1").arg(c, 4, 10, QLatin1Char('0'))},
                                      {"CODE", c}});
            // Two rows of the one size: acceptance takes from both in order.
            for (int many : {15, 10}) {
                sheets.rows << row(sheets, {{"LENGTH", w.sheetLength}, {"WIDTH", w.sheetWidth}, {"MANY", many},
                                            {"CODE", c}});
                w.sheets[c][sizeKey(w.sheetLength, w.sheetWidth)] += many;
            }
            for (int i = 0; i < 3; ++i) {
                scraps.rows << row(scraps, {{"NAME", QStringLiteral("О-%1-%2").arg(c).arg(i + 1)},
                                            {"LENGTH", scrapSizes[i][0]},
                                            {"WIDTH", scrapSizes[i][1]},
                                            {"MANY", 1},
                                            {"CODE", c},
                                            {"DATE", day}});
                w.scraps[c][sizeKey(scrapSizes[i][0], scrapSizes[i][1])] += 1;
            }
            kv::TOptimSettings o;
            o.SheetWidth = w.sheetLength;
            o.SheetHeight = w.sheetWidth;
            o.UseScraps = true;
            o.Standart = true;
            kv::PackOptimSettings(settings, kv::MaterialSection(c), o);
        }
    });
    types.write(paths.OwnMaterialsTable());
    sheets.write(paths.SheetsTable());
    scraps.write(paths.ScrapsTable());

    kv::DbfFile group = kv::DbfFile::read(paths.GroupTemplateFile());
    group.rows.clear();
    for (int i = 0; i < parts; ++i) {
        // Fronts, sides and shelves of every size; a few may not turn.
        const int length = 250 + (i * 397) % 1700, width = 120 + (i * 211) % 700;
        const int many = 1 + i % 4, rotate = i % 7 == 0 ? 1 : 0;
        const int border = i % 3 == 0 ? 1 : 0;
        group.rows << row(group, {{"NAME", QStringLiteral("Д-%1").arg(i + 1)},
                                  {"LENGTH", length},
                                  {"WIDTH", width},
                                  {"MANY", many},
                                  {"ROTATE", rotate},
                                  {"LBORDER", border},
                                  {"RBORDER", 0},
                                  {"TBORDER", border},
                                  {"BBORDER", 0},
                                  {"MATERIAL", 1 + i % materials}});
        w.copies += many;
        w.area += double(length) * width * many;
    }
    const QString table = name + QStringLiteral(".dbf");
    group.write(paths.GroupsFolder() + table);
    w.header = paths.GroupsFolder() + name + QStringLiteral(".kdx");
    kv::PartBaseDocument::WriteHeader(w.header, table, {});
    return w;
}

} // namespace kvtest
