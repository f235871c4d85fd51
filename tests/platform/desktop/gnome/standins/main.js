// Stand-in for the shell's resource:///org/gnome/shell/ui/main.js in the
// extension's module test: activating a window as the shell does, leaving
// the overview (recorded in the window's calls) before the window is
// activated.
export function activateWindow(window, time) {
    window.calls.push(['overview hidden']);
    window.activate(time);
}
