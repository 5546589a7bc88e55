#pragma once
// The Russian translators the GUI test main installs (as the program does),
// taken out for a scope: for the tests that compare the texts as written in
// the code with the translated ones, or that watch the program install its own.
#include <QCoreApplication>
#include <QList>
#include <QTranslator>

namespace kv::test {

class ScopedUntranslated
{
public:
    ScopedUntranslated()
    {
        for (QTranslator *t : QCoreApplication::instance()->findChildren<QTranslator *>(
                 QStringLiteral("kvTestTranslator"), Qt::FindDirectChildrenOnly))
            if (QCoreApplication::removeTranslator(t)) m_removed << t;
    }
    ~ScopedUntranslated()
    {
        for (QTranslator *t : m_removed) QCoreApplication::installTranslator(t);   // in the order installed
    }
    ScopedUntranslated(const ScopedUntranslated &) = delete;
    ScopedUntranslated &operator=(const ScopedUntranslated &) = delete;

private:
    QList<QTranslator *> m_removed;
};

} // namespace kv::test
