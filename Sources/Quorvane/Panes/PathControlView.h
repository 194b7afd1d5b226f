#pragma once

#include <QUrl>
#include <QWidget>

#include <optional>
#include <vector>

class QMenu;
class QToolButton;

namespace Platform {
class Clipboard;
class ItemRevealer;
} // namespace Platform

namespace Quorvane {

class ProcessLauncher;

// The current file's location as a clickable breadcrumb: one flat button per folder and the
// file last. Middle folders give way to "…" when the row is narrow. A click on the file copies
// its full path; a click on a folder opens the "File Path" menu (open, reveal, copy).
class PathControlView final : public QWidget {
    Q_OBJECT

public:
    // What the breadcrumb reaches outside the app.
    struct Services {
        Platform::Clipboard* clipboard = nullptr;
        ProcessLauncher* launcher = nullptr; // xdg-open
        Platform::ItemRevealer* revealer = nullptr; // the file manager; none opens the folder instead
        QString home;
        QString currentDirectory;
    };

    explicit PathControlView(Services services, QWidget* parent = nullptr);

    const std::optional<QUrl>& url() const { return url_; }
    // Rebuilds the segments when the file changed; none shows an empty control.
    void setUrl(const std::optional<QUrl>& url);

    // The segment buttons, root first, the file last (hidden ones included).
    const std::vector<QToolButton*>& segmentButtons() const { return segments_; }
    // A click on segment `index`: the last copies the path, any other opens the menu.
    void pathClicked(std::size_t index);
    // The "File Path" menu for the current file; none without a file.
    std::unique_ptr<QMenu> makeMenu();

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    void copy(const QString& text);
    void openFile();
    void reveal();

    Services services_;
    std::optional<QUrl> url_;
    std::vector<QToolButton*> segments_;
    std::vector<QWidget*> separators_;
    QToolButton* ellipsis_ = nullptr;
};

} // namespace Quorvane
