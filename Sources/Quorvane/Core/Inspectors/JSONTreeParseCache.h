#pragma once

#include "ZephCore/StructuredParsers/JSONStructuredParser.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace Quorvane {

class BackgroundRunner;

// The window's one parse of the JSON it shows. A short text is parsed inside the scheduling
// call; a longer one after that call has returned, on a worker thread, and its outcome is
// published on the main thread only if it still belongs to the latest scheduled text. The
// outcome of a longer text is set aside when the window invalidates it (another tab shows), and
// published again at once when the same text is scheduled again: a return to a tab of a long
// JSON text does not parse it anew.
class JSONTreeParseCache final : public QObject {
    Q_OBJECT

public:
    // Texts of more user-perceived characters are parsed after the scheduling call returns.
    static constexpr std::int64_t immediateParseLimit = 256'000;
    // The most outcomes set aside at once; the oldest goes first.
    static constexpr std::size_t setAsideLimit = 4;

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
    // Forgets the text and the outcome; a pending parse will publish nothing. The outcome of a
    // long text is set aside.
    void invalidate();
    // Drops the outcomes set aside for texts other than these (those the window still shows).
    void keepSetAsideOnlyFor(const std::vector<QString>& texts);
    std::size_t setAsideCount() const { return setAside_.size(); }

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
    struct SetAside {
        QString text;
        std::shared_ptr<const ZephCore::JSONParseResult> result;
    };
    std::vector<SetAside> setAside_; // the latest first
    std::unique_ptr<BackgroundRunner> ownRunner_;
    BackgroundRunner* runner_;
};

} // namespace Quorvane
