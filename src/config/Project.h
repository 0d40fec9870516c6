#pragma once

#include "config/HotKeyCombo.h"

#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

// A named group of drives switched on and off together.
struct Project {
    QUuid id = QUuid::createUuid();
    QString name;
    QStringList driveIDs; // member drive ids in the user's order
    std::optional<HotKeyCombo> hotKey;
    bool avidWhileOn = false;
    std::optional<QString> openAfterMount; // path opened once the members are mounted

    friend bool operator==(const Project&, const Project&) = default;
};
