// The window list GNOME Shell keeps to itself, served on the session bus
// (org.tikora.WindowList.xml beside this file says what is served).
//
// One source for both forms of the extension: GNOME 43 and 44 load this
// file through `imports` (which exports top-level `var`s), GNOME 45 and
// later as an ES module, made at build time by appending an export line.
// So it imports nothing itself: the shell's objects come in as parameters.
//
// It stays on while the screen is locked (metadata.json's session-modes), so
// that a window closing then is told then, not at the unlock.
/* exported WindowList, readInterface */

var NAME = 'org.tikora.WindowList';
var PATH = '/org/tikora/WindowList';
var UNKNOWN_WINDOW = 'org.tikora.WindowList.Error.UnknownWindow';
var FAILED = 'org.tikora.WindowList.Error.Failed';

// The interface description shipped beside the extension's code.
function readInterface(Gio, dir) {
    const [, bytes] = dir.get_child(`${NAME}.xml`).load_contents(null);
    return new TextDecoder().decode(bytes);
}

var WindowList = class WindowList {
    // shell: {global, Meta, Gio, GLib, Main} (Main: the shell's ui/main.js);
    // interfaceXml: readInterface's text.
    constructor(shell, interfaceXml) {
        this._global = shell.global;
        this._Main = shell.Main;
        this._Meta = shell.Meta;
        this._Gio = shell.Gio;
        this._GLib = shell.GLib;
        this._xml = interfaceXml;
        this._windows = new Map(); // id -> Followed (see _follow)
        this._exported = null;
        this._nameId = 0;
        this._displayHandlers = [];
        this._focused = null;      // the MetaWindow that had the focus last
    }

    enable() {
        const Gio = this._Gio;
        const display = this._global.display;
        // Follow what is open before anyone can ask, then serve, then take
        // the name: a client that sees the name owned finds a whole list.
        for (const w of display.list_all_windows())
            this._follow(w);
        this._focused = display.focus_window;
        this._displayHandlers = [
            display.connect('window-created', (_d, w) => this._opened(w)),
            display.connect('notify::focus-window', () => this._focusMoved()),
        ];
        this._exported = Gio.DBusExportedObject.wrapJSObject(this._xml, this._service());
        this._exported.export(Gio.DBus.session, PATH);
        // On the shell's own connection: the name's owner is the shell's
        // unique name, which is what clients check before they trust it.
        this._nameId = Gio.bus_own_name_on_connection(Gio.DBus.session, NAME,
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    disable() {
        if (this._nameId)
            this._Gio.bus_unown_name(this._nameId);
        this._nameId = 0;
        if (this._exported)
            this._exported.unexport();
        this._exported = null;
        for (const id of this._displayHandlers)
            this._global.display.disconnect(id);
        this._displayHandlers = [];
        for (const followed of this._windows.values())
            this._unfollow(followed);
        this._windows.clear();
        this._focused = null;
    }

    // What the bus calls: GJS calls `NameAsync(args, invocation)`, so an
    // unknown id is answered with our own error and nothing is logged. A
    // call the shell refuses is answered too, never left to time out.
    _service() {
        const act = run => ([id], invocation) => {
            const followed = this._windows.get(id);
            if (!followed) {
                invocation.return_dbus_error(UNKNOWN_WINDOW, `No window has the id ${id}`);
                return;
            }
            try {
                run(followed.window);
            } catch (e) {
                invocation.return_dbus_error(FAILED, `${e.message}`);
                return;
            }
            invocation.return_value(null);
        };
        const list = this;
        return {
            get Version() {
                return 1;
            },
            GetWindows() {
                return [...list._windows.values()].map(f => list._record(f.window));
            },
            CloseAsync: act(w => w.delete(this._global.get_current_time())),
            MinimizeAsync: act(w => w.minimize()),
            MaximizeAsync: act(w => this._maximize(w)),
            RestoreAsync: act(w => {
                w.unminimize();
                this._unmaximize(w);
            }),
            // As the shell's own taskbar does: on the window's workspace, and
            // out of the overview (which GNOME shows at login), else the
            // overview keeps the focus.
            ActivateAsync: act(w => this._Main.activateWindow(w, this._global.get_current_time())),
        };
    }

    // The window as the interface describes it: (tssububbbb).
    _record(w) {
        const pid = w.get_pid();
        return [
            w.get_id(),
            w.get_title() ?? '',
            w.get_wm_class() || w.get_gtk_application_id() || w.get_sandboxed_app_id() || '',
            pid > 0 ? pid : 0,
            w.get_client_type() === this._Meta.WindowClientType.X11,
            w.get_window_type(),
            w.is_skip_taskbar(),
            w.minimized,
            this._isMaximized(w),
            w.has_focus(),
        ];
    }

    // Mutter 49 dropped the direction flags from the maximize calls and
    // renamed the query; the presence of get_maximize_flags tells which.
    _isMaximized(w) {
        const flags = w.get_maximize_flags ? w.get_maximize_flags() : w.get_maximized();
        return flags !== 0;
    }

    _maximize(w) {
        if (w.get_maximize_flags)
            w.maximize();
        else
            w.maximize(this._Meta.MaximizeFlags.BOTH);
    }

    _unmaximize(w) {
        if (w.get_maximize_flags)
            w.unmaximize();
        else
            w.unmaximize(this._Meta.MaximizeFlags.BOTH);
    }

    _emit(signal, signature, args) {
        if (this._exported)
            this._exported.emit_signal(signal, new this._GLib.Variant(signature, args));
    }

    _opened(w) {
        if (this._follow(w))
            this._emit('WindowOpened', '((tssububbbb))', [this._record(w)]);
    }

    // Starts following a window's changes and its end; false for windows
    // that are no client's top-level window (X11 menus and tooltips) or
    // are followed already.
    _follow(w) {
        const id = w.get_id();
        if (w.is_override_redirect() || this._windows.has(id))
            return false;
        const followed = {
            window: w,     // the shell's object
            id,            // kept: the window cannot be asked once it is gone
            handlers: [],  // its signal connections
            pending: 0,    // idle source of a WindowChanged not yet sent
        };
        const changed = () => this._changed(followed);
        for (const property of ['title', 'wm-class', 'gtk-application-id', 'minimized',
            'maximized-horizontally', 'maximized-vertically', 'skip-taskbar', 'window-type'])
            followed.handlers.push(w.connect(`notify::${property}`, changed));
        followed.handlers.push(w.connect('unmanaged', () => this._closed(followed)));
        this._windows.set(id, followed);
        return true;
    }

    _unfollow(followed) {
        for (const h of followed.handlers)
            followed.window.disconnect(h);
        followed.handlers = [];
        if (followed.pending)
            this._GLib.source_remove(followed.pending);
        followed.pending = 0;
    }

    // Changes come in bursts (a maximize notifies both directions, a new
    // window its title and then its class): one signal per burst.
    _changed(followed) {
        if (followed.pending)
            return;
        const GLib = this._GLib;
        followed.pending = GLib.idle_add(GLib.PRIORITY_DEFAULT, () => {
            followed.pending = 0;
            this._emit('WindowChanged', '((tssububbbb))', [this._record(followed.window)]);
            return GLib.SOURCE_REMOVE;
        });
    }

    _closed(followed) {
        this._unfollow(followed);
        this._windows.delete(followed.id);
        if (this._focused === followed.window)
            this._focused = null;
        this._emit('WindowClosed', '(t)', [followed.id]);
    }

    _focusMoved() {
        const now = this._global.display.focus_window;
        for (const w of [this._focused, now]) {
            const followed = w && this._windows.get(w.get_id());
            if (followed)
                this._changed(followed);
        }
        this._focused = now;
    }
};
