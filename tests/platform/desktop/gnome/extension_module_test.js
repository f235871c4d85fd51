// The GNOME 45+ form of the kit's Shell extension, as the shell would load
// it, in plain gjs on a private session bus (run under dbus-run-session):
// the shell's modules it imports are stand-ins (standins/), the bus is real.
// A client on a connection of its own sees what Tikora would.
//
// Usage: gjs -m extension_module_test.js BUILT_EXTENSION_DIR
// (the build tree's gnome-shell/45/<uuid>). Exit status 0 when every case
// holds; the first case that fails is named on standard error.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import GObject from 'gi://GObject';
import System from 'system';

import * as Meta from './standins/meta.js';

const NAME = 'org.tikora.WindowList';
const PATH = '/org/tikora/WindowList';
const UNKNOWN_WINDOW = 'org.tikora.WindowList.Error.UnknownWindow';
const SHELL_TIME = 4242; // what global.get_current_time() answers

// The record's fields by name, in the interface's order.
const FIELDS = ['id', 'title', 'class', 'pid', 'x11', 'type', 'skip', 'minimized', 'maximized', 'focused'];
const named = record => Object.fromEntries(FIELDS.map((f, i) => [f, record[i]]));

class Failure extends Error {}

function check(ok, what) {
    if (!ok)
        throw new Failure(what);
}

function checkEqual(got, want, what) {
    const g = JSON.stringify(got), w = JSON.stringify(want);
    check(g === w, `${what}: got ${g}, want ${w}`);
}

// Copies the built extension to a directory of its own, its imports of the
// shell's modules pointed at the stand-ins; answers that directory.
function loadableCopy(builtDir) {
    const here = GLib.path_get_dirname(GLib.filename_from_uri(import.meta.url)[0]);
    const standIn = name => GLib.filename_to_uri(GLib.build_filenamev([here, 'standins', name]), null);
    const rewrites = [
        ['gi://Meta', standIn('meta.js')],
        ['resource:///org/gnome/shell/extensions/extension.js', standIn('extension.js')],
        ['resource:///org/gnome/shell/ui/main.js', standIn('main.js')],
    ];
    const copy = GLib.dir_make_tmp('tikora-extension-XXXXXX');
    const dir = Gio.File.new_for_path(builtDir);
    const files = dir.enumerate_children('standard::name', Gio.FileQueryInfoFlags.NONE, null);
    for (let info; (info = files.next_file(null));) {
        const name = info.get_name();
        let [, bytes] = dir.get_child(name).load_contents(null);
        if (name === 'extension.js') {
            let text = new TextDecoder().decode(bytes);
            for (const [from, to] of rewrites) {
                check(text.includes(`'${from}'`), `extension.js imports ${from}`);
                text = text.replaceAll(`'${from}'`, `'${to}'`);
            }
            bytes = new TextEncoder().encode(text);
        }
        GLib.file_set_contents(GLib.build_filenamev([copy, name]), bytes);
    }
    return copy;
}

// The client side: a connection of its own, the signals in arrival order.
class Client {
    constructor() {
        const address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, null);
        this.bus = Gio.DBusConnection.new_for_address_sync(address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            null, null);
        this.signals = [];
        this._waiting = null;
        this.bus.signal_subscribe(null, NAME, null, PATH, null, Gio.DBusSignalFlags.NONE,
            (_c, _sender, _path, _iface, signal, params) => {
                this.signals.push([signal, params.deepUnpack()[0]]);
                this._waiting?.();
            });
    }

    call(destination, path, iface, method, args = null, replyType = null) {
        return new Promise((resolve, reject) => {
            this.bus.call(destination, path, iface, method, args, replyType, Gio.DBusCallFlags.NONE, 5000, null,
                (bus, result) => {
                    try {
                        resolve(bus.call_finish(result).deepUnpack());
                    } catch (e) {
                        reject(e);
                    }
                });
        });
    }

    list(method, id) {
        return this.call(NAME, PATH, NAME, method, id === undefined ? null : new GLib.Variant('(t)', [id]));
    }

    async owner(name) {
        try {
            return (await this.call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
                'GetNameOwner', new GLib.Variant('(s)', [name])))[0];
        } catch {
            return null;
        }
    }

    // The D-Bus error a call answers, null when it succeeds.
    async errorOf(method, id) {
        try {
            await this.list(method, id);
            return null;
        } catch (e) {
            return Gio.DBusError.get_remote_error(e);
        }
    }

    // The next signal, [name, argument]. A signal that never comes fails
    // the case after a while rather than hanging the run.
    async next() {
        if (!this.signals.length) {
            await new Promise((resolve, reject) => {
                const guard = GLib.timeout_add_seconds(GLib.PRIORITY_DEFAULT, 10, () => {
                    reject(new Failure('an expected signal never came'));
                    return GLib.SOURCE_REMOVE;
                });
                this._waiting = () => {
                    GLib.source_remove(guard);
                    this._waiting = null;
                    resolve();
                };
            });
        }
        return this.signals.shift();
    }

    async nextRecord(signal) {
        const [name, arg] = await this.next();
        checkEqual(name, signal, 'signal');
        return named(arg);
    }

    // Whatever the shell's side sent before now has arrived here: a round
    // trip on its connection, then one on ours.
    async settle() {
        await new Promise(resolve => Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus',
            'org.freedesktop.DBus', 'GetId', null, null, Gio.DBusCallFlags.NONE, -1, null, () => resolve()));
        await this.owner('org.freedesktop.DBus');
    }
}

const display = new Meta.Display();
globalThis.global = {display, get_current_time: () => SHELL_TIME};

// Windows the shell had before the extension started.
const xterm = new Meta.Window48({display, title: 'xterm', wm_class: 'XTerm', pid: 700, x11: true});
const menu = new Meta.Window48({display, x11: true, type: Meta.WindowType.POPUP_MENU, overrideRedirect: true});
display.adopt(xterm);
display.adopt(menu);

// True when anything still listens to `signal` (a detailed one such as
// notify::title counts for its detail only).
function listened(object, signal) {
    const [name, detail] = signal.split('::');
    const id = GObject.signal_lookup(name, object.constructor.$gtype);
    return GObject.signal_has_handler_pending(object, id, detail ? GLib.quark_from_string(detail) : 0, true);
}

const cases = [
    ['served under its name on the shell connection, version 1', async (client, ext) => {
        checkEqual(await client.owner(NAME), null, 'owner before enable');
        ext.enable();
        const deadline = GLib.get_monotonic_time() + 10 * 1000000;
        let owner;
        while (!(owner = await client.owner(NAME)) && GLib.get_monotonic_time() < deadline)
            await client.settle();
        checkEqual(owner, Gio.DBus.session.get_unique_name(), 'owner of the name');
        const [version] = await client.call(NAME, PATH, 'org.freedesktop.DBus.Properties', 'Get',
            new GLib.Variant('(ss)', [NAME, 'Version']));
        checkEqual(version.deepUnpack(), 1, 'Version');
    }],
    ['lists the windows open before it, not X11 menus', async client => {
        const [windows] = await client.list('GetWindows');
        checkEqual(windows.map(named), [{id: xterm.get_id(), title: 'xterm', class: 'XTerm', pid: 700, x11: true,
            type: 0, skip: false, minimized: false, maximized: false, focused: false}], 'GetWindows');
    }],
    ['a native window is announced at once; its title, then its class follow', async client => {
        const w = new Meta.Window48({display, pid: 4321});
        display.create(w);
        checkEqual(await client.nextRecord('WindowOpened'), {id: w.get_id(), title: '', class: '', pid: 4321,
            x11: false, type: 0, skip: false, minimized: false, maximized: false, focused: false}, 'opened');
        w.title = 'Notes';
        checkEqual((await client.nextRecord('WindowChanged')).title, 'Notes', 'title followed');
        w.wm_class = 'org.example.Notes';
        const changed = await client.nextRecord('WindowChanged');
        checkEqual([changed.id, changed.class], [w.get_id(), 'org.example.Notes'], 'class followed');
        display.destroy(w);
        checkEqual(await client.next(), ['WindowClosed', w.get_id()], 'closed');
    }],
    ['the class falls back to the GTK and the sandboxed app id', async client => {
        const rows = [
            ['GTK application id', {gtk_application_id: 'org.example.Gtk'}, 'org.example.Gtk'],
            ['sandboxed app id', {sandboxedAppId: 'org.example.Flat'}, 'org.example.Flat'],
            ['WM class first', {wm_class: 'Wm', gtk_application_id: 'org.example.Gtk'}, 'Wm'],
        ];
        for (const [row, fields, want] of rows) {
            const w = new Meta.Window48({display, ...fields});
            display.create(w);
            checkEqual((await client.nextRecord('WindowOpened')).class, want, row);
            display.destroy(w);
            checkEqual(await client.next(), ['WindowClosed', w.get_id()], `${row}: closed`);
        }
    }],
    ...[['mutter up to 48', Meta.Window48, [['maximize', 3]], [['unminimize'], ['unmaximize', 3]]],
        ['mutter 49', Meta.Window49, [['maximize']], [['unminimize'], ['unmaximize']]]].map(
        ([row, Kind, maximizeCalls, restoreCalls]) => [`the methods act on the window (${row})`, async client => {
            const w = new Kind({display, title: 'Acted on', wm_class: 'org.example.Acted', pid: 4400});
            display.create(w);
            await client.nextRecord('WindowOpened');
            const state = async () => {
                const r = await client.nextRecord('WindowChanged');
                checkEqual(r.id, w.get_id(), 'changed window');
                return [r.minimized, r.maximized, r.focused];
            };
            const steps = [
                ['Minimize', [['minimize']], [true, false, false]],
                ['Maximize', maximizeCalls, [true, true, false]],
                ['Restore', restoreCalls, [false, false, false]],
                ['Activate', [['overview hidden'], ['activate', SHELL_TIME]], [false, false, true]],
            ];
            for (const [method, calls, after] of steps) {
                w.calls = [];
                await client.list(method, w.get_id());
                checkEqual(w.calls, calls, `${method}: what the window was asked`);
                checkEqual(await state(), after, `${method}: minimized, maximized, focused`);
            }
            w.calls = [];
            await client.list('Close', w.get_id());
            checkEqual(w.calls, [['delete', SHELL_TIME]], 'Close: what the window was asked');
            display.destroy(w);
            // The focus left with it; the window itself is gone.
            checkEqual(await client.next(), ['WindowClosed', w.get_id()], 'closed');
        }]),
    ['an unknown or closed window id is an UnknownWindow error', async client => {
        const gone = new Meta.Window48({display, title: 'gone'});
        display.create(gone);
        await client.nextRecord('WindowOpened');
        display.destroy(gone);
        await client.next();
        for (const method of ['Close', 'Minimize', 'Maximize', 'Restore', 'Activate']) {
            checkEqual(await client.errorOf(method, 987654321), UNKNOWN_WINDOW, `${method} of an unknown id`);
            checkEqual(await client.errorOf(method, gone.get_id()), UNKNOWN_WINDOW, `${method} of a closed window`);
        }
    }],
    ['disable lets go of the name, the object and every signal', async (client, ext) => {
        const w = new Meta.Window48({display, title: 'left'});
        display.create(w);
        await client.nextRecord('WindowOpened');
        w.title = 'changed as the extension is disabled';
        ext.disable();
        await client.settle();
        checkEqual(await client.owner(NAME), null, 'owner after disable');
        check(await client.errorOf('GetWindows') !== null, 'GetWindows answers after disable');
        display.create(new Meta.Window48({display, title: 'after'}));
        w.title = 'after';
        display.destroy(w);
        await client.settle();
        checkEqual(client.signals, [], 'signals after disable');
        for (const [object, signal] of [[display, 'window-created'], [display, 'notify::focus-window'],
            [xterm, 'notify::title'], [xterm, 'notify::minimized'], [xterm, 'unmanaged']])
            check(!listened(object, signal), `a handler left on ${signal}`);
    }],
];

async function main() {
    const [builtDir] = System.programArgs;
    check(builtDir, 'usage: gjs -m extension_module_test.js BUILT_EXTENSION_DIR');
    const copy = loadableCopy(builtDir);
    const {default: Extension} = await import(GLib.filename_to_uri(GLib.build_filenamev([copy, 'extension.js']), null));
    const metadata = JSON.parse(new TextDecoder().decode(
        Gio.File.new_for_path(GLib.build_filenamev([copy, 'metadata.json'])).load_contents(null)[1]));
    const ext = new Extension({...metadata, dir: Gio.File.new_for_path(copy), path: copy});
    const client = new Client();
    for (const [name, run] of cases) {
        try {
            await run(client, ext);
        } catch (e) {
            throw new Failure(`${name}: ${e instanceof Failure ? e.message : `${e}\n${e.stack}`}`);
        }
        print(`ok - ${name}`);
    }
}

let status = 0;
const loop = new GLib.MainLoop(null, false);
main().catch(e => {
    printerr(`FAILED - ${e.message}`);
    status = 1;
}).finally(() => loop.quit());
loop.run();
System.exit(status);
