#pragma once

#include "platform/Notifier.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QPair>

// Notifications through the desktop's notification server (org.freedesktop.Notifications on the
// session bus). The call is sent without waiting for the answer: a missing or slow server must
// never hold up the program, and nothing is to be done when it refuses.
//
// Servers that take markup in the body read "<" and "&" as markup, so a volume label such as
// "Cut <final>" would lose its text or break the notification: the body is escaped for those
// servers. Which kind the server is comes from one asynchronous GetCapabilities call; the
// notifications raised before its answer wait for it.
class DesktopNotifier final : public QObject, public Notifier
{
    Q_OBJECT
public:
    explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus());

    void notify(const QString& title, const QString& body) override;

private:
    enum class Markup { Unknown, Asking, Plain, Escaped };

    void askCapabilities();
    void send(const QString& title, const QString& body);

    QDBusConnection m_bus;
    Markup m_markup = Markup::Unknown;
    QList<QPair<QString, QString>> m_waiting;
};
