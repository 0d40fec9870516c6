#pragma once

#include "config/Enums.h"
#include "model/Drive.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <chrono>
#include <optional>

class ConfigStore;
class DiskManager;
class Notifier;
class Scheduler;
class SleepService;

// Puts drives and shares away before the machine sleeps and brings them back after, so that no
// volume sleeps mounted (a dirty file system, a share that hangs on wake). Before sleep it
// unmounts what the "before sleep" option names, all at once and never by force: a volume in use
// is asked once more after a moment and otherwise stays mounted. It lets sleep go on as soon as
// every unmount has answered, and in any case before the system's budget runs out; a sleep
// announced right after start waits for the first drive list within that budget. After wake it
// mounts again exactly what it put away and is still connected (the media policies apply as on any
// mount), and tells in one notification what could not be put away or brought back. A volume the
// user unmounted stays unmounted.
class SleepGuard final : public QObject
{
    Q_OBJECT
public:
    // How long before the end of the system's budget sleep is let go at the latest.
    static constexpr std::chrono::milliseconds margin{500};
    // How long after a volume said it is in use it is asked once more.
    static constexpr std::chrono::milliseconds retryPause{150};

    SleepGuard(SleepService& sleep, DiskManager& disks, ConfigStore& store, Scheduler& scheduler,
               Notifier& notifier, QObject* parent = nullptr);

    // The volumes to put away, in the drives' order: the mounted shares, and the mounted
    // drives unless only shares go.
    static QList<Drive> toPutAway(const QList<Drive>& drives, SleepPolicy policy);
    // When sleep is let go at the latest after it was announced.
    static std::chrono::milliseconds deadline(std::chrono::milliseconds budget);
    // The notification after wake; none when everything went and came back.
    struct Report {
        QString title;
        QString body;
    };
    static std::optional<Report> report(const QStringList& notPutAway, const QStringList& notBack);

private:
    void sleeping();
    void firstListReady();
    void putAwayAll(int round);
    void putAway(const Drive& drive, int round, bool firstTry);
    void woke();
    void letGo();

    SleepService& m_sleep;
    DiskManager& m_disks;
    ConfigStore& m_store;
    Scheduler& m_scheduler;
    Notifier& m_notifier;
    int m_round = 0;          // each sleep's answers are told apart from a late one's
    int m_pending = 0;        // unmounts not answered yet
    int m_waitingForList = 0; // the sleep that waits for the first drive list, if any
    bool m_holding = false;
    QSet<QString> m_putAway; // drive ids unmounted for this sleep
    QStringList m_notPutAway;
};
