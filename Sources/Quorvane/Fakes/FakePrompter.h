#pragma once

#include "Quorvane/Core/Editor/ColorText.h"
#include "Quorvane/Core/WindowModel/WindowPrompter.h"

#include <QString>
#include <QUrl>

#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace QuorvaneFakes {

// One question the window asked, with what it showed.
struct Prompt {
    enum class Kind {
        confirm,
        text,
        saveLocation,
        exportLocation,
        imageFile,
        filesToOpen,
        color,
        pagelessPDFWidth,
        byteEdit,
        svgTransform
    };

    Kind kind = Kind::confirm;
    QString message {}; // an alert's message, or a panel's title
    QString informativeText {};
    QString confirmTitle {}; // the first button, or a panel's button
    QString cancelTitle {};
    QString text {}; // what a field starts with: the typed text, the width, the byte offset
    QString placeholder {};
    QUrl proposed {}; // the file a save panel proposes
    std::optional<QString> suffix {};
    std::optional<Quorvane::RGBColor> initialColor {};
};

// Answers the window's questions from a script and records each one; a question with no scripted
// answer is cancelled, as a user would.
class FakePrompter : public Quorvane::WindowPrompter {
public:
    // The line `asked` records for a prompt; a null text records nothing.
    using Transcript = std::function<QString(const Prompt&)>;

    // Without a transcript, `asked` holds each prompt's non-empty texts joined by " | ".
    explicit FakePrompter(Transcript transcript = {});

    bool confirm(const QString& message, const QString& informativeText, const QString& confirmTitle,
        const QString& cancelTitle) override;
    std::optional<QString> requestText(const QString& message, const QString& informativeText,
        const QString& confirmTitle, const QString& cancelTitle, const QString& text,
        const QString& placeholder) override;
    std::optional<QUrl> chooseSaveLocation(const QString& title, const QUrl& proposed) override;
    std::optional<QUrl> chooseExportLocation(const QString& title, const QString& buttonTitle,
        const QUrl& proposed, const std::optional<QString>& suffix) override;
    std::optional<QUrl> chooseImageFile(const QString& title, const QString& buttonTitle) override;
    std::vector<QUrl> chooseFilesToOpen(const QString& title) override;
    std::optional<Quorvane::RGBColor> chooseColor(const Quorvane::RGBColor& initial) override;
    std::optional<QString> requestPagelessPDFWidth(const QString& initialWidth) override;
    std::optional<std::pair<QString, QString>> requestByteEdit(const QString& offset) override;
    std::optional<QString> requestSVGTransform() override;

    // Confirmations take `answers` in order, then `answer`.
    std::deque<bool> answers;
    bool answer = false;
    // Text requests take `typedAnswers` in order, then `typed`.
    std::deque<std::optional<QString>> typedAnswers;
    std::optional<QString> typed;
    std::optional<QUrl> saveLocation;
    std::optional<QUrl> exportTo;
    std::optional<QUrl> image;
    std::vector<QUrl> chosen;
    std::optional<Quorvane::RGBColor> color;
    std::optional<QString> pagelessWidth;
    std::optional<std::pair<QString, QString>> byteEdit;
    std::optional<QString> transform;

    // Runs once, at the next question, while it is up: what the event loop of a modal question
    // may do meanwhile (a forwarded open, a closed tab).
    std::function<void(const Prompt&)> whileAsked;

    // Every prompt shown, in order.
    std::vector<Prompt> prompts;
    // The transcript's line for each prompt that has one.
    std::vector<QString> asked;

private:
    void record(Prompt prompt);

    Transcript transcript_;
};

} // namespace QuorvaneFakes
