/*
 * Supplies the desktop services a host gets through one exported C function: print dialog, source
 * printing, application lookup and item revealing. The host passes its interface version and, when
 * it matches, receives the shared GioDesktop.
 */
#include "Platform/Gio/GioDesktopApplications.h"
#include "Platform/Gio/GioItemRevealer.h"
#include "Quorvane/Desktop/SourcePrinting.h"
#include "Quorvane/Panes/DesktopModule.h"
#include "Quorvane/Panes/DocumentPrinting.h"

#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>

namespace Quorvane {

namespace {

class GioDesktop final : public DesktopModule {
public:
    bool runPrintDialog(QPrinter& printer, QWidget* parent) override
    {
        QPrintDialog dialog(&printer, parent);
        dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange
            | QAbstractPrintDialog::PrintShowPageSize);
        return dialog.exec() == QDialog::Accepted;
    }

    void printSource(const QString& text, const QString& title, PrintDialogRunner& dialog) override
    {
        using QuorvanePrintSupport::margin;
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(title);
        printer.setPageMargins(QMarginsF(margin, margin, margin, margin), QPageLayout::Point);
        // Name and margins are set before the dialog runs, so it starts from them, and the text is
        // laid out afterwards on the page the user accepted. A cancelled dialog prints nothing.
        if (dialog.run(printer))
            QuorvanePrintSupport::printSource(text, printer);
    }

    std::unique_ptr<Platform::DesktopApplications> makeDesktopApplications() override
    {
        return std::make_unique<Platform::GioDesktopApplications>();
    }

    std::unique_ptr<Platform::ItemRevealer> makeItemRevealer() override
    {
        return std::make_unique<Platform::GioItemRevealer>();
    }
};

} // namespace

} // namespace Quorvane

extern "C" Q_DECL_EXPORT Quorvane::DesktopModule* quorvaneDesktopModule(int interfaceVersion)
{
    if (interfaceVersion != Quorvane::DesktopModule::interfaceVersion)
        return nullptr;
    // Built on the first call that passes the version check and returned again by later ones. The
    // module keeps ownership, so a caller must not delete it.
    static Quorvane::GioDesktop desktop;
    return &desktop;
}
