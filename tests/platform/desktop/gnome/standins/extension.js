// Stand-in for the shell's resource:///org/gnome/shell/extensions/extension.js
// in the extension's module test: the base class as an extension sees it
// (the shell hands it the metadata, with the extension's directory).
export class Extension {
    constructor(metadata) {
        this.metadata = metadata;
    }

    get uuid() {
        return this.metadata.uuid;
    }

    get dir() {
        return this.metadata.dir;
    }

    get path() {
        return this.metadata.path;
    }
}
