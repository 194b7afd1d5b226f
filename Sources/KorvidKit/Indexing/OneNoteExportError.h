#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace KorvidKit {

// The one error of the OneNote indexing, search and open layer. `what()` is the complete message
// for the user; front ends print it unchanged.
class OneNoteExportError : public std::runtime_error {
public:
    enum class Case {
        sourcesNotFound, // payload: the sources folder that does not exist
        sqlite, // payload: the message of the failed SQLite operation
        exportFailed, // payload: a complete message, shown as it is
        dataHomeNotConfigured, // no payload
    };

    static OneNoteExportError sourcesNotFound(std::string path)
    {
        return { Case::sourcesNotFound, "OneNote sources directory not found: " + path, std::move(path) };
    }
    static OneNoteExportError sqlite(std::string message)
    {
        return { Case::sqlite, "sqlite: " + message, std::move(message) };
    }
    static OneNoteExportError exportFailed(std::string message)
    {
        return { Case::exportFailed, message, message };
    }
    static OneNoteExportError dataHomeNotConfigured()
    {
        return { Case::dataHomeNotConfigured,
            "no data home configured \u2014 use --index / --html-export, set KORVID_DATA, or create "
            "~/.korvid",
            std::nullopt };
    }

    Case errorCase() const noexcept { return case_; }
    // The text the error was made with, exactly as given; none for `dataHomeNotConfigured`.
    const std::optional<std::string>& payload() const noexcept { return payload_; }
    // The user-facing message; the same text as `what()`.
    std::string description() const { return what(); }

private:
    OneNoteExportError(Case errorCase, const std::string& description, std::optional<std::string> payload)
        : std::runtime_error(description)
        , case_(errorCase)
        , payload_(std::move(payload))
    {
    }

    Case case_;
    std::optional<std::string> payload_;
};

} // namespace KorvidKit
