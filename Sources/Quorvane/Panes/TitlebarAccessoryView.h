#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

class QToolButton;

namespace Quorvane {

class CommandBus;
class SettingsStore;

// The five buttons at the top right of the main window: the stay-on-top pin, Find, Zoom Out,
// Zoom In and the JSONPath / XPath prompt. Qt cannot put widgets in the window manager's title
// bar, so they sit in the menu bar's corner, where immersive preview leaves them visible.
class TitlebarAccessoryView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int height = 28;

    TitlebarAccessoryView(CommandBus& bus, SettingsStore& settings, QWidget* parent = nullptr);

    // Whether the pin shows as on; mirrors the stored preference, not the window's level.
    bool pinned() const { return pinned_; }
    QToolButton* pinButton() const { return pin_; }
    // Stores the negation of the stored preference and announces it.
    void togglePin();

    // A bundled symbol (Resources/NAME.svg, drawn into images at build time) in `colour`.
    static QIcon symbol(const QString& name, const QColor& colour);
    // A bundled symbol in its own colours.
    static QIcon picture(const QString& name);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setPinned(bool pinned);

    CommandBus& bus_;
    SettingsStore& settings_;
    QToolButton* pin_ = nullptr;
    bool pinned_ = false;
};

} // namespace Quorvane
