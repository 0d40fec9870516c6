#pragma once

#include "platform/Notifier.h"

#include <QDBusConnection>

// Notifications through the desktop's notification server (org.freedesktop.Notifications on the
// session bus). The call is sent without waiting for the answer: a missing or slow server must
// never hold up the program, and nothing is to be done when it refuses.
class DesktopNotifier final : public Notifier
{
public:
    explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus());

    void notify(const QString& title, const QString& body) override;

private:
    QDBusConnection m_bus;
};
