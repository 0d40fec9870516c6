#pragma once

#include "disks/DiskError.h"
#include "model/Drive.h"
#include "platform/Alerts.h"

#include <QObject>
#include <QSet>
#include <functional>

class DiskManager;

// The mounts refused for a reason of their own, said in words with the safe way out: a volume
// Windows left hibernated or a file system not closed properly is offered a read-only mount (or
// nothing), and one this computer has no driver for is named once per plug-in. Nothing here
// removes Windows' saved session or writes to a volume that refused. Main thread only.
class MountRefusals : public QObject
{
    Q_OBJECT
public:
    using Ask = std::function<int(const QString& title, const QString& info,
                                  const QList<Alerts::Button>& buttons)>;

    MountRefusals(DiskManager& disks, Ask ask, QObject* parent = nullptr);

    // Whether the last mount of `drive` was refused for one of those reasons; with `ask`, says
    // it (and mounts read-only when the user chooses that).
    bool handle(const Drive& drive, bool ask);
    // The plug-in policy's mount failed: the same words, once per plug-in for a file system
    // that cannot be opened here.
    void policyMountFailed(const Drive& drive, const DiskError& error);

    static inline const QString openReadOnly = QStringLiteral("Open Read-Only");

private:
    void say(const Drive& drive, const DiskError& error);
    void forgetUnplugged();

    DiskManager& m_disks;
    Ask m_ask;
    QSet<QString> m_toldUnsupported; // drive ids told since they were plugged in
};
