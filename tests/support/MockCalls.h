#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QVariantList>
#include <optional>

// What a python-dbusmock service has recorded of the calls of one of its methods, asked through
// its Mock interface (GetMethodCalls).
namespace MockCalls
{

// The arguments of each call of `method` on the object at `path` of `service`, oldest first;
// none when the service could not be asked (not there, or not a mock).
std::optional<QList<QVariantList>> of(const QDBusConnection& bus, const QString& service,
                                      const QString& path, const QString& method);

} // namespace MockCalls
