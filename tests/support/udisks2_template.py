'''UDisks2 played by dbusmock, for what loop devices cannot show: drives that eject or power down
(and fail to), and the kinds of whole disk that drive setup must tell apart.

Parameters (JSON):
  layout          "stick" (default): one USB-like drive carrying one exFAT volume;
                  "disk-kinds": a USB stick with a plain and an encrypted volume, a card in a
                  reader, an internal system disk, a fixed disk not flagged as system, a USB disk
                  the computer was started from, loop devices with and without the system flag,
                  and an empty reader;
                  "encrypted": one USB drive carrying one encrypted volume (see below).
For "stick":
  removable       the medium is removable and ejectable (default false)
  can_power_off   the drive can be powered down (default true)
  mounted         the volume starts mounted (default true)
  busy            unmounting the volume is refused as busy (default false)
  fail            error name that Eject and PowerOff answer with (default: none, they succeed)
  sibling_id      the drive's SiblingId: one slot of a multi-slot card reader (default none)
  As the real daemon does: PowerOff takes the drive's devices away; Eject takes the medium out
  and leaves the drive and its empty whole disk; PowerOff after Eject fails with an I/O error.
  hang            Unmount never answers (default false): the daemon is stuck
For "encrypted" (Encrypted.Unlock and Lock as UDisks2 2.10 answers them: the cleartext block
appears with CryptoBackingDevice before Unlock returns and is gone before Lock returns):
  id_type         IdType of the container: "crypto_LUKS" (default) or "BitLocker"
  passphrase      the one that opens it (default "correct horse")
  label           the file system's label inside (default "VAULT")
  unlocked        it starts open, as if someone else had unlocked it (default false)
  mounted         ... and its file system mounted (default false)
  plugged         the drive is there at start (default true)
  busy            unmounting the file system is refused as busy (default false)
  mount_fails     mounting the file system fails (default false)
  lock_busy       Lock is refused as busy even with the file system unmounted (default false):
                  something else holds the cleartext device open
The manager's io.github.berthline.MockLog.Plug() and Unplug() plug the drive in and out;
its Events() lists the requests in the order they came:
"Unlock", "Mount", "Unmount", "Lock", "PowerOff".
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
    if parameters.get('sibling_id'):
        mockobject.objects[drive].AddProperties('org.freedesktop.UDisks2.Drive',
                                                {'SiblingId': parameters['sibling_id']})
    disk = add_block(mock, 'sdb', 64 * MIB, drive)
    mockobject.objects[disk].AddProperties('org.freedesktop.UDisks2.PartitionTable',
                                           {'Type': 'gpt'})
    volume = add_volume(mock, 'sdb1', 60 * MIB, disk, drive, 'STICK', '4A1B-77C2',
                        mount_point if parameters.get('mounted', True) else None,
                        fs_type='exfat')

    ejected = []

    def refuse_while_mounted():
        # A drive with a mounted file system must not be powered down: that is how data is lost.
        obj = mockobject.objects.get(volume)
        if obj and obj.props[FS]['MountPoints']:
            raise dbus.exceptions.DBusException('A file system on the drive is still mounted',
                                                name='org.freedesktop.UDisks2.Error.DeviceBusy')

    def power_off(_drive, _options):
        refuse_while_mounted()
        if fail:
            raise dbus.exceptions.DBusException('Error powering off drive: mock failure', name=fail)
        if ejected:
            raise dbus.exceptions.DBusException('Error syncing /dev/sdb: Input/output error',
                                                name='org.freedesktop.UDisks2.Error.Failed')
        # The drive's devices go away, as a real one's do once it is powered down.
        if volume in mockobject.objects:
            remove(volume)
        remove(disk)

    def eject(_drive, _options):
        refuse_while_mounted()
        if fail:
            raise dbus.exceptions.DBusException('Error ejecting /dev/sdb: mock failure', name=fail)
        # The medium is out: its volume goes, the drive and its (now empty) whole disk stay.
        ejected.append(True)
        if volume in mockobject.objects:
            remove(volume)
        mockobject.objects[disk].UpdateProperties('org.freedesktop.UDisks2.Block',
                                                  {'Size': dbus.UInt64(0)})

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
        ('Eject', 'a{sv}', '', eject),
        ('PowerOff', 'a{sv}', '', power_off),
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
    sdx2 = add_block(mock, 'sdx2', 30 * MIB, stick, extra={
        'IdUsage': 'crypto', 'IdType': 'crypto_LUKS',
        'IdUUID': '6a1b2c3d-0000-4000-8000-0000000000c2'})
    mockobject.objects[sdx2].AddProperties('org.freedesktop.UDisks2.Partition',
                                           {'Table': dbus.ObjectPath(sdx), 'Number': dbus.UInt32(2)})
    mockobject.objects[sdx2].AddProperties('org.freedesktop.UDisks2.Encrypted', {
        'CleartextDevice': dbus.ObjectPath(BLOCKS + 'dm_2d0')})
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


LUKS_UUID = '3f0e8a52-9c1d-4b7e-a0f4-5d2c6b1e7a90'
INNER_UUID = 'c7d1e2f3-0a4b-4c5d-8e6f-7a8b9c0d1e2f'
ENCRYPTED = 'org.freedesktop.UDisks2.Encrypted'
FAILED = 'org.freedesktop.UDisks2.Error.Failed'
BUSY = 'org.freedesktop.UDisks2.Error.DeviceBusy'


def set_cleartext_device(obj, path):
    # UpdateProperties cannot wrap an object path in a variant: set it and announce it.
    obj.props[ENCRYPTED]['CleartextDevice'] = dbus.ObjectPath(path)
    obj.EmitSignal('org.freedesktop.DBus.Properties', 'PropertiesChanged', 'sa{sv}as', [
        ENCRYPTED, {'CleartextDevice': dbus.ObjectPath(path, variant_level=1)}, []])


def load_encrypted(mock, parameters):
    id_type = parameters.get('id_type', 'crypto_LUKS')
    secret = parameters.get('passphrase', 'correct horse')
    label = parameters.get('label', 'VAULT')
    busy = parameters.get('busy', False)
    events = []
    mount_point = '/media/mock/' + label
    drive = DRIVES + 'Acme_Vault_0001'
    disk = BLOCKS + 'sdb'
    container = BLOCKS + 'sdb1'
    cleartext = BLOCKS + 'dm_2d0'

    def fail(name, text):
        raise dbus.exceptions.DBusException(text, name=name)

    def add_cleartext(mounted):
        add_volume(mock, 'dm-0', 60 * MIB, None, '/', label, INNER_UUID,
                   mount_point if mounted else None, backing=container)
        mockobject.objects[cleartext].AddMethods(FS, [
            ('Unmount', 'a{sv}', '', unmount),
            ('Mount', 'a{sv}', 's', mount),
        ])
        mock.object_manager_emit_added(cleartext)
        set_cleartext_device(mockobject.objects[container], cleartext)

    def unlock(_obj, passphrase, _options):
        events.append('Unlock')
        if cleartext in mockobject.objects:
            fail(FAILED, 'Device /dev/sdb1 is already unlocked as /dev/dm-0')
        if passphrase != secret:
            fail(FAILED, 'Error unlocking /dev/sdb1: Failed to activate device: '
                 'Operation not permitted')
        add_cleartext(False)
        return dbus.ObjectPath(cleartext)

    def lock(_obj, _options):
        events.append('Lock')
        obj = mockobject.objects.get(cleartext)
        if obj is None:
            fail(FAILED, 'Device /dev/sdb1 is not unlocked')
        if obj.props[FS]['MountPoints'] or parameters.get('lock_busy', False):
            fail(FAILED, 'Error locking /dev/dm-0 (/dev/sdb1): Failed to deactivate device: '
                 'Device or resource busy')
        set_cleartext_device(mockobject.objects[container], '/')
        remove(cleartext)

    def unmount(obj, _options):
        events.append('Unmount')
        if busy:
            fail(BUSY, 'Error unmounting /dev/dm-0: target is busy')
        set_mount_points(obj, [])

    def mount(obj, _options):
        events.append('Mount')
        if parameters.get('mount_fails', False):
            fail(FAILED, 'Error mounting /dev/dm-0 at %s: wrong fs type, bad option, bad '
                 'superblock on /dev/mapper/luks-%s' % (mount_point, LUKS_UUID))
        set_mount_points(obj, [mount_point])
        return mount_point

    def power_off(_drive, _options):
        events.append('PowerOff')
        if cleartext in mockobject.objects:
            fail(FAILED, 'Error checking if drive is in use: Encrypted device /dev/sdb1 is '
                 'unlocked')
        remove(container)
        remove(disk)

    def unplug():
        for path in (cleartext, container, disk):
            if path in mockobject.objects:
                remove(path)

    def plug():
        add_block(mock, 'sdb', 64 * MIB, drive)
        mockobject.objects[disk].AddProperties('org.freedesktop.UDisks2.PartitionTable',
                                               {'Type': 'gpt'})
        add_block(mock, 'sdb1', 62 * MIB, drive, extra={
            'IdUsage': 'crypto', 'IdType': id_type, 'IdUUID': LUKS_UUID, 'IdLabel': ''})
        obj = mockobject.objects[container]
        obj.AddProperties('org.freedesktop.UDisks2.Partition',
                          {'Table': dbus.ObjectPath(disk), 'Number': dbus.UInt32(1),
                           'UUID': '0d9a7e31-5b2c-4f60-9e8d-1c2b3a4d5e6f'})
        obj.AddProperties(ENCRYPTED, {
            'HintEncryptionType': 'LUKS2' if id_type == 'crypto_LUKS' else id_type,
            'MetadataSize': dbus.UInt64(16 * MIB),
            'CleartextDevice': dbus.ObjectPath('/'),
            'ChildConfiguration': dbus.Array([], signature='(sa{sv})'),
        })
        obj.AddMethods(ENCRYPTED, [
            ('Unlock', 'sa{sv}', 'o', unlock),
            ('Lock', 'a{sv}', '', lock),
        ])
        mock.object_manager_emit_added(disk)
        mock.object_manager_emit_added(container)
        if parameters.get('unlocked', False):
            add_cleartext(parameters.get('mounted', False))

    add_drive(mock, 'Acme_Vault_0001', 'Acme', 'Vault', True, False, 'usb', size=64 * MIB)
    mockobject.objects[drive].AddMethods('org.freedesktop.UDisks2.Drive', [
        ('PowerOff', 'a{sv}', '', power_off),
    ])
    mock.object_manager_emit_added(drive)
    mock.AddMethods('io.github.berthline.MockLog', [
        ('Events', '', 'as', lambda _self: dbus.Array(events, signature='s')),
        ('Plug', '', '', lambda _self: plug()),
        ('Unplug', '', '', lambda _self: unplug()),
    ])
    if parameters.get('plugged', True):
        plug()
    return []


def load(mock, parameters):
    layout = parameters.get('layout', 'stick')
    if layout == 'disk-kinds':
        created = load_disk_kinds(mock)
    elif layout == 'encrypted':
        created = load_encrypted(mock, parameters)
    else:
        created = load_stick(mock, parameters)
    for path in created:
        mock.object_manager_emit_added(path)
