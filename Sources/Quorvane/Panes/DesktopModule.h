#pragma once

#include "Platform/ItemRevealer.h"

#include <QString>
#include <QStringList>

#include <memory>

class QPrinter;
class QWidget;

namespace Platform {
class DesktopApplications;
} // namespace Platform

namespace Quorvane {

class PrintDialogRunner;

// Printing and the desktop's applications and file manager (through GIO) live in a library of
// their own that the program loads the first time one of them is used: a window that never
// prints, reveals a file or follows a link never maps the print system or GIO. This header is all
// the program and the library share; it holds no code the library would have to link.
class DesktopModule {
public:
    // Raised whenever this header changes in a way the library must follow.
    static constexpr int interfaceVersion = 1;
    // The library's one exported function: `DesktopModule* quorvaneDesktopModule(int interfaceVersion)`,
    // none when the versions differ.
    static constexpr const char* entryPoint = "quorvaneDesktopModule";
    // The library's file name, beside the program in the build tree.
    static constexpr const char* fileName = "libQuorvaneDesktop.so";

    virtual ~DesktopModule() = default;
    // The desktop's print dialog over `printer`; true when the user confirmed.
    virtual bool runPrintDialog(QPrinter& printer, QWidget* parent) = 0;
    // The text in the fixed font on the printer the dialog sets up; nothing when it is cancelled.
    virtual void printSource(const QString& text, const QString& title, PrintDialogRunner& dialog) = 0;
    // The desktop's applications as they are now.
    virtual std::unique_ptr<Platform::DesktopApplications> makeDesktopApplications() = 0;
    virtual std::unique_ptr<Platform::ItemRevealer> makeItemRevealer() = 0;
};

// Finds and loads the library once; later calls give the same answer.
namespace DesktopModuleLoader {

struct Result {
    DesktopModule* module = nullptr;
    QString error; // why there is no module, for the user
};

// The library already in the process (a test linked it), else the first of the places the web
// engine's library is looked for that loads; none with `error()` saying why.
DesktopModule* module();
QString error();
// The first candidate that loads, or why none did.
Result load(const QStringList& candidates);

} // namespace DesktopModuleLoader

// The file manager, reached through the library when first asked; false when it cannot be loaded.
class DesktopItemRevealer final : public Platform::ItemRevealer {
public:
    bool showItems(const std::vector<std::string>& uris) override;

private:
    std::unique_ptr<Platform::ItemRevealer> revealer_;
};

} // namespace Quorvane
