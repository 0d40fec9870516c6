#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// Whether the desktop's indexer may index a volume. The indexer skips a volume that carries a
// ".trackerignore" file at its root; switching indexing off also writes the marker that keeps a Mac
// from indexing the volume, so the drive stays out of the index wherever it travels.
//
// Both operations touch the volume itself and can block for as long as the drive takes to answer
// (a sleeping disk, a stalled bus): never call them on the main thread.
namespace Spotlight
{

inline const QString ignoreMarker = QStringLiteral(".trackerignore");
inline const QString macMarker = QStringLiteral(".metadata_never_index");

// True when indexing is enabled, false when disabled, none when the volume cannot be read.
std::optional<bool> isEnabled(const QUrl& mountPoint);

// Creates (`enabled` false) or removes both markers. A marker already in the wanted state is left
// as it is. None on success, else the errors, one line per marker that failed.
std::optional<QString> set(bool enabled, const QUrl& mountPoint);

} // namespace Spotlight
