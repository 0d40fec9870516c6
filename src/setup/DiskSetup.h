#pragma once

#include "setup/DriveTemplate.h"
#include "setup/PhysicalDisk.h"

#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ConfigStore;
class DiskManager;
class MediaSettings;
class Scheduler;
class SetupDisks;
class SetupRun;

// Drive setup: the external disks that may be erased, and the run that erases one and builds it
// from a template. Main thread only; nothing here blocks it.
class DiskSetup : public QObject
{
    Q_OBJECT
public:
    DiskSetup(SetupDisks& disks, DiskManager& manager, ConfigStore& store, MediaSettings& media,
              Scheduler& scheduler, QObject* parent = nullptr);
    ~DiskSetup() override;

    using ListCompletion = std::function<void(const QList<PhysicalDisk>& disks)>;
    using Progress = std::function<void(const QString& line)>;
    using Completion = std::function<void(const std::optional<QString>& message)>;

    // Whole disks on removable or hot-pluggable drives that hold no part of the running system,
    // in kernel-name order, each with the names of the volumes the disk tracker lists on it.
    // Never fails: what cannot be read is simply not listed.
    void externalDisks(ListCompletion completion);

    // Erases `disk` and builds it from `tmpl`, with "{PROJECT}" standing for `project` (already
    // trimmed). `progress` gets the log lines in order; `completion` runs once after the last
    // of them: no message for success (also when some volume did not mount), else the failure.
    // The plug-in policy is suspended until then, so that the new volumes mount. One run at a
    // time: a second one while the first is going is refused.
    void run(const DriveTemplate& tmpl, const QString& project, const PhysicalDisk& disk,
             Progress progress, Completion completion);
    bool isRunning() const { return m_run != nullptr; }

    // The wait for the new volumes to mount: this many looks, this far apart.
    static constexpr int mountAttempts = 40;
    static constexpr std::chrono::milliseconds mountInterval{500};

private:
    SetupDisks& m_disks;
    DiskManager& m_manager;
    ConfigStore& m_store;
    MediaSettings& m_media;
    Scheduler& m_scheduler;
    std::unique_ptr<SetupRun> m_run;
};
