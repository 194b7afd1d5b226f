#pragma once

#include "Quorvane/Core/Document/DecodedTextEncoding.h"
#include "Quorvane/Core/Document/DiskVersion.h"

#include <QString>
#include <QStringView>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace Quorvane {

// The originating window's frame in global display coordinates: origin at the top-left corner of
// the primary display, y growing downwards.
struct OriginFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const OriginFrame&) const = default;
};

// Which return buttons the window offers, and so which result can come back.
enum class OutputBehavior {
    copyOnly, // Copy beside Cancel
    pasteBack, // Copy and Paste Back beside Cancel
    viewOnly, // Cancel alone
};

QString rawValue(OutputBehavior behavior);
// Exactly "copyOnly", "pasteBack" or "viewOnly".
std::optional<OutputBehavior> outputBehaviorFromRawValue(QStringView raw);

// How the launch supplied its content. The two last are the non-file sources: their tab is
// ephemeral and the session is neither restored nor saved.
enum class InvocationSource { defaultLaunch, file, inputFile, inputStdin, payload };

// A JSON launch payload that cannot be decoded; what() says why.
class PayloadDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Everything one launch hands to the application. A default-constructed payload is the launch
// without content. Fields from `sourceFileURL` on exist only inside the process.
struct InvocationPayload {
    QString sourceText;
    // An AppMode raw value or "hex"; not validated here.
    QString mode = QStringLiteral("auto");
    std::optional<QString> preferredTransform;
    OutputBehavior outputBehavior = OutputBehavior::copyOnly;
    std::optional<QString> originatingAppBundleId;
    std::optional<QString> originatingWindowTitle;
    std::optional<OriginFrame> originFrame;
    std::optional<QString> initialFragment;

    std::optional<QUrl> sourceFileURL;
    // The launch file as read, for the first save's check that nothing else wrote it since.
    std::optional<DiskVersion> sourceFileVersion;
    // The bytes when the content did not decode as text.
    std::optional<std::vector<std::uint8_t>> sourceBytes;
    // Set exactly when sourceTextRawBytes is.
    std::optional<DecodedTextEncoding> sourceTextEncoding;
    // The bytes as read, beside a decoded sourceText.
    std::optional<std::vector<std::uint8_t>> sourceTextRawBytes;
    std::optional<bool> alwaysOnTopOverride;
    bool launchedViaCLI = false;
    // The mode came from --mode or the stored default mode, not from the launch's reading of its
    // file (a detected mode, or the hex view of bytes that did not decode).
    bool modeGiven = false;
    InvocationSource invocationSource = InvocationSource::defaultLaunch;
    // The file at sourceFileURL is left for the window to read; the text and bytes are empty.
    bool deferSourceFileLoad = false;
    // Neither forwards, nor restores, nor saves the session.
    bool ephemeralSession = false;

    bool operator==(const InvocationPayload&) const = default;

    // Whether the window must open the launch's document as a tab.
    bool carriesInitialDocument() const;

    // The JSON launch payload (UTF-8): "sourceText", "mode" and "outputBehavior" are required;
    // an optional key may be absent or null. Unknown keys are ignored; the in-process fields take
    // their defaults. Throws PayloadDecodingError.
    static InvocationPayload decodeJSON(std::span<const std::uint8_t> json);
    // The eight envelope keys in their fixed order, optional ones only when set.
    std::string encodeJSON() const;
};

} // namespace Quorvane
