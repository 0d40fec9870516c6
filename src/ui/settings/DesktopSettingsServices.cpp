/*
 * Connects the settings window to the desktop. make bundles the login entry's functions, the file
 * display, the caller's drive setup and the shortcuts into the Services the window is given.
 * showInFileManager sends a D-Bus call without waiting, and the reply decides later whether the
 * folder is opened instead.
 */
#include "ui/settings/DesktopSettingsServices.h"

#include "app/LoginItem.h"
#include "ui/UiLog.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace DesktopSettingsServices
{

void showInFileManager(const QString& path, const QDBusConnection& bus,
                       std::function<void(const QUrl& folder)> openFolder)
{
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // The call returns at once, so a slow file manager does not hold up the window. The watcher
    // has no parent and is deleted by its own handler below.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [folder, openFolder = std::move(openFolder)](auto* done) {
                         done->deleteLater();
                         // A reply without an error ends it here. Any error, a missing service as
                         // well as a refusal, goes on to the folder.
                         if (!done->isError())
                             return;
                         qCDebug(lcUi) << "no file manager answers on the session bus:"
                                       << done->error().message() << "- opening the folder";
                         openFolder(folder);
                     });
}

SettingsWindow::Services make(std::function<void(QWidget* window)> setUpNewDrive,
                              const HotKeyManager* hotKeys)
{
    // Enabling passes on the path of the running program. The last value is the folder that holds
    // the entry, not the entry itself.
    GeneralOptions::LoginService login{
        [](QString* error) {
            return LoginItem::enable(QCoreApplication::applicationFilePath(), error);
        },
        [](QString* error) { return LoginItem::disable(error); }, &LoginItem::isEnabled,
        QFileInfo(LoginItem::entryPath()).absolutePath()};
    return {std::move(login),
            [](const QString& path) {
                showInFileManager(path, QDBusConnection::sessionBus(),
                                  [](const QUrl& folder) { QDesktopServices::openUrl(folder); });
            },
            std::move(setUpNewDrive), hotKeys};
}

} // namespace DesktopSettingsServices
