#pragma once

#include "config/AppConfig.h"
#include "media/AvidMedia.h"
#include "model/Drive.h"
#include "settings/DriveRow.h"

#include <QDateTime>
#include <QDir>
#include <QList>
#include <QLocale>
#include <QTimeZone>
#include <optional>

struct EngineSnapshot;

// The rows of the drives list: every drive ever seen, in name order, with the second line that
// tells its size, where it is and which projects use it.
namespace DriveRows
{

// The rows for the engine's state in `state`. Dates are shown in `locale` and `zone`.
QList<DriveRow> rows(const EngineSnapshot& state, const QLocale& locale = QLocale(),
                     const QTimeZone& zone = QTimeZone::systemTimeZone());

// "⟨size⟩ · ⟨state⟩ · ⟨stable path⟩ · ⟨projects⟩", the projects part only when some project
// lists the drive, the stable path (its link in the Volumes folder) only while the drive has one,
// and "Encrypted · " before the state for an encrypted drive (`passphraseRemembered` tells one
// that is not connected).
// `present` is the drive as connected now (none when it is not), `avid` its media state.
QString subtitle(const KnownDrive& known, const AppConfig& config,
                 const std::optional<Drive>& present, const std::optional<AvidMedia::State>& avid,
                 const QLocale& locale, const QTimeZone& zone,
                 const std::optional<QString>& stablePath = std::nullopt,
                 const QString& home = QDir::homePath(), bool passphraseRemembered = false);

// `path` as the drives list shows it: under `home` with "~" for the home folder, on one line.
QString shownPath(const QString& path, const QString& home);

// When the drive was last seen: abbreviated date and short time in the locale ("Mar 1, 2025,
// 9:30 AM" in American English, "1 Mar 2025, 09:30" in British English).
QString lastSeenText(const QDateTime& lastSeen, const QLocale& locale, const QTimeZone& zone);

} // namespace DriveRows
