#pragma once

#include "config/AppConfig.h"
#include "config/ConfigMerge.h"
#include "config/ConfigOrigin.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

class Scheduler;

// Owns the one live configuration: loads it once at creation, writes the user's file after every
// change and tells observers. Main thread only. The live configuration is the user's file over
// the studio's files in the system configuration folders, which are only ever read.
class ConfigStore : public QObject
{
    Q_OBJECT
public:
    // `folder` is created (with its parents) if missing; the file in it is read but never
    // written until the first change, which first removes what interrupted writes left behind.
    // `scheduler` is the clock of `noteSeen`.
    ConfigStore(const QString& folder, Scheduler& scheduler, QObject* parent = nullptr);
    // The same over the studio's "config.json" in each of `studioFolders`, most important first.
    ConfigStore(const QString& folder, const QStringList& studioFolders, Scheduler& scheduler,
                QObject* parent = nullptr);

    // $XDG_CONFIG_HOME/Berthline, or ~/.config/Berthline when that variable is unset, empty or
    // relative.
    static QString defaultFolder();
    // Berthline in each folder of $XDG_CONFIG_DIRS (absolute ones only), or /etc/xdg/Berthline
    // when that variable is unset or empty.
    static QStringList studioFolders();

    QString filePath() const { return m_filePath; }
    QUrl fileURL() const { return QUrl::fromLocalFile(m_filePath); }

    const AppConfig& config() const { return m_config; }
    // What the studio locks and supplies in `config()`.
    const ConfigOrigin& origin() const { return m_origin; }
    // A value equal to the current one changes nothing; any other is written and published.
    // A locked setting keeps the studio's value whatever `config` holds, and the user's file
    // receives only the user's own keys; an edit that changes nothing but locked settings is
    // no change.
    void setConfig(const AppConfig& config);

    // The name of a drive that may not be connected: a share's name, else the remembered name.
    QString knownName(const QString& id) const;
    // One local drive found present.
    struct Sighting {
        QString id;
        QString name;
        qint64 size = 0;
    };
    // Records that local drives are present, with one write of the file at most, however many
    // they are. A drive's entry changes only when something about it changed or its last
    // sighting is more than a minute old.
    void noteSeen(const QList<Sighting>& sightings);
    void noteSeen(const QString& id, const QString& name, qint64 size)
    {
        noteSeen(QList<Sighting>{{id, name, size}});
    }

    // Writes of the file (attempted) since the store was created.
    quint64 writeCount() const { return m_writes; }

Q_SIGNALS:
    void configChanged(const AppConfig& config);

private:
    void load();
    void loadStudio(const QStringList& folders);
    void save();
    bool keepUnreadableFile();
    void removeLeftoverTemporaries();

    Scheduler& m_scheduler;
    QString m_filePath;
    AppConfig m_config;
    QList<ConfigMerge::StudioLayer> m_studio;
    ConfigLayer m_user;
    ConfigOrigin m_origin;
    // Why the file found at start could not be used; empty when it could (or there was none).
    // Such a file is moved aside before the first write so that the user's settings survive.
    QString m_unreadableReason;
    quint64 m_writes = 0;
};
