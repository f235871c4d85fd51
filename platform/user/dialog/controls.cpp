// A dialog's controls: child windows of the dialog, each with a Qt widget
// inside its own widget, that tell the dialog what the user did with
// WM_COMMAND and answer the control messages (the list controls' own in
// lists.cpp).
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcutEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <map>

#include "internal.h"
#include "../internal.h"
#include "win16/dialog.h"
#include "../qt.h"

namespace win16::user::dialog {
namespace {

// The window class every control is created with; RegisterControlClass registers it with
// ControlProc as its procedure.
const char kControlClass[] = "win16.dialog.control";

// CreateControl adds entries and ControlProc erases them on WM_DESTROY. ControlOf hands out
// pointers into this map, so such a pointer stays good only until that control's window is
// destroyed.
std::map<UINT_PTR, Control> controls;              // by handle
// A dialog's entry is dropped when its last control is destroyed, so ControlsOf then returns an
// empty list.
std::map<UINT_PTR, std::vector<HWND>> byDialog;    // each dialog's controls, in template order

// Both maps are keyed by the handle's bits.
UINT_PTR Key(HWND w) { return reinterpret_cast<UINT_PTR>(w); }

// Static text shows "&x" as an underlined x and "&&" as "&", as the classic
// static control does; SS_NOPREFIX shows the text as it is.
void SetLabelText(QLabel *label, const QString &text, DWORD style) {
    if (style & SS_NOPREFIX) {
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        return;
    }
    QString html;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A lone "&" at the very end fails the length test and falls to the else branch, so it
        // shows as a literal "&". For example, "&Save && Quit" becomes "<u>S</u>ave &amp; Quit".
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            QString next = QString(text[i]).toHtmlEscaped();
            html += text[i] == '&' ? next : "<u>" + next + "</u>";
        } else {
            // Rich text needs an explicit <br> for a line break. Every other character is
            // HTML-escaped so that "<" in the text shows as itself.
            html += text[i] == '\n' ? QString("<br>") : QString(text[i]).toHtmlEscaped();
        }
    }
    label->setTextFormat(Qt::RichText);
    label->setText(html);
}

// Keys the dialog handles itself never reach the Qt control: they go into
// the queue as WM_KEYDOWN, where IsDialogMessage takes them.
class KeyWatcher : public QObject {
public:
    // The arrows flag says whether arrow keys also belong to the dialog. WatchKeys clears it for
    // edits, lists and drop-down lists, which use the arrows themselves.
    KeyWatcher(HWND w, bool arrows, QObject *parent) : QObject(parent), hwnd_(w), arrows_(arrows) {}

protected:
    bool eventFilter(QObject *obj, QEvent *e) override {
        // ShortcutOverride arrives before KeyPress. Claiming it for these keys stops a shortcut
        // from taking the key before the KeyPress reaches this filter.
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride) return false;
        auto *k = static_cast<QKeyEvent *>(e);
        UINT vk = 0;
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: vk = VK_RETURN; break;
        case Qt::Key_Escape: vk = VK_ESCAPE; break;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: vk = VK_TAB; break;
        case Qt::Key_Left: vk = arrows_ ? VK_LEFT : 0; break;
        case Qt::Key_Right: vk = arrows_ ? VK_RIGHT : 0; break;
        case Qt::Key_Up: vk = arrows_ ? VK_UP : 0; break;
        case Qt::Key_Down: vk = arrows_ ? VK_DOWN : 0; break;
        default: break;
        }
        // Any other key goes to the Qt control unchanged. When arrows_ is false, so do the arrow
        // keys.
        if (!vk) return false;
        if (e->type() == QEvent::ShortcutOverride) {
            // Ours, not a shortcut's.
            e->accept();
            return true;
        }
        // Backtab is how Qt reports Shift+Tab, so it counts as shifted and the dialog moves the
        // focus backwards.
        bool shift = (k->modifiers() & Qt::ShiftModifier) || k->key() == Qt::Key_Backtab;
        // The lParam carries a repeat count of 1, plus kShiftHeld when shift is down. The key is
        // posted, not sent, so the dialog handles it from the queue after this filter returns.
        PostMessage(hwnd_, WM_KEYDOWN, vk, LPARAM(1) | (shift ? kShiftHeld : 0));
        return true;
    }

private:
    HWND hwnd_;
    bool arrows_;
};

// A button's mnemonic (Alt+letter) clicks it at once, as the dialog
// keyboard does everything else: the toolkit's animated click would land a
// quick next key on controls the click has yet to enable.
class MnemonicAtOnce : public QObject {
public:
    // The filter is parented to the button, so it is deleted along with the button.
    explicit MnemonicAtOnce(HWND w, QAbstractButton *button) : QObject(button), hwnd_(w), button_(button) {}

protected:
    bool eventFilter(QObject *, QEvent *e) override {
        // Only the Shortcut event raised by the button's mnemonic is handled here; every other
        // event passes through.
        if (e->type() != QEvent::Shortcut) return false;
        auto *s = static_cast<QShortcutEvent *>(e);
        // A disabled button swallows its mnemonic and does nothing.
        if (!button_->isEnabled()) return true;
        // A letter two controls share only moves the focus between them.
        SetFocus(hwnd_);
        if (!s->isAmbiguous()) button_->click();
        return true;
    }

private:
    HWND hwnd_;
    QAbstractButton *button_;
};

// A radio button that a click only ever checks; the dialog unchecks the
// others of its group.
class AutoRadio : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    // Qt would toggle a checkable button on click. Always checking instead means a click on an
    // already checked radio leaves it checked.
    void nextCheckState() override { setChecked(true); }
};

// Typed letters change case as the style asks (text the program sets stays
// as given); without ES_AUTOHSCROLL the text may not grow wider than the
// field.
class EditKeys : public QObject {
public:
    // The filter is parented to the edit it watches; MakeInner installs it on that same edit.
    EditKeys(DWORD style, QLineEdit *edit) : QObject(edit), style_(style), edit_(edit) {}

protected:
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() != QEvent::KeyPress) return false;
        auto *k = static_cast<QKeyEvent *>(e);
        QString text = k->text();
        // Keys with Control or Alt, and keys with no printable text such as Backspace, keep their
        // usual editing behaviour.
        if (text.isEmpty() || !text[0].isPrint() || (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        // When both case styles are set, ES_UPPERCASE wins.
        QString changed = (style_ & ES_UPPERCASE) ? text.toUpper() : (style_ & ES_LOWERCASE) ? text.toLower() : text;
        if (!(style_ & ES_AUTOHSCROLL)) {
            QString after = edit_->text();
            // Typed text replaces the selection, so the width check measures the text as it will
            // look after the key.
            if (edit_->hasSelectedText()) after.remove(edit_->selectionStart(), edit_->selectedText().size());
            // The room is the contents width less 6 pixels. A key that would push the text wider
            // than that beeps and is dropped.
            int room = edit_->contentsRect().width() - 6;
            if (edit_->fontMetrics().horizontalAdvance(after + changed) > room) {
                QApplication::beep();
                return true;
            }
        }
        // Unchanged text goes to QLineEdit as usual. Changed text is put in here instead of the
        // key: insert() places it at the cursor, replacing any selection.
        if (changed == text) return false;
        edit_->insert(changed);
        return true;
    }

private:
    DWORD style_;
    QLineEdit *edit_;
};

// Does nothing for unknown handles or for controls that are not checkable buttons, such as push
// buttons.
void SetChecked(HWND control, bool checked) {
    const Control *c = ControlOf(control);
    if (!c) return;
    if (auto *b = qobject_cast<QAbstractButton *>(c->inner); b && b->isCheckable()) b->setChecked(checked);
}

// Unknown handles and non-checkable controls both read as unchecked.
bool IsChecked(HWND control) {
    const Control *c = ControlOf(control);
    auto *b = c ? qobject_cast<QAbstractButton *>(c->inner) : nullptr;
    return b && b->isCheckable() && b->isChecked();
}

// The other auto radio buttons of the control's group: from the item that
// starts the group (WS_GROUP, or the first) up to the next one that does.
std::vector<HWND> GroupOf(HWND control) {
    // The returned range holds the control itself and controls of every kind; CheckWithinGroup
    // does the filtering by kind.
    const Control *c = ControlOf(control);
    if (!c) return {};
    std::vector<HWND> all = ControlsOf(c->dialog);
    auto at = std::find(all.begin(), all.end(), control);
    // Walking back, begin stops at the nearest item at or before the control that has WS_GROUP, or
    // at the first item.
    auto begin = at;
    while (begin != all.begin() && !(ControlOf(*begin)->style & WS_GROUP)) --begin;
    // end stops before the next WS_GROUP item, so the range excludes the item that starts the next
    // group.
    auto end = at + 1;
    while (end != all.end() && !(ControlOf(*end)->style & WS_GROUP)) ++end;
    // Example: items A(WS_GROUP), B, C, D(WS_GROUP). For C, begin walks back to A and end stops at
    // D, so the result is A, B, C.
    return std::vector<HWND>(begin, end);
}

// Checks the given radio and unchecks every other auto radio in its range; controls of other kinds
// are left alone.
void CheckWithinGroup(HWND control) {
    for (HWND other : GroupOf(control)) {
        const Control *o = ControlOf(other);
        if (o->kind == DI_AUTORADIOBUTTON) SetChecked(other, other == control);
    }
}


LRESULT EditMessage(HWND w, const Control &c, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto *edit = qobject_cast<QLineEdit *>(c.inner);
    // Messages for controls whose Qt widget is not a line edit fall to DefWindowProc.
    if (!edit) return DefWindowProc(w, msg, wParam, lParam);
    switch (msg) {
    case EM_LIMITTEXT:
        // A wParam of 0, or anything above 32767, sets the limit to 32767; a wParam of 40 sets 40.
        edit->setMaxLength(wParam == 0 || wParam > 32767 ? 32767 : int(wParam));
        return 0;
    case EM_SETSEL: {
        auto start = LONG_PTR(wParam), end = LONG_PTR(lParam);
        LONG_PTR length = edit->text().size();
        // A negative start removes the selection and leaves the cursor where it is.
        if (start < 0) {
            edit->deselect();
            return 0;
        }
        // Example with a length of 10: (8, 3) is swapped to 3..8 and selects 5 characters, while
        // (4, -1) selects from 4 to the end.
        if (end < 0 || end > length) end = length;
        if (start > length) start = length;
        if (start > end) std::swap(start, end);
        if (start == end) {
            edit->deselect();
            edit->setCursorPosition(int(start));
        } else {
            edit->setSelection(int(start), int(end - start));
        }
        return 0;
    }
    case EM_GETSEL: {
        // With no selection, both ends are the cursor position.
        int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
        int end = edit->hasSelectedText() ? edit->selectionEnd() : start;
        if (wParam) *reinterpret_cast<DWORD *>(wParam) = DWORD(start);
        if (lParam) *reinterpret_cast<DWORD *>(lParam) = DWORD(end);
        // Both positions are also returned packed together: start in the low word, end in the high
        // word.
        return MAKELONG(start, end);
    }
    default:
        return DefWindowProc(w, msg, wParam, lParam);
    }
}

LRESULT ControlProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto it = controls.find(Key(w));
    // Handles with no record, such as a control already past WM_DESTROY, get default handling.
    if (it == controls.end()) return DefWindowProc(w, msg, wParam, lParam);
    Control &c = it->second;
    switch (msg) {
    case WM_SETTEXT: {
        // Default handling runs first so the window's own text is stored; the Qt control is then
        // updated to match it.
        DefWindowProc(w, msg, wParam, lParam);
        QString text = Text(lParam ? reinterpret_cast<LPCSTR>(lParam) : "");
        // Icon controls are QLabels too, but their text names an icon resource, so it is never
        // shown.
        if (auto *button = qobject_cast<QAbstractButton *>(c.inner)) button->setText(text);
        else if (auto *edit = qobject_cast<QLineEdit *>(c.inner)) edit->setText(text);
        else if (auto *group = qobject_cast<QGroupBox *>(c.inner)) group->setTitle(text);
        else if (auto *label = qobject_cast<QLabel *>(c.inner); label && c.kind != DI_ICON)
            SetLabelText(label, text, c.style);
        return TRUE;
    }
    case BM_GETCHECK:
        return IsChecked(w) ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
        // Any wParam other than BST_CHECKED unchecks the control.
        SetChecked(w, wParam == BST_CHECKED);
        return 0;
    case EM_LIMITTEXT:
    case EM_SETSEL:
    case EM_GETSEL:
        return EditMessage(w, c, msg, wParam, lParam);
    case WM_SETREDRAW:
        // Qt paints the control again by itself once updates are back on.
        c.inner->setUpdatesEnabled(wParam != FALSE);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The dialog hears of focus changes of its lists and drop-down lists.
        if (c.kind == DI_LISTBOX) Notify(w, msg == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
        else if (c.kind == DI_COMBOBOX) Notify(w, msg == WM_SETFOCUS ? CBN_SETFOCUS : CBN_KILLFOCUS);
        return 0;
    case WM_DESTROY: {
        // The dialog handle is copied first because c refers into the map entry that is erased
        // below.
        HWND dialog = c.dialog;
        std::erase(byDialog[Key(dialog)], w);
        if (byDialog[Key(dialog)].empty()) byDialog.erase(Key(dialog));
        controls.erase(it);
        return 0;
    }
    default:
        // Message numbers are tested as ranges, from LB_ADDSTRING to LB_GETCOUNT and from
        // CB_ADDSTRING to CB_FINDSTRINGEXACT, and handed to lists.cpp.
        if (c.kind == DI_LISTBOX && msg >= LB_ADDSTRING && msg <= LB_GETCOUNT)
            return ListMessage(w, c, msg, wParam, lParam);
        if (c.kind == DI_COMBOBOX && msg >= CB_ADDSTRING && msg <= CB_FINDSTRINGEXACT)
            return ComboMessage(w, c, msg, wParam, lParam);
        return DefWindowProc(w, msg, wParam, lParam);
    }
}

void RegisterControlClass() {
    // The static flag means later calls return at once, so the class is registered a single time.
    static bool done = false;
    if (done) return;
    WNDCLASS wc{};
    wc.lpfnWndProc = ControlProc;
    wc.lpszClassName = kControlClass;
    RegisterClass(&wc);
    done = true;
}

// Makes the Qt control for an item and ties what the user does with it to
// the dialog.
QWidget *MakeInner(HWND w, const DLGITEM &item, HINSTANCE instance, QWidget *host) {
    // A null item text becomes an empty string.
    QString text = Text(item.text ? item.text : "");
    switch (item.kind) {
    case DI_BUTTON:
    case DI_DEFPUSHBUTTON: {
        auto *b = new QPushButton(text, host);
        b->setDefault(item.kind == DI_DEFPUSHBUTTON);
        // Only DI_DEFPUSHBUTTON is the default button, and no button becomes default just by
        // taking focus; Return reaches the dialog through KeyWatcher.
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, [w] { Notify(w, BN_CLICKED); });
        return b;
    }
    case DI_AUTOCHECKBOX: {
        auto *b = new QCheckBox(text, host);
        QObject::connect(b, &QCheckBox::clicked, [w] { Notify(w, BN_CLICKED); });
        return b;
    }
    case DI_AUTORADIOBUTTON: {
        auto *b = new AutoRadio(text, host);
        // Qt's own exclusivity is off. CheckWithinGroup applies the dialog's group rule instead,
        // before the dialog hears BN_CLICKED.
        b->setAutoExclusive(false);
        QObject::connect(b, &QRadioButton::clicked, [w] {
            CheckWithinGroup(w);
            Notify(w, BN_CLICKED);
        });
        return b;
    }
    case DI_GROUPBOX: {
        auto *g = new QGroupBox(text, host);
        g->setFocusPolicy(Qt::NoFocus);
        return g;
    }
    case DI_EDIT: {
        auto *e = new QLineEdit(text, host);
        e->setFrame((item.style & WS_BORDER) != 0);
        e->setReadOnly((item.style & ES_READONLY) != 0);
        e->installEventFilter(new EditKeys(item.style, e));
        // textChanged fires for text the program sets as well, so WM_SETTEXT on an edit also
        // brings EN_CHANGE.
        QObject::connect(e, &QLineEdit::textChanged, [w](const QString &now) {
            // The window text follows the field, so GetWindowText reads it.
            if (Window *win = FindWindow(w)) win->caption = Bytes(now);
            Notify(w, EN_CHANGE);
        });
        return e;
    }
    case DI_LTEXT:
    case DI_CTEXT:
    case DI_RTEXT: {
        auto *l = new QLabel(host);
        l->setWordWrap(true);
        SetLabelText(l, text, item.style);
        Qt::Alignment across = item.kind == DI_CTEXT   ? Qt::AlignHCenter
                               : item.kind == DI_RTEXT ? Qt::AlignRight
                                                       : Qt::AlignLeft;
        l->setAlignment(across | Qt::AlignTop);
        return l;
    }
    case DI_ICON: {
        auto *l = new QLabel(host);
        QImage image = win16::qt::IconImage(LoadIcon(instance, item.text));
        // A missing icon leaves an empty label and prints a message; CreateControl then keeps the
        // template's size.
        if (image.isNull()) std::fprintf(stderr, "dialog icon \"%s\": no such icon resource\n", item.text ? item.text : "");
        else l->setPixmap(QPixmap::fromImage(image));
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return l;
    }
    case DI_LISTBOX:
        return MakeListBox(w, item.style, host);
    case DI_COMBOBOX:
        return MakeDropDownList(w, host);
    case DI_BLACKRECT: {
        auto *r = new QWidget(host);
        QPalette p = r->palette();
        p.setColor(QPalette::Window, Qt::black);
        r->setPalette(p);
        r->setAutoFillBackground(true);
        return r;
    }
    }
    // Any kind not listed gets a blank widget.
    return new QWidget(host);
}

}  // namespace

// Conversions in both directions use the local 8-bit encoding.
QString Text(const std::string &s) { return QString::fromLocal8Bit(s.c_str()); }
std::string Bytes(const QString &s) { return s.toLocal8Bit().toStdString(); }

// The message is sent, not posted, so the dialog handles WM_COMMAND before this returns. wParam
// holds the id in its low word and the code in its high word. Unknown handles are ignored.
void Notify(HWND control, WORD code) {
    const Control *c = ControlOf(control);
    if (!c) return;
    SendMessage(c->dialog, WM_COMMAND, WPARAM(MAKELONG(WORD(c->id), code)), reinterpret_cast<LPARAM>(control));
}

const Control *ControlOf(HWND w) {
    auto it = controls.find(Key(w));
    return it == controls.end() ? nullptr : &it->second;
}

std::vector<HWND> ControlsOf(HWND dialog) {
    auto it = byDialog.find(Key(dialog));
    // A copy is returned, so callers may destroy controls while walking the list.
    return it == byDialog.end() ? std::vector<HWND>{} : it->second;
}

// Group boxes, static text, icons and black rectangles take no focus; every other kind does.
bool TakesFocus(const Control &c) {
    return c.kind != DI_GROUPBOX && c.kind != DI_LTEXT && c.kind != DI_CTEXT && c.kind != DI_RTEXT &&
           c.kind != DI_ICON && c.kind != DI_BLACKRECT;
}

bool IsPushButton(const Control &c) { return c.kind == DI_BUTTON || c.kind == DI_DEFPUSHBUTTON; }

void WatchKeys(QWidget *widget, HWND w) {
    const Control *c = ControlOf(w);
    // A handle with no record leaves the arrow keys to the dialog.
    bool arrows = !c || (c->kind != DI_EDIT && c->kind != DI_LISTBOX && c->kind != DI_COMBOBOX);
    widget->installEventFilter(new KeyWatcher(w, arrows, widget));
}

HWND CreateControl(HWND dialog, const DLGITEM &item, const QRect &px, HINSTANCE instance) {
    // A combo box must carry all of the CBS_DROPDOWNLIST bits; any other combo style is refused
    // with a message and no window.
    if (item.kind == DI_COMBOBOX && (item.style & CBS_DROPDOWNLIST) != CBS_DROPDOWNLIST) {
        std::fprintf(stderr, "dialog control %d: only drop-down list combo boxes (CBS_DROPDOWNLIST) are made\n",
                     item.id);
        return nullptr;
    }
    RegisterControlClass();
    // WS_VISIBLE is taken out so the window stays hidden while its Qt control is built; the
    // ShowWindow at the end shows it.
    DWORD style = WS_CHILD | (item.style & ~WS_VISIBLE);
    // Icon controls get an empty window text, since their text is a resource name.
    HWND w = CreateWindow(kControlClass, item.text && item.kind != DI_ICON ? item.text : "", style, px.x(), px.y(),
                          px.width(), px.height(), dialog, reinterpret_cast<HMENU>(UINT_PTR(WORD(item.id))),
                          instance, nullptr);
    if (!w) return nullptr;
    QWidget *host = win16::qt::WidgetOf(w);
    QWidget *inner = MakeInner(w, item, instance, host);
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(inner);
    // The record must exist before WatchKeys below, which reads it to decide on arrow keys. Until
    // this line, Notify does nothing for w.
    controls[Key(w)] = Control{dialog, item.id, item.kind, item.style, inner};
    byDialog[Key(dialog)].push_back(w);
    host->setAutoFillBackground(false);
    if (auto *button = qobject_cast<QAbstractButton *>(inner))
        button->installEventFilter(new MnemonicAtOnce(w, button));
    // Focusable controls send focus through the host to the Qt control, which gets the key filter.
    // The other controls refuse focus on both widgets.
    if (TakesFocus(controls[Key(w)])) {
        host->setFocusPolicy(Qt::NoFocus);
        host->setFocusProxy(inner);
        inner->setFocusPolicy(Qt::StrongFocus);
        WatchKeys(inner, w);
    } else {
        host->setFocusPolicy(Qt::NoFocus);
        inner->setFocusPolicy(Qt::NoFocus);
    }
    if (item.kind == DI_LISTBOX || item.kind == DI_COMBOBOX) FitList(w, item, inner, px);
    if (item.kind == DI_ICON) {
        // An icon control takes the size of its icon, whatever the template says.
        QSize size = static_cast<QLabel *>(inner)->pixmap().size();
        // An empty pixmap, from a missing icon, keeps the template's size.
        if (!size.isEmpty()) MoveWindow(w, px.x(), px.y(), size.width(), size.height(), FALSE);
    }
    if (item.style & WS_DISABLED) {
        if (Window *win = FindWindow(w)) win->style &= ~DWORD(WS_DISABLED);
        EnableWindow(w, FALSE);
    }
    ShowWindow(w, SW_SHOW);
    return w;
}

bool ClickControl(HWND control) {
    const Control *c = ControlOf(control);
    auto *b = c ? qobject_cast<QAbstractButton *>(c->inner) : nullptr;
    // A control is clicked only if it is a button enabled both as a window and as a Qt widget.
    // Otherwise nothing happens and the result is false.
    if (!b || !IsWindowEnabled(control) || !b->isEnabled()) return false;
    // click() emits clicked just as a user click does, so the dialog still gets BN_CLICKED and
    // radio groups update.
    b->click();
    return true;
}

std::string SelectedPart(HWND control) {
    const Control *c = ControlOf(control);
    auto *edit = c ? qobject_cast<QLineEdit *>(c->inner) : nullptr;
    // The result is empty for controls that are not edits and for edits with no selection.
    return edit ? Bytes(edit->selectedText()) : std::string();
}

bool TypeInto(HWND control, const std::string &text) {
    const Control *c = ControlOf(control);
    auto *edit = c ? qobject_cast<QLineEdit *>(c->inner) : nullptr;
    if (!edit || !edit->isEnabled() || edit->isReadOnly()) return false;
    // Each character goes to the edit as a key press and release, so EditKeys applies its case and
    // width rules as it does for typed keys.
    for (QChar ch : Text(text)) {
        // ASCII letters and digits carry their upper-case key code; every other character is
        // Key_unknown, with the character as the event text.
        int key = ch.isLetterOrNumber() && ch.unicode() < 128 ? int(ch.toUpper().unicode()) : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(edit, &release);
    }
    // The result is true once the edit accepts typing, even if the width rule dropped some
    // characters.
    return true;
}

}  // namespace win16::user::dialog
