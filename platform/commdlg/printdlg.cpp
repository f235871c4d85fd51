// The printer choice: a Qt print dialog run by the layer's modal loop, so
// the queue and the timers keep moving while the user picks a printer. The
// choice comes back as a printer context made the way WIN.INI's "device"
// entry would name it.
#include <QApplication>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

#include "win16/commdlg.h"
#include "win16/dialog.h"
#include "win16/gdi.h"
#include "win16/layer.h"
#include "../user/qt.h"
#include "win16/testing.h"
#include "win16/user.h"

namespace {

std::function<win16::test::PrinterChoice(const PRINTDLG &)> printHook;

// The real dialog; not confirmed when the user cancelled.
win16::test::PrinterChoice RunPrintDialog(const PRINTDLG &pd) {
    win16::test::PrinterChoice choice{false, {}, {}, {}};
    if (!QApplication::instance()) return choice;
    QWidget *parent = win16::qt::WidgetOf(pd.hwndOwner);
    if (parent && !parent->isVisible()) parent = nullptr;
    QPrinter printer(QPrinter::HighResolution);
    QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, parent);
    dialog->setWindowModality(Qt::ApplicationModal);
    if (pd.Flags & PD_PRINTSETUP) {
        // Setup chooses the printer only: no pages, copies or selection.
        dialog->setWindowTitle(QStringLiteral("Print Setup"));
        dialog->setOptions(QAbstractPrintDialog::PrintToFile);
    }
    win16::qt::RunQtDialog(dialog, [&](int result) {
        if (result == QDialog::Accepted) {
            choice.confirmed = true;
            if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
                choice.device = "PDF";
                choice.driver = "pdf";
                choice.port = printer.outputFileName().toLocal8Bit().toStdString();
            } else {
                choice.device = printer.printerName().toLocal8Bit().toStdString();
                choice.driver = "cups";
                choice.port = choice.device;
            }
        }
    }, true);
    return choice;
}

}  // namespace

BOOL PrintDlg(LPPRINTDLG pd) {
    if (!pd) return FALSE;
    pd->hDC = nullptr;
    // The owner cannot be used while the choice is made, as with any modal dialog.
    HWND owner = pd->hwndOwner && IsWindow(pd->hwndOwner) ? pd->hwndOwner : nullptr;
    bool disabled = owner && IsWindowEnabled(owner);
    if (disabled) EnableWindow(owner, FALSE);
    win16::test::PrinterChoice choice = printHook ? printHook(*pd) : RunPrintDialog(*pd);
    if (disabled && IsWindow(owner)) EnableWindow(owner, TRUE);
    if (!choice.confirmed) return FALSE;
    if (pd->Flags & PD_RETURNDC)
        pd->hDC = CreateDC(choice.driver.c_str(), choice.device.c_str(), choice.port.c_str(), nullptr);
    return TRUE;
}

namespace win16::test {
void SetPrintDlgHook(std::function<PrinterChoice(const PRINTDLG &)> hook) { printHook = std::move(hook); }
}  // namespace win16::test
