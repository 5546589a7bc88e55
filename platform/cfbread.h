#pragma once
// Reads the tree of a compound file (storages and streams) straight from its
// bytes. Nothing in it recurses: a directory whose links run in a chain of any
// length costs a loop, not a stack, and an entry reached twice (a cycle, a
// self link, a subtree shared by two parents) makes the file damaged. Every
// step is bounded by the file's own size, so the time is linear in it.
#include <QByteArray>
#include <QString>

#include <vector>

namespace kv::cfb {

struct Limits
{
    qsizetype maxElements = 200000;   // elements below the root
    int maxDepth = 32;                // storages inside storages
};

struct Element
{
    QString name;
    bool isStorage = false;
    QByteArray data;         // a stream's bytes
    qsizetype parent = -1;   // index of the storage holding it; -1: the root
};

// The elements below the root, each after the storage that holds it, the
// children of one storage together and in the directory's order. Raises
// kv::Error with the reason in the system's words when the bytes are not a
// compound file, are damaged, or go beyond the limits.
std::vector<Element> ReadTree(const QByteArray &bytes, const Limits &limits = Limits());

} // namespace kv::cfb
