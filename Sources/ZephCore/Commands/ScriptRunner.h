#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ZephCore {

// A browser-tab script and what it asks for, so that a runner which cannot execute the text
// itself can still do what it says.
struct BrowserScript {
    std::string text;
    std::string browser;
    // The text a tab's address must contain; nothing when the script does not look at addresses.
    std::optional<std::string> urlPattern;
    // Texts a tab's title may contain. Empty alternatives are left out: they match nothing.
    std::vector<std::string> titleAlternatives;
    std::string targetUrl;

    bool operator==(const BrowserScript&) const = default;
};

// The script could not run, or reported an error; what() is its description.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs browser-tab scripts: brings the browser forward on a matching tab, or opens the target.
class ScriptRunner {
public:
    virtual ~ScriptRunner() = default;

    // Returns once the script has finished; throws ScriptError when it could not do its work.
    virtual void run(const BrowserScript& script) = 0;
};

} // namespace ZephCore
