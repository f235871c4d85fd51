// The list controls of a dialog: list boxes and drop-down lists, their
// messages, their notices, and their height from the template's.
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>

#include "internal.h"
#include "../internal.h"
#include "win16/dialog.h"

namespace win16::user::dialog {
namespace {

// The wheel turns a drop-down list only while it has the focus: one the
// pointer merely passes over is left as it is (the dialog's scroll goes on).
class DropDownList : public QComboBox {
public:
    DropDownList(HWND w, QWidget *host) : QComboBox(host), hwnd_(w) {}

protected:
    void wheelEvent(QWheelEvent *e) override {
        if (GetFocus() != hwnd_ && !hasFocus()) {
            e->ignore();
            return;
        }
        QComboBox::wheelEvent(e);
    }

private:
    HWND hwnd_;
};

// A list box whose moving keys always select the line they reach, also when
// the line was already current without being selected (a one-line list).
class ListBox : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    void keyPressEvent(QKeyEvent *e) override {
        QListWidget::keyPressEvent(e);
        switch (e->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            if (QListWidgetItem *now = currentItem(); now && !now->isSelected()) now->setSelected(true);
            break;
        default:
            break;
        }
    }
};

// A list box line is as high as a line of its font, as classic list boxes
// are: whole lines of the template's height then leave the room below that
// the template kept for what follows.
class FontLines : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(option.fontMetrics.height());
        return size;
    }
};

int InsertSorted(QListWidget *list, const QString &text) {
    int i = 0;
    while (i < list->count() && QString::compare(list->item(i)->text(), text, Qt::CaseInsensitive) <= 0) ++i;
    list->insertItem(i, text);
    return i;
}

int InsertSorted(QComboBox *combo, const QString &text) {
    int i = 0;
    while (i < combo->count() && QString::compare(combo->itemText(i), text, Qt::CaseInsensitive) <= 0) ++i;
    combo->insertItem(i, text);
    return i;
}

// GetWindowText on a drop-down list reads its selected line.
void FollowSelection(HWND w, const QComboBox *combo) {
    if (Window *win = FindWindow(w)) win->caption = Bytes(combo->currentIndex() < 0 ? QString() : combo->currentText());
}

// The first line after `after` (-1: from the top), round to it, whose text
// equals `text` (whole) or starts with it (prefix), ignoring case.
int FindLine(const QComboBox *combo, int after, const QString &text, bool whole) {
    int count = combo->count();
    if (count == 0) return CB_ERR;
    int start = after < 0 || after >= count ? 0 : after + 1;
    for (int step = 0; step < count; ++step) {
        int i = (start + step) % count;
        QString line = combo->itemText(i);
        bool match = whole ? QString::compare(line, text, Qt::CaseInsensitive) == 0
                           : line.startsWith(text, Qt::CaseInsensitive);
        if (match) return i;
    }
    return CB_ERR;
}

}  // namespace

LRESULT ComboMessage(HWND w, const Control &c, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto *combo = static_cast<QComboBox *>(c.inner);
    QSignalBlocker quiet(combo);  // the program's own changes are no user pick
    int count = combo->count();
    auto index = int(LONG_PTR(wParam));
    QString text = Text(lParam ? reinterpret_cast<LPCSTR>(lParam) : "");
    // Qt chooses the first line added to an empty box and another line when
    // the chosen one goes; here a choice is only ever made by someone.
    const int chosen = combo->currentIndex();
    LRESULT answer = CB_ERR;
    switch (msg) {
    case CB_ADDSTRING:
        if (c.style & CBS_SORT) {
            answer = InsertSorted(combo, text);
        } else {
            combo->addItem(text);
            answer = count;
        }
        if (chosen < 0) combo->setCurrentIndex(-1);
        break;
    case CB_INSERTSTRING:
        if (index > count) return CB_ERR;
        if (index < 0) index = count;
        combo->insertItem(index, text);
        if (chosen < 0) combo->setCurrentIndex(-1);
        answer = index;
        break;
    case CB_DELETESTRING:
        if (index < 0 || index >= count) return CB_ERR;
        combo->removeItem(index);
        if (index == chosen) combo->setCurrentIndex(-1);
        answer = count - 1;
        break;
    case CB_RESETCONTENT:
        combo->clear();
        answer = CB_OKAY;
        break;
    case CB_SETCURSEL:
        // -1 or a line that is not there leaves no line selected.
        if (index < 0 || index >= count) {
            combo->setCurrentIndex(-1);
            answer = CB_ERR;
        } else {
            combo->setCurrentIndex(index);
            answer = index;
        }
        break;
    case CB_GETCURSEL:
        return combo->currentIndex() < 0 ? CB_ERR : combo->currentIndex();
    case CB_GETCOUNT:
        return count;
    case CB_GETLBTEXTLEN:
        if (index < 0 || index >= count) return CB_ERR;
        return LRESULT(Bytes(combo->itemText(index)).size());
    case CB_GETLBTEXT: {
        if (index < 0 || index >= count || !lParam) return CB_ERR;
        // The caller's buffer holds the text and a zero (CB_GETLBTEXTLEN + 1).
        std::string line = Bytes(combo->itemText(index));
        std::memcpy(reinterpret_cast<char *>(lParam), line.c_str(), line.size() + 1);
        return LRESULT(line.size());
    }
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
        return FindLine(combo, index, text, msg == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
        int found = FindLine(combo, index, text, false);
        if (found == CB_ERR) return CB_ERR;
        combo->setCurrentIndex(found);
        answer = found;
        break;
    }
    default:
        return DefWindowProc(w, msg, wParam, lParam);
    }
    FollowSelection(w, combo);
    return answer;
}

LRESULT ListMessage(HWND w, const Control &c, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto *list = static_cast<QListWidget *>(c.inner);
    QSignalBlocker quiet(list);  // the program's own changes are no user selection
    int count = list->count();
    auto index = int(LONG_PTR(wParam));
    switch (msg) {
    case LB_ADDSTRING: {
        QString text = Text(lParam ? reinterpret_cast<LPCSTR>(lParam) : "");
        if (c.style & LBS_SORT) return InsertSorted(list, text);
        list->addItem(text);
        return count;
    }
    case LB_INSERTSTRING: {
        if (index > count) return LB_ERR;
        if (index < 0) index = count;
        list->insertItem(index, Text(lParam ? reinterpret_cast<LPCSTR>(lParam) : ""));
        return index;
    }
    case LB_DELETESTRING:
        if (index < 0 || index >= count) return LB_ERR;
        delete list->takeItem(index);
        return count - 1;
    case LB_RESETCONTENT:
        list->clear();
        return 0;
    case LB_SETCURSEL:
        if (index < 0 || index >= count) {
            list->clearSelection();
            list->setCurrentRow(-1);
            return index == -1 ? 0 : LB_ERR;
        }
        list->setCurrentRow(index);
        list->item(index)->setSelected(true);
        return index;
    case LB_GETCURSEL: {
        QList<QListWidgetItem *> chosen = list->selectedItems();
        return chosen.isEmpty() ? LB_ERR : list->row(chosen.first());
    }
    case LB_GETTEXTLEN:
        if (index < 0 || index >= count) return LB_ERR;
        return LRESULT(Bytes(list->item(index)->text()).size());
    case LB_GETTEXT: {
        if (index < 0 || index >= count || !lParam) return LB_ERR;
        // The caller's buffer holds the text and a zero (LB_GETTEXTLEN + 1).
        std::string text = Bytes(list->item(index)->text());
        std::memcpy(reinterpret_cast<char *>(lParam), text.c_str(), text.size() + 1);
        return LRESULT(text.size());
    }
    case LB_GETCOUNT:
        return count;
    default:
        return DefWindowProc(w, msg, wParam, lParam);
    }
}

QWidget *MakeListBox(HWND w, DWORD style, QWidget *host) {
    auto *l = new ListBox(host);
    l->setItemDelegate(new FontLines(l));
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setFrameShape((style & WS_BORDER) ? QFrame::Box : QFrame::NoFrame);
    l->setFrameShadow(QFrame::Plain);  // a one-pixel line, as WS_BORDER draws
    if (style & LBS_NOTIFY) {
        // A Ctrl+click on the selected line leaves none: that is a
        // cancelled selection, not a changed one.
        QObject::connect(l, &QListWidget::itemSelectionChanged, [w, l] {
            Notify(w, l->selectedItems().isEmpty() ? LBN_SELCANCEL : LBN_SELCHANGE);
        });
        QObject::connect(l, &QListWidget::itemDoubleClicked, [w] { Notify(w, LBN_DBLCLK); });
    }
    return l;
}

QWidget *MakeDropDownList(HWND w, QWidget *host) {
    auto *box = new DropDownList(w, host);
    box->setEditable(false);
    QObject::connect(box, &QComboBox::currentIndexChanged, [w, box] {
        FollowSelection(w, box);
        Notify(w, CBN_SELCHANGE);
    });
    return box;
}

void FitList(HWND w, const DLGITEM &item, QWidget *inner, const QRect &px) {
    if (item.kind == DI_COMBOBOX) {
        // The template gives the dropped-down height; closed, the control is
        // as high as one line of its font needs, and the rest is the list.
        auto *box = static_cast<QComboBox *>(inner);
        int closed = box->sizeHint().height();
        int line = std::max(1, box->fontMetrics().height());
        box->setMaxVisibleItems(std::max(1, (px.height() - closed) / line));
        MoveWindow(w, px.x(), px.y(), px.width(), closed, FALSE);
    }
    if (item.kind == DI_LISTBOX) {
        auto *list = static_cast<QListWidget *>(inner);
        if ((item.style & WS_VSCROLL) && (item.style & LBS_DISABLENOSCROLL)) {
            list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            QScrollBar *bar = list->verticalScrollBar();
            bar->setEnabled(false);
            QObject::connect(bar, &QScrollBar::rangeChanged, bar,
                             [bar](int min, int max) { bar->setEnabled(max > min); });
        }
        if (!(item.style & LBS_NOINTEGRALHEIGHT)) {
            // Whole lines only: the list ends where its last full line
            // does, so what the template places just below stays clear.
            list->setUniformItemSizes(true);
            list->addItem(QStringLiteral("Xg"));
            int line = std::max(1, list->sizeHintForRow(0));
            list->clear();
            int frame = 2 * list->frameWidth();
            int lines = std::max(1, (px.height() - frame) / line);
            MoveWindow(w, px.x(), px.y(), px.width(), lines * line + frame, FALSE);
        }
    }
}

bool DoubleClickLine(HWND control, int index) {
    const Control *c = ControlOf(control);
    QPointer<QListWidget> list = c ? qobject_cast<QListWidget *>(c->inner) : nullptr;
    if (!list || !IsWindowEnabled(control) || !list->isEnabled() || !list->isVisible()) return false;
    if (index < 0 || index >= list->count()) return false;
    QListWidgetItem *item = list->item(index);
    list->scrollToItem(item);
    QRect rect = list->visualItemRect(item);
    if (!rect.isValid()) return false;
    // The first button press takes the focus, as the mouse does.
    SetFocus(control);
    QPoint at = rect.center();
    auto press = [&](QEvent::Type type, Qt::MouseButtons held) {
        if (!list) return;  // the dialog let it go in between
        QWidget *port = list->viewport();
        QMouseEvent e(type, QPointF(at), QPointF(port->mapToGlobal(at)), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(port, &e);
    };
    press(QEvent::MouseButtonPress, Qt::LeftButton);
    press(QEvent::MouseButtonRelease, Qt::NoButton);
    press(QEvent::MouseButtonDblClick, Qt::LeftButton);
    press(QEvent::MouseButtonRelease, Qt::NoButton);
    return true;
}

bool PickLine(HWND control, int index) {
    const Control *c = ControlOf(control);
    auto *box = c ? qobject_cast<QComboBox *>(c->inner) : nullptr;
    if (!box || !IsWindowEnabled(control) || !box->isEnabled() || !box->isVisible()) return false;
    if (index < 0 || index >= box->count()) return false;
    SetFocus(control);
    // What the drop-down does when a line is clicked; the notice follows.
    box->setCurrentIndex(index);
    return true;
}

}  // namespace win16::user::dialog
