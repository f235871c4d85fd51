// The process's one message queue. Posted messages wait in a list; WM_PAINT
// and WM_TIMER are made when the list holds nothing that matches, so a timer
// never has two WM_TIMERs waiting. Every loop that waits - our GetMessage,
// a layer modal loop, or a Qt loop such as a menu or a file dialog - keeps
// the queue moving through one "pump" object that Qt wakes.
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>

#include <deque>

#include "internal.h"
#include "win16/desktop.h"
#include "win16/kernel.h"
#include "qt.h"

namespace win16::user {
namespace {

// Someone reading the queue: a GetMessage waiting in its own Qt loop, or a
// PeekMessage letting Qt run for a moment (loop null).
struct Reader {
    QEventLoop *loop;  // the loop to quit when there is work; null for a peek
    int level;         // Qt's loop level while it reads
};

const QEvent::Type kPumpEvent = QEvent::Type(QEvent::User + 0x316);

std::deque<MSG> posted;
std::vector<Reader> readers;
bool pumpArmed = false;

bool InRange(UINT msg, UINT first, UINT last) {
    if (first == 0 && last == 0) return true;
    return msg >= first && msg <= last;
}

bool Matches(const MSG &m, HWND filter, UINT first, UINT last) {
    if (!InRange(m.message, first, last)) return false;
    if (m.message == WM_QUIT) return true;
    return filter == nullptr || m.hwnd == filter;
}

DWORD MessageTime() { return GetTickCount(); }

MSG Make(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    MSG m{};
    m.hwnd = w;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = MessageTime();
    if (qGuiApp) {
        QPoint p = QCursor::pos();
        m.pt = POINT{p.x(), p.y()};
    }
    return m;
}

// Takes the next message: posted ones first, then WM_PAINT, then WM_TIMER.
bool TakeNext(MSG *out, HWND filter, UINT first, UINT last, bool remove, bool quitToo) {
    for (auto it = posted.begin(); it != posted.end(); ++it) {
        if (!quitToo && it->message == WM_QUIT) continue;
        if (!Matches(*it, filter, first, last)) continue;
        *out = *it;
        if (remove) posted.erase(it);
        return true;
    }
    HWND painted = nullptr;
    if (InRange(WM_PAINT, first, last) && TakePaint(filter, &painted)) {
        *out = Make(painted, WM_PAINT, 0, 0);
        return true;
    }
    if (InRange(WM_TIMER, first, last) && TakeTimer(filter, remove, out)) {
        out->time = MessageTime();
        return true;
    }
    return false;
}

// Every message taken begins a new turn: profile files checked in the last
// one are looked at again, so another program's change is seen now.
bool Take(MSG *out, HWND filter, UINT first, UINT last, bool remove, bool quitToo) {
    if (!TakeNext(out, filter, first, last, remove, quitToo)) return false;
    if (remove) win16::ProfileNewTurn();
    return true;
}

bool WorkRemains() {
    for (const MSG &m : posted)
        if (m.message != WM_QUIT) return true;
    HWND w;
    return AnyTimerReady() || TakePaint(nullptr, &w);
}

class Pump : public QObject {
public:
    bool event(QEvent *e) override {
        if (e->type() != kPumpEvent) return QObject::event(e);
        pumpArmed = false;
        int level = QThread::currentThread()->loopLevel();
        if (!readers.empty() && readers.back().level == level) {
            // Our own reader is the innermost loop: let it take the message,
            // so that the program's loop sees it (and can translate it).
            if (readers.back().loop) readers.back().loop->quit();
            return true;
        }
        // Nobody runs a loop: the next GetMessage or PeekMessage reads it.
        if (level == 0) return true;
        // A Qt loop runs above every reader (a menu, a Qt dialog): serve the
        // queue from here, one message at a time. WM_QUIT stays for GetMessage.
        MSG m;
        if (!Take(&m, nullptr, 0, 0, true, false)) return true;
        if (WorkRemains()) ArmPump();
        DispatchMessage(&m);
        return true;
    }
};

Pump *pump = nullptr;

}  // namespace

void ArmPump() {
    if (pumpArmed || !QCoreApplication::instance()) return;
    if (!pump) pump = new Pump;
    pumpArmed = true;
    QCoreApplication::postEvent(pump, new QEvent(kPumpEvent));
}

void ForgetWindowMessages(HWND w) {
    std::erase_if(posted, [w](const MSG &m) { return m.hwnd == w; });
}

}  // namespace win16::user

using namespace win16::user;

BOOL PostMessage(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (win16::IsForeignWindow(w)) {
        bool delivered = win16::desktop::PostToWindow(win16::XidFromWindow(w), msg, wParam, lParam);
        DesktopAsked();
        return delivered ? TRUE : FALSE;
    }
    if (w && !FindWindow(w)) return FALSE;
    posted.push_back(Make(w, msg, wParam, lParam));
    ArmPump();
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    posted.push_back(Make(nullptr, WM_QUIT, WPARAM(exitCode), 0));
    ArmPump();
}

BOOL GetMessage(MSG *msg, HWND w, UINT first, UINT last) {
    for (;;) {
        if (Take(msg, w, first, last, true, true)) {
            if (WorkRemains()) ArmPump();
            return msg->message == WM_QUIT ? FALSE : TRUE;
        }
        if (!QCoreApplication::instance()) {
            // No toolkit yet: nothing else can ever arrive.
            *msg = Make(nullptr, WM_QUIT, 0, 0);
            return FALSE;
        }
        QEventLoop loop;
        readers.push_back(Reader{&loop, QThread::currentThread()->loopLevel() + 1});
        loop.exec();
        readers.pop_back();
    }
}

BOOL PeekMessage(MSG *msg, HWND w, UINT first, UINT last, UINT remove) {
    if (QCoreApplication::instance()) {
        // Let Qt run what is due (timers, input, X notices) so that a loop
        // built on PeekMessage keeps the program alive.
        readers.push_back(Reader{nullptr, QThread::currentThread()->loopLevel()});
        QCoreApplication::processEvents();
        readers.pop_back();
    }
    if (!Take(msg, w, first, last, (remove & PM_REMOVE) != 0, true)) return FALSE;
    if ((remove & PM_REMOVE) && WorkRemains()) ArmPump();
    return TRUE;
}

BOOL TranslateMessage(const MSG *msg) {
    if (!msg || msg->message != WM_KEYDOWN) return FALSE;
    // The window's widget keeps the key's character above the classic lParam bits.
    auto ch = WPARAM(UINT_PTR(msg->lParam) >> 32);
    if (ch == 0) return FALSE;
    posted.push_front(Make(msg->hwnd, WM_CHAR, ch, msg->lParam & 0xffffffff));
    ArmPump();
    return TRUE;
}

LRESULT DispatchMessage(const MSG *msg) {
    if (!msg || !msg->hwnd || win16::IsForeignWindow(msg->hwnd)) return 0;
    Window *win = FindWindow(msg->hwnd);
    if (!win) return 0;
    if (msg->message == WM_PAINT) {
        // The update region is handed over now, so a procedure that does not
        // paint is not asked again and again.
        win->paintRect = win->invalidRect;
        win->invalid = false;
        win->invalidRect = QRect();
        LRESULT r = CallWindowProc(msg->hwnd, WM_PAINT, msg->wParam, msg->lParam);
        if (Window *after = FindWindow(msg->hwnd)) {
            if (after->widget) after->widget->update(after->paintRect);
            after->paintRect = QRect();
        }
        return r;
    }
    return CallWindowProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

namespace win16::qt {

bool RunModalLoop(const std::function<bool()> &ended,
                  const std::function<bool(MSG &)> &beforeDispatch) {
    MSG m;
    while (!ended()) {
        if (!GetMessage(&m, nullptr, 0, 0)) {
            PostQuitMessage(int(m.wParam));
            return false;
        }
        if (beforeDispatch && beforeDispatch(m)) continue;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    return true;
}

}  // namespace win16::qt
