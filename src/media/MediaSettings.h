#pragma once

#include "disks/Drive.h"
#include "media/AvidMedia.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <optional>

class ConfigStore;

// The Avid media state of every mounted drive, as the views show it, and the media policies applied
// when a drive mounts. Main thread only, except the indexing step, which runs on a pool of its own
// and changes no state here.
class MediaSettings : public QObject
{
    Q_OBJECT
public:
    explicit MediaSettings(ConfigStore& config, QObject* parent = nullptr);
    // Waits for indexing steps still running: they only touch volumes, but a marker half written
    // at exit helps nobody.
    ~MediaSettings() override;

    // Drive id -> last known state of that mounted drive. Only mounted drives have entries.
    const QHash<QString, AvidMedia::State>& avidStates() const { return m_avidStates; }
    // The stored state; none when the drive is not mounted or has not been read yet. Never reads
    // the disk.
    std::optional<AvidMedia::State> avidState(const Drive& drive) const;

    // Rereads the drive's state from its volume (an unmounted drive loses its entry).
    void refreshAvid(const Drive& drive);
    // Switches the drive's media and rereads its state; none on success, else the error text.
    std::optional<QString> setAvid(bool active, const Drive& drive);
    // Applies the drive's remembered Avid policy (or a pending activation) to a freshly mounted
    // drive, then hands its indexing policy to the background.
    void applyOnMount(const Drive& drive);
    // Drops the entry of a drive that is gone.
    void forget(const QString& driveID);

    // Ids of drives whose media is to be shown when they next mount, whatever their policy (a
    // project switched on while they were unmounted). Consumed by applyOnMount().
    QSet<QString>& avidActivateOnMount() { return m_avidActivateOnMount; }

    // Waits until every indexing step handed off so far has finished (-1: no time limit); false on
    // time-out.
    bool waitForIndexing(int msecs = -1);

Q_SIGNALS:
    // avidStates() changed.
    void avidStatesChanged();

private:
    void store(const QString& driveID, const AvidMedia::State& state);

    ConfigStore& m_config;
    QHash<QString, AvidMedia::State> m_avidStates;
    QSet<QString> m_avidActivateOnMount;
    // Indexing touches the volume and may block on a slow drive: never on the main thread, and
    // several volumes at once.
    QThreadPool m_indexing;
};
