#pragma once

#include "Quorvane/Core/Document/SharedBytes.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <stdexcept>
#include <vector>

namespace Quorvane {

// The binary format engine's output formats.
enum class OutputFormat { tree, json, markdown, html };

// The binary format engine as the app calls it. The library's adapter, KorvidFormatEngine,
// implements it.
class FormatEngine {
public:
    virtual ~FormatEngine() = default;

    // Reads the whole file and renders its result tree. With no identifier the engine detects the
    // format. Throws the engine's errors, whose what() is the text shown to the user.
    virtual QString render(
        const QUrl& fileURL, OutputFormat format, const std::optional<QString>& specIdentifier) const = 0;
    // Parses the bytes, detecting their format, and names it (a spec's format or an extractor's
    // name). Throws when no format takes them. The whole parse runs in the call.
    virtual QString detect(const SharedBytes& bytes) const = 0;
    // The format the engine's signature tests find in the bytes, without parsing them; none when
    // nothing claims them. An engine without signature tests answers by a whole detection.
    virtual std::optional<QString> recognize(const SharedBytes& bytes) const
    {
        try {
            return detect(bytes);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    // The spec and extractor names a format picker offers, sorted.
    virtual std::vector<QString> availableFormats() const = 0;
};

// Thrown by MissingFormatEngine.
class FormatEngineUnavailable : public std::runtime_error {
public:
    FormatEngineUnavailable()
        : std::runtime_error("no format engine")
    {
    }
};

// An engine that knows no format, for callers that must run without one (tests): every render
// and detection fails with "no format engine".
class MissingFormatEngine final : public FormatEngine {
public:
    QString render(const QUrl& fileURL, OutputFormat format,
        const std::optional<QString>& specIdentifier) const override;
    QString detect(const SharedBytes& bytes) const override;
    std::vector<QString> availableFormats() const override { return {}; }
};

} // namespace Quorvane
