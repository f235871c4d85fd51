// The extension as GNOME Shell 43 and 44 load it (installed as extension.js):
// a script whose init() answers the object the shell enables and disables.
// The logic is windowlist.js's, shared with the ES-module form.
/* exported init */
const {Gio, GLib, Meta} = imports.gi;
const Main = imports.ui.main;
const Me = imports.misc.extensionUtils.getCurrentExtension();
const {WindowList, readInterface} = Me.imports.windowlist;

class TikoraWindows {
    enable() {
        this._list = new WindowList({global, Meta, Gio, GLib, Main}, readInterface(Gio, Me.dir));
        this._list.enable();
    }

    disable() {
        this._list.disable();
        this._list = null;
    }
}

function init() {
    return new TikoraWindows();
}
