/*
 * Switches a project's drives on or off as a group. toggle works out the state from the drives
 * present and hands over to turnOn, turnOff or an alert naming what to plug in; no on/off flag is
 * stored. turnOn mounts what is not yet mounted, and turnOff unmounts what no other fully mounted
 * project uses. Avid visibility is set before the mounts or unmounts are requested. The batches
 * report later through callbacks, which therefore capture the project data by value.
 */
#include "actions/ProjectSwitch.h"

#include "actions/DriveActions.h"
#include "actions/DriveNames.h"
#include "config/ConfigStore.h"
#include "disks/DiskManager.h"
#include "media/MediaSettings.h"
#include "platform/BatchJoin.h"
#include "platform/Scheduler.h"
#include "platform/Workspace.h"

#include <algorithm>
#include <memory>

using DriveNames::namesOf;
using DriveNames::shown;

namespace
{

} // namespace

ProjectSwitch::ProjectSwitch(DriveActions& actions, DiskManager& disks, ConfigStore& config,
                             Scheduler& scheduler, Workspace& workspace, MediaSettings& media,
                             QObject* parent)
    : QObject(parent), m_actions(actions), m_disks(disks), m_config(config), m_scheduler(scheduler),
      m_workspace(workspace), m_media(media)
{
}

QList<Drive> ProjectSwitch::connectedDrives(const Project& project) const
{
    return ProjectStates::connectedDrives(project, m_disks.drives());
}

ProjectState ProjectSwitch::state(const Project& project) const
{
    return ProjectStates::of(connectedDrives(project));
}

void ProjectSwitch::toggle(const Project& project)
{
    switch (state(project)) {
    case ProjectState::partlyMounted:
    case ProjectState::noneMounted:
        turnOn(project); // half a project is not on: the click finishes the job
        return;
    case ProjectState::allMounted:
        turnOff(project);
        return;
    case ProjectState::noneConnected:
        // Leaves the switch for the alert below, the one case with no drive to act on.
        break;
    }
    QStringList names;
    for (const QString& id : project.driveIDs)
        names.append(shown(m_config.knownName(id)));
    // An empty name list means the project has no drives at all, so the advice is to add some
    // rather than to plug any in.
    m_actions.alert(QStringLiteral("None of %1's drives are connected.").arg(shown(project.name)),
                    names.isEmpty()
                        ? QStringLiteral("Add drives to this project in Settings.")
                        : QStringLiteral("Plug in: ") + names.join(QStringLiteral(", ")));
}

void ProjectSwitch::turnOn(const Project& project)
{
    const QList<Drive> connected = connectedDrives(project);
    QList<Drive> toMount;
    for (const Drive& drive : connected)
        if (!drive.isMounted())
            toMount.append(drive);
    // Drives already mounted are switched at once; the others are entered by id and shown when
    // they mount. The ids must be in place before mountBatch is called, or a drive could mount
    // without them being seen.
    if (project.avidWhileOn) {
        // The media of drives still to mount is shown as they mount, whatever their own policy.
        for (const Drive& drive : std::as_const(toMount))
            m_media.avidActivateOnMount().insert(drive.id);
        // No warning and no error: the user asked for the project, not for this switch, and
        // the Avid state shown per drive tells how it went.
        for (const Drive& drive : connected)
            if (drive.isMounted())
                m_media.setAvid(true, drive);
    }
    // Counts only the drives still to mount, because the batch reports just those: with three
    // connected and one already mounted, expected is 2, and two drives coming back means the batch
    // fully succeeded.
    const qsizetype expected = toMount.size();
    m_actions.mountBatch(toMount, [this, project, expected](const QList<Drive>& mounted) {
        // Opened only when the project is fully up: the item usually needs every drive.
        if (project.openAfterMount && !project.openAfterMount->isEmpty() &&
            mounted.size() == expected) {
            // The path is copied into the delayed call, which runs after this callback and its
            // project copy may be gone.
            m_scheduler.scheduleFor(this, openDelay, [this, path = *project.openAfterMount] {
                m_workspace.open(path);
            });
        }
        // With nothing mounted the project is not announced as on; the batch has its own alert for
        // failures.
        if (mounted.isEmpty())
            return;
        m_actions.notify(shown(project.name) + QStringLiteral(" is on"),
                         QStringLiteral("Mounted ") + namesOf(mounted));
    });

    // Runs right after the batch is started, without waiting for its outcome. A missing drive has
    // no Drive to read a name from, so the name comes from the configuration.
    QStringList missing;
    for (const QString& id : project.driveIDs)
        if (!m_disks.drive(id))
            missing.append(shown(m_config.knownName(id)));
    if (missing.isEmpty())
        return;
    const QString count = missing.size() == 1
                              ? QStringLiteral("1 drive not connected")
                              : QStringLiteral("%1 drives not connected").arg(missing.size());
    m_actions.notify(shown(project.name) + QStringLiteral(": ") + count,
                     missing.join(QStringLiteral(", ")));
}

void ProjectSwitch::turnOff(const Project& project)
{
    // Only a project that is fully on protects its drives; a half-mounted one is not in use.
    QList<Project> activeOthers;
    const QList<Project> projects = m_config.config().projects;
    for (const Project& other : projects)
        if (other.id != project.id && state(other) == ProjectState::allMounted)
            activeOthers.append(other);

    QStringList shared;
    QList<Drive> toUnmount;
    for (const Drive& drive : connectedDrives(project)) {
        if (!drive.isMounted())
            continue;
        // One other user is enough to keep a drive mounted, and the first one found is the one
        // named, as in "Cards — also used by Grade".
        const auto user =
            std::find_if(activeOthers.cbegin(), activeOthers.cend(),
                         [&](const Project& other) { return other.driveIDs.contains(drive.id); });
        if (user != activeOthers.cend())
            shared.append(shown(drive.name) + QStringLiteral(" \u2014 also used by ") +
                          shown(user->name));
        else
            toUnmount.append(drive);
    }
    // Captures copies because it may run from the join, after turnOff has returned.
    const auto unmount = [this, toUnmount, name = project.name, shared] {
        m_actions.unmountBatch(toUnmount, [this, name, shared](const QList<Drive>& unmounted) {
            // When no drive came off, the project is not announced as off.
            if (unmounted.isEmpty())
                return;
            QString body = QStringLiteral("Unmounted ") + namesOf(unmounted);
            if (!shared.isEmpty())
                body += QStringLiteral("\nKept: ") + shared.join(QStringLiteral("; "));
            m_actions.notify(shown(name) + QStringLiteral(" is off"), body);
        });
    };
    if (project.avidWhileOn && !toUnmount.isEmpty()) {
        // Hidden before the unmount, so that the drive comes back hidden from Avid next time.
        auto join = std::make_shared<BatchJoin>(m_scheduler, unmount);
        for (const Drive& drive : std::as_const(toUnmount)) {
            join->enter();
            // The error is ignored: a drive whose Avid media could not be hidden still releases
            // its hold, so it does not block the unmount of the whole project.
            m_media.setAvid(false, drive, [join](const std::optional<QString>&) { join->leave(); });
        }
        join->leave();
    } else {
        unmount();
    }
    // Covers a project whose mounted drives are all in use elsewhere: no "is off" message can come
    // from the batch, so the drives kept are listed here, one per line.
    if (toUnmount.isEmpty() && !shared.isEmpty())
        m_actions.notify(QStringLiteral("Nothing to unmount"), shared.join(u'\n'));
}

#include "moc_ProjectSwitch.cpp"
