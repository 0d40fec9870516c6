#pragma once

#include "config/Enums.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class Engine;

// The changes the drives list makes to the remembered drives. Each is saved at once; the media
// policies also act at once on the targets that are mounted now.
namespace DriveEdits
{

// Sets the plug-in policy of the drives (none: the default policy applies). It takes effect at
// the next plug-in; nothing is mounted or unmounted now.
void setPolicy(Engine& engine, const QSet<QString>& ids, std::optional<MountPolicy> policy);

// Sets the Avid media policy ("leave alone" is stored as no policy) and applies the drives'
// policies at once to those mounted now.
void setAvid(Engine& engine, const QSet<QString>& ids, AvidPolicy policy);

// The same for the indexing policy.
void setIndexing(Engine& engine, const QSet<QString>& ids, SpotlightPolicy policy);

// Removes the drives from the remembered drives and from every project that lists them; the
// projects stay, even when empty. Callers pass only drives that are not connected.
void forget(Engine& engine, const QStringList& ids);

} // namespace DriveEdits
