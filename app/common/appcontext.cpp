/*
 * Hands out the program's shared services. The constructor keeps references to paths, settings,
 * module and UI, and each accessor of a loaded service throws kv::Error while that service is
 * still unset.
 */
#include "app/common/appcontext.h"

#include "data/messages.h"
#include "platform/error.h"

AppContext::AppContext(kv::Paths &paths, kv::Settings &settings, TModule &module, kv::Ui &ui)
    : m_paths(paths), m_settings(settings), m_module(module), m_ui(ui)
{
}

kv::MaterialsService &AppContext::materials() const
{
    if (!m_materials) throw kv::Error(QStringLiteral("Справочник материалов не загружен."));
    return *m_materials;
}

kv::BordersService &AppContext::borders() const
{
    if (!m_borders) throw kv::Error(QStringLiteral("Справочник кромок не загружен."));
    return *m_borders;
}

kv::StockService &AppContext::stock() const
{
    if (!m_stock) throw kv::Error(kv::Msg<65156>());
    return *m_stock;
}
