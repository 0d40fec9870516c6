#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

// What UDisks2 has told us about its objects: object path -> interface -> property -> value.
// Fed by the initial GetManagedObjects answer, InterfacesAdded/Removed and PropertiesChanged.
// Values are normalised once on arrival: byte strings (device names, mount points) lose their
// trailing NULs and become text, arrays of byte strings become text lists, object paths become
// text.
class UDisks2PropertyCache
{
public:
    using Properties = QVariantMap;
    using Interfaces = QMap<QString, Properties>;

    // Merges interfaces into an object, creating it when new.
    void addInterfaces(const QString& path, const Interfaces& interfaces);
    // Drops interfaces; returns true when the object has none left and is gone.
    bool removeInterfaces(const QString& path, const QStringList& interfaces);
    // Returns false when the object or interface is not known (the change is ignored then).
    bool changeProperties(const QString& path, const QString& interface, const Properties& changed,
                          const QStringList& invalidated);
    void clear() { m_objects.clear(); }

    bool contains(const QString& path) const { return m_objects.contains(path); }
    bool hasInterface(const QString& path, QLatin1StringView interface) const;
    QVariant property(const QString& path, QLatin1StringView interface, const char* name) const;
    QStringList paths() const { return m_objects.keys(); }

    static QVariant normalized(const QVariant& value);

private:
    QHash<QString, Interfaces> m_objects;
};
