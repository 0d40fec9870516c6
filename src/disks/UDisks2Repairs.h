#pragma once

#include "disks/RepairService.h"

#include <QHash>
#include <QObject>

class UDisks2Service;

// Check and repair through UDisks2: Manager.CanRepair tells per file system type whether the
// tool is installed (asked for the common types each time the daemon has enumerated), and
// Filesystem.Check, then Filesystem.Repair where the check found faults, do the work. Nothing
// here runs on a mounted file system: the request is refused before it reaches the daemon.
class UDisks2Repairs final : public QObject, public RepairService
{
    Q_OBJECT
public:
    explicit UDisks2Repairs(UDisks2Service& service, QObject* parent = nullptr);

    bool canRepair(const QString& filesystemType) const override;
    void checkAndRepair(const QString& bsdName, Done done) override;

    // The types asked about: those editors' drives come with that have a repair tool in Debian.
    static const QStringList askedTypes;

private:
    void askCanRepair();
    void fail(Done done, const QString& message);
    void repair(const QString& path, Done done);

    UDisks2Service& m_service;
    QHash<QString, bool> m_canRepair;
};
