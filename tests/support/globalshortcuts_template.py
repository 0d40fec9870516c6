'''The desktop portal's GlobalShortcuts interface played by dbusmock: sessions, binding and the
Request/Response pattern as xdg-desktop-portal has them, with the user's answer to the binding
dialog chosen by the test.

Parameters (JSON):
  version        the interface's version property (default 1)
  bind_response  the Response code of BindShortcuts: 0 bound, 1 the user cancelled, 2 failed
                 (default 0)
  refuse         shortcut ids that BindShortcuts leaves out of its results (default none)

Mock methods (org.freedesktop.DBus.Mock on the portal object):
  Activate(s shortcut_id)  emits Activated and Deactivated for the open session, as a key press
                           would
  Sessions() -> ao         the sessions that are open, in creation order
  Bound() -> as            the shortcut ids of the last BindShortcuts call with their triggers,
                           as "id=trigger"
'''

import dbus
from gi.repository import GLib

from dbusmock import MOCK_IFACE, mockobject

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.GlobalShortcuts'
SYSTEM_BUS = False

REQUEST_IFACE = 'org.freedesktop.portal.Request'
SESSION_IFACE = 'org.freedesktop.portal.Session'

state = {'parameters': {}, 'sessions': [], 'bound': [], 'serial': 0}


def sender_path(sender):
    return sender[1:].replace('.', '_')


def new_token(options, key):
    state['serial'] += 1
    return str(options.get(key, 'mock%d' % state['serial']))


def request(sender, options, code, results):
    '''Makes the Request object of one call and answers it once the call has returned, as the
    portal does after its dialog.'''
    path = '/org/freedesktop/portal/desktop/request/%s/%s' % (sender_path(sender),
                                                             new_token(options, 'handle_token'))
    mock = mockobject.objects[MAIN_OBJ]
    mock.AddObject(path, REQUEST_IFACE, {}, [('Close', '', '', '')])

    def respond():
        obj = mockobject.objects[path]
        obj.EmitSignal(REQUEST_IFACE, 'Response', 'ua{sv}', [dbus.UInt32(code), results])
        mock.RemoveObject(path)
        return False

    GLib.timeout_add(10, respond)
    return dbus.ObjectPath(path)


@dbus.service.method(MAIN_IFACE, in_signature='a{sv}', out_signature='o', sender_keyword='sender')
def CreateSession(self, options, sender=None):
    session = '/org/freedesktop/portal/desktop/session/%s/%s' % (
        sender_path(sender), new_token(options, 'session_handle_token'))

    def close(obj):
        if session in state['sessions']:
            state['sessions'].remove(session)
        self.RemoveObject(session)

    self.AddObject(session, SESSION_IFACE, {}, [])
    mockobject.objects[session].AddMethods(SESSION_IFACE, [('Close', '', '', close)])
    state['sessions'].append(session)
    return request(sender, options, 0, {'session_handle': dbus.String(session)})


@dbus.service.method(MAIN_IFACE, in_signature='oa(sa{sv})sa{sv}', out_signature='o',
                     sender_keyword='sender')
def BindShortcuts(self, session, shortcuts, parent_window, options, sender=None):
    code = int(state['parameters'].get('bind_response', 0))
    if str(session) not in state['sessions']:
        code = 2
    refused = set(state['parameters'].get('refuse', []))
    state['bound'] = ['%s=%s' % (sid, props.get('preferred_trigger', ''))
                      for sid, props in shortcuts]
    results = {}
    if code == 0:
        results['shortcuts'] = dbus.Array(
            [dbus.Struct((sid, dbus.Dictionary({
                'description': dbus.String(props.get('description', '')),
                'trigger_description': dbus.String(props.get('preferred_trigger', '')),
            }, signature='sv'))) for sid, props in shortcuts if str(sid) not in refused],
            signature='(sa{sv})')
    return request(sender, options, code, results)


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def Activate(self, shortcut_id):
    for session in state['sessions']:
        for name in ('Activated', 'Deactivated'):
            self.EmitSignal(MAIN_IFACE, name, 'osta{sv}',
                            [dbus.ObjectPath(session), shortcut_id, dbus.UInt64(1000), {}])


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='ao')
def Sessions(self):
    return dbus.Array([dbus.ObjectPath(s) for s in state['sessions']], signature='o')


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='as')
def Bound(self):
    return dbus.Array(state['bound'], signature='s')


def load(mock, parameters):
    state['parameters'] = parameters
    mock.AddProperties(MAIN_IFACE, {'version': dbus.UInt32(parameters.get('version', 1))})
