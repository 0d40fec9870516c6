#pragma once

#include "config/AppConfig.h"
#include "model/Drive.h"
#include "volumes/LinkFolder.h"

#include <QHash>
#include <QObject>
#include <optional>

class Background;
class Notifier;

// The Volumes folder: one symbolic link per mounted drive and share, named after its known name,
// pointing at where it is mounted now, so that media paths stay the same whatever the label, the
// distribution's mount root or GVfs's folder. Fed with the drives and the configuration, it hands
// the file-system work to the background one run at a time (the latest request wins) and
// publishes the links that stand. Main thread only.
class VolumesFolder final : public QObject
{
    Q_OBJECT
public:
    VolumesFolder(Background& background, Notifier& notifier, const QString& stateFolder,
                  QObject* parent = nullptr);

    // `~/Volumes`: where the folder is unless the user chose another.
    static QString defaultFolder();
    // The folder `config` asks for; empty when the option is off.
    static QString folderOf(const AppConfig& config);
    // What the folder should hold for `drives` under `config`: the mounted ones with a local
    // mount folder, in the order they were first seen, each with its sanitised known name.
    static LinkFolder::Request requestFor(const AppConfig& config, const QList<Drive>& drives,
                                          const QString& stateFile);

    // Brings the folder up to date with `drives`; does nothing when nothing it uses changed.
    void update(const AppConfig& config, const QList<Drive>& drives);

    // The drive's link while it stands.
    std::optional<QString> stablePath(const QString& driveID) const;
    QString stateFile() const { return m_stateFile; }
    // Whether a run is under way (a newer request waits for its end).
    bool busy() const { return m_running; }

Q_SIGNALS:
    // The links that stand changed.
    void changed();

private:
    void runNext();
    void finished(const LinkFolder::Outcome& outcome);

    Background& m_background;
    Notifier& m_notifier;
    QString m_stateFile;
    std::optional<LinkFolder::Request> m_last;    // the latest request handed over
    std::optional<LinkFolder::Request> m_pending; // asked for while a run was under way
    bool m_running = false;
    QHash<QString, QString> m_paths;
    QString m_problem; // the last one notified
};
