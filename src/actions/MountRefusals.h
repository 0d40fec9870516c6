#pragma once

#include "disks/DiskError.h"
#include "model/Drive.h"
#include "platform/Alerts.h"

#include <QObject>
#include <QSet>
#include <functional>

class DiskManager;
class DriveRequests;
class RepairService;

// The mounts refused for a reason of their own, said in words with the safe way out: a volume
// Windows left hibernated is offered a read-only mount (or nothing); a file system not closed
// properly is offered a check and repair where this computer has the tool, or a read-only
// mount; one this computer has no driver for is named once per plug-in. Nothing here removes
// Windows' saved session, and nothing is repaired while mounted. Main thread only.
class MountRefusals : public QObject
{
    Q_OBJECT
public:
    using Ask = std::function<int(const QString& title, const QString& info,
                                  const QList<Alerts::Button>& buttons)>;

    // Marks a drive busy with a label (a check running), or clears the mark (none).
    using Busy = std::function<void(const Drive& drive, const std::optional<QString>& label)>;
    using Notify = std::function<void(const QString& title, const QString& body)>;

    // Without `repairs`, no check and repair is offered.
    MountRefusals(DiskManager& disks, const DriveRequests& requests, RepairService* repairs,
                  Ask ask, Busy busy, Notify notify, QObject* parent = nullptr);

    // Whether the last mount of `drive` was refused for one of those reasons; with `ask`, says
    // it (and mounts read-only when the user chooses that).
    bool handle(const Drive& drive, bool ask);
    // The plug-in policy's mount failed: the same words, once per plug-in for a file system
    // that cannot be opened here.
    void policyMountFailed(const Drive& drive, const DiskError& error);

    static inline const QString openReadOnly = QStringLiteral("Open Read-Only");
    static inline const QString checkAndRepair = QStringLiteral("Check and Repair\u2026");
    static inline const QString checking = QStringLiteral("checking\u2026");

Q_SIGNALS:
    // The user chose to open `driveId` read-only; why it is read-only is said here, once it is.
    void readOnlyChosen(const QString& driveId);

private:
    DiskError here(const DiskError& error) const;
    void say(const Drive& drive, const DiskError& error);
    void mountReadOnly(const Drive& drive, const DiskError& error);
    void repair(const Drive& drive);
    void mountRepaired(const Drive& drive);
    void forgetUnplugged();

    DiskManager& m_disks;
    const DriveRequests& m_requests;
    RepairService* m_repairs;
    Ask m_ask;
    Busy m_busy;
    Notify m_notify;
    QSet<QString> m_toldUnsupported; // drive ids told since they were plugged in
};
