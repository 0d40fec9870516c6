/*
 * Keeps the menu as a flat table of nodes by id and answers the tray host's dbusmenu calls from
 * it. show() rebuilds the table from a list of entries, compares it with the one before and
 * signals the difference, properties first and the layout after. The layout and property calls
 * only read the table, while a click from the host ends in click(), which passes the node's
 * command to the Run function. The map from keys to ids and the id counter outlive every rebuild,
 * so a number given to one key is not given to another.
 */
#include "ui/tray/DBusMenuExporter.h"

#include "hotkeys/KeyTranslation.h"

#include <QKeySequence>

namespace
{

// dbusmenu's names of the modifiers, then the key as Qt writes it ("Control", "Shift", "M").
QList<QStringList> shortcutOf(const ExportedEntry& entry)
{
    // The entry's own shortcut is the fallback: a hot key replaces it if it can be translated to a
    // Qt key.
    QKeySequence keys(entry.shortcut);
    if (entry.hotKey)
        if (const std::optional<QKeyCombination> key =
                KeyTranslation::keyCombination(*entry.hotKey))
            keys = QKeySequence(*key);
    if (keys.isEmpty())
        return {};
    // Only the first key combination of a sequence is sent.
    const QKeyCombination key = keys[0];
    // The modifiers go in a fixed order whatever order they were written in: Shift+Alt+F5 gives
    // "Alt", "Shift", "F5".
    QStringList parts;
    const Qt::KeyboardModifiers modifiers = key.keyboardModifiers();
    if (modifiers & Qt::ControlModifier)
        parts << QStringLiteral("Control");
    if (modifiers & Qt::AltModifier)
        parts << QStringLiteral("Alt");
    if (modifiers & Qt::ShiftModifier)
        parts << QStringLiteral("Shift");
    if (modifiers & Qt::MetaModifier)
        parts << QStringLiteral("Super");
    // The portable form keeps the key's name independent of the language of the user interface.
    parts << QKeySequence(key.key()).toString(QKeySequence::PortableText);
    // The protocol wants a list of key combinations, hence the outer list around this single one.
    return {parts};
}

} // namespace

DBusMenuExporter::DBusMenuExporter(Run run, QObject* parent)
    : QObject(parent), m_run(std::move(run))
{
    DBusMenuTypes::registerTypes();
    // The root exists before the first show(), so a host that asks early gets an empty menu.
    m_nodes.insert(0, {{{QStringLiteral("children-display"), QStringLiteral("submenu")}}, {}, {}});
}

// Builds what the host is told about an entry. A property that does not apply is left out, which
// show() later reports as removed if the entry had it before.
QVariantMap DBusMenuExporter::propertiesOf(const ExportedEntry& entry)
{
    QVariantMap properties;
    if (entry.kind == ExportedEntry::Kind::separator) {
        properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
        return properties;
    }
    // An underscore marks a mnemonic in dbusmenu: a drive named "Day_1" is written doubled.
    properties.insert(QStringLiteral("label"),
                      QString(entry.text).replace(u'_', QStringLiteral("__")));
    properties.insert(QStringLiteral("enabled"), entry.enabled);
    if (entry.kind == ExportedEntry::Kind::submenu)
        properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    if (entry.toggle != ExportedEntry::Toggle::none) {
        properties.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
        // dbusmenu takes 1 as on, 0 as off and any other number as indeterminate, here -1.
        const int state = entry.toggle == ExportedEntry::Toggle::on      ? 1
                          : entry.toggle == ExportedEntry::Toggle::mixed ? -1
                                                                         : 0;
        properties.insert(QStringLiteral("toggle-state"), state);
    }
    if (const QList<QStringList> shortcut = shortcutOf(entry); !shortcut.isEmpty())
        properties.insert(QStringLiteral("shortcut"), QVariant::fromValue(shortcut));
    return properties;
}

// Gives a key its number, or the next free one at first sight. Keys are not forgotten, so an entry
// that goes away and returns in a later change gets its earlier id back.
int DBusMenuExporter::idOf(const QString& key)
{
    const auto found = m_ids.constFind(key);
    if (found != m_ids.cend())
        return *found;
    const int id = m_nextId++;
    m_ids.insert(key, id);
    return id;
}

// Turns one level of entries into nodes and calls itself for their children. `ids` receives the
// ids of the level in order, `before` is the same level as last shown or null if there is none to
// compare with, and `shown` holds the ids the host knew before this change.
void DBusMenuExporter::add(const QList<ExportedEntry>& entries, QList<int>& ids,
                           const QList<ExportedEntry>* before, const QSet<int>& shown)
{
    // The entries before and after the change keep their ids; those in between that the host
    // already holds take new ones. A host that applies additions in order and removals at the
    // end, and leaves the entries it knows where they were, then ends with the order sent.
    qsizetype prefix = 0;
    qsizetype suffix = 0;
    if (before) {
        // From A B C D to A C B D the prefix is 1 (A) and the suffix is 1 (D), so C and B lie in
        // the middle and take new ids. The suffix stops at `common - prefix` so that no entry
        // counts for both ends.
        const qsizetype common = std::min(entries.size(), before->size());
        while (prefix < common && entries[prefix].key == (*before)[prefix].key)
            ++prefix;
        while (suffix < common - prefix && entries[entries.size() - 1 - suffix].key ==
                                               (*before)[before->size() - 1 - suffix].key)
            ++suffix;
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const ExportedEntry& entry = entries[i];
        const bool inPlace = before && (i < prefix || i >= entries.size() - suffix);
        int id = idOf(entry.key);
        if (!inPlace && shown.contains(id)) {
            // The new number replaces the old one in the map, so later changes go on with it.
            id = m_nextId++;
            m_ids.insert(entry.key, id);
        }
        // Below an entry that is not in place there is nothing to compare with, so children the
        // host already holds are renumbered along with it. Entries of the suffix are matched from
        // the end: with 5 entries now and 4 before, index 4 meets old index 4 - (5 - 4) = 3.
        const QList<ExportedEntry>* beforeChildren = nullptr;
        if (inPlace)
            beforeChildren =
                &(*before)[i < prefix ? i : before->size() - (entries.size() - i)].children;
        Node node{propertiesOf(entry), entry.command, {}};
        add(entry.children, node.children, beforeChildren, shown);
        // Inserted after the recursion, since the table takes a copy and the children's ids have
        // to be in it.
        m_nodes.insert(id, node);
        ids.append(id);
    }
}

void DBusMenuExporter::show(const QList<ExportedEntry>& entries)
{
    // An empty previous list counts as another shape, so the first menu is announced as a new
    // layout.
    const bool sameShape = ExportedMenu::sameShape(m_shown, entries) && !m_shown.isEmpty();
    const QHash<int, Node> before = m_nodes;
    QSet<int> shown(before.keyBegin(), before.keyEnd());
    shown.remove(0);
    m_nodes.clear();
    Node root = before.value(0);
    root.children.clear();
    add(entries, root.children, &m_shown, shown);
    m_nodes.insert(0, root);
    // Replaced only now, because add() reads the previous list through a pointer.
    m_shown = entries;
    // The entries that stay go out as changed properties even when the layout changes too: a
    // host may read the new layout for the entries it has not seen only (GNOME's AppIndicator
    // extension re-reads just `type` and `children-display` of the ids it knows), and would keep
    // a stale label, mark or enabled state. Sent first, so that they apply to the entries the
    // host holds before it asks for the new layout.
    DBusMenuItemPropertiesList updated;
    DBusMenuItemRemovedPropertiesList removed;
    for (auto it = m_nodes.cbegin(); it != m_nodes.cend(); ++it) {
        const auto old = before.constFind(it.key());
        // An entry without an old node is new to the host and reaches it with the layout instead.
        if (old == before.cend() || old->properties == it->properties)
            continue;
        // The whole property map goes out, not just the values that differ. A property that has
        // disappeared, such as a dropped shortcut, cannot be seen from that map and is named
        // separately.
        updated.append({it.key(), it->properties});
        QStringList gone;
        for (auto property = old->properties.cbegin(); property != old->properties.cend();
             ++property)
            if (!it->properties.contains(property.key()))
                gone.append(property.key());
        if (!gone.isEmpty())
            removed.append({it.key(), gone});
    }
    if (!updated.isEmpty() || !removed.isEmpty())
        Q_EMIT ItemsPropertiesUpdated(updated, removed);
    // The table and the revision are both up to date before the signal, so a host that answers
    // with GetLayout() reads the new menu. Parent 0 means that the whole tree changed.
    if (!sameShape)
        Q_EMIT LayoutUpdated(++m_revision, 0);
}

// An empty list of names asks for all properties; names the entry does not have are skipped.
QVariantMap DBusMenuExporter::only(const QVariantMap& properties, const QStringList& names)
{
    if (names.isEmpty())
        return properties;
    QVariantMap chosen;
    for (const QString& name : names)
        if (properties.contains(name))
            chosen.insert(name, properties.value(name));
    return chosen;
}

// A negative depth takes the whole subtree, 0 the item without children, and 1 the item with its
// direct children, which are then read at depth 0.
DBusMenuLayoutItem DBusMenuExporter::layoutOf(int id, int depth, const QStringList& names) const
{
    const Node node = m_nodes.value(id);
    DBusMenuLayoutItem item{id, only(node.properties, names), {}};
    if (depth != 0)
        for (const int child : node.children)
            item.children.append(layoutOf(child, depth < 0 ? -1 : depth - 1, names));
    return item;
}

uint DBusMenuExporter::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                 DBusMenuLayoutItem& layout) const
{
    // An unknown parent is answered with the root.
    layout = layoutOf(m_nodes.contains(parentId) ? parentId : 0, recursionDepth, propertyNames);
    return m_revision;
}

DBusMenuItemPropertiesList DBusMenuExporter::GetGroupProperties(const QList<int>& ids,
                                                                const QStringList& names) const
{
    DBusMenuItemPropertiesList found;
    for (const int id : ids)
        if (m_nodes.contains(id))
            found.append({id, only(m_nodes.value(id).properties, names)});
    return found;
}

QDBusVariant DBusMenuExporter::GetProperty(int id, const QString& name) const
{
    return QDBusVariant(m_nodes.value(id).properties.value(name));
}

// Returns whether the id is known, not whether a command ran: a disabled entry or one without a
// command gives true as well.
bool DBusMenuExporter::click(int id)
{
    const auto node = m_nodes.constFind(id);
    if (node == m_nodes.cend())
        return false;
    // The enabled state is checked here too, since a host may send a click for an entry that has
    // been disabled meanwhile. A node without the property counts as enabled.
    if (node->command.verb != DriveCommand::Verb::none &&
        node->properties.value(QStringLiteral("enabled"), true).toBool())
        m_run(node->command);
    return true;
}

void DBusMenuExporter::Event(int id, const QString& eventId, const QDBusVariant&, uint)
{
    if (eventId == QLatin1String("clicked"))
        click(id);
}

// Handles the events in order and returns the ids that are not in the table; known entries with an
// event other than a click are passed over.
QList<int> DBusMenuExporter::EventGroup(const DBusMenuEventList& events)
{
    QList<int> unknown;
    for (const DBusMenuEvent& event : events) {
        if (!m_nodes.contains(event.id))
            unknown.append(event.id);
        else if (event.eventId == QLatin1String("clicked"))
            click(event.id);
    }
    return unknown;
}

// False tells the host that it need not fetch the layout again, since show() has already signalled
// the changes.
bool DBusMenuExporter::AboutToShow(int) const
{
    return false; // always up to date
}

// The returned list would name menus to be fetched again, so it stays empty; unknown ids go into
// `idErrors`.
QList<int> DBusMenuExporter::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) const
{
    for (const int id : ids)
        if (!m_nodes.contains(id))
            idErrors.append(id);
    return {};
}

#include "moc_DBusMenuExporter.cpp"
