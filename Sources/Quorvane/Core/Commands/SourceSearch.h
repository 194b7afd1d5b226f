#pragma once

#include "Quorvane/Core/Document/QuorvaneDocumentState.h"
#include "Quorvane/Core/WindowModel/ContentView.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The find panel's search and Replace All over a large text: each runs in slices its caller
// paces (a short one on the window's thread, the rest on a worker, never two at once), holds
// its own share of the text, and keeps nothing per hit beyond the rows it lists.
namespace Quorvane::SourceFind {

struct Limits {
    // Rows listed; the hits after them are only counted.
    std::size_t listed = 10'000;
    // ICU work (units of ten thousand steps, some tenths of a millisecond) one start position may
    // take before it is given up and the search goes on after it.
    std::int64_t attemptUnits = 20;
    // ICU work over the whole run, past which it stops with the error: this much, and one more
    // for every so many units of the text (some fifty steps a character), so that a plain
    // pattern goes through a long text on the worker while a runaway one still ends.
    std::int64_t runUnits = 2000;
    std::int64_t textUnitsPerRunUnit = 200;
};

// The hits of the options over a text, in text order: the literal scan or the regex walk.
class Hits {
public:
    // `text` stays unchanged for the life of the hits.
    Hits(const QString& text, const SourceFindOptions& options, const Limits& limits);
    ~Hits();
    Hits(const Hits&) = delete;
    Hits& operator=(const Hits&) = delete;

    // Visits the hits (empty regex matches too when `withEmpty`) until the end (true) or until
    // `stop` answers true (false, to go on at the next call).
    bool run(const std::function<void(IndexRange)>& visit, const std::function<bool()>& stop,
        bool withEmpty = false);
    // The pattern did not compile, or the run went past its whole budget.
    std::optional<QString> error() const { return error_; }
    bool compiled() const;
    // Inside `visit` of a regex walk: the replacement template expanded for the match, appended.
    void appendExpansion(std::u16string& out);
    // Start positions given up at the attempt's limit.
    std::int64_t gaveUp() const { return gaveUp_; }

private:
    struct Walks;
    std::unique_ptr<Walks> walks_;
    std::optional<QString> error_;
    std::int64_t gaveUp_ = 0;
    std::int64_t runUnits_ = 0;
};

// A search and its list: rows for the first hits up to the cap, a count of all of them.
class SourceSearch {
public:
    SourceSearch(QString text, const SourceFindOptions& options, const Limits& limits = {});
    ~SourceSearch();
    SourceSearch(const SourceSearch&) = delete;
    SourceSearch& operator=(const SourceSearch&) = delete;

    // Goes on until the end (true) or until `stop` answers true (false).
    bool run(const std::function<bool()>& stop);
    bool done() const { return done_; }
    // The rows listed since the last take, in text order.
    std::vector<SourceFindMatch> takeRows();
    bool listFull() const { return listed_ >= limits_.listed; }
    std::int64_t counted() const { return counted_; }
    // At the end: a message for the tab's error line. A run stopped at its whole budget lists
    // nothing.
    std::optional<QString> error() const { return error_; }
    // A regex that compiled: the error line is cleared as the search starts.
    bool clearsError() const { return clearsError_; }
    bool failed() const { return failed_; }

private:
    struct Rows;
    QString text_;
    SourceFindOptions options_;
    Limits limits_;
    std::unique_ptr<Hits> hits_;
    std::unique_ptr<Rows> rows_;
    std::size_t listed_ = 0;
    std::int64_t counted_ = 0;
    bool clearsError_ = false;
    bool done_ = false;
    bool failed_ = false;
    std::optional<QString> error_;
};

// Replace All in one pass over the text: the result is built as the matches are found, only
// from the first change to the last.
class SourceReplaceAll {
public:
    SourceReplaceAll(QString text, const SourceFindOptions& options, const Limits& limits = {});
    ~SourceReplaceAll();
    SourceReplaceAll(const SourceReplaceAll&) = delete;
    SourceReplaceAll& operator=(const SourceReplaceAll&) = delete;

    bool run(const std::function<bool()>& stop);
    bool done() const { return done_; }
    const QString& text() const { return text_; }
    // At the end: the stretch of the text that changes and what goes in its place, or none when
    // nothing changes or the run stopped (then `error`).
    struct Change {
        IndexRange range;
        QString inserted;
    };
    std::optional<Change> takeChange() { return std::exchange(change_, std::nullopt); }
    std::optional<QString> error() const { return error_; }

private:
    struct Pass;
    void finish();

    QString text_;
    SourceFindOptions options_;
    Limits limits_;
    std::unique_ptr<Pass> pass_;
    bool done_ = false;
    std::optional<Change> change_;
    std::optional<QString> error_;
};

} // namespace Quorvane::SourceFind
