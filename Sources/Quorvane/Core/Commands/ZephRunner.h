#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace Quorvane {

class WindowCommandContext;

// Zephkeys runs from the window and the scratch pane they type into. Reports land on the tab that
// started the run, or nowhere when it is gone.
class ZephRunner final {
public:
    explicit ZephRunner(WindowCommandContext& window)
        : window_(window)
    {
    }
    ZephRunner(const ZephRunner&) = delete;
    ZephRunner& operator=(const ZephRunner&) = delete;

    static constexpr QStringView zephNotFound
        = u"zeph binary not found. Run the top-level build.sh, install Harrowfen's Stream Deck plugin, or "
          u"place zeph at /usr/local/bin/zeph.";
    // Beside this program, /usr/local/bin/zeph, /usr/bin/zeph, ~/.local/bin/zeph.
    static std::vector<QString> defaultZephCandidates();
    // Replaces the places zeph is looked for (tests).
    void setZephCandidates(std::vector<QString> candidates) { zephCandidates_ = std::move(candidates); }
    std::optional<QString> findZephBinary() const;
    // Focuses the scratch pane and, 80 ms later, starts `zeph keys <keys>`; returns at once.
    void runZephKeys(const QString& keys);
    // The scratch pane's text of the active tab.
    void setScratchText(QString text);

private:
    WindowCommandContext& window_;
    std::optional<std::vector<QString>> zephCandidates_;
};

} // namespace Quorvane
