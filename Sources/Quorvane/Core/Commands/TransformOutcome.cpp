/*
 * Runs one transform over a text and packs the result or the error into a single value. The quick
 * path and the full path share the same run and differ in their output limit. When the quick path
 * gives nothing, the text needs the full run, which the background path puts on a worker.
 */
#include "Quorvane/Core/Commands/TransformOutcome.h"

#include "Quorvane/Core/Base/BackgroundRunner.h"

#include "ZephCore/TransformEngine/TextTransform.h"

namespace Quorvane {

namespace {

// The run with this output limit; `tooLarge` tells whether the result passed it.
TransformOutcome run(
    const ZephCore::TextTransform& transform, const QString& text, std::size_t outputLimit, bool& tooLarge)
{
    TransformOutcome outcome;
    ZephCore::TransformOptions options;
    options.outputLimit = outputLimit;
    outcome.failure = BackgroundRunner::failureOf([&] {
        try {
            outcome.text = QString::fromStdString(transform.transform(text.toStdString(), options));
        } catch (const ZephCore::TransformError& error) {
            // The rethrow still hands the error to failureOf; the flag lets atOnce return none for
            // a result past 1,048,576 bytes instead of a failure.
            tooLarge = error.kind() == ZephCore::TransformError::Case::outputTooLarge;
            throw;
        }
    });
    return outcome;
}

} // namespace

std::optional<TransformOutcome> TransformOutcome::atOnce(
    const ZephCore::TextTransform& transform, const QString& text)
{
    if (text.size() > immediateLength)
        return std::nullopt;
    bool tooLarge = false;
    TransformOutcome outcome = run(transform, text, immediateOutputLimit, tooLarge);
    return tooLarge ? std::nullopt : std::optional(std::move(outcome));
}

TransformOutcome TransformOutcome::inFull(const ZephCore::TextTransform& transform, const QString& text)
{
    // Not read here: passing this limit stays an ordinary failure.
    bool tooLarge = false;
    return run(transform, text, ZephCore::defaultTransformOutputLimit, tooLarge);
}

void TransformOutcome::inBackground(BackgroundRunner& runner, QObject* context,
    std::shared_ptr<const ZephCore::TextTransform> transform, const QString& text,
    std::function<void(TransformOutcome)> done)
{
    // Shared by both closures: the worker fills it, then `done` takes the outcome out.
    auto outcome = std::make_shared<TransformOutcome>();
    runner.run([transform = std::move(transform), text, outcome] { *outcome = inFull(*transform, text); },
        context, [outcome, done = std::move(done)] { done(std::move(*outcome)); });
}

} // namespace Quorvane
