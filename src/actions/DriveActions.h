#pragma once

#include "actions/BlockingApps.h"
#include "disks/DriveUnlock.h"
#include "model/Drive.h"
#include "platform/Alerts.h"

#include <QMap>
#include <QObject>
#include <chrono>
#include <functional>

class Background;
class DiskManager;
class MediaSettings;
class Notifier;
class Scheduler;
class Workspace;

// The one way in for every drive command the user gives, from the menu, the windows, hot keys,
// URLs and plug-in prompts: batches of mounts, unmounts and ejects with their failure handling,
// the labels that tell the views which drives are busy, and the
// alerts and notifications that report the outcome. Every
// operation returns at once; results arrive later on the main thread. Main thread only.
class DriveActions : public QObject
{
    Q_OBJECT
public:
    using DrivesDone = std::function<void(const QList<Drive>& drives)>;
    // Fills in the blocking applications of failed unmounts and calls back on the main thread.
    using AppsSearch =
        std::function<void(const QList<UnmountFailure>& failures, BlockingApps::Done done)>;

    // Progress labels shown in place of a busy drive's status.
    static inline const QString mounting = QStringLiteral("mounting\u2026");
    static inline const QString unmounting = QStringLiteral("unmounting\u2026");
    static inline const QString ejecting = QStringLiteral("ejecting\u2026");

    DriveActions(DiskManager& disks, Scheduler& scheduler, Background& background, Alerts& alerts,
                 Notifier& notifier, Workspace& workspace, MediaSettings& media,
                 QObject* parent = nullptr);

    // Drive id -> progress label of the operation running on that drive.
    const QMap<QString, QString>& inFlight() const { return m_inFlight; }

    // Closes the open status menu; called before every alert of the drive actions.
    std::function<void()> dismissMenu;
    // A mount refusal with a way out of its own (read-only, or words for a file system this
    // computer cannot open): asked with `ask` false whether it takes the failure over, which then
    // leaves the batch's alert; then with `ask` true to say it.
    std::function<bool(const Drive& drive, bool ask)> mountRefused;

    // Mounts each drive; failures are reported in one alert. `then` receives the drives that
    // mounted, in the order they did.
    void mountBatch(const QList<Drive>& drives, DrivesDone then = {});
    // Unmounts each drive; offers to force those that refuse. `then` receives the drives that
    // ended up unmounted, in the order they did.
    void unmountBatch(const QList<Drive>& drives, DrivesDone then = {});
    // Unmounts the drives and powers down their whole disks; a disk is left alone while one of
    // its volumes in the list stays mounted.
    void ejectBatch(const QList<Drive>& drives);
    // Ejects the drive's whole disk, after asking when other volumes live on it.
    void eject(const Drive& drive);
    // Shows or hides the drive's Avid media, after a warning when Media Composer is open.
    void setAvid(bool active, const Drive& drive);

    // Every drive and share, whatever the projects.
    void mountAll();
    void unmountAll();

    // A modal question, asked after the status menu is closed: the index of the chosen button
    // (see Alerts::run). For every view that asks before acting.
    int ask(const QString& title, const QString& info, const QList<Alerts::Button>& buttons);
    // A modal alert with one button.
    void alert(const QString& title, const QString& info);
    // Asks before ejecting every drive; on "Eject All" ejects the drives present once the
    // question is answered (some may have come or gone while it was open).
    void confirmEjectAll();
    void notify(const QString& title, const QString& body);
    // Marks a drive busy with a label while work of another part runs on it (a check), or clears
    // the mark.
    void markBusy(const Drive& drive, const std::optional<QString>& label);

    // While false (a script waits for the outcome) locked drives are opened from the keyring
    // only, never by asking.
    void setPassphrasePrompts(bool allowed);
    // Removes the drive's passphrase from the keyring.
    void forgetPassphrase(const QString& driveID);
    // Reads again which drives have a passphrase in the keyring.
    void readPassphrases();

    // Replaces the search for blocking applications (lsof on the thread pool by default).
    void setAppsSearch(AppsSearch search) { m_appsSearch = std::move(search); }

Q_SIGNALS:
    void inFlightChanged();

private:
    void begin(const QList<Drive>& drives, const QString& label);
    void end(const Drive& drive);
    // The forced-unmount offer; `then` receives the drives a forced unmount freed.
    void resolveFailures(const QList<UnmountFailure>& failures, DrivesDone then);
    void offerForce(const QList<UnmountFailure>& failures, const DrivesDone& then);
    void forceUnmount(const QList<UnmountFailure>& failures, const DrivesDone& then);
    void ejectDisks(const QList<Drive>& mounted, const QList<Drive>& notMounted,
                    const QList<Drive>& unmounted);

    DiskManager& m_disks;
    Scheduler& m_scheduler;
    Alerts& m_alerts;
    Notifier& m_notifier;
    Workspace& m_workspace;
    MediaSettings& m_media;
    AppsSearch m_appsSearch;
    QMap<QString, QString> m_inFlight;
};
