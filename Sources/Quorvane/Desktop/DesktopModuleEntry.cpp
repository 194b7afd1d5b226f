#include "Quorvane/Panes/DesktopModule.h"
#include "Quorvane/Panes/DocumentPrinting.h"
#include "Platform/Gio/GioDesktopApplications.h"
#include "Platform/Gio/GioItemRevealer.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QImage>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>

namespace Quorvane {

namespace {

// The text in the 11-point fixed font, black on white, 24 points inside the printer's margins.
void printText(const QString& text, QPrinter& printer)
{
    // Laid out in points (a 72-dpi device) on pages the size of the printable area, which the
    // document's own printing then scales onto the printer one to one.
    QImage pointDevice(1, 1, QImage::Format_RGB32);
    pointDevice.setDotsPerMeterX(2835);
    pointDevice.setDotsPerMeterY(2835);
    QTextDocument document;
    document.documentLayout()->setPaintDevice(&pointDevice);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(11);
    document.setDefaultFont(font);
    document.setDocumentMargin(24);
    document.setPageSize(printer.pageLayout().paintRect(QPageLayout::Point).size());
    QTextCharFormat black;
    black.setForeground(Qt::black);
    document.setPlainText(text);
    QTextCursor all(&document);
    all.select(QTextCursor::Document);
    all.mergeCharFormat(black);
    document.print(&printer);
}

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
        if (dialog.run(printer))
            printText(text, printer);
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
    static Quorvane::GioDesktop desktop;
    return &desktop;
}
