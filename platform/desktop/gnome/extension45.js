// The extension as GNOME Shell 45 and later load it (installed as
// extension.js): an ES module whose default export is the extension. The
// logic is windowlist.js's, shared with the GNOME 43 form.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import Meta from 'gi://Meta';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';
import * as Main from 'resource:///org/gnome/shell/ui/main.js';

import {WindowList, readInterface} from './windowlist.js';

export default class TikoraWindows extends Extension {
    enable() {
        this._list = new WindowList({global, Meta, Gio, GLib, Main}, readInterface(Gio, this.dir));
        this._list.enable();
    }

    disable() {
        this._list.disable();
        this._list = null;
    }
}
