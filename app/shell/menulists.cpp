/*
 * Keeps the recent-path actions of a menu between two separator actions, and turns child captions
 * into numbered window-list entries. The menu holds the list's only state: Items finds the actions
 * from the positions of the two separators, and Paths reads each action's data. Load, Add and
 * Remove change the menu and then call updateSeparator, so the second separator shows only while
 * items exist. Save writes Paths back in menu order. BuildWindowListItems stands apart and uses
 * none of this state.
 */
#include "app/shell/menulists.h"

#include "data/settings.h"
#include "platform/ini.h"
#include "platform/samefile.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

TRecentFiles::TRecentFiles(QMenu *menu, QAction *first, QAction *second)
    : m_menu(menu), m_first(first), m_second(second)
{
    updateSeparator();
}

QString TRecentFiles::CaptionOf(const QString &path)
{
    QString c = path;
    return c.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QList<QAction *> TRecentFiles::Items() const
{
    QList<QAction *> out;
    const QList<QAction *> all = m_menu->actions();
    const int from = all.indexOf(m_first), to = all.indexOf(m_second);
    // With actions [X, first, r1, r2, second], from is 1 and to is 4, so i runs over 2..3. If
    // either separator is missing, from+1 is 0 or to is -1, and the list comes out empty.
    for (int i = from + 1; i >= 1 && i < to; ++i) out.append(all[i]);
    return out;
}

QStringList TRecentFiles::Paths() const
{
    QStringList out;
    for (QAction *a : Items()) out.append(a->data().toString());
    return out;
}

void TRecentFiles::insert(const QString &path)
{
    auto *a = new QAction(CaptionOf(path), m_menu);
    a->setData(path);
    a->setObjectName(QStringLiteral("RecentFile"));
    QObject::connect(a, &QAction::triggered, m_menu, [this, a] {
        // The path of the item itself, never its caption.
        const QString p = a->data().toString();
        if (onClick) onClick(p);
    });
    // Inserting just before the second separator appends, so the items run from oldest to newest.
    m_menu->insertAction(m_second, a);
}

void TRecentFiles::Load(const kv::TIniFile &ini)
{
    // The old items are removed before anything is read, so a Load replaces the list and does not
    // merge into it.
    for (QAction *a : Items()) {
        m_menu->removeAction(a);
        a->deleteLater();
    }
    QStringList paths;
    for (const QString &line : ini.ReadSectionValues(QString::fromLatin1(kv::section::Files))) {
        const int eq = line.indexOf(QLatin1Char('='));
        const QString path = eq >= 0 ? line.mid(eq + 1) : QString();
        if (!path.isEmpty()) paths << path;
    }
    // A hand-made list keeps what adding would have kept: the last ones.
    for (const QString &path : paths.mid(std::max<qsizetype>(0, paths.size() - kMaxFiles))) insert(path);
    updateSeparator();
}

void TRecentFiles::Save(kv::TIniFile &ini) const
{
    const QString section = QString::fromLatin1(kv::section::Files);
    // One write of the file: a kill leaves the old list or the new one.
    ini.Update([&] {
        ini.EraseSection(section);
        int n = 0;
        for (const QString &p : Paths()) ini.WriteString(section, QString::number(++n), p);
    });
}

void TRecentFiles::Add(const QString &path)
{
    // A path already listed is left where it is, not moved to the end, and nothing changes.
    for (const QString &p : Paths())
        if (kv::SameFile(p, path)) return;
    insert(path);
    QList<QAction *> items = Items();
    // With five items, adding a sixth makes six, and the first one, the oldest, goes.
    while (items.size() > kMaxFiles) {
        QAction *oldest = items.takeFirst();
        m_menu->removeAction(oldest);
        oldest->deleteLater();
    }
    updateSeparator();
}

void TRecentFiles::Remove(const QString &path)
{
    // Every matching item goes, not only the first.
    for (QAction *a : Items())
        if (kv::SameFile(a->data().toString(), path)) {
            m_menu->removeAction(a);
            a->deleteLater();
        }
    updateSeparator();
}

void TRecentFiles::updateSeparator()
{
    m_second->setVisible(!Items().isEmpty());
}

QList<WindowListItem> BuildWindowListItems(const QStringList &childCaptions, int activeIndex)
{
    QList<WindowListItem> out;
    const int count = int(childCaptions.size());
    // For captions [A, B, C] with activeIndex 1, this gives "&1. C", then "&2. B" checked, then
    // "&3. A". Number 10 and above get no accelerator.
    for (int a = count - 1; a >= 0; --a) {
        const int number = count - a;
        WindowListItem it;
        it.caption = (number < 10 ? QStringLiteral("&") : QString()) + QString::number(number) +
                     QStringLiteral(". ") + QString(childCaptions[a]).replace(QLatin1Char('&'), QStringLiteral("&&"));
        it.checked = a == activeIndex;
        it.childIndex = a;
        out.append(it);
    }
    return out;
}
