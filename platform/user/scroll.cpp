// The standard scroll bars of a window: Qt scroll bars laid over the right
// and bottom edges of the window's widget, made the first time the program
// sets a range, position or visibility. The program owns the position: what
// the user does on a bar only becomes WM_VSCROLL / WM_HSCROLL, and the thumb
// moves where SetScrollPos puts it.
#include <QAbstractSlider>
#include <QEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>
#include <map>

#include "internal.h"
#include "win16/testing.h"

namespace win16::user {
namespace {

// One standard bar of one window.
struct Bar {
    int min = 0;                  // range start
    int max = 0;                  // range end; equal to min: the bar is hidden
    int pos = 0;                  // the position the program set
    bool shown = false;           // visible while the window is
    QPointer<QScrollBar> widget;  // made with the first call for the bar
};

// Both bars of a window, and the filter that keeps them at the edges.
struct Bars {
    Bar vert;                      // SB_VERT
    Bar horz;                      // SB_HORZ
    QObject *layouter = nullptr;   // resize watcher on the window's widget
};

std::map<HWND, Bars> bars;  // by window; forgotten with the widget

Bar *Find(HWND w, int which) {
    auto it = bars.find(w);
    if (it == bars.end()) return nullptr;
    return which == SB_VERT ? &it->second.vert : which == SB_HORZ ? &it->second.horz : nullptr;
}

int Extent(QWidget *w) { return w->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w); }

void Layout(HWND w) {
    auto it = bars.find(w);
    Window *win = FindWindow(w);
    if (it == bars.end() || !win || !win->widget) return;
    QWidget *host = win->widget;
    Bar &v = it->second.vert;
    Bar &h = it->second.horz;
    int e = Extent(host);
    int width = host->width(), height = host->height();
    if (v.widget) {
        v.widget->setGeometry(width - e, 0, e, std::max(0, height - (h.shown ? e : 0)));
        v.widget->setVisible(v.shown);
    }
    if (h.widget) {
        h.widget->setGeometry(0, height - e, std::max(0, width - (v.shown ? e : 0)), e);
        h.widget->setVisible(h.shown);
    }
}

// Follows the window's widget: relays out on resize, forgets it when gone.
class Layouter : public QObject {
public:
    Layouter(HWND w, QObject *parent) : QObject(parent), hwnd_(w) {}

protected:
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Resize) Layout(hwnd_);
        return false;
    }

private:
    HWND hwnd_;
};

UINT MessageFor(int which) { return which == SB_VERT ? WM_VSCROLL : WM_HSCROLL; }

LPARAM PositionParam(int pos) { return LPARAM(UINT_PTR(uint32_t(pos))); }

// What the user did on the bar, as the window hears it.
void Action(HWND w, int which, int action) {
    Bar *b = Find(w, which);
    if (!b || !b->widget) return;
    int code = -1;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
    case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
    case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
    case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
    default: return;
    }
    QPointer<QScrollBar> widget = b->widget;
    int at = widget->sliderPosition();
    SendMessage(w, MessageFor(which), WPARAM(code), code == SB_THUMBTRACK ? PositionParam(at) : 0);
    if (code == SB_THUMBTRACK || !widget) return;  // the thumb follows the mouse while dragged
    if (Bar *again = Find(w, which)) widget->setSliderPosition(again->pos);
    SendMessage(w, MessageFor(which), SB_ENDSCROLL, 0);
}

void Released(HWND w, int which) {
    Bar *b = Find(w, which);
    if (!b || !b->widget) return;
    QPointer<QScrollBar> widget = b->widget;
    SendMessage(w, MessageFor(which), SB_THUMBPOSITION, PositionParam(widget->sliderPosition()));
    if (!widget) return;
    if (Bar *again = Find(w, which)) {
        // Put back quietly: a moved slider would report another drag step.
        QSignalBlocker quiet(widget.data());
        widget->setSliderPosition(again->pos);
        widget->setValue(again->pos);
    }
    SendMessage(w, MessageFor(which), SB_ENDSCROLL, 0);
}

// The bar's record, and its widget once the window's widget exists.
Bar *Ensure(HWND w, int which) {
    if (which != SB_VERT && which != SB_HORZ) return nullptr;
    Window *win = FindWindow(w);
    if (!win) return nullptr;
    Bars &both = bars[w];
    Bar &b = which == SB_VERT ? both.vert : both.horz;
    QWidget *host = win->widget;
    if (!host || b.widget) return &b;
    if (!both.layouter) {
        both.layouter = new Layouter(w, host);
        host->installEventFilter(both.layouter);
        QObject::connect(host, &QObject::destroyed, [w] { bars.erase(w); });
    }
    auto *sb = new QScrollBar(which == SB_VERT ? Qt::Vertical : Qt::Horizontal, host);
    sb->setObjectName(which == SB_VERT ? QStringLiteral("win16-vscroll") : QStringLiteral("win16-hscroll"));
    sb->setFocusPolicy(Qt::NoFocus);
    sb->setRange(b.min, b.max);
    sb->setValue(b.pos);
    sb->hide();
    QObject::connect(sb, &QAbstractSlider::actionTriggered, [w, which](int action) { Action(w, which, action); });
    QObject::connect(sb, &QAbstractSlider::sliderReleased, [w, which] { Released(w, which); });
    b.widget = sb;
    return &b;
}

void Apply(HWND w, Bar &b) {
    b.shown = b.min != b.max;
    if (b.widget) {
        b.widget->setRange(std::min(b.min, b.max), std::max(b.min, b.max));
        b.widget->setPageStep(std::max(1, (std::max(b.min, b.max) - std::min(b.min, b.max)) / 10));
        b.widget->setValue(b.pos);
    }
    Layout(w);
}

}  // namespace
}  // namespace win16::user

using namespace win16::user;

BOOL SetScrollRange(HWND w, int which, int min, int max, BOOL) {
    Bar *b = Ensure(w, which);
    if (!b) return FALSE;
    b->min = min;
    b->max = max;
    b->pos = std::clamp(b->pos, std::min(min, max), std::max(min, max));
    Apply(w, *b);
    return TRUE;
}

BOOL GetScrollRange(HWND w, int which, int *min, int *max) {
    if (min) *min = 0;
    if (max) *max = 0;
    if (!FindWindow(w) || (which != SB_VERT && which != SB_HORZ)) return FALSE;
    if (Bar *b = Find(w, which)) {
        if (min) *min = b->min;
        if (max) *max = b->max;
    }
    return TRUE;
}

int SetScrollPos(HWND w, int which, int pos, BOOL) {
    Bar *b = Ensure(w, which);
    if (!b) return 0;
    int previous = b->pos;
    b->pos = std::clamp(pos, std::min(b->min, b->max), std::max(b->min, b->max));
    if (b->widget) b->widget->setValue(b->pos);
    return previous;
}

int GetScrollPos(HWND w, int which) {
    Bar *b = Find(w, which);
    return b && FindWindow(w) ? b->pos : 0;
}

void ScrollWindow(HWND w, int, int, const RECT *, const RECT *) {
    if (FindWindow(w)) InvalidateRect(w, nullptr, TRUE);
}

