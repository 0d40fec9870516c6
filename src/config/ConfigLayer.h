#pragma once

#include "config/AppConfig.h"

#include <QSet>
#include <QString>
#include <QStringList>

// One configuration file as a layer of the configuration: the values it holds and which of the
// top-level keys it actually sets, so that a key it leaves out can come from another layer.
struct ConfigLayer {
    AppConfig values;   // a key the file leaves out holds its built-in default here
    QSet<QString> keys; // the top-level keys the file sets (lists included)
    QStringList locked; // the file's "locked" list; heeded only in a studio's file

    friend bool operator==(const ConfigLayer&, const ConfigLayer&) = default;
};
