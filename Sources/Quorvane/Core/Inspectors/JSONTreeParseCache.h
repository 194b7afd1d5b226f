#pragma once

#include "ZephCore/StructuredParsers/JSONStructuredParser.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

namespace Quorvane {

class BackgroundRunner;

// The window's one parse of the JSON it shows. A short text is parsed inside the scheduling
// call; a longer one after that call has returned, on a worker thread, and its outcome is
// published on the main thread only if it still belongs to the latest scheduled text.
class JSONTreeParseCache final : public QObject {
    Q_OBJECT

public:
    // Texts of more user-perceived characters are parsed after the scheduling call returns.
    static constexpr std::int64_t immediateParseLimit = 256'000;

    // `runner` does the deferred parses; without one the application's thread pool does.
    explicit JSONTreeParseCache(BackgroundRunner* runner = nullptr, QObject* parent = nullptr);
    ~JSONTreeParseCache() override;

    // The outcome on show, shared read-only by every view and the path bar; null for none.
    const std::shared_ptr<const ZephCore::JSONParseResult>& result() const { return result_; }
    bool isParsing() const { return isParsing_; }
    const QString& scheduledSource() const { return scheduledSource_; }
    std::int64_t parseGeneration() const { return parseGeneration_; }

    void setRunner(BackgroundRunner& runner) { runner_ = &runner; }

    void scheduleParse(const QString& text);
    // Forgets the text and the outcome; a pending parse will publish nothing.
    void invalidate();

signals:
    void resultChanged();
    void isParsingChanged();

private:
    void publish(std::shared_ptr<const ZephCore::JSONParseResult> result, bool parsing);
    void startDeferredParse(const QString& text, std::int64_t generation);

    std::shared_ptr<const ZephCore::JSONParseResult> result_;
    bool isParsing_ = false;
    QString scheduledSource_;
    std::int64_t parseGeneration_ = 0;
    std::unique_ptr<BackgroundRunner> ownRunner_;
    BackgroundRunner* runner_;
};

} // namespace Quorvane
