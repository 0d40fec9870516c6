#pragma once

#include "menu/ExportedMenu.h"

#include <QHash>
#include <QMenu>
#include <QObject>
#include <functional>

// The status menu in the plain form a tray host draws over D-Bus (Wayland): Qt exports this menu
// entry by entry. It is kept filled and up to date from the start, since hosts differ in whether
// they ever ask before showing it and some fetch it once; an update that keeps the entries changes
// them in place, so their ids stay and a host's open menu follows.
class PlainMenu final : public QObject
{
    Q_OBJECT
public:
    using Run = std::function<void(const DriveCommand& command)>;

    explicit PlainMenu(Run run, QObject* parent = nullptr);
    ~PlainMenu() override;

    QMenu& menu() { return m_menu; }
    void show(const QList<ExportedEntry>& entries);

private:
    struct Node {
        QAction* action = nullptr;
        QMenu* submenu = nullptr;
        QList<Node> children;
    };

    void fill(QMenu& menu, QList<Node>& nodes, const QList<ExportedEntry>& entries);
    void update(QList<Node>& nodes, const QList<ExportedEntry>& entries);
    void apply(QAction* action, const ExportedEntry& entry);

    Run m_run;
    QMenu m_menu;
    QList<ExportedEntry> m_shown;
    QList<Node> m_nodes;
    QHash<QAction*, DriveCommand> m_commands; // what each entry does now
};
