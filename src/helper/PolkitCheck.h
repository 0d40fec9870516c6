#pragma once

#include <QDBusConnection>
#include <QString>
#include <functional>

// Asks polkit whether the bus peer `sender` may do `action`, letting polkit ask the user for a
// password where its rules say so. `done` is called once, on the main thread: authorised or
// not, and polkit's own error text when it could not answer (which counts as no).
namespace PolkitCheck
{
void check(const QDBusConnection& bus, const QString& sender, const QString& action,
           std::function<void(bool authorized, const QString& error)> done);
}
