'''UDisks2 played by dbusmock, for what loop devices cannot show: drives that eject or power down
(and fail to), and the kinds of whole disk that drive setup must tell apart.

Parameters (JSON):
  layout          "stick" (default): one USB-like drive carrying one exFAT volume;
                  "disk-kinds": a USB stick with a plain and an encrypted volume, a card in a
                  reader, an internal system disk, a fixed disk not flagged as system, a USB disk
                  the computer was started from, loop devices with and without the system flag,
                  and an empty reader.
For "stick":
  removable       the medium is removable and ejectable (default false)
  can_power_off   the drive can be powered down (default true)
  mounted         the volume starts mounted (default true)
  busy            unmounting the volume is refused as busy (default false)
  fail            error name that Eject and PowerOff answer with (default: none, they succeed)
  hang            Unmount never answers (default false): the daemon is stuck
'''

import time

import dbus

from dbusmock import mockobject

BUS_NAME = 'org.freedesktop.UDisks2'
MAIN_OBJ = '/org/freedesktop/UDisks2'
MAIN_IFACE = 'org.freedesktop.UDisks2.Manager'
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

DRIVES = '/org/freedesktop/UDisks2/drives/'
BLOCKS = '/org/freedesktop/UDisks2/block_devices/'
MIB = 1 << 20
FS = 'org.freedesktop.UDisks2.Filesystem'


def bytestring(value):
    '''A UDisks2 byte string: the text and its trailing NUL.'''
    return dbus.Array([dbus.Byte(b) for b in value.encode() + b'\0'], signature='y')


def add_drive(mock, name, vendor, model, removable, media_removable, bus, can_power_off=None,
              size=0):
    mock.AddObject(DRIVES + name, 'org.freedesktop.UDisks2.Drive', {
        'Vendor': vendor,
        'Model': model,
        'Serial': name,
        'ConnectionBus': bus,
        'Removable': removable,
        'MediaRemovable': media_removable,
        'Ejectable': media_removable,
        'CanPowerOff': removable if can_power_off is None else can_power_off,
        'Size': dbus.UInt64(size),
    }, [])
    return DRIVES + name


def add_block(mock, name, size, drive='/', system=False, extra=None):
    props = {
        'Device': bytestring('/dev/' + name),
        'PreferredDevice': bytestring('/dev/' + name),
        'Drive': dbus.ObjectPath(drive),
        'Size': dbus.UInt64(size),
        'HintSystem': system,
        'HintIgnore': False,
        'HintAuto': True,
        'IdUsage': '',
        'IdType': '',
        'IdUUID': '',
        'IdLabel': '',
        'CryptoBackingDevice': dbus.ObjectPath('/'),
    }
    props.update(extra or {})
    path = BLOCKS + name.replace('-', '_2d')
    mock.AddObject(path, 'org.freedesktop.UDisks2.Block', props, [])
    return path


def add_volume(mock, name, size, table, drive, label, uuid, mount_point, system=False, number=1,
               backing='/', fs_type='ext4'):
    path = add_block(mock, name, size, drive, system, {
        'IdUsage': 'filesystem', 'IdType': fs_type, 'IdUUID': uuid, 'IdLabel': label,
        'CryptoBackingDevice': dbus.ObjectPath(backing),
    })
    obj = mockobject.objects[path]
    if table:
        obj.AddProperties('org.freedesktop.UDisks2.Partition',
                          {'Table': dbus.ObjectPath(table), 'Number': dbus.UInt32(number)})
    obj.AddProperties(FS, {
        'MountPoints': dbus.Array([bytestring(mount_point)] if mount_point else [],
                                  signature='ay'),
    })
    return path


def add_loop(mock, name, size, backing_file, system):
    path = add_block(mock, name, size, system=system)
    mockobject.objects[path].AddProperties('org.freedesktop.UDisks2.Loop', {
        'BackingFile': bytestring(backing_file),
        'Autoclear': False,
        'SetupByUID': dbus.UInt32(0),
    })
    return path


def remove(path):
    manager = mockobject.objects[MAIN_OBJ]
    manager.object_manager_emit_removed(path)
    manager.RemoveObject(path)


def set_mount_points(volume, points):
    volume.UpdateProperties(FS, {
        'MountPoints': dbus.Array([bytestring(p) for p in points], signature='ay'),
    })


def load_stick(mock, parameters):
    busy = parameters.get('busy', False)
    fail = parameters.get('fail', '')
    mount_point = '/media/mock/STICK'

    drive = add_drive(mock, 'Acme_Stick_0001', 'Acme', 'Stick', True,
                      parameters.get('removable', False), 'usb',
                      can_power_off=parameters.get('can_power_off', True), size=64 * MIB)
    disk = add_block(mock, 'sdb', 64 * MIB, drive)
    mockobject.objects[disk].AddProperties('org.freedesktop.UDisks2.PartitionTable',
                                           {'Type': 'gpt'})
    volume = add_volume(mock, 'sdb1', 60 * MIB, disk, drive, 'STICK', '4A1B-77C2',
                        mount_point if parameters.get('mounted', True) else None,
                        fs_type='exfat')

    def detach(_drive, _options):
        # A drive with a mounted file system must not be powered down: that is how data is lost.
        obj = mockobject.objects.get(volume)
        if obj and obj.props[FS]['MountPoints']:
            raise dbus.exceptions.DBusException('A file system on the drive is still mounted',
                                                name='org.freedesktop.UDisks2.Error.DeviceBusy')
        if fail:
            raise dbus.exceptions.DBusException('Error powering off drive: mock failure', name=fail)
        # The drive's devices go away, as a real one's do once it is powered down.
        remove(volume)
        remove(disk)

    def unmount(obj, _options):
        if parameters.get('hang', False):
            time.sleep(3600)
        if busy:
            raise dbus.exceptions.DBusException('Error unmounting /dev/sdb1: target is busy',
                                                name='org.freedesktop.UDisks2.Error.DeviceBusy')
        set_mount_points(obj, [])

    def mount(obj, _options):
        set_mount_points(obj, [mount_point])
        return mount_point

    mockobject.objects[drive].AddMethods('org.freedesktop.UDisks2.Drive', [
        ('Eject', 'a{sv}', '', detach),
        ('PowerOff', 'a{sv}', '', detach),
    ])
    mockobject.objects[volume].AddMethods(FS, [
        ('Unmount', 'a{sv}', '', unmount),
        ('Mount', 'a{sv}', 's', mount),
    ])
    return [drive, disk, volume]


def load_disk_kinds(mock):
    created = []

    stick = add_drive(mock, 'Acme_Stick_0001', 'Acme', 'Stick', True, False, 'usb')
    sdx = add_block(mock, 'sdx', 64 * MIB, stick)
    mockobject.objects[sdx].AddProperties('org.freedesktop.UDisks2.PartitionTable',
                                          {'Type': 'gpt'})
    created += [stick, sdx,
                add_volume(mock, 'sdx1', 32 * MIB, sdx, stick, 'STICK',
                           '6a1b2c3d-0000-4000-8000-000000000001', '/media/mock/STICK')]
    sdx2 = add_block(mock, 'sdx2', 30 * MIB, stick, extra={'IdUsage': 'crypto',
                                                           'IdType': 'crypto_LUKS'})
    mockobject.objects[sdx2].AddProperties('org.freedesktop.UDisks2.Partition',
                                           {'Table': dbus.ObjectPath(sdx), 'Number': dbus.UInt32(2)})
    cleartext = add_volume(mock, 'dm-0', 28 * MIB, None, '/', 'SECRET',
                           '6a1b2c3d-0000-4000-8000-000000000002', '/media/mock/SECRET',
                           backing=sdx2)
    created += [sdx2, cleartext]

    reader = add_drive(mock, 'Card_Reader_0002', 'Generic', 'SD Reader', False, True, '')
    created += [reader, add_block(mock, 'sdv', 32 * MIB, reader)]

    ssd = add_drive(mock, 'Internal_SSD_0003', 'Samsung', 'SSD 990', False, False, '')
    sdw = add_block(mock, 'sdw', 512 * MIB, ssd, system=True)
    created += [ssd, sdw,
                add_volume(mock, 'sdw1', 500 * MIB, sdw, ssd, 'root',
                           '6a1b2c3d-0000-4000-8000-000000000003', '/', system=True)]

    # Not flagged as system, yet neither removable nor hot-pluggable: still never offered.
    fixed = add_drive(mock, 'Fixed_Disk_0004', 'Seagate', 'Barracuda', False, False, 'sata')
    created += [fixed, add_block(mock, 'sds', 256 * MIB, fixed)]

    # A USB disk the computer was started from: the test says that "/" is on it.
    boot = add_drive(mock, 'Boot_Stick_0005', 'Acme', 'Boot', True, False, 'usb')
    created += [boot, add_block(mock, 'sdu', 16 * MIB, boot)]

    empty = add_drive(mock, 'Empty_Reader_0006', 'Generic', 'CF Reader', False, True, 'usb')
    created += [empty, add_block(mock, 'sdt', 0, empty)]

    created += [add_loop(mock, 'loop3', 16 * MIB, '/var/tmp/scratch.img', False),
                add_loop(mock, 'loop4', 16 * MIB, '/var/lib/snap.img', True),
                add_loop(mock, 'loop5', 0, '', False)]
    return created


def load(mock, parameters):
    if parameters.get('layout', 'stick') == 'disk-kinds':
        created = load_disk_kinds(mock)
    else:
        created = load_stick(mock, parameters)
    for path in created:
        mock.object_manager_emit_added(path)
