#pragma once

#include <QLatin1StringView>

// Names of the UDisks2 service on the system bus: the one place they are spelled.
namespace UDisks2
{
inline constexpr QLatin1StringView service{"org.freedesktop.UDisks2"};
inline constexpr QLatin1StringView rootPath{"/org/freedesktop/UDisks2"};
inline constexpr QLatin1StringView blockDevicesPrefix{"/org/freedesktop/UDisks2/block_devices/"};
inline constexpr QLatin1StringView drivesPrefix{"/org/freedesktop/UDisks2/drives/"};
inline constexpr QLatin1StringView managerPath{"/org/freedesktop/UDisks2/Manager"};
inline constexpr QLatin1StringView managerInterface{"org.freedesktop.UDisks2.Manager"};

inline constexpr QLatin1StringView objectManagerInterface{"org.freedesktop.DBus.ObjectManager"};
inline constexpr QLatin1StringView propertiesInterface{"org.freedesktop.DBus.Properties"};

inline constexpr QLatin1StringView blockInterface{"org.freedesktop.UDisks2.Block"};
inline constexpr QLatin1StringView filesystemInterface{"org.freedesktop.UDisks2.Filesystem"};
inline constexpr QLatin1StringView partitionInterface{"org.freedesktop.UDisks2.Partition"};
inline constexpr QLatin1StringView partitionTableInterface{
    "org.freedesktop.UDisks2.PartitionTable"};
inline constexpr QLatin1StringView driveInterface{"org.freedesktop.UDisks2.Drive"};
inline constexpr QLatin1StringView loopInterface{"org.freedesktop.UDisks2.Loop"};
inline constexpr QLatin1StringView encryptedInterface{"org.freedesktop.UDisks2.Encrypted"};
// SMART data of ATA drives, refreshed by udisksd on its own schedule (never woken by a read of
// these properties).
inline constexpr QLatin1StringView driveAtaInterface{"org.freedesktop.UDisks2.Drive.Ata"};

// IdType of the encrypted containers UDisks2 can open, with the name the user knows them by.
inline constexpr QLatin1StringView luksType{"crypto_LUKS"};
inline constexpr QLatin1StringView bitLockerType{"BitLocker"};
inline constexpr QLatin1StringView tcryptType{"crypto_TCRYPT"};

// The mount option that opens a file system read-only.
inline constexpr QLatin1StringView readOnlyOption{"ro"};

// Errors the program tells apart; every other error name keeps its own message.
namespace Error
{
inline constexpr QLatin1StringView deviceBusy{"org.freedesktop.UDisks2.Error.DeviceBusy"};
// The catch-all: Unlock answers a refused passphrase with it ("Error unlocking /dev/sdb1: Failed
// to activate device: Operation not permitted"), Lock a cleartext device still open ("Error
// locking /dev/dm-0 (/dev/sdb1): Failed to deactivate device: Device or resource busy").
inline constexpr QLatin1StringView failed{"org.freedesktop.UDisks2.Error.Failed"};
inline constexpr QLatin1StringView alreadyMounted{"org.freedesktop.UDisks2.Error.AlreadyMounted"};
// Unmount of a volume nobody has mounted: "Device `/dev/sdb1' is not mounted".
inline constexpr QLatin1StringView notMounted{"org.freedesktop.UDisks2.Error.NotMounted"};
// This and the next two are different refusals by the authorization check;
// UDisks2Service::diskError() folds them into one kind.
inline constexpr QLatin1StringView notAuthorized{"org.freedesktop.UDisks2.Error.NotAuthorized"};
inline constexpr QLatin1StringView notAuthorizedCanObtain{
    "org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain"};
inline constexpr QLatin1StringView notAuthorizedDismissed{
    "org.freedesktop.UDisks2.Error.NotAuthorizedDismissed"};
} // namespace Error
} // namespace UDisks2
