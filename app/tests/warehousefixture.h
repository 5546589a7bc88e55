/*
 * Test fixture that puts two rows in the test program's own materials table, builds a materials
 * service on it and hands it to the app context, then creates and shows the warehouse window over
 * that context.
 */
#pragma once
// The warehouse window shown over two materials ("ДСП 16 мм" 1, "Фанера" 2),
// on a program folder of the test's own.
#include "app/stock/warehouse.h"
#include "app/tests/appfixture.h"
#include "data/materials/materials.h"
#include "platform/db/query.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

class WarehouseFixture : public ::testing::Test
{
protected:
    AppFixture app;
    // Declared after app, so it is destroyed first; the context keeps only its raw pointer.
    std::unique_ptr<kv::MaterialsService> materials;
    std::unique_ptr<TfrmWareHouse> w;

    void SetUp() override
    {
        for (auto [name, code] : {std::pair{"ДСП 16 мм", 1}, std::pair{"Фанера", 2}})
            kv::Query::Exec("Insert into " + kv::Query::QuotePath(app.paths.OwnMaterialsTable()) + " Values(?, ?)",
                            {QString::fromUtf8(name), code});
        materials = std::make_unique<kv::MaterialsService>(app.paths, *app.settings, app.ui, app.module.get());
        // Set before the window is built, because the window is constructed from this context.
        app.ctx.setMaterials(materials.get());
        w = std::make_unique<TfrmWareHouse>(app.ctx);
        w->show();
    }
    // Destroys the window before the service and app fixture it was built on.
    void TearDown() override { w.reset(); }
};
