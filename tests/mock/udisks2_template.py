'''A UDisks2 with one USB-like drive carrying one volume, for what loop devices cannot show:
ejecting removable media and powering drives down, and their failures.

Parameters (JSON):
  removable       the medium is removable and ejectable (default false)
  can_power_off   the drive can be powered down (default true)
  mounted         the volume starts mounted (default true)
  busy            unmounting the volume is refused as busy (default false)
  fail            error name that Eject and PowerOff answer with (default: none, they succeed)
'''

import dbus

from dbusmock import mockobject

BUS_NAME = 'org.freedesktop.UDisks2'
MAIN_OBJ = '/org/freedesktop/UDisks2'
MAIN_IFACE = 'org.freedesktop.UDisks2.Manager'
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

DRIVE = '/org/freedesktop/UDisks2/drives/Acme_Stick_0001'
DISK = '/org/freedesktop/UDisks2/block_devices/sdb'
VOLUME = '/org/freedesktop/UDisks2/block_devices/sdb1'
MOUNT_POINT = b'/media/mock/STICK\0'


def bytestring(value):
    return dbus.Array([dbus.Byte(b) for b in value], signature='y')


def block(device, size, extra=None):
    props = {
        'Device': bytestring(device),
        'PreferredDevice': bytestring(device),
        'Drive': dbus.ObjectPath(DRIVE),
        'Size': dbus.UInt64(size),
        'HintSystem': False,
        'HintIgnore': False,
        'HintAuto': True,
        'IdUsage': '',
        'IdType': '',
        'IdUUID': '',
        'IdLabel': '',
        'CryptoBackingDevice': dbus.ObjectPath('/'),
    }
    props.update(extra or {})
    return props


def remove(path):
    manager = mockobject.objects[MAIN_OBJ]
    manager.object_manager_emit_removed(path)
    manager.RemoveObject(path)


def set_mount_points(volume, points):
    volume.UpdateProperties('org.freedesktop.UDisks2.Filesystem', {
        'MountPoints': dbus.Array([bytestring(p) for p in points], signature='ay'),
    })


def load(mock, parameters):
    removable = parameters.get('removable', False)
    can_power_off = parameters.get('can_power_off', True)
    busy = parameters.get('busy', False)
    fail = parameters.get('fail', '')
    mounted = parameters.get('mounted', True)

    def detach(_drive, _options):
        # A drive with a mounted file system must not be powered down: that is how data is lost.
        volume = mockobject.objects.get(VOLUME)
        if volume and volume.props['org.freedesktop.UDisks2.Filesystem']['MountPoints']:
            raise dbus.exceptions.DBusException('A file system on the drive is still mounted',
                                                name='org.freedesktop.UDisks2.Error.DeviceBusy')
        if fail:
            raise dbus.exceptions.DBusException('Error powering off drive: mock failure', name=fail)
        # The drive's devices go away, as a real one's do once it is powered down.
        remove(VOLUME)
        remove(DISK)

    def unmount(volume, _options):
        if busy:
            raise dbus.exceptions.DBusException('Error unmounting /dev/sdb1: target is busy',
                                                name='org.freedesktop.UDisks2.Error.DeviceBusy')
        set_mount_points(volume, [])

    def mount(volume, _options):
        set_mount_points(volume, [MOUNT_POINT])
        return MOUNT_POINT.rstrip(b'\0').decode()

    mock.AddObject(DRIVE, 'org.freedesktop.UDisks2.Drive', {
        'Vendor': 'Acme',
        'Model': 'Stick',
        'Serial': '0001',
        'ConnectionBus': 'usb',
        'Removable': True,
        'MediaRemovable': removable,
        'Ejectable': removable,
        'CanPowerOff': can_power_off,
        'Size': dbus.UInt64(64 << 20),
    }, [])
    mockobject.objects[DRIVE].AddMethods('org.freedesktop.UDisks2.Drive', [
        ('Eject', 'a{sv}', '', detach),
        ('PowerOff', 'a{sv}', '', detach),
    ])

    mock.AddObject(DISK, 'org.freedesktop.UDisks2.Block', block(b'/dev/sdb\0', 64 << 20), [])
    mockobject.objects[DISK].AddProperties('org.freedesktop.UDisks2.PartitionTable', {'Type': 'gpt'})

    mock.AddObject(VOLUME, 'org.freedesktop.UDisks2.Block', block(b'/dev/sdb1\0', 60 << 20, {
        'IdUsage': 'filesystem',
        'IdType': 'exfat',
        'IdUUID': '4A1B-77C2',
        'IdLabel': 'STICK',
    }), [])
    volume = mockobject.objects[VOLUME]
    volume.AddProperties('org.freedesktop.UDisks2.Partition',
                         {'Table': dbus.ObjectPath(DISK), 'Number': dbus.UInt32(1)})
    volume.AddProperties('org.freedesktop.UDisks2.Filesystem', {
        'MountPoints': dbus.Array([bytestring(MOUNT_POINT)] if mounted else [], signature='ay'),
    })
    volume.AddMethods('org.freedesktop.UDisks2.Filesystem', [
        ('Unmount', 'a{sv}', '', unmount),
        ('Mount', 'a{sv}', 's', mount),
    ])
    for path in (DRIVE, DISK, VOLUME):
        mock.object_manager_emit_added(path)
