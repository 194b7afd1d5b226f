/*
 * Stands in for the window's modal questions without showing any. Each question is first passed to
 * record(), which keeps it and may run a hook, and only then is the preset answer read, so the
 * hook can still change that answer. Confirmations and typed texts draw on a queue before their
 * standing answer; the other questions return one preset value each time.
 */
#include "Quorvane/Fakes/FakePrompter.h"

#include <QStringList>

#include <utility>

using namespace Qt::StringLiterals;

namespace QuorvaneFakes {

namespace {

// Joins the texts that are not empty, in the fixed order of the list below. An export titled
// "Export" with button "Save", proposed file /tmp/a.pdf and suffix "pdf" gives "Export | Save |
// a.pdf | pdf": the folder is dropped.
QString everyText(const Prompt& prompt)
{
    QStringList texts;
    for (const QString& text :
        { prompt.message, prompt.informativeText, prompt.confirmTitle, prompt.cancelTitle, prompt.text,
            prompt.placeholder, prompt.proposed.fileName(), prompt.suffix.value_or(QString()) }) {
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts.join(u" | "_s);
}

// The queue's first answer, taken from it, else the standing one.
template <typename T> T next(std::deque<T>& queue, const T& otherwise)
{
    // With true and false queued and a standing answer of true, three confirmations return true,
    // false and true. The standing answer is never used up.
    T answer = otherwise;
    if (!queue.empty()) {
        answer = queue.front();
        queue.pop_front();
    }
    return answer;
}

} // namespace

// An empty transcript is replaced by everyText, so record() can call transcript_ without testing
// it.
FakePrompter::FakePrompter(Transcript transcript)
    : transcript_(transcript ? std::move(transcript) : Transcript(everyText))
{
}

bool FakePrompter::confirm(const QString& message, const QString& informativeText,
    const QString& confirmTitle, const QString& cancelTitle)
{
    record({ .kind = Prompt::Kind::confirm,
        .message = message,
        .informativeText = informativeText,
        .confirmTitle = confirmTitle,
        .cancelTitle = cancelTitle });
    return next(answers, answer);
}

std::optional<QString> FakePrompter::requestText(const QString& message, const QString& informativeText,
    const QString& confirmTitle, const QString& cancelTitle, const QString& text, const QString& placeholder)
{
    record({ .kind = Prompt::Kind::text,
        .message = message,
        .informativeText = informativeText,
        .confirmTitle = confirmTitle,
        .cancelTitle = cancelTitle,
        .text = text,
        .placeholder = placeholder });
    return next(typedAnswers, typed);
}

std::optional<QUrl> FakePrompter::chooseSaveLocation(const QString& title, const QUrl& proposed)
{
    record({ .kind = Prompt::Kind::saveLocation, .message = title, .proposed = proposed });
    return saveLocation;
}

std::optional<QUrl> FakePrompter::chooseExportLocation(const QString& title, const QString& buttonTitle,
    const QUrl& proposed, const std::optional<QString>& suffix)
{
    record({ .kind = Prompt::Kind::exportLocation,
        .message = title,
        .confirmTitle = buttonTitle,
        .proposed = proposed,
        .suffix = suffix });
    return exportTo;
}

std::optional<QUrl> FakePrompter::chooseImageFile(const QString& title, const QString& buttonTitle)
{
    record({ .kind = Prompt::Kind::imageFile, .message = title, .confirmTitle = buttonTitle });
    return image;
}

std::vector<QUrl> FakePrompter::chooseFilesToOpen(const QString& title)
{
    record({ .kind = Prompt::Kind::filesToOpen, .message = title });
    return chosen;
}

std::optional<Quorvane::RGBColor> FakePrompter::chooseColor(const Quorvane::RGBColor& initial)
{
    record({ .kind = Prompt::Kind::color, .initialColor = initial });
    return color;
}

std::optional<QString> FakePrompter::requestPagelessPDFWidth(const QString& initialWidth)
{
    record({ .kind = Prompt::Kind::pagelessPDFWidth, .text = initialWidth });
    return pagelessWidth;
}

std::optional<std::pair<QString, QString>> FakePrompter::requestByteEdit(const QString& offset)
{
    record({ .kind = Prompt::Kind::byteEdit, .text = offset });
    return byteEdit;
}

std::optional<QString> FakePrompter::requestSVGTransform()
{
    record({ .kind = Prompt::Kind::svgTransform });
    return transform;
}

void FakePrompter::record(Prompt prompt)
{
    // A transcript that returns a null string keeps the question out of asked, but prompts still
    // receives it, so the two lists may differ in length.
    if (QString line = transcript_(prompt); !line.isNull())
        asked.push_back(std::move(line));
    prompts.push_back(prompt);
    // The hook is cleared before it runs, so it fires for one question only: a question it raises
    // itself does not call it again, and it may set a new hook for the next one. It gets the local
    // prompt, which stays valid even if such a nested question makes prompts grow.
    if (const std::function<void(const Prompt&)> meanwhile = std::exchange(whileAsked, nullptr))
        meanwhile(prompt);
}

} // namespace QuorvaneFakes
