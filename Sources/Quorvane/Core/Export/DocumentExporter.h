#pragma once

#include "Quorvane/Core/Export/WebPageExporter.h"

#include <QString>

namespace Quorvane {

// The application shell's exporters and printers: the web page jobs, plus the source text printed
// without a web view.
class DocumentExporter : public WebPageExporter {
public:
    // The text in a fixed font, through the print dialog.
    virtual void printSource(const QString& text, const QString& title) = 0;
};

} // namespace Quorvane
