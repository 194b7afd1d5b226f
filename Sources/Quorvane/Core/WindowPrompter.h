#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace Quorvane {

// The window's modal questions: warning alerts and the save panel.
class WindowPrompter {
public:
    virtual ~WindowPrompter() = default;

    // True only when the user chose `confirmTitle`, the first button.
    virtual bool confirm(const QString& message, const QString& informativeText, const QString& confirmTitle,
                         const QString& cancelTitle) = 0;
    // An alert with one text field that starts with `text`; the field's text when the user chose
    // `confirmTitle`, else none.
    virtual std::optional<QString> requestText(const QString& message, const QString& informativeText,
                                               const QString& confirmTitle, const QString& cancelTitle,
                                               const QString& text, const QString& placeholder) = 0;
    // A save panel titled `title`, opened on `proposed` (a folder and a file name); the chosen
    // file, or none when the user cancelled.
    virtual std::optional<QUrl> chooseSaveLocation(const QString& title, const QUrl& proposed) = 0;
};

} // namespace Quorvane
