#pragma once
// A part-base window shown in the context's frame, holding one part (two
// shelves 600 x 300 of material 1) and one model: what a print of a part
// base needs.
#include "app/common/appcontext.h"
#include "app/partbase/raskroygroup.h"
#include "platform/db/table.h"

#include <gtest/gtest.h>

inline TfrmRaskroyGroup *OpenShelfPartBase(AppContext &ctx)
{
    auto *w = new TfrmRaskroyGroup(ctx);
    EXPECT_TRUE(w->NewGroup());
    w->ShowChild();
    kv::Table &t = w->Document().table();
    t.Append();
    t.FieldByName("NAME")->SetAsString(QStringLiteral("Полка"));
    t.FieldByName("LENGTH")->SetAsInteger(600);
    t.FieldByName("WIDTH")->SetAsInteger(300);
    t.FieldByName("MANY")->SetAsInteger(2);
    t.FieldByName("MATERIAL")->SetAsInteger(1);
    t.Post();
    w->Document().Models = {{QStringLiteral("Шкаф"), QStringLiteral("1")}};
    return w;
}
