#pragma once

#include "config/AppConfig.h"
#include "config/ConfigLayer.h"
#include "config/ConfigOrigin.h"

#include <QList>
#include <QString>
#include <QStringList>

// The configuration as layers: the studio's files (one per system configuration folder, most
// important first) under the user's own file. Plain functions of the layers, no files.
namespace ConfigMerge
{

struct StudioLayer {
    QString path; // the file it was read from, for the user and the log
    ConfigLayer layer;
};

struct Merged {
    AppConfig config;
    ConfigOrigin origin;
    QStringList notes; // entries of a "locked" list that name nothing lockable
};

// The live configuration. A top-level key comes from the user's file when that sets it and the
// key is not locked, else from the first studio file that sets it, else it keeps its built-in
// default. Shares and projects are the studio's entries (each replaced by the user's entry
// with the same id) followed by the user's own; a locked list is the studio's alone. A
// remembered drive named in both takes the user's name, size and sighting, and each policy
// from the user where the user set one (the plug-in policy from the studio when locked).
Merged merge(const QList<StudioLayer>& studio, const ConfigLayer& user);

// The user's layer once the user has turned the live configuration into `edited`: only what is
// the user's own. A locked key keeps exactly what the user's file held (ignored, not deleted);
// a key the user's file sets takes the edited value; any other key is added when no studio
// file sets it (the file is written whole, as without a studio) or when the edit moved it away
// from the studio's value. A studio share, project or drive policy is copied only when the edit
// changed it; a studio entry missing from `edited` is simply the studio's again.
ConfigLayer userLayer(const QList<StudioLayer>& studio, const ConfigLayer& user,
                      const AppConfig& edited);

} // namespace ConfigMerge
