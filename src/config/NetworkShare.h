#pragma once

#include "config/Enums.h"

#include <QString>
#include <QUuid>
#include <QVariantMap>
#include <optional>

// A configured NAS share as stored. Its drive id is "net:" + the upper-case UUID text.
struct NetworkShare {
    QUuid id = QUuid::createUuid();
    QString name;
    QString url; // as the user typed it
    std::optional<QString> user;
    // Kernel mount or GVfs; none: the kernel mount where the mount helper and the tool exist.
    std::optional<ShareMountWay> mountWay;
    // Options of the kernel mount that replace the defaults one by one (the studio's, mostly):
    // names and values as the mount helper takes them ("vers", "actimeo", "nobrl", ...).
    QVariantMap mountOptions;

    QString driveID() const;

    friend bool operator==(const NetworkShare&, const NetworkShare&) = default;
};

// Canonical upper-case 36-character text of a UUID, as written to the file and used in drive ids.
QString canonicalUuidText(const QUuid& id);
