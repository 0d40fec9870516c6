#pragma once

#include "model/Drive.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <functional>

class DiskManager;
class DiskService;
class Notifier;
class VolumeSpace;

// Notifications about drives in trouble, each said once: a drive pulled out while mounted
// (never one this program ejected), a volume opened read-only (at its first mount), a drive whose
// health check says it is failing (when it is plugged in), and a volume whose free space falls
// below the threshold (once per crossing). It reads only what the disk service and the free-space
// readings already hold: nothing here wakes a drive. Main thread only.
class TroubleNotices : public QObject
{
    Q_OBJECT
public:
    using LowSpaceEnabled = std::function<bool()>;

    TroubleNotices(DiskManager& disks, const DiskService& service, VolumeSpace& space,
                   Notifier& notifier, LowSpaceEnabled lowSpaceEnabled, QObject* parent = nullptr);

    // The drives list changed / the disk manager is about to eject these whole disks / new free
    // space readings are in.
    void drivesChanged();
    void ejecting(const QStringList& physicalDisks);
    void spaceChanged();
    // The user chose to open this volume read-only: who offered it says why, not this.
    void readOnlyChosen(const QString& driveId);

private:
    DiskManager& m_disks;
    const DiskService& m_service;
    VolumeSpace& m_space;
    Notifier& m_notifier;
    LowSpaceEnabled m_lowSpaceEnabled;
    QHash<QString, Drive> m_mounted; // local drives mounted at the last change, by id
    QSet<QString> m_present;         // drive ids at the last change
    QSet<QString> m_ejecting;        // whole disks this program is putting away
    QSet<QString> m_toldReadOnly;    // since plugged in
    QSet<QString> m_low;             // volumes below the threshold at the last reading
};
