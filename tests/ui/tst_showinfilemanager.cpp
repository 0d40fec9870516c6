#include "PrivateBus.h"
#include "ui/settings/DesktopSettingsServices.h"

#include <QDBusConnectionInterface>
#include <QTest>

namespace
{
// The file manager's bus interface, as file managers export it.
class FileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;

public Q_SLOTS:
    // Appends rather than replaces, so a repeated call would show up as an extra entry and fail
    // the comparison.
    void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};
} // namespace

// "Show in File Manager" on a private session bus, with and without a file manager on it.
class TestShowInFileManager : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void theFileManagerShowsTheFile()
    {
        PrivateBus bus;
        QVERIFY(bus.start());
        QDBusConnection server = bus.connect("file-manager");
        FileManager manager;
        // The object is exported before the name is claimed, so whoever finds the name on the bus
        // also finds the object behind it.
        QVERIFY(server.registerObject("/org/freedesktop/FileManager1", &manager,
                                      QDBusConnection::ExportAllSlots));
        QVERIFY(server.registerService("org.freedesktop.FileManager1"));
        QList<QUrl> opened;
        DesktopSettingsServices::showInFileManager(
            "/home/editor/.config/Berthline/config.json", bus.connect("berthline"),
            [&](const QUrl& folder) { opened.append(folder); });
        QTRY_COMPARE(manager.shown,
                     QStringList{"file:///home/editor/.config/Berthline/config.json"});
        // A fallback could still come after the call has arrived; the pause gives it time to show.
        QTest::qWait(50);
        QVERIFY(opened.isEmpty());
    }

    void withoutAFileManagerTheFolderOpens()
    {
        PrivateBus bus;
        QVERIFY(bus.start());
        QList<QUrl> opened;
        DesktopSettingsServices::showInFileManager(
            "/home/editor/.config/Berthline/config.json", bus.connect("berthline"),
            [&](const QUrl& folder) { opened.append(folder); });
        // The callback gets the containing folder, not the file: .../Berthline/config.json becomes
        // .../Berthline.
        QTRY_COMPARE(opened, QList<QUrl>{QUrl::fromLocalFile("/home/editor/.config/Berthline")});
    }
};

QTEST_GUILESS_MAIN(TestShowInFileManager)
#include "tst_showinfilemanager.moc"
