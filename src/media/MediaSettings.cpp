#include "media/MediaSettings.h"

#include "config/ConfigStore.h"
#include "media/Spotlight.h"

#include <QThread>

namespace
{

const KnownDrive* findKnown(const AppConfig& config, const QString& id)
{
    for (const KnownDrive& known : config.knownDrives) {
        if (known.id == id)
            return &known;
    }
    return nullptr;
}

// Brings the volume's indexing to the wanted state, touching it only when it differs (or cannot
// be told). Runs off the main thread; a failure is not reported, and the next mount tries again.
void applyIndexing(bool wanted, const QUrl& mountPoint)
{
    const std::optional<bool> current = Spotlight::isEnabled(mountPoint);
    if (current != wanted)
        Spotlight::set(wanted, mountPoint);
}

} // namespace

MediaSettings::MediaSettings(ConfigStore& config, QObject* parent)
    : QObject(parent), m_config(config)
{
    m_indexing.setThreadPriority(QThread::LowPriority);
}

MediaSettings::~MediaSettings()
{
    m_indexing.waitForDone();
}

std::optional<AvidMedia::State> MediaSettings::avidState(const Drive& drive) const
{
    if (!drive.mountURL)
        return std::nullopt;
    const auto found = m_avidStates.constFind(drive.id);
    if (found == m_avidStates.constEnd())
        return std::nullopt;
    return *found;
}

void MediaSettings::refreshAvid(const Drive& drive)
{
    if (!drive.mountURL) {
        forget(drive.id);
        return;
    }
    store(drive.id, AvidMedia::state(*drive.mountURL));
}

std::optional<QString> MediaSettings::setAvid(bool active, const Drive& drive)
{
    if (!drive.mountURL)
        return QStringLiteral("%1 isn't mounted.").arg(drive.name);
    const std::optional<QString> error = AvidMedia::set(active, *drive.mountURL);
    refreshAvid(drive);
    return error;
}

void MediaSettings::applyOnMount(const Drive& drive)
{
    if (!drive.mountURL)
        return;
    const QUrl mountPoint = *drive.mountURL;
    // Read up front: observers of the state change below may change the configuration.
    const KnownDrive* known = findKnown(m_config.config(), drive.id);
    AvidPolicy wanted = known ? known->avid.value_or(AvidPolicy::leave) : AvidPolicy::leave;
    const SpotlightPolicy indexing =
        known ? known->spotlight.value_or(SpotlightPolicy::leave) : SpotlightPolicy::leave;
    // A project switched on while the drive was away wants its media, whatever the drive's policy.
    if (m_avidActivateOnMount.remove(drive.id))
        wanted = AvidPolicy::active;
    if (wanted != AvidPolicy::leave) {
        const AvidMedia::State state = AvidMedia::state(mountPoint);
        // Errors are dropped: nobody asked for this switch, and the state shown tells the truth.
        if (state.kind() == AvidMedia::State::Kind::active && wanted == AvidPolicy::inactive)
            AvidMedia::set(false, mountPoint);
        else if (state.kind() == AvidMedia::State::Kind::inactive && wanted == AvidPolicy::active)
            AvidMedia::set(true, mountPoint);
    }
    refreshAvid(drive);

    if (indexing == SpotlightPolicy::leave)
        return;
    const bool enabled = indexing == SpotlightPolicy::on;
    m_indexing.start([enabled, mountPoint] { applyIndexing(enabled, mountPoint); });
}

void MediaSettings::forget(const QString& driveID)
{
    if (m_avidStates.remove(driveID) > 0)
        Q_EMIT avidStatesChanged();
}

bool MediaSettings::waitForIndexing(int msecs)
{
    return m_indexing.waitForDone(msecs);
}

void MediaSettings::store(const QString& driveID, const AvidMedia::State& state)
{
    const auto found = m_avidStates.constFind(driveID);
    if (found != m_avidStates.constEnd() && *found == state)
        return;
    m_avidStates.insert(driveID, state);
    Q_EMIT avidStatesChanged();
}

#include "moc_MediaSettings.cpp"
