#pragma once

#include "media/AvidMedia.h"
#include "model/Drive.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class Background;
class ConfigStore;

// The Avid media state of every mounted drive, as the views show it, and the media policies applied
// when a drive mounts. Main thread only, except the work on a share's folder and the indexing
// step, which run in the background and change no state here until they hand back.
class MediaSettings : public QObject
{
    Q_OBJECT
public:
    // A share's folder that has not answered within this is left as it is.
    static constexpr std::chrono::milliseconds shareLimit{10000};

    MediaSettings(ConfigStore& config, Background& background, QObject* parent = nullptr);

    // Drive id -> last known state of that mounted drive. Only mounted drives have entries.
    const QHash<QString, AvidMedia::State>& avidStates() const { return m_avidStates; }
    // The stored state; none when the drive is not mounted or has not been read yet. Never reads
    // the disk.
    std::optional<AvidMedia::State> avidState(const Drive& drive) const;

    // Rereads the drive's state from its volume (an unmounted drive loses its entry).
    void refreshAvid(const Drive& drive);
    // None on success, else the error text.
    using Switched = std::function<void(const std::optional<QString>& error)>;
    // Switches the drive's media in the background (a rename on the volume, which may be a
    // share whose server went away) and rereads its state; `done` (if any) runs once, on the
    // main thread, after the call has returned.
    void setAvid(bool active, const Drive& drive, Switched done = {});
    // Applies the drive's remembered Avid policy (or a pending activation) to a freshly mounted
    // drive, then hands its indexing policy to the background. On a share, where a server that
    // went away can hold any file-system call, all of it runs in the background.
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
    Background& m_background;
    QHash<QString, AvidMedia::State> m_avidStates;
    QSet<QString> m_avidActivateOnMount;
};
