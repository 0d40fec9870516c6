#pragma once

#include "menu/ExportedMenu.h"
#include "ui/tray/DBusMenuTypes.h"

#include <QDBusVariant>
#include <QHash>
#include <QObject>
#include <QSet>
#include <functional>

// The status menu over D-Bus (com.canonical.dbusmenu), for tray hosts that draw the menu
// themselves (Wayland). It is filled from the start and follows every change, since hosts
// differ in whether they ever ask before showing it and some fetch it once. An entry keeps its
// id while it stands for the same thing, so a change of state reaches an open menu as changed
// properties; other changes are a new layout, sent with the changed properties of the entries
// that stay. Where a list changes, the entries of its changed middle that stay take new ids:
// GNOME's AppIndicator extension 46 ignores moves, and inserts new entries before it removes the
// old ones, so only the entries before and after the change are safe to keep (a removal and an
// insertion every host follows). Projects and drives are checkmark entries, a partly mounted
// project in the indeterminate state.
class DBusMenuExporter final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version CONSTANT)
    Q_PROPERTY(QString TextDirection READ textDirection CONSTANT)
    Q_PROPERTY(QString Status READ status CONSTANT)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath CONSTANT)

public:
    using Run = std::function<void(const DriveCommand& command)>;

    explicit DBusMenuExporter(Run run, QObject* parent = nullptr);

    void show(const QList<ExportedEntry>& entries);

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

    // The properties an entry is sent with (exposed for the tests of the rules).
    static QVariantMap propertiesOf(const ExportedEntry& entry);

public Q_SLOTS:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   DBusMenuLayoutItem& layout) const;
    DBusMenuItemPropertiesList GetGroupProperties(const QList<int>& ids,
                                                  const QStringList& propertyNames) const;
    QDBusVariant GetProperty(int id, const QString& name) const;
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const DBusMenuEventList& events);
    bool AboutToShow(int id) const;
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) const;

Q_SIGNALS:
    void ItemsPropertiesUpdated(const DBusMenuItemPropertiesList& updated,
                                const DBusMenuItemRemovedPropertiesList& removed);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    struct Node {
        QVariantMap properties;
        DriveCommand command;
        QList<int> children;
    };

    void add(const QList<ExportedEntry>& entries, QList<int>& ids,
             const QList<ExportedEntry>* before, const QSet<int>& shown);
    int idOf(const QString& key);
    DBusMenuLayoutItem layoutOf(int id, int depth, const QStringList& names) const;
    static QVariantMap only(const QVariantMap& properties, const QStringList& names);
    bool click(int id);

    Run m_run;
    uint m_revision = 1;
    QList<ExportedEntry> m_shown;
    QHash<QString, int> m_ids; // entry key -> id, kept for the life of the menu
    int m_nextId = 1;
    QHash<int, Node> m_nodes; // 0 is the root
};
