#pragma once

#include "GroupProcess.h"
#include "PrivateBus.h"

#include <QDBusConnection>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QVariantList>
#include <optional>

// A desktop session of the test's own: an X server (Xvfb), a session bus, dbusmock's
// notification server on that bus, and trayer as the tray host. Home and XDG folders live in
// `work`, so nothing reaches the machine's own session or the user's files.
class PrivateDesktop
{
public:
    // Without `withTray`, no tray host runs: a desktop whose panel shows no tray.
    explicit PrivateDesktop(const QString& work, bool withTray = true);
    ~PrivateDesktop();

    // Starts everything; on failure error() says what is missing.
    bool start();
    QString error() const { return m_error; }

    // The environment of a program run in this session.
    QProcessEnvironment environment() const { return m_environment; }
    QByteArray display() const { return m_display; }
    QDBusConnection bus() const { return m_bus.connection(); }
    qint64 trayHost() { return m_trayer.pid(); }

    // The program's configuration file in this session, and writing it for the next start.
    QString configFile() const;
    bool writeConfig(const QJsonObject& config) const;

    // Starts the program in this session with `arguments` and the session's environment plus
    // `extra`; its standard error goes to `logFile`, for a failed test to print.
    bool startApp(GroupProcess& app, const QString& logFile,
                  const QStringList& arguments = {QStringLiteral("--background")},
                  const QProcessEnvironment& extra = {}) const;
    // The process that owns the program's application id on this session's bus; 0 when none.
    qint64 appOwner() const;
    // Prints a log of the program, under a heading.
    static void printLog(const QString& logFile);

    // Runs a tool in the session to its end: its standard output (trimmed), or none when it
    // failed or did not end within 30 seconds.
    std::optional<QString> run(const QString& program, const QStringList& arguments) const;

    // Ends the session bus, as a session that is torn down ends it.
    void stopBus() { m_bus.stop(); }

    // The summaries (titles) of the notifications the server has received, in order.
    QStringList notificationTitles() const;

private:
    bool fail(const QString& error);
    bool startX();
    bool startBus();
    bool startNotifications();
    bool startTray();

    QString m_work;
    bool m_withTray = true;
    QString m_error;
    QProcessEnvironment m_environment;
    QByteArray m_display;
    GroupProcess m_x;
    PrivateBus m_bus;
    GroupProcess m_notifications;
    GroupProcess m_trayer;
};
