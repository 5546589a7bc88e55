/*
 * Builds the models base from the older catalog INI and puts it in place of the base file.
 * ReplaceModelsBaseFromCatalog releases the open base and swaps in the template through
 * ReplaceModelsBase, which leaves that tree open as the base. ImportModelsCatalog then fills it
 * inside one CompoundFile::Update, committed at the end.
 */
#include "data/models/catalogimport.h"

#include "data/messages.h"
#include "data/models/modelbase.h"
#include "data/paths.h"
#include "platform/error.h"
#include "platform/ini.h"

#include <QFile>
#include <QFileInfo>

namespace kv {

void ImportModelsCatalog(const Paths &paths)
{
    TIniFile ini(paths.CatalogIniFile());
    CompoundFile::Update update(ModelsBaseFile());
    int i = 0;
    // The counters i and j name storages and streams by position, so the catalog's key names never
    // reach the base.
    for (const QString &key : ini.ReadSection(QStringLiteral("Sections"))) {
        ++i;
        TmdlModelSection section;
        section.Name = ini.ReadString(QStringLiteral("Sections"), key, QString());
        section.StorageName = QStringLiteral("imModelSection%1").arg(i);
        section.CreateStorage();
        const StorageRef models = section.ModelsStorage();
        int j = 0;
        for (const QString &modelKey : ini.ReadSection(key)) {
            ++j;
            TmdlModelInfo m;
            m.Name = ini.ReadString(key, modelKey, QString());
            m.PartsTable = ini.ReadString(key + QLatin1Char('_'), modelKey, QString());
            m.StreamName = QStringLiteral("imModel%1").arg(j);
            m.CreateStream(models);
        }
    }
    update.Commit();
}

void ReplaceModelsBaseFromCatalog(const Paths &paths)
{
    const QString base = paths.ModelsBaseFile();
    CloseModelsBase();
    try {
        WriteModelsTemplateIfMissing(paths);
        // The template's tree, filled and written over the base in one step.
        ReplaceModelsBase(base, paths.ModelsTemplateFile());
        ImportModelsCatalog(paths);
    } catch (const std::exception &) {
        CloseModelsBase();
        try {
            OpenModelsBase(base);
        } catch (...) {}
        throw Error(Msg<65146>());
    }
}

} // namespace kv
