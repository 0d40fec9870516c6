/*
 * Keeps a local copy of the daemon's properties so that lookups need no D-Bus round trip. Every
 * value passes through normalized() on its way in, so readers get plain text, text lists or simple
 * values and never demarshal anything. An object leaves the map with its last interface, and
 * looking up something unknown gives an invalid QVariant without creating an entry.
 */
#include "disks/UDisks2PropertyCache.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QFile>

namespace
{
// Takes its own copy, because chop() changes it. The ten bytes of "/dev/sda1" plus NUL become nine
// characters; an array of nothing but NULs becomes empty text.
QString byteString(QByteArray bytes)
{
    // UDisks2 terminates its byte strings with a NUL; some writers pad with several.
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    return QFile::decodeName(bytes);
}

QVariant normalizedArgument(const QDBusArgument& argument)
{
    // QtDBus hands over arrays it has no ready-made type for as an undecoded QDBusArgument, so the
    // D-Bus signature picks the decoding: "aay" is an array of byte strings, "ao" an array of
    // object paths.
    const QString signature = argument.currentSignature();
    if (signature == QLatin1StringView("aay")) {
        QStringList list;
        argument.beginArray();
        while (!argument.atEnd()) {
            QByteArray bytes;
            // Extraction moves the argument on to the next element, which is what lets atEnd() end
            // the loop.
            argument >> bytes;
            list.append(byteString(bytes));
        }
        argument.endArray();
        return list;
    }
    if (signature == QLatin1StringView("ao")) {
        QStringList list;
        argument.beginArray();
        while (!argument.atEnd()) {
            QDBusObjectPath path;
            argument >> path;
            list.append(path.path());
        }
        argument.endArray();
        return list;
    }
    // Structured values (configuration items, …) are never read; keep nothing of them.
    return {};
}
} // namespace

QVariant UDisks2PropertyCache::normalized(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QByteArray>())
        return byteString(value.toByteArray());
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return normalizedArgument(value.value<QDBusArgument>());
    return value;
}

void UDisks2PropertyCache::addInterfaces(const QString& path, const Interfaces& interfaces)
{
    // operator[] creates a missing object or interface. For a known one the properties are merged:
    // new values replace old ones, and a property not named in this call keeps its value.
    Interfaces& object = m_objects[path];
    for (auto it = interfaces.cbegin(); it != interfaces.cend(); ++it) {
        Properties& properties = object[it.key()];
        for (auto p = it.value().cbegin(); p != it.value().cend(); ++p)
            properties.insert(p.key(), normalized(p.value()));
    }
}

bool UDisks2PropertyCache::removeInterfaces(const QString& path, const QStringList& interfaces)
{
    auto it = m_objects.find(path);
    if (it == m_objects.end())
        return false;
    for (const QString& interface : interfaces)
        it->remove(interface);
    // The object stays while it has an interface left; erasing it with the last one makes
    // contains() and paths() forget it.
    if (!it->isEmpty())
        return false;
    m_objects.erase(it);
    return true;
}

bool UDisks2PropertyCache::changeProperties(const QString& path, const QString& interface,
                                            const Properties& changed,
                                            const QStringList& invalidated)
{
    auto object = m_objects.find(path);
    // Must come before the operator[] below, which would otherwise create the unknown interface
    // and make hasInterface() true for it.
    if (object == m_objects.end() || !object->contains(interface))
        return false;
    Properties& properties = (*object)[interface];
    for (auto p = changed.cbegin(); p != changed.cend(); ++p)
        properties.insert(p.key(), normalized(p.value()));
    // UDisks2 sends values, not invalidations; should one come, forget the stale value.
    for (const QString& name : invalidated)
        properties.remove(name);
    return true;
}

bool UDisks2PropertyCache::hasInterface(const QString& path, QLatin1StringView interface) const
{
    auto object = m_objects.constFind(path);
    return object != m_objects.cend() && object->contains(interface);
}

QVariant UDisks2PropertyCache::property(const QString& path, QLatin1StringView interface,
                                        const char* name) const
{
    auto object = m_objects.constFind(path);
    if (object == m_objects.cend())
        return {};
    auto properties = object->constFind(interface);
    if (properties == object->cend())
        return {};
    // A property that is missing, or was stored as an invalid value by normalized(), comes back as
    // an invalid QVariant, so callers can check isValid().
    return properties->value(QLatin1StringView(name));
}
