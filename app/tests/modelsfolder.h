#pragma once
// A program folder for the windows' tests: its folders and tables, and a
// models base with one section of one model (an empty part table).
#include "data/datamodule.h"
#include "data/models/modelbase.h"
#include "data/models/modelfiles.h"
#include "data/paths.h"
#include "data/settings.h"

#include <QFile>
#include <QString>

namespace kv::test {

inline void WriteFolderWithAModel(Paths paths, const QString &section, const QString &model)
{
    paths.CreateFolders();
    {
        Settings settings(paths.SettingsFile());
        TModule module(&paths, &settings);
        module.EnsureTables();
    }
    WriteEmptyModelsBase(paths.ModelsBaseFile());
    OpenModelsBase(paths.ModelsBaseFile());
    TmdlModelSectionList list;
    TmdlModelSection &s = list.Add();
    s.Name = section;
    s.StorageName = NextSectionStorageName(list);
    s.CreateStorage();
    TmdlModelInfo m;
    m.Name = model;
    m.PartsTable = QStringLiteral("mdl0");
    m.StreamName = NextModelStreamName(s.Models);
    m.CreateStream(s.ModelsStorage());
    s.Models.Add(m);
    QFile::copy(paths.PatternFolder() + QStringLiteral("Group.dbf"), ModelTablePath(paths, m.PartsTable));
    CloseModelsBase();
}

} // namespace kv::test
