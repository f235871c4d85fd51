// Message boxes, run by the layer's own modal loop so that the queue and the
// timers keep moving while the box waits; beeps.
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "internal.h"
#include "qt.h"
#include "win16/testing.h"

namespace {

// When set, boxHook answers every MessageBox in place of a real box; beeps counts MessageBeep
// calls for BeepCount.
win16::MessageBoxHook boxHook;
int beeps = 0;

QMessageBox::Icon IconOf(UINT style) {
    // The icon sits in bits 4 to 7. A value not listed shows no icon.
    switch (style & 0xF0) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// The buttons a style offers, with the answer each gives.
std::vector<std::pair<QMessageBox::StandardButton, int>> ButtonsOf(UINT style) {
    // Only OK/Cancel and Yes/No are told apart; any other button style shows OK alone.
    switch (style & 0x0F) {
    case MB_OKCANCEL: return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    default: return {{QMessageBox::Ok, IDOK}};
    }
}

// What a box ended by the program's end (WM_QUIT) answers: the safe choice.
int Dismissed(UINT style) {
    switch (style & 0x0F) {
    case MB_OKCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    default: return IDOK;
    }
}

}  // namespace

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    std::string body = text ? text : "";
    // A null caption is shown as "Error".
    std::string title = caption ? caption : "Error";
    if (boxHook) return boxHook(owner, body, title, style);
    if (!QApplication::instance()) return 0;

    QWidget *parent = win16::qt::WidgetOf(owner);
    // A hidden owner is not used as the parent.
    if (parent && !parent->isVisible()) parent = nullptr;
    QPointer<QMessageBox> box = new QMessageBox(IconOf(style), QString::fromLocal8Bit(title.c_str()),
                                                QString::fromLocal8Bit(body.c_str()),
                                                QMessageBox::NoButton, parent);
    // Closing must not free the box, because the finished callback still reads clickedButton;
    // RunQtDialog frees it afterwards.
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setWindowModality(Qt::ApplicationModal);
    auto buttons = ButtonsOf(style);
    for (auto &[button, answer] : buttons) box->addButton(button);
    // The first button is the default and the last one answers Escape: Cancel, No, or OK when it
    // stands alone.
    box->setDefaultButton(buttons.front().first);
    box->setEscapeButton(buttons.back().first);

    // The answer stays at this value unless a listed button was clicked. For example, a Yes/No box
    // ended by WM_QUIT answers IDNO.
    int answer = Dismissed(style);
    win16::qt::RunQtDialog(box, [&](int) {
        if (!box) return;
        QAbstractButton *clicked = box->clickedButton();
        for (auto &[button, value] : buttons)
            if (clicked && box->standardButton(clicked) == button) answer = value;
    }, false);
    return answer;
}

namespace win16::qt {
void RunQtDialog(QDialog *dialog, const std::function<void(int result)> &finished, bool useOpen) {
    QPointer<QDialog> guard = dialog;
    bool ended = false;
    // The lambda holds references to ended and to the caller's finished. It is safe to call only
    // while the loop below runs.
    QObject::connect(dialog, &QDialog::finished, [&](int result) {
        if (!guard) return;
        finished(result);
        ended = true;
        PostMessage(nullptr, WM_NULL, 0, 0);  // wakes the loop below
    });
    if (useOpen) {
        dialog->open();
    } else {
        dialog->show();
        dialog->raise();
    }
    RunModalLoop([&] { return ended; });
    // The dialog may have been deleted while the loop ran; it is hidden and freed only if it still
    // exists.
    if (guard) {
        guard->hide();
        guard->deleteLater();
    }
}
}  // namespace win16::qt

void MessageBeep(UINT) {
    ++beeps;
    QApplication::beep();
}

namespace win16 {
void SetMessageBoxHook(MessageBoxHook hook) { boxHook = std::move(hook); }
int BeepCount() { return beeps; }
}  // namespace win16
