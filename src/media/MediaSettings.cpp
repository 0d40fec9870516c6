#include "media/MediaSettings.h"

#include "config/ConfigStore.h"
#include "media/MediaLog.h"
#include "media/Spotlight.h"
#include "platform/Background.h"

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
bool applyIndexing(bool wanted, const QUrl& mountPoint)
{
    const std::optional<bool> current = Spotlight::isEnabled(mountPoint);
    if (current != wanted)
        Spotlight::set(wanted, mountPoint);
    return true;
}

// Shows or hides the volume's media as wanted, then reads what it is now. Errors are dropped:
// nobody asked for this switch, and the state read tells the truth.
AvidMedia::State applyAvid(AvidPolicy wanted, const QUrl& mountPoint)
{
    if (wanted != AvidPolicy::leave) {
        const AvidMedia::State state = AvidMedia::state(mountPoint);
        if (state.kind() == AvidMedia::State::Kind::active && wanted == AvidPolicy::inactive)
            AvidMedia::set(false, mountPoint);
        else if (state.kind() == AvidMedia::State::Kind::inactive && wanted == AvidPolicy::active)
            AvidMedia::set(true, mountPoint);
    }
    return AvidMedia::state(mountPoint);
}

// What a switch did: the error, if any, and the state read after it (none when the drive is not
// mounted, so nothing was read).
struct Switch {
    std::optional<QString> error;
    std::optional<AvidMedia::State> state;
};

} // namespace

MediaSettings::MediaSettings(ConfigStore& config, Background& background, QObject* parent)
    : QObject(parent), m_config(config), m_background(background)
{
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

void MediaSettings::setAvid(bool active, const Drive& drive, Switched done)
{
    const std::optional<QUrl> mountPoint = drive.mountURL;
    const QString name = drive.name;
    m_background.run<Switch>(
        this, Background::Lane::quick, shareLimit,
        [active, mountPoint, name]() -> Switch {
            if (!mountPoint)
                return {QStringLiteral("%1 isn't mounted.").arg(name), std::nullopt};
            const std::optional<QString> error = AvidMedia::set(active, *mountPoint);
            return {error, AvidMedia::state(*mountPoint)};
        },
        [this, id = drive.id, name, done = std::move(done)](const std::optional<Switch>& result) {
            if (result && result->state)
                store(id, *result->state);
            if (!done)
                return;
            if (result)
                done(result->error);
            else
                done(QStringLiteral("%1 did not answer; its media may not have switched.")
                         .arg(name));
        });
}

void MediaSettings::applyOnMount(const Drive& drive)
{
    if (!drive.mountURL)
        return;
    const QUrl mountPoint = *drive.mountURL;
    // A share that GVfs mounted without a local folder has no folders to switch; its row in
    // the settings says so.
    if (!mountPoint.isLocalFile()) {
        qCInfo(lcMedia).noquote()
            << QStringLiteral("%1 has no local folder; its media and indexing settings do not "
                              "apply.")
                   .arg(drive.name);
        return;
    }
    // Read up front: observers of the state change below may change the configuration.
    const KnownDrive* known = findKnown(m_config.config(), drive.id);
    AvidPolicy wanted = known ? known->avid.value_or(AvidPolicy::leave) : AvidPolicy::leave;
    const SpotlightPolicy indexing =
        known ? known->spotlight.value_or(SpotlightPolicy::leave) : SpotlightPolicy::leave;
    // A project switched on while the drive was away wants its media, whatever the drive's policy.
    if (m_avidActivateOnMount.remove(drive.id))
        wanted = AvidPolicy::active;

    if (drive.kind == Drive::Kind::network) {
        m_background.run<AvidMedia::State>(
            this, Background::Lane::quick, shareLimit,
            [wanted, indexing, mountPoint] {
                const AvidMedia::State state = applyAvid(wanted, mountPoint);
                if (indexing != SpotlightPolicy::leave)
                    applyIndexing(indexing == SpotlightPolicy::on, mountPoint);
                return state;
            },
            [this, id = drive.id, name = drive.name](const std::optional<AvidMedia::State>& state) {
                if (state)
                    store(id, *state);
                else
                    qCWarning(lcMedia).noquote()
                        << QStringLiteral("%1 did not answer; its media settings were left as "
                                          "they are.")
                               .arg(name);
            });
        return;
    }
    store(drive.id, applyAvid(wanted, mountPoint));

    if (indexing == SpotlightPolicy::leave)
        return;
    const bool enabled = indexing == SpotlightPolicy::on;
    m_background.run<bool>(
        nullptr, Background::Lane::tool,
        [enabled, mountPoint] { return applyIndexing(enabled, mountPoint); }, [](bool) {});
}

void MediaSettings::forget(const QString& driveID)
{
    if (m_avidStates.remove(driveID) > 0)
        Q_EMIT avidStatesChanged();
}

bool MediaSettings::waitForIndexing(int msecs)
{
    return m_background.waitForDone(msecs);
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
