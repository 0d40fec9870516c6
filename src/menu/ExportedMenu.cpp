#include "menu/ExportedMenu.h"

#include <QHash>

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
    // The submenu of the last row, filled by its pills and the alternates that follow it.
    qsizetype submenu = -1;
    for (const MenuItem& item : items) {
        const QString key = keys.next(baseKey(item));
        switch (item.kind) {
        case Kind::projectRow:
        case Kind::driveRow: {
            ExportedEntry row = entry(EKind::command, key, labelOf(item.title, item.detail));
            row.enabled = item.enabled;
            row.toggle = toggleOf(item.mark);
            row.command = item.command();
            entries.append(row);
            ExportedEntry more = entry(EKind::submenu, QStringLiteral("more:") + key,
                                       item.title + QStringLiteral(" \u2026"));
            for (qsizetype i = 0; i < item.pills.size(); ++i) {
                const MenuItem::Pill& pill = item.pills[i];
                ExportedEntry action =
                    entry(EKind::command, more.key + QStringLiteral("/pill:") + QString::number(i),
                          pill.title);
                action.enabled = pill.enabled;
                action.command = {pill.action, item.id};
                more.children.append(action);
            }
            entries.append(more);
            submenu = entries.size() - 1;
            break;
        }
        case Kind::alternate: {
            if (submenu < 0)
                break;
            ExportedEntry action = entry(EKind::command, key, item.title);
            action.enabled = item.enabled;
            action.command = item.command();
            entries[submenu].children.append(action);
            break;
        }
        case Kind::header:
        case Kind::placeholder: {
            submenu = -1;
            ExportedEntry text = entry(EKind::text, key, item.title);
            text.enabled = false;
            entries.append(text);
            break;
        }
        case Kind::separator:
            submenu = -1;
            entries.append(entry(EKind::separator, key, {}));
            break;
        case Kind::command: {
            submenu = -1;
            // A global hot key is named in the label, as the rich menu shows it, and is the
            // entry's shortcut, as are the keys of the program's own windows (Settings, Quit).
            ExportedEntry command = entry(EKind::command, key, labelOf(item.title, item.detail));
            command.enabled = item.enabled;
            command.command = item.command();
            command.shortcut = item.keys;
            command.hotKey = item.hotKey;
            entries.append(command);
            break;
        }
        }
    }
    // A row with nothing more to offer gets no submenu.
    entries.removeIf(
        [](const ExportedEntry& e) { return e.kind == EKind::submenu && e.children.isEmpty(); });
    return entries;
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
