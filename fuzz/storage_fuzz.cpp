// Compound files (the models base): any bytes are read as a tree or refused
// with kv::Error, never a crash; a tree read takes a change and reads back
// with it.
#include "fuzz/fuzz_input.h"

#include "platform/error.h"
#include "platform/storage.h"

using namespace kv;

namespace {

// Elements in all, walked with a list of our own (no recursion).
int countElements(StorageRef root)
{
    int n = 0;
    std::vector<StorageRef> todo{root};
    while (!todo.empty()) {
        const StorageRef st = todo.back();
        todo.pop_back();
        for (const StorageElement &e : st.Elements()) {
            ++n;
            if (e.isStorage) todo.push_back(st.OpenStorage(e.name));
            else (void)st.ReadStream(e.name);
        }
    }
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = kvfuzz::writeScratch(QStringLiteral("fuzz.dat"), kvfuzz::bytesOf(data, size));
    std::unique_ptr<CompoundFile> file;
    try {
        file = CompoundFile::Open(path);
    } catch (const Error &) {
        return 0;
    }
    const int before = countElements(file->Root());
    // Writing goes through the library, whose time grows faster than the tree.
    if (before > 2000) return 0;
    try {
        file->Root().CreateStream(QStringLiteral("FuzzStream"), QByteArrayLiteral("written"));
    } catch (const Error &) {
        return 0;   // a name the format cannot hold, met on writing
    }
    file.reset();
    std::unique_ptr<CompoundFile> again;
    try {
        again = CompoundFile::Open(path);
    } catch (const Error &) {
        KV_FUZZ_CHECK(false, "a file the program wrote reads again");
    }
    KV_FUZZ_CHECK(again->Root().ReadStream(QStringLiteral("FuzzStream")) == QByteArrayLiteral("written"),
                  "the change reads back");
    return 0;
}
