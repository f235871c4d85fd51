// The Qt side of USER, for the other Qt parts of the layer (GDI, dialogs,
// common dialogs, help) and for tests. Application code never includes it.
#pragma once

#include <functional>

#include <QImage>
#include <QRect>

#include "win16/user.h"

class QDialog;
class QWidget;

namespace win16::qt {

// The widget that shows a window of this process while it is not iconic
// (top-level or a child of its parent's widget); null for other handles.
QWidget *WidgetOf(HWND w);
// The desktop icon standing for the window while it is iconic; null if none.
QWidget *IconWidgetOf(HWND w);
// The window whose widget (or icon) this is; null if none.
HWND WindowOfWidget(const QWidget *widget);

// What a window draws into: an image the size of its client area, copied to
// the screen when the window is painted. Null for other handles.
QImage *SurfaceOf(HWND w);
// The part of the client area the current WM_PAINT is for.
QRect PaintRect(HWND w);
// Shows what was drawn into the surface.
void SurfaceChanged(HWND w, const QRect &area);

// The image of an icon handle (LoadIcon); a null image for an unknown handle.
QImage IconImage(HICON icon);

// A layer modal loop: dispatches the one queue until ended() says so. False
// when WM_QUIT arrived first (it is posted again for the outer loop).
// beforeDispatch may take a message (a dialog's keyboard handling): true
// means it was handled and is not dispatched.
bool RunModalLoop(const std::function<bool()> &ended,
                  const std::function<bool(MSG &)> &beforeDispatch = {});

// Runs a Qt dialog in a layer modal loop: opens it (QDialog::open() when
// useOpen, else shows and raises it), calls finished with its result when it
// ends, then hides and frees it. The dialog may be gone meanwhile.
void RunQtDialog(QDialog *dialog, const std::function<void(int result)> &finished, bool useOpen);

}  // namespace win16::qt
