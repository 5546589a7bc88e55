#pragma once
// Models bases written entry by entry (platform/testsupport/cfb.h), so a
// test can link their directories in any shape, sound or damaged, at sizes
// no real base reaches.
#include "data/models/modelbase.h"
#include "platform/testsupport/cfb.h"

#include <vector>

namespace rawmodels {

using cfbtest::RawEntry;
using cfbtest::Siblings;

// The entry numbers of a base's parts, for tests that damage its links.
struct Base
{
    std::vector<RawEntry> d;
    quint32 models = 0;                           // the root's "MODELS"
    std::vector<quint32> sections;                // section storages
    std::vector<quint32> sectionModels;           // each section's "MODELS"
    std::vector<std::vector<quint32>> streams;    // each section's model streams
    QByteArray bytes(int shift = 9) const { return cfbtest::writeRaw(d, shift); }
};

inline QString sectionName(int i) { return QStringLiteral("Раздел %1").arg(i); }
inline QString modelName(int i, int j) { return QStringLiteral("Модель %1.%2").arg(i).arg(j); }

// `sections` sections ("ModelSection<i>") of `models` models each
// ("Model<j>"), the siblings of every level linked `how`.
inline Base make(int sections, int models, Siblings how)
{
    Base b;
    auto add = [&](const QString &name, int type, const QByteArray &data = {}) {
        b.d.push_back(RawEntry{name, type, cfbtest::kNone, cfbtest::kNone, cfbtest::kNone, data});
        return quint32(b.d.size() - 1);
    };
    add(QStringLiteral("Root Entry"), 5);
    b.models = add(QStringLiteral("MODELS"), 1);
    b.d[0].child = b.models;
    for (int i = 1; i <= sections; ++i) {
        kv::TmdlModelSection s;
        s.Name = sectionName(i);
        s.StorageName = QStringLiteral("ModelSection%1").arg(i);
        const quint32 st = add(s.StorageName, 1);
        const quint32 header = add(QStringLiteral("SECTION"), 2, kv::WriteSectionHeader(s));
        const quint32 inner = add(QStringLiteral("MODELS"), 1);
        b.d[st].child = cfbtest::linkSiblings(b.d, {inner, header}, Siblings::RightChain);
        std::vector<quint32> streams;
        for (int j = 1; j <= models; ++j) {
            const kv::TmdlModelInfo m{modelName(i, j), 0, QStringLiteral("mdl%1").arg(j), 0, QStringLiteral("Model%1").arg(j)};
            streams.push_back(add(m.StreamName, 2, kv::WriteModelInfo(m)));
        }
        b.d[inner].child = cfbtest::linkSiblings(b.d, streams, how);
        b.sections.push_back(st);
        b.sectionModels.push_back(inner);
        b.streams.push_back(std::move(streams));
    }
    b.d[b.models].child = cfbtest::linkSiblings(b.d, b.sections, how);
    return b;
}

} // namespace rawmodels
