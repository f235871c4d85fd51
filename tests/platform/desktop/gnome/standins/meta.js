// Stand-in for the shell's gi://Meta in the extension's module test: the
// enums the extension reads, and windows and a display that behave as
// mutter's do towards it (GObject properties and signals, the calls it
// makes). The test drives them as the shell would.
import GObject from 'gi://GObject';

export const WindowClientType = {WAYLAND: 0, X11: 1};
export const MaximizeFlags = {HORIZONTAL: 1, VERTICAL: 2, BOTH: 3};
export const WindowType = {NORMAL: 0, DESKTOP: 1, DOCK: 2, DIALOG: 3, POPUP_MENU: 10};

let nextId = 1000;

// What every window answers; how it maximizes is left to the subclasses,
// as mutter changed that in 49.
export const Window = GObject.registerClass({
    Properties: {
        'title': GObject.ParamSpec.string('title', '', '', GObject.ParamFlags.READWRITE, ''),
        'wm-class': GObject.ParamSpec.string('wm-class', '', '', GObject.ParamFlags.READWRITE, ''),
        'gtk-application-id': GObject.ParamSpec.string('gtk-application-id', '', '', GObject.ParamFlags.READWRITE, ''),
        'minimized': GObject.ParamSpec.boolean('minimized', '', '', GObject.ParamFlags.READWRITE, false),
        'maximized-horizontally': GObject.ParamSpec.boolean('maximized-horizontally', '', '', GObject.ParamFlags.READWRITE, false),
        'maximized-vertically': GObject.ParamSpec.boolean('maximized-vertically', '', '', GObject.ParamFlags.READWRITE, false),
        'skip-taskbar': GObject.ParamSpec.boolean('skip-taskbar', '', '', GObject.ParamFlags.READWRITE, false),
    },
    Signals: {'unmanaged': {}},
}, class Window extends GObject.Object {
    // fields: {pid, x11, type, overrideRedirect, sandboxedAppId} and any property above.
    _init(fields = {}) {
        const {pid = 0, x11 = false, type = WindowType.NORMAL, overrideRedirect = false,
            sandboxedAppId = null, display = null, ...properties} = fields;
        super._init(properties);
        this._id = nextId++;
        this._pid = pid;
        this._x11 = x11;
        this._type = type;
        this._overrideRedirect = overrideRedirect;
        this._sandboxedAppId = sandboxedAppId;
        this._display = display;
        this.calls = []; // what the extension asked of the window, as [name, ...args]
    }

    get_id() {
        return this._id;
    }

    get_title() {
        return this.title || null;
    }

    get_wm_class() {
        return this.wm_class || null;
    }

    get_gtk_application_id() {
        return this.gtk_application_id || null;
    }

    get_sandboxed_app_id() {
        return this._sandboxedAppId;
    }

    get_pid() {
        return this._pid > 0 ? this._pid : -1;
    }

    get_client_type() {
        return this._x11 ? WindowClientType.X11 : WindowClientType.WAYLAND;
    }

    get_window_type() {
        return this._type;
    }

    is_skip_taskbar() {
        return this.skip_taskbar;
    }

    is_override_redirect() {
        return this._overrideRedirect;
    }

    has_focus() {
        return this._display?.focus_window === this;
    }

    minimize() {
        this.calls.push(['minimize']);
        this.minimized = true;
    }

    unminimize() {
        this.calls.push(['unminimize']);
        this.minimized = false;
    }

    activate(time) {
        this.calls.push(['activate', time]);
        this.minimized = false;
        this._display?.focus(this);
    }

    // The shell asks the client to close; the client decides. The test says
    // when it goes (unmanage).
    delete(time) {
        this.calls.push(['delete', time]);
    }

    unmanage() {
        this.emit('unmanaged');
    }

    _setMaximized(flags) {
        this.maximized_horizontally = (flags & MaximizeFlags.HORIZONTAL) !== 0;
        this.maximized_vertically = (flags & MaximizeFlags.VERTICAL) !== 0;
    }

    _maximizeFlags() {
        return (this.maximized_horizontally ? MaximizeFlags.HORIZONTAL : 0) |
            (this.maximized_vertically ? MaximizeFlags.VERTICAL : 0);
    }
});

// Mutter up to 48: maximize(flags), unmaximize(flags), get_maximized().
export const Window48 = GObject.registerClass(class Window48 extends Window {
    get_maximized() {
        return this._maximizeFlags();
    }

    maximize(flags) {
        if (flags === undefined)
            throw new Error('Meta.Window.maximize takes the directions up to mutter 48');
        this.calls.push(['maximize', flags]);
        this._setMaximized(this._maximizeFlags() | flags);
    }

    unmaximize(flags) {
        if (flags === undefined)
            throw new Error('Meta.Window.unmaximize takes the directions up to mutter 48');
        this.calls.push(['unmaximize', flags]);
        this._setMaximized(this._maximizeFlags() & ~flags);
    }
});

// Mutter 49: maximize(), unmaximize(), get_maximize_flags(); GJS refuses
// arguments a call does not take.
export const Window49 = GObject.registerClass(class Window49 extends Window {
    get_maximize_flags() {
        return this._maximizeFlags();
    }

    maximize(...args) {
        if (args.length)
            throw new Error('Meta.Window.maximize takes no arguments in mutter 49');
        this.calls.push(['maximize']);
        this._setMaximized(MaximizeFlags.BOTH);
    }

    unmaximize(...args) {
        if (args.length)
            throw new Error('Meta.Window.unmaximize takes no arguments in mutter 49');
        this.calls.push(['unmaximize']);
        this._setMaximized(0);
    }
});

export const Display = GObject.registerClass({
    Properties: {
        'focus-window': GObject.ParamSpec.object('focus-window', '', '', GObject.ParamFlags.READABLE, Window.$gtype),
    },
    Signals: {'window-created': {param_types: [Window.$gtype]}},
}, class Display extends GObject.Object {
    _init() {
        super._init();
        this._windows = [];
        this._focus = null;
    }

    get focus_window() {
        return this._focus;
    }

    list_all_windows() {
        return [...this._windows];
    }

    // A window the shell already had (no window-created).
    adopt(window) {
        this._windows.push(window);
    }

    // A new window, announced as mutter does.
    create(window) {
        this._windows.push(window);
        this.emit('window-created', window);
    }

    destroy(window) {
        this._windows = this._windows.filter(w => w !== window);
        if (this._focus === window)
            this.focus(null);
        window.unmanage();
    }

    focus(window) {
        this._focus = window;
        this.notify('focus-window');
    }
});

export default {WindowClientType, MaximizeFlags, WindowType, Window, Window48, Window49, Display};
