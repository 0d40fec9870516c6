#pragma once

#include "config/Enums.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// How a blank external disk is laid out for one project: file system scheme, volumes with their
// sizes, folders and media policies, and whether a project is made for them. Templates are JSON
// files that users write by hand and pass around, so everything read from one is untrusted.
struct DriveTemplate {
    struct Volume {
        QString name; // may hold the placeholder "{PROJECT}"
        std::optional<AvidPolicy> avid = {};
        std::optional<SpotlightPolicy> spotlight = {};
        std::optional<QStringList> folders = {}; // relative to the volume root
        std::optional<QString> quota = {};       // size text, see SizeText
        std::optional<QString> reserve = {};

        friend bool operator==(const Volume&, const Volume&) = default;
    };

    QString name; // shown in the picker; also the template's identity
    QString scheme;
    QList<Volume> volumes;
    bool createProject = false;

    friend bool operator==(const DriveTemplate&, const DriveTemplate&) = default;

    // The volumes with every "{PROJECT}" in their names replaced by `project`, used as given.
    QList<Volume> expanded(const QString& project) const;

    // None when the document breaks a rule of the format (a missing or mistyped key, an unknown
    // policy name); keys the format does not know are ignored.
    static std::optional<DriveTemplate> fromJson(const QByteArray& json);
    // Pretty-printed, keys sorted, absent optional fields left out.
    QByteArray toJson() const;

    // $XDG_CONFIG_HOME/Berthline/Templates, fixed at its first use in the process and created
    // then (a failure shows as an empty listing).
    static QString folder();
    // Templates in each of the studio's configuration folders, after the user's own.
    static QStringList studioFolders();
    static const DriveTemplate& defaultTemplate();
    static constexpr const char* defaultFileName = "Avid project SSD.json";

    // The readable templates of `folder` and of `studioFolders` (only read), sorted by name as
    // a file manager sorts, equal names in file name order. A studio template whose name an
    // earlier folder (the user's first) already has is left out. Writes the default template
    // into `folder` first when it holds no ".json" file at all.
    static QList<DriveTemplate> loadAll(const QString& folder,
                                        const QStringList& studioFolders = {});
    static QList<DriveTemplate> loadAll() { return loadAll(DriveTemplate::folder()); }

    // A folder entry as a clean path inside the volume ("AE/Renders"), or none when it would
    // name a place outside the volume: an absolute path, a ".." step, or a NUL (which would cut
    // the path short where the system reads it). "." steps and repeated slashes are dropped.
    static std::optional<QString> folderInsideVolume(const QString& entry);

private:
    static void installDefaultIfEmpty(const QString& folder);
};
