#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace ZephCore {
class TextTransform;
}

namespace Quorvane {

class BackgroundRunner;

// What a transform of the window's text gave: its result, or the failure's message.
struct TransformOutcome {
    QString text;
    std::optional<QString> failure;

    bool operator==(const TransformOutcome&) const = default;

    // Texts up to this many UTF-16 units are transformed on the window's thread...
    static constexpr qsizetype immediateLength = 16'384;
    // ...while their result stays within this many bytes: nested JSON grows by its depth, so a
    // short text may still pretty-print to the output limit, seconds of work. Both keep the
    // worst short text (nested JSON, a tag of many attributes) to a few tens of milliseconds.
    static constexpr std::size_t immediateOutputLimit = std::size_t { 1 } << 20;

    // The outcome made now, or none when the text or its result is too large for the window's thread.
    static std::optional<TransformOutcome> atOnce(
        const ZephCore::TextTransform& transform, const QString& text);
    // The whole run, up to the transforms' own output limit: for a worker.
    static TransformOutcome inFull(const ZephCore::TextTransform& transform, const QString& text);
    // inFull on a worker of `runner`; `done` gets the outcome on the main thread unless `context`
    // is gone by then.
    static void inBackground(BackgroundRunner& runner, QObject* context,
        std::shared_ptr<const ZephCore::TextTransform> transform, const QString& text,
        std::function<void(TransformOutcome)> done);
};

} // namespace Quorvane
