/*
 * Keeps a QMenu in step with a list of exported entries. show() updates the actions in place when
 * the new list has the shape of the last one, and otherwise clears the menu and fills it again.
 * m_nodes mirrors the menu's tree in entry order, so that update() can walk both together.
 */
#include "ui/tray/PlainMenu.h"

#include "hotkeys/KeyTranslation.h"

#include <QKeySequence>

PlainMenu::PlainMenu(Run run, QObject* parent) : QObject(parent), m_run(std::move(run))
{
    m_menu.setObjectName(QStringLiteral("berthlinePlainMenu"));
}

PlainMenu::~PlainMenu() = default;

void PlainMenu::show(const QList<ExportedEntry>& entries)
{
    // With no nodes yet, as on the first call, there is nothing to update and the menu is filled.
    if (ExportedMenu::sameShape(m_shown, entries) && !m_nodes.isEmpty()) {
        update(m_nodes, entries);
    } else {
        m_menu.clear(); // deletes the actions and submenus the menu owns
        m_nodes.clear();
        // The keys are pointers to the actions just deleted, and a new action could get the same
        // address.
        m_commands.clear();
        fill(m_menu, m_nodes, entries);
    }
    m_shown = entries;
}

void PlainMenu::fill(QMenu& menu, QList<Node>& nodes, const QList<ExportedEntry>& entries)
{
    for (const ExportedEntry& entry : entries) {
        Node node;
        switch (entry.kind) {
        case ExportedEntry::Kind::separator:
            node.action = menu.addSeparator();
            break;
        case ExportedEntry::Kind::submenu:
            node.submenu = menu.addMenu(entry.text);
            node.action = node.submenu->menuAction();
            fill(*node.submenu, node.children, entry.children);
            break;
        case ExportedEntry::Kind::text:
        case ExportedEntry::Kind::command:
            node.action = menu.addAction(entry.text);
            QAction* const action = node.action;
            connect(action, &QAction::triggered, this, [this, action] {
                // Looked up when triggered, since update() may have changed the entry's command
                // after the connection was made.
                const auto command = m_commands.constFind(action);
                if (command != m_commands.cend() && command->verb != DriveCommand::Verb::none)
                    m_run(*command);
            });
            break;
        }
        apply(node.action, entry);
        nodes.append(node);
    }
}

void PlainMenu::update(QList<Node>& nodes, const QList<ExportedEntry>& entries)
{
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        // Indexing is valid only because show() checked the shape first.
        apply(nodes[i].action, entries[i]);
        update(nodes[i].children, entries[i].children);
    }
}

void PlainMenu::apply(QAction* action, const ExportedEntry& entry)
{
    if (entry.kind == ExportedEntry::Kind::separator)
        return;
    // Everything is set, also when off or empty, because the action may carry an earlier entry's
    // state.
    action->setText(entry.text);
    action->setEnabled(entry.enabled);
    // A partly mounted project shows unticked; its label says how much of it is mounted.
    action->setCheckable(entry.toggle != ExportedEntry::Toggle::none);
    action->setChecked(entry.toggle == ExportedEntry::Toggle::on);
    // A hot key that translates replaces the entry's own shortcut; one that does not leaves it.
    QKeySequence keys(entry.shortcut);
    if (entry.hotKey)
        if (const std::optional<QKeyCombination> key =
                KeyTranslation::keyCombination(*entry.hotKey))
            keys = QKeySequence(*key);
    action->setShortcut(keys);
    if (entry.kind == ExportedEntry::Kind::command || entry.kind == ExportedEntry::Kind::text)
        m_commands.insert(action, entry.command);
}

#include "moc_PlainMenu.cpp"
