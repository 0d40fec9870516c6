#include "menu/ExportedMenu.h"

#include "config/HotKeyText.h"

#include <QHash>
#include <functional>

namespace
{
using Kind = MenuItem::Kind;

ExportedEntry::Toggle toggleOf(MenuItem::Mark mark)
{
    switch (mark) {
    case MenuItem::Mark::check:
        return ExportedEntry::Toggle::on;
    case MenuItem::Mark::mixed:
        return ExportedEntry::Toggle::mixed;
    case MenuItem::Mark::none:
        break;
    }
    return ExportedEntry::Toggle::off;
}

// "Title    detail": hosts draw a label in one piece.
QString labelOf(const QString& title, const QString& detail)
{
    return detail.isEmpty() ? title : title + QStringLiteral("    ") + detail;
}

// A project row's detail without the hot key the rich row shows at its end.
QString withoutHotKey(const MenuItem& item)
{
    if (!item.hotKey)
        return item.detail;
    const QString suffix = QStringLiteral("   ") + HotKeyText::of(*item.hotKey);
    return item.detail.endsWith(suffix) ? item.detail.chopped(suffix.size()) : item.detail;
}

ExportedEntry entry(ExportedEntry::Kind kind, const QString& key, const QString& text)
{
    ExportedEntry made;
    made.kind = kind;
    made.key = key;
    made.text = text;
    return made;
}

// Keys made unique by counting repeats (a drive listed under two projects, the separators).
class Keys
{
public:
    QString next(const QString& base)
    {
        const int seen = m_seen[base]++;
        return seen == 0 ? base : base + u'#' + QString::number(seen);
    }

private:
    QHash<QString, int> m_seen;
};

QString baseKey(const MenuItem& item)
{
    switch (item.kind) {
    case Kind::projectRow:
        return QStringLiteral("project:") + item.id;
    case Kind::driveRow:
        return QStringLiteral("drive:") + item.id;
    case Kind::alternate:
        return QStringLiteral("alternate:") + item.id;
    case Kind::header:
    case Kind::placeholder:
        return QStringLiteral("text:") + item.title;
    case Kind::separator:
        return QStringLiteral("separator");
    case Kind::command:
        return QStringLiteral("command:") + QString::number(int(item.action));
    }
    return {};
}

} // namespace

namespace ExportedMenu
{

QList<ExportedEntry> of(const QList<MenuItem>& items)
{
    using EKind = ExportedEntry::Kind;
    QList<ExportedEntry> entries;
    Keys keys;
    // Where the actions of the last row go: right after it and after the actions already there.
    qsizetype actionsEnd = -1;
    for (const MenuItem& item : items) {
        const QString key = keys.next(baseKey(item));
        switch (item.kind) {
        case Kind::projectRow:
        case Kind::driveRow: {
            // The hot key is the entry's shortcut, which hosts draw in a column of their own.
            ExportedEntry row =
                entry(EKind::command, key, labelOf(item.title, withoutHotKey(item)));
            row.enabled = item.enabled;
            row.toggle = toggleOf(item.mark);
            row.command = item.command();
            row.hotKey = item.hotKey;
            entries.append(row);
            // The pills follow as entries of their own, named with their row's title: hosts
            // place submenus badly (off the screen beside a tray at the edge, or not at all).
            for (qsizetype i = 0; i < item.pills.size(); ++i) {
                const MenuItem::Pill& pill = item.pills[i];
                ExportedEntry action =
                    entry(EKind::command, key + QStringLiteral("/pill:") + QString::number(i),
                          pill.title + u' ' + item.title);
                action.enabled = pill.enabled;
                action.command = {pill.action, item.id};
                entries.append(action);
            }
            actionsEnd = entries.size();
            break;
        }
        case Kind::alternate: {
            if (actionsEnd < 0)
                break;
            // What the rich menu shows while a key is held is always there, after its row.
            ExportedEntry action = entry(EKind::command, key, item.title);
            action.enabled = item.enabled;
            action.command = item.command();
            entries.insert(actionsEnd++, action);
            break;
        }
        case Kind::header:
        case Kind::placeholder: {
            actionsEnd = -1;
            ExportedEntry text = entry(EKind::text, key, item.title);
            text.enabled = false;
            entries.append(text);
            break;
        }
        case Kind::separator:
            actionsEnd = -1;
            entries.append(entry(EKind::separator, key, {}));
            break;
        case Kind::command: {
            actionsEnd = -1;
            // A global hot key, and the keys of the program's own windows (Settings, Quit), are
            // the entry's shortcut, drawn by the host in its shortcut column: the label is the
            // title alone, or the host would show the keys twice.
            ExportedEntry command = entry(EKind::command, key, item.title);
            command.enabled = item.enabled;
            command.command = item.command();
            command.shortcut = item.keys;
            command.hotKey = item.hotKey;
            entries.append(command);
            break;
        }
        }
    }
    return entries;
}

QList<ExportedEntry> fitted(const QList<ExportedEntry>& entries, int budget)
{
    const auto count = [](const QList<ExportedEntry>& menu) {
        return std::count_if(menu.cbegin(), menu.cend(), [](const ExportedEntry& entry) {
            return entry.kind != ExportedEntry::Kind::separator;
        });
    };
    QList<ExportedEntry> menu = entries;
    // Each fold in turn, only while the menu is still too long.
    const QList<std::function<bool(const ExportedEntry&)>> folds{
        [](const ExportedEntry& e) {
            return e.key.startsWith(QLatin1String("alternate:")) ||
                   (e.key.startsWith(QLatin1String("drive:")) &&
                    e.key.contains(QLatin1String("/pill:")));
        },
        [](const ExportedEntry& e) {
            return e.key.startsWith(QLatin1String("project:")) &&
                   e.key.contains(QLatin1String("/pill:"));
        },
        [](const ExportedEntry& e) { return e.kind == ExportedEntry::Kind::text; },
    };
    for (const auto& fold : folds) {
        if (count(menu) <= budget)
            return menu;
        menu.removeIf(fold);
    }
    // No separator at either end or twice in a row, once headings have gone.
    QList<ExportedEntry> tidy;
    for (const ExportedEntry& entry : std::as_const(menu))
        if (entry.kind != ExportedEntry::Kind::separator ||
            (!tidy.isEmpty() && tidy.constLast().kind != ExportedEntry::Kind::separator))
            tidy.append(entry);
    while (!tidy.isEmpty() && tidy.constLast().kind == ExportedEntry::Kind::separator)
        tidy.removeLast();
    menu = tidy;
    const qsizetype over = count(menu) - budget;
    if (over <= 0)
        return menu;
    // The last drives of the list go into one submenu where the list ends: one entry for them.
    qsizetype last = -1;
    for (qsizetype i = 0; i < menu.size(); ++i)
        if (menu[i].key.startsWith(QLatin1String("drive:")))
            last = i;
    qsizetype first = last;
    qsizetype moved = 1;
    while (moved < over + 1 && first > 0 &&
           menu[first - 1].key.startsWith(QLatin1String("drive:"))) {
        --first;
        ++moved;
    }
    if (last < 0 || moved < 2)
        return menu;
    ExportedEntry more = entry(ExportedEntry::Kind::submenu, QStringLiteral("more-drives"),
                               QStringLiteral("More Drives"));
    more.children = menu.mid(first, moved);
    menu.remove(first, moved);
    menu.insert(first, more);
    return menu;
}

bool sameShape(const QList<ExportedEntry>& shown, const QList<ExportedEntry>& built)
{
    if (shown.size() != built.size())
        return false;
    for (qsizetype i = 0; i < shown.size(); ++i)
        if (shown[i].key != built[i].key || shown[i].kind != built[i].kind ||
            !sameShape(shown[i].children, built[i].children))
            return false;
    return true;
}

} // namespace ExportedMenu
