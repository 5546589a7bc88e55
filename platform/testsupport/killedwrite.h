#pragma once
// A write killed half-way: the save road's object is made and never
// destroyed, as a kill leaves it. It stays reachable, so the leak check at
// the end of the run does not take the kill for a leak of ours.
#include "platform/savefile.h"

#include <QString>

#include <vector>

namespace kv::test {

inline SaveFileBeside *KilledWrite(const QString &target)
{
    static auto *const kept = new std::vector<SaveFileBeside *>;
    kept->push_back(new SaveFileBeside(target));
    return kept->back();
}

}   // namespace kv::test
