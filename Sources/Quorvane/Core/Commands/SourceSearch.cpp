/*
 * Finds a query in a text, as literal text or as a regex, and turns the hits into listed rows or
 * into one replacement. Hits holds the place reached and calls a visitor for each hit, while
 * SourceSearch and SourceReplaceAll supply the visitors and keep what these gather. A run that
 * returns false was paused and goes on from there at the next call. A run that returns true has
 * ended, perhaps with an error, so the error is read before the results. Replace All of whole
 * words by regex walks the text twice, with a backward pass in between.
 */
#include "Quorvane/Core/Commands/SourceSearch.h"

#include "Quorvane/Core/Commands/SourceFind.h"
#include "Quorvane/Core/Document/TextDifference.h"

#include "Platform/CanonicalSearch.h"
#include "Platform/Regex.h"

#include <string>
#include <string_view>

namespace Quorvane::SourceFind {

namespace {

// The view borrows the string's storage, so the string must outlive it and stay unchanged.
std::u16string_view utf16(QStringView text)
{
    return { reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()) };
}

// A unit next to a match that makes it part of a longer word.
bool joinsWord(QChar unit)
{
    // Half of a surrogate pair never joins, so a character outside the BMP beside a match does not
    // make it part of a word.
    return !unit.isSurrogate() && isWordUnit(unit);
}

} // namespace

// What a run needs to go on after a pause. At most one of `walk` and `scan` is set, and neither
// when the constructor already marked the run finished. The constructor fills the members by
// position, so a change of their order must be made there too.
struct Hits::Walks {
    const QString& text;
    SourceFindOptions options;
    std::optional<Platform::Regex> regex;
    std::unique_ptr<Platform::Regex::Walk> walk;
    std::unique_ptr<Platform::CanonicalScan> scan;
    Platform::Regex::Match match;
    bool finished = false;
};

// With the default limits, a text of 1,000,000 units may use 2000 + 1,000,000 / 200 = 7000 units
// of work. The lower bound of 1 keeps a zero limit from dividing by zero.
Hits::Hits(const QString& text, const SourceFindOptions& options, const Limits& limits)
    : walks_(std::make_unique<Walks>(Walks { text, options, {}, {}, {}, {}, false }))
    , runUnits_(limits.runUnits + text.size() / std::max<std::int64_t>(limits.textUnitsPerRunUnit, 1))
{
    Walks& walks = *walks_;
    if (options.regex) {
        try {
            walks.regex.emplace(
                utf16(options.query), options.caseSensitive ? 0u : Platform::Regex::caseInsensitive);
            walks.regex->setLimits(0, stackLimit);
            walks.walk
                = std::make_unique<Platform::Regex::Walk>(*walks.regex, utf16(text), limits.attemptUnits);
        } catch (const Platform::RegexError&) {
            // A pattern that does not compile ends the run before it starts: `run` answers true at
            // once, with the error set and nothing visited.
            error_ = invalidExpression.toString();
            walks.finished = true;
        }
        return;
    }
    // An empty text or query has no hits, and no scan is made for it. The scan is given the query
    // held in Walks, which lives as long as the scan does, and not the caller's options.
    if (text.isEmpty() || options.query.isEmpty())
        walks.finished = true;
    else
        walks.scan = std::make_unique<Platform::CanonicalScan>(
            utf16(text), utf16(walks_->options.query), options.caseSensitive);
}

// Defined here because the unique_ptr needs the complete Walks to destroy it.
Hits::~Hits() = default;

// False for a literal search as well as for a pattern that failed, so true means there is a walk
// to expand matches from.
bool Hits::compiled() const
{
    return walks_->walk != nullptr;
}

bool Hits::run(
    const std::function<void(IndexRange)>& visit, const std::function<bool()>& stop, bool withEmpty)
{
    Walks& walks = *walks_;
    if (walks.finished)
        return true;
    // Asked before any work, so a `stop` that is true from the outset makes no progress.
    if (stop())
        return false;
    const bool wholeWord = walks.options.wholeWord;
    if (walks.scan) {
        const bool finished = walks.scan->run(
            [&](std::int64_t location, std::int64_t length) {
                const IndexRange range { location, length };
                if (!wholeWord || isWholeWordRange(range, walks.text))
                    visit(range);
                return true;
            },
            stop);
        walks.finished = finished;
        return finished;
    }
    // Counts the matches of this call alone. At every 256th `stop` is asked after the visit, so a
    // pause there neither loses the match nor repeats it.
    std::uint32_t found = 0;
    while (true) {
        const Platform::Regex::Walk::Step step = walks.walk->next(stop);
        // Checked before the step is looked at, so a match that takes the run past its budget is
        // not visited. The run counts as ended, not paused.
        if (walks.walk->units() > runUnits_) {
            error_ = expressionTookTooLong.toString();
            walks.finished = true;
            return true;
        }
        switch (step) {
        case Platform::Regex::Walk::Step::match: {
            const Platform::Regex::Range match = walks.walk->range();
            const IndexRange range { match.location, match.length };
            // `withEmpty` also lets through matches that are not whole words: such a caller has to
            // apply that option itself.
            if (withEmpty || (range.length > 0 && (!wholeWord || isWholeWordRange(range, walks.text))))
                visit(range);
            // The clock is read now and then, not at every match.
            if ((++found & 255) == 0 && stop())
                return false;
            break;
        }
        case Platform::Regex::Walk::Step::gaveUp:
            ++gaveUp_;
            break;
        case Platform::Regex::Walk::Step::paused:
            return false;
        case Platform::Regex::Walk::Step::done:
            walks.finished = true;
            return true;
        }
    }
}

void Hits::appendExpansion(std::u16string& out)
{
    // Reads the walk's current match, so it is valid only during a visit, and only when
    // `compiled()` is true: a literal search has no walk.
    Walks& walks = *walks_;
    walks.walk->match(walks.match);
    Platform::Regex::appendExpansion(utf16(walks.text), walks.match, utf16(walks.options.replacement), out);
}

struct SourceSearch::Rows {
    explicit Rows(const QString& text)
        : builder(text)
    {
    }
    RowBuilder builder;
    std::vector<SourceFindMatch> pending;
};

// The order of the members matters: Hits keeps a reference to `text_`, and `clearsError_` asks
// `hits_`, so both must be built before they are used.
SourceSearch::SourceSearch(QString text, const SourceFindOptions& options, const Limits& limits)
    : text_(std::move(text))
    , options_(options)
    , limits_(limits)
    , hits_(std::make_unique<Hits>(text_, options_, limits_))
    , rows_(std::make_unique<Rows>(text_))
    , clearsError_(options_.regex && hits_->compiled())
{
}

SourceSearch::~SourceSearch() = default;

bool SourceSearch::run(const std::function<bool()>& stop)
{
    if (done_)
        return true;
    const bool finished = hits_->run(
        [this](IndexRange range) {
            // Every hit is counted but only the first are listed: 25,000 hits under a cap of
            // 10,000 give 10,000 rows. `listed_` does not go down when rows are taken, so the cap
            // holds for the whole search.
            ++counted_;
            if (listed_ < limits_.listed) {
                rows_->pending.push_back(rows_->builder.row(range));
                ++listed_;
            }
        },
        stop);
    if (!finished)
        return false;
    done_ = true;
    // An error drops the rows not yet taken and the count; rows taken earlier are already with the
    // caller, who learns of it from `failed()`. Places given up keep the rows and only add a
    // message.
    if (hits_->error()) {
        error_ = hits_->error();
        failed_ = true;
        rows_->pending.clear();
        counted_ = 0;
    } else if (hits_->gaveUp() > 0) {
        error_ = expressionTookTooLongInPlaces.toString();
    }
    return true;
}

std::vector<SourceFindMatch> SourceSearch::takeRows()
{
    return std::exchange(rows_->pending, {});
}

// Whole words among regex matches are judged against the text after them as already
// rewritten, which a forward walk learns only later: a first walk notes a few bits per
// match, a backward pass over them decides, and a second walk writes. Both walks take every
// match, not only those that are whole words in the text as it was.
namespace {

enum Bit : std::uint8_t {
    beforeAllows = 1, // the unit before the match does not join it to a word
    afterJoins = 2, // the unit after it in the text joins it to a word
    expandsEmpty = 4,
    expansionJoins = 8, // its expansion starts with a unit that joins the match before to a word
    nextAdjoins = 16, // the next non-empty match starts where it ends
    replaced = 32,
};

// Goes from the last match to the first, because whether a match is replaced depends on what
// became of the next one. Take the text " b" and the pattern " |b". With "-" the "b" is replaced,
// the space is then followed by "-", and the result is "--". With "x" the space would touch a word
// unit, so it stays and the result is " x".
void decideReplaced(std::vector<std::uint8_t>& bits)
{
    bool nextReplaced = false;
    bool nextEmpty = false;
    bool nextJoins = false;
    bool nextAfterJoins = false;
    for (auto bit = bits.rbegin(); bit != bits.rend(); ++bit) {
        // The first unit of the rewritten text after the match: the next match's expansion when
        // it adjoins and is replaced (or, when that is empty, what follows it), else the text's.
        const bool joins = (*bit & nextAdjoins) && nextReplaced ? (nextEmpty ? nextAfterJoins : nextJoins)
                                                                : (*bit & afterJoins) != 0;
        const bool replacedHere = (*bit & beforeAllows) && !joins;
        if (replacedHere)
            *bit |= replaced;
        nextReplaced = replacedHere;
        nextEmpty = (*bit & expandsEmpty) != 0;
        nextJoins = (*bit & expansionJoins) != 0;
        // Passes on what follows this match in the rewritten text, so a row of adjoining matches
        // with empty expansions is seen through to the first unit beyond it.
        nextAfterJoins = joins;
    }
}

} // namespace

struct SourceReplaceAll::Pass {
    std::unique_ptr<Hits> hits;
    // Whole words among regex matches: 0 notes the bits, 1 writes.
    int phase = 0;
    std::vector<std::uint8_t> bits;
    std::size_t index = 0;
    qsizetype lastEnd = -1;
    // Holds the rewritten form of the text from `first` up to `copied`; `first` is -1 until
    // something is replaced.
    std::u16string out;
    std::u16string expansion;
    qsizetype first = -1;
    qsizetype copied = 0;
};

SourceReplaceAll::SourceReplaceAll(QString text, const SourceFindOptions& options, const Limits& limits)
    : text_(std::move(text))
    , options_(options)
    , limits_(limits)
    , pass_(std::make_unique<Pass>())
{
    pass_->hits = std::make_unique<Hits>(text_, options_, limits_);
}

SourceReplaceAll::~SourceReplaceAll() = default;

bool SourceReplaceAll::run(const std::function<bool()>& stop)
{
    if (done_)
        return true;
    Pass& pass = *pass_;
    const std::u16string_view text = utf16(text_);
    // The text before the match goes out as it was, then what replaces it.
    const auto begin = [&](IndexRange range) {
        // For "aXbXc" with X replaced by "--", `first` is 1, `out` ends as "--b--" and `copied` as
        // 4. The "a" and the "c" are never copied.
        if (pass.first < 0) {
            pass.first = range.location;
            pass.copied = range.location;
        }
        pass.out.append(text.substr(
            static_cast<std::size_t>(pass.copied), static_cast<std::size_t>(range.location - pass.copied)));
        pass.copied = range.location + range.length;
    };
    // A regex that did not compile takes the literal branch, where the run ends at once and
    // `finish` picks up its error.
    const bool regex = options_.regex && pass.hits->compiled();
    bool finished = false;
    if (!regex) {
        finished = pass.hits->run(
            [&](IndexRange range) {
                begin(range);
                pass.out.append(utf16(options_.replacement));
            },
            stop);
    } else if (!options_.wholeWord) {
        finished = pass.hits->run(
            [&](IndexRange range) {
                begin(range);
                pass.hits->appendExpansion(pass.out);
            },
            stop, true);
    } else {
        if (pass.phase == 0) {
            const bool noted = pass.hits->run(
                [&](IndexRange range) {
                    // Empty matches get no bits here and are skipped in the second walk too, which
                    // keeps bits and matches paired.
                    if (range.length == 0)
                        return;
                    if (!pass.bits.empty() && pass.lastEnd == range.location)
                        pass.bits.back() |= nextAdjoins;
                    std::uint8_t bit = 0;
                    if (range.location == 0 || !joinsWord(text_[range.location - 1]))
                        bit |= beforeAllows;
                    const qsizetype end = range.location + range.length;
                    if (end < text_.size() && joinsWord(text_[end]))
                        bit |= afterJoins;
                    pass.expansion.clear();
                    pass.hits->appendExpansion(pass.expansion);
                    if (pass.expansion.empty())
                        bit |= expandsEmpty;
                    else if (joinsWord(QChar(pass.expansion.front())))
                        bit |= expansionJoins;
                    pass.bits.push_back(bit);
                    pass.lastEnd = end;
                },
                stop, true);
            if (!noted)
                return false;
            // `finish` would discard the result in either case, so the second walk is not started.
            if (pass.hits->error() || pass.hits->gaveUp() > 0) {
                finish();
                return true;
            }
            decideReplaced(pass.bits);
            pass.phase = 1;
            // New hits start again at the beginning of the text, with a full budget.
            pass.hits = std::make_unique<Hits>(text_, options_, limits_);
        }
        finished = pass.hits->run(
            [&](IndexRange range) {
                if (range.length == 0 || pass.index >= pass.bits.size())
                    return;
                // The index moves on for each non-empty match, replaced or not, since the bits are
                // paired with matches by order alone.
                if (pass.bits[pass.index++] & replaced) {
                    begin(range);
                    pass.hits->appendExpansion(pass.out);
                }
            },
            stop, true);
    }
    if (!finished)
        return false;
    finish();
    return true;
}

void SourceReplaceAll::finish()
{
    done_ = true;
    Pass& pass = *pass_;
    if (pass.hits->error()) {
        error_ = pass.hits->error();
    } else if (pass.hits->gaveUp() > 0) {
        // A replacement that skipped places would not be the one asked for.
        error_ = expressionTookTooLong.toString();
    } else if (pass.first >= 0) {
        const QStringView before = QStringView(text_).sliced(pass.first, pass.copied - pass.first);
        const QStringView after(
            reinterpret_cast<const QChar*>(pass.out.data()), static_cast<qsizetype>(pass.out.size()));
        // Only the units that differ are replaced, and no surrogate pair is split.
        CommonEnds ends = CommonEnds::of(before, after);
        // Two different characters can share one half of their pairs, and the common end would
        // then stop inside a pair; it gives that half back.
        if (ends.prefix > 0 && before[ends.prefix - 1].isHighSurrogate())
            --ends.prefix;
        if (ends.suffix > 0 && before[before.size() - ends.suffix].isLowSurrogate())
            --ends.suffix;
        // Replacing "cat" by "cart" leaves an empty range after "ca" and inserts "r". An identical
        // result sets no change. The sizes are compared too, because "ab" to "abc" has a prefix
        // covering all of `before`.
        if (before.size() != after.size() || ends.prefix < before.size())
            change_ = Change { { pass.first + ends.prefix, before.size() - ends.prefix - ends.suffix },
                after.sliced(ends.prefix, after.size() - ends.prefix - ends.suffix).toString() };
    }
    // `after` is a view into the pass, so the change had to take its own copy first. `run` must
    // not touch the pass again, which its check of `done_` ensures.
    pass_.reset();
}

} // namespace Quorvane::SourceFind
