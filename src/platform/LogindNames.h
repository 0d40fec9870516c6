#pragma once

#include <QString>

// logind's names on the system bus, for the sleep inhibitor.
namespace LogindNames
{
inline const QString service = QStringLiteral("org.freedesktop.login1");
inline const QString path = QStringLiteral("/org/freedesktop/login1");
inline const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
inline const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
inline const QString serviceUnknown = QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown");
} // namespace LogindNames
