/* The test bed's handle on the shell: GNOME Shell 43 has no unsafe mode and refuses its own
 * Screenshot and Eval to other programs, so this extension offers them on the test's bus, with a
 * virtual pointer for clicks that reach the shell as a user's would. */
const { Clutter, Gio, GLib, Shell } = imports.gi;
const Main = imports.ui.main;

const Interface = `
<node>
  <interface name="io.github.berthline.TestShell">
    <method name="Eval">
      <arg type="s" direction="in" name="code"/>
      <arg type="b" direction="out" name="success"/>
      <arg type="s" direction="out" name="result"/>
    </method>
    <method name="Screenshot">
      <arg type="s" direction="in" name="path"/>
      <arg type="b" direction="out" name="success"/>
    </method>
    <method name="PointerMove">
      <arg type="d" direction="in" name="x"/>
      <arg type="d" direction="in" name="y"/>
    </method>
    <method name="PointerButton">
      <arg type="u" direction="in" name="button"/>
      <arg type="b" direction="in" name="pressed"/>
    </method>
  </interface>
</node>`;

class TestShell {
    constructor() {
        const seat = Clutter.get_default_backend().get_default_seat();
        this._pointer = seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
    }

    Eval(code) {
        try {
            // eslint-disable-next-line no-eval
            const result = eval(code);
            return [true, result === undefined ? '' : JSON.stringify(result)];
        } catch (e) {
            return [false, `${e}`];
        }
    }

    ScreenshotAsync([path], invocation) {
        const file = Gio.File.new_for_path(path);
        const stream = file.replace(null, false, Gio.FileCreateFlags.NONE, null);
        new Shell.Screenshot().screenshot(false, stream, (shooter, result) => {
            let ok = false;
            try {
                ok = shooter.screenshot_finish(result)[0];
            } catch (e) {
                logError(e, 'testbed screenshot');
            }
            stream.close(null);
            invocation.return_value(new GLib.Variant('(b)', [ok]));
        });
    }

    PointerMove(x, y) {
        this._pointer.notify_absolute_motion(GLib.get_monotonic_time(), x, y);
    }

    PointerButton(button, pressed) {
        this._pointer.notify_button(GLib.get_monotonic_time(), button,
            pressed ? Clutter.ButtonState.PRESSED : Clutter.ButtonState.RELEASED);
    }
}

class Extension {
    enable() {
        this._impl = Gio.DBusExportedObject.wrapJSObject(Interface, new TestShell());
        this._impl.export(Gio.DBus.session, '/io/github/berthline/TestShell');
        this._owner = Gio.bus_own_name(Gio.BusType.SESSION, 'io.github.berthline.TestShell',
            Gio.BusNameOwnerFlags.NONE, null, null, null);
    }

    disable() {
        Gio.bus_unown_name(this._owner);
        this._impl.unexport();
        this._impl = null;
    }
}

function init() {
    return new Extension();
}
