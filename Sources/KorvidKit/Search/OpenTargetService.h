#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {
class DesktopApplications;
class FileManager;
class ItemRevealer;
class ProgramLauncher;
} // namespace Platform

namespace KorvidKit {

enum class OpenTarget { system, browser, quorvane, finder };
std::string_view rawValue(OpenTarget target);
std::optional<OpenTarget> openTargetFromRawValue(std::string_view text);

// What an open asks of Quorvane, as JSON with sorted keys and absent fields left out.
struct QuorvaneOpenPayload {
    struct Metadata {
        std::optional<std::string> fragment {};
        std::optional<std::int64_t> offset {};
        std::int64_t documentID = 0;
        std::string title {};
        std::string taxonomyPath {};
        std::optional<std::string> searchQuery {};

        bool operator==(const Metadata&) const = default;
    };

    std::string mode {};
    std::string inputFile {};
    std::string outputBehavior {};
    Metadata metadata {};

    bool operator==(const QuorvaneOpenPayload&) const = default;
};
// "{}" when a text is not UTF-8.
std::string encodeJson(const QuorvaneOpenPayload& payload);
// Throws Platform::JsonReadError for text that is not such a payload.
QuorvaneOpenPayload decodeQuorvaneOpenPayloadJson(std::string_view text);

// The desktop services an open goes through; every program they start gets /dev/null for its
// standard input and output.
struct OpenTargetDesktop {
    Platform::DesktopApplications& applications;
    Platform::ItemRevealer& revealer;
    Platform::ProgramLauncher& launcher;
};

// Opens one indexed document at its exported page. Each call opens the index and closes it
// again; failures are OneNoteExportError, or the platform's LaunchError for a program that
// cannot start.
namespace OpenTargetService {

// How long a launched Quorvane may take to refuse its arguments; still running counts as success.
constexpr std::chrono::milliseconds quorvaneEarlyExitWait { 2000 };

// The payload JSON with `payloadOnly`; otherwise opens the page and gives nothing.
std::optional<std::string> open(std::int64_t documentID, const std::filesystem::path& indexURL,
    const std::filesystem::path& dataRoot, OpenTarget with, const std::optional<std::string>& fragment,
    std::optional<std::int64_t> offset, const std::optional<std::string>& searchQuery, bool payloadOnly,
    const Platform::FileManager& fileManager, const OpenTargetDesktop& desktop);
// The page's file URL with the document's anchor; the file need not exist.
std::string copyURL(std::int64_t documentID, const std::filesystem::path& indexURL,
    const std::filesystem::path& dataRoot, const Platform::FileManager& fileManager);
std::string copyMarkdownLink(std::int64_t documentID, const std::filesystem::path& indexURL,
    const std::filesystem::path& dataRoot, const Platform::FileManager& fileManager);

// "file://" and the path, with space, "#", "?", "%", controls and non-ASCII bytes percent-encoded,
// then "#" and the anchor as given (a leading "#" dropped) unless the anchor is blank.
std::string fileURLString(const std::filesystem::path& file, const std::optional<std::string>& anchor);
// The first executable file named so in the PATH folders, /usr/local/bin or ~/.local/bin. Only
// an absolute path counts, so a program in the caller's folder is never run.
std::optional<std::filesystem::path> locateExecutable(
    std::string_view name, const Platform::FileManager& fileManager);
std::string quorvaneLaunchError(int terminationStatus, std::string_view detail);

} // namespace OpenTargetService

} // namespace KorvidKit
