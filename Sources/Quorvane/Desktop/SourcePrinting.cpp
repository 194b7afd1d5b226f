#include "Quorvane/Desktop/SourcePrinting.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QImage>
#include <QPageLayout>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>

namespace Quorvane::QuorvanePrintSupport {

void printSource(const QString& text, QPrinter& printer)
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

} // namespace Quorvane::QuorvanePrintSupport
