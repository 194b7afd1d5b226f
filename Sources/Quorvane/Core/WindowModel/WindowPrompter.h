#pragma once

#include "Quorvane/Core/Editor/ColorText.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

namespace Quorvane {

// The window's modal questions: warning alerts and the save panel.
class WindowPrompter {
public:
    virtual ~WindowPrompter() = default;

    // True only when the user chose `confirmTitle`, the first button.
    virtual bool confirm(const QString& message, const QString& informativeText, const QString& confirmTitle,
        const QString& cancelTitle)
        = 0;
    // An alert with one text field that starts with `text`; the field's text when the user chose
    // `confirmTitle`, else none.
    virtual std::optional<QString> requestText(const QString& message, const QString& informativeText,
        const QString& confirmTitle, const QString& cancelTitle, const QString& text,
        const QString& placeholder)
        = 0;
    // The JSONPath / XPath prompt: a text alert with "Jump" and "Cancel" whose field is wide enough
    // for a path.
    virtual std::optional<QString> requestPathExpression(const QString& message,
        const QString& informativeText, const QString& text, const QString& placeholder)
    {
        return requestText(
            message, informativeText, QStringLiteral("Jump"), QStringLiteral("Cancel"), text, placeholder);
    }
    // A save panel titled `title`, opened on `proposed` (a folder and a file name); the chosen
    // file, or none when the user cancelled.
    virtual std::optional<QUrl> chooseSaveLocation(const QString& title, const QUrl& proposed) = 0;
    // The save panel with its own button title, offering only files ending in ".`suffix`" when given.
    virtual std::optional<QUrl> chooseExportLocation(const QString& title, const QString& /*buttonTitle*/,
        const QUrl& proposed, const std::optional<QString>& /*suffix*/)
    {
        return chooseSaveLocation(title, proposed);
    }
    // An open panel for one image file; none when the user cancelled. A prompter without panels
    // answers as a cancelled one.
    virtual std::optional<QUrl> chooseImageFile(const QString& /*title*/, const QString& /*buttonTitle*/)
    {
        return std::nullopt;
    }
    // The open panel: several files, no folders. The chosen files in the panel's order; empty when
    // the user cancelled or the prompter has no panels.
    virtual std::vector<QUrl> chooseFilesToOpen(const QString& /*title*/) { return {}; }
    // The "Choose color" alert with the colour picker; none for Cancel.
    virtual std::optional<RGBColor> chooseColor(const RGBColor& /*initial*/) { return std::nullopt; }
    // The "Export Pageless PDF" alert with its width field (digits only) starting at `initialWidth`;
    // the field's text for Continue, none for Cancel.
    virtual std::optional<QString> requestPagelessPDFWidth(const QString& /*initialWidth*/)
    {
        return std::nullopt;
    }
    // The "Edit byte" alert with its offset field (starting at `offset`) and value field; both
    // texts for Apply, none for Cancel.
    virtual std::optional<std::pair<QString, QString>> requestByteEdit(const QString& /*offset*/)
    {
        return std::nullopt;
    }
    // The "Apply SVG transform" alert: its field trimmed, none for Cancel or an empty field.
    virtual std::optional<QString> requestSVGTransform() { return std::nullopt; }
};

} // namespace Quorvane
