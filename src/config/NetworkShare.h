#pragma once

#include <QString>
#include <QUuid>
#include <optional>

// A configured NAS share as stored. Its drive id is "net:" + the upper-case UUID text.
struct NetworkShare {
    QUuid id = QUuid::createUuid();
    QString name;
    QString url; // as the user typed it
    std::optional<QString> user;

    QString driveID() const;

    friend bool operator==(const NetworkShare&, const NetworkShare&) = default;
};

// Canonical upper-case 36-character text of a UUID, as written to the file and used in drive ids.
QString canonicalUuidText(const QUuid& id);
