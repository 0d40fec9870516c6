#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// What happens when a drive is plugged in.
enum class MountPolicy { mountNormally, dontAutoMount, ask };
// Layout of the tray menu.
enum class MenuLayout { flat, grouped };
// Avid media folder policy applied when a drive mounts.
enum class AvidPolicy { leave, active, inactive };
// Indexing policy applied when a drive mounts.
enum class SpotlightPolicy { leave, off, on };
// What is put away before the machine sleeps (and brought back after).
enum class SleepPolicy { drivesAndShares, sharesOnly, nothing };
// How a share is mounted: a kernel mount through the mount helper, or GVfs's desktop folder.
enum class ShareMountWay { fast, desktop };

// Raw values as stored in the configuration file; the case lists keep the pickers' order.
QString rawValue(MountPolicy value);
QString rawValue(MenuLayout value);
QString rawValue(AvidPolicy value);
QString rawValue(SpotlightPolicy value);
QString rawValue(SleepPolicy value);
QString rawValue(ShareMountWay value);

template <typename E> std::optional<E> fromRawValue(const QString& raw);
template <> std::optional<MountPolicy> fromRawValue<MountPolicy>(const QString& raw);
template <> std::optional<MenuLayout> fromRawValue<MenuLayout>(const QString& raw);
template <> std::optional<AvidPolicy> fromRawValue<AvidPolicy>(const QString& raw);
template <> std::optional<SpotlightPolicy> fromRawValue<SpotlightPolicy>(const QString& raw);
template <> std::optional<SleepPolicy> fromRawValue<SleepPolicy>(const QString& raw);
template <> std::optional<ShareMountWay> fromRawValue<ShareMountWay>(const QString& raw);
