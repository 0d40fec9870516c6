#pragma once

#include "config/AppConfig.h"
#include "config/Enums.h"
#include "model/Drive.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// The changes the drives list makes to the remembered drives, as changes of a configuration:
// each result is assigned to the store at once, one change per edit. The media policies also act
// at once on the targets that are mounted now (`mountedAmong`).
namespace DriveEdits
{

// Sets the plug-in policy of the drives (none: the default policy applies). It takes effect at
// the next plug-in; nothing is mounted or unmounted now.
AppConfig withPolicy(AppConfig config, const QSet<QString>& ids, std::optional<MountPolicy> policy);

// Sets the Avid media policy ("leave alone" is stored as no policy).
AppConfig withAvid(AppConfig config, const QSet<QString>& ids, AvidPolicy policy);

// The same for the indexing policy.
AppConfig withIndexing(AppConfig config, const QSet<QString>& ids, SpotlightPolicy policy);

// Removes the drives from the remembered drives and from every project that lists them; the
// projects stay, even when empty. Callers pass only drives that are not connected.
AppConfig forgotten(AppConfig config, const QStringList& ids);

// The drives among `ids` that are mounted now, in the order of `drives`: a changed media
// policy acts on them at once, not only at their next mount.
QList<Drive> mountedAmong(const QList<Drive>& drives, const QSet<QString>& ids);

} // namespace DriveEdits
