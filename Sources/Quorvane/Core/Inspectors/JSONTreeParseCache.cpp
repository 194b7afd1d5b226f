#include "Quorvane/Core/Inspectors/JSONTreeParseCache.h"

#include "Platform/Unicode.h"
#include "Quorvane/Core/Base/BackgroundRunner.h"

#include <QPointer>

#include <algorithm>

namespace Quorvane {

namespace {

std::shared_ptr<const ZephCore::JSONParseResult> parsed(const QString& text)
{
    return std::make_shared<const ZephCore::JSONParseResult>(
        ZephCore::JSONStructuredParser::parse(text.toStdString()));
}

bool exceedsImmediateLimit(const QString& text)
{
    // A cluster holds at least one unit, so a short text needs no counting.
    if (text.size() <= JSONTreeParseCache::immediateParseLimit)
        return false;
    const std::u16string_view units(
        reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
    return Platform::graphemeCountUpTo(units, JSONTreeParseCache::immediateParseLimit + 1)
        > JSONTreeParseCache::immediateParseLimit;
}

} // namespace

JSONTreeParseCache::JSONTreeParseCache(BackgroundRunner* runner, QObject* parent)
    : QObject(parent)
    , ownRunner_(runner ? nullptr : std::make_unique<ThreadPoolRunner>())
    , runner_(runner ? runner : ownRunner_.get())
{
}

JSONTreeParseCache::~JSONTreeParseCache() = default;

void JSONTreeParseCache::publish(std::shared_ptr<const ZephCore::JSONParseResult> result, bool parsing)
{
    // The order keeps "parsing implies no result" true between the two announcements.
    if (parsing && !isParsing_) {
        isParsing_ = true;
        emit isParsingChanged();
    }
    if (result_ != result) {
        result_ = std::move(result);
        emit resultChanged();
    }
    if (!parsing && isParsing_) {
        isParsing_ = false;
        emit isParsingChanged();
    }
}

void JSONTreeParseCache::scheduleParse(const QString& text)
{
    if (text.isEmpty()) {
        scheduledSource_.clear();
        publish(nullptr, false);
        return;
    }
    if (text == scheduledSource_ && result_ && !isParsing_)
        return;
    scheduledSource_ = text;
    const std::int64_t generation = ++parseGeneration_;
    const auto kept = std::find_if(
        setAside_.begin(), setAside_.end(), [&text](const SetAside& aside) { return aside.text == text; });
    if (kept != setAside_.end()) {
        std::shared_ptr<const ZephCore::JSONParseResult> result = std::move(kept->result);
        setAside_.erase(kept);
        publish(std::move(result), false);
        return;
    }
    if (exceedsImmediateLimit(text)) {
        publish(nullptr, true);
        // The parse starts only once this call has returned and the window has drawn its pending state.
        QMetaObject::invokeMethod(
            this, [this, text, generation] { startDeferredParse(text, generation); }, Qt::QueuedConnection);
        return;
    }
    publish(parsed(text), false);
}

void JSONTreeParseCache::startDeferredParse(const QString& text, std::int64_t generation)
{
    // A superseded parse still runs, as cancelling only marks it; its outcome is dropped below.
    auto outcome = std::make_shared<std::shared_ptr<const ZephCore::JSONParseResult>>();
    runner_->run([outcome, text] { *outcome = parsed(text); }, this,
        [this, outcome, text, generation] {
            if (generation == parseGeneration_ && text == scheduledSource_)
                publish(std::move(*outcome), false);
        });
}

void JSONTreeParseCache::invalidate()
{
    // Only a long text's outcome is worth its memory: a short one is parsed again at once.
    if (result_ && !isParsing_ && exceedsImmediateLimit(scheduledSource_)) {
        setAside_.insert(setAside_.begin(), SetAside { scheduledSource_, result_ });
        if (setAside_.size() > setAsideLimit)
            setAside_.pop_back();
    }
    scheduledSource_.clear();
    publish(nullptr, false);
    ++parseGeneration_;
}

void JSONTreeParseCache::keepSetAsideOnlyFor(const std::vector<QString>& texts)
{
    std::erase_if(setAside_, [&texts](const SetAside& aside) {
        return std::none_of(
            texts.begin(), texts.end(), [&aside](const QString& text) { return aside.text == text; });
    });
}

} // namespace Quorvane
