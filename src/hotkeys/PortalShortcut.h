#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// One entry of the portal's shortcut lists, D-Bus type (sa{sv}): the shortcut's id and its
// properties ("description", "preferred_trigger" going in; "trigger_description" coming back).
struct PortalShortcut {
    QString id;
    QVariantMap properties;

    // Makes the type and its list known to Qt D-Bus; call before the first use.
    static void registerType();
};
Q_DECLARE_METATYPE(PortalShortcut)

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);
