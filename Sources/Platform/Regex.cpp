/*
 * Compiles patterns with ICU and runs them over UTF-16 text that is read in place, not copied. A
 * run over a text builds a MatcherOver, which applies the limits and a count of work, then calls
 * ICU's find or lookingAt. ICU answers false both for no match and for a failure, so these runs
 * consult checkLimits and checkRun, which turn a run cut short by a limit into RegexLimitError. A
 * Walk instead keeps its matcher between calls and turns such stops into steps its caller can go
 * on from.
 */
#include "Platform/Regex.h"

#include "Platform/Unicode.h"

#include <unicode/regex.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>

namespace Platform {

namespace {

// Translates bit by bit, because the option values are this class's own and not ICU's; bits
// outside the enumeration are dropped. For example caseInsensitive | anchorsMatchLines, 1 + 16 =
// 17, gives UREGEX_CASE_INSENSITIVE | UREGEX_MULTILINE.
std::uint32_t icuFlags(std::uint32_t options)
{
    std::uint32_t flags = 0;
    if (options & Regex::caseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options & Regex::allowCommentsAndWhitespace)
        flags |= UREGEX_COMMENTS;
    if (options & Regex::ignoreMetacharacters)
        flags |= UREGEX_LITERAL;
    if (options & Regex::dotMatchesLineSeparators)
        flags |= UREGEX_DOTALL;
    if (options & Regex::anchorsMatchLines)
        flags |= UREGEX_MULTILINE;
    if (options & Regex::useUnixLineSeparators)
        flags |= UREGEX_UNIX_LINES;
    if (options & Regex::useUnicodeWordBoundaries)
        flags |= UREGEX_UWORD;
    return flags;
}

// Zero means no limit for all three. ICU enforces `time` and `stack` itself; `run` is enforced
// here, by way of WorkCount.
struct Limits {
    std::int32_t time = 0;
    std::int32_t stack = 0;
    std::int64_t run = 0;
};

// Throws for a run that ICU stopped at a limit; other failures end the run quietly.
void checkLimits(UErrorCode status)
{
    if (status == U_REGEX_TIME_OUT)
        throw RegexLimitError("the regular expression took too long");
    if (status == U_REGEX_STACK_OVERFLOW)
        throw RegexLimitError("the regular expression needed too much backtracking stack");
}

// Work units ICU reported through its match callback, and how many a run may take.
struct WorkCount {
    std::int64_t budget = -1; // none
    std::int64_t used = 0;

    // The budget may be used up exactly: with a budget of 3, the fourth unit is the one that stops
    // the run.
    bool spent() const { return budget >= 0 && used > budget; }
};

// Answering false makes ICU stop with U_REGEX_STOPPED_BY_CALLER. checkLimits lets that status
// pass, so a run with a budget must also look at the count afterwards.
UBool countWork(const void* context, std::int32_t)
{
    auto* count = static_cast<WorkCount*>(const_cast<void*>(context));
    ++count->used;
    return count->spent() ? false : true;
}

// Holds a UText over borrowed UTF-16 and a matcher reset to it.
class MatcherOver {
public:
    // Borrows `text` and `work`, which must both outlive this object.
    MatcherOver(const icu::RegexPattern& pattern, std::u16string_view text, Limits limits = {},
        WorkCount* work = nullptr)
    {
        // A run without a budget of the caller's takes the one set with the limits, and throws
        // when it is spent.
        if (!work && limits.run > 0)
            work = &own_;
        // A negative budget from the caller takes the run limit: visitMatches passes -1, so with a
        // run limit of 50 the budget becomes 50 and checkRun throws at 51. A caller's budget of 20
        // stays as it is and runLimited_ stays null, so going past it stops the run without an
        // exception.
        if (work && work->budget < 0 && limits.run > 0) {
            work->budget = limits.run;
            runLimited_ = work;
        }
        UErrorCode status = U_ZERO_ERROR;
        utext_openUChars(&text_, text.data(), static_cast<std::int64_t>(text.size()), &status);
        matcher_.reset(pattern.matcher(status));
        if (U_FAILURE(status) || !matcher_)
            throw RegexError("the regular expression could not be run");
        matcher_->reset(&text_);
        // The backtracking stack lives on the heap; without a limit of the caller's, lift ICU's
        // 8 MB cap so long input still matches.
        matcher_->setStackLimit(limits.stack, status);
        matcher_->setTimeLimit(limits.time, status);
        if (work)
            matcher_->setMatchCallback(countWork, work, status);
    }
    ~MatcherOver() { utext_close(&text_); }

    void checkRun() const
    {
        if (runLimited_ && runLimited_->spent())
            throw RegexLimitError("the regular expression took too long");
    }
    // ICU is given the address of own_ when that is the count in use, so the object must stay
    // where it was built.
    MatcherOver(const MatcherOver&) = delete;
    MatcherOver& operator=(const MatcherOver&) = delete;

    icu::RegexMatcher& operator*() { return *matcher_; }
    icu::RegexMatcher* operator->() { return matcher_.get(); }

private:
    UText text_ = UTEXT_INITIALIZER;
    std::unique_ptr<icu::RegexMatcher> matcher_;
    WorkCount own_;
    const WorkCount* runLimited_ = nullptr;
};

// Needs a matcher whose last search succeeded. For (a)|(b) on "b" the range is {0, 1} and the
// groups are {-1, 0} and {0, 1}: ICU answers -1 as the start of a group that took no part, and the
// default Range keeps that while group numbers still line up with the list.
Regex::Match currentMatch(icu::RegexMatcher& matcher)
{
    UErrorCode status = U_ZERO_ERROR;
    Regex::Match match;
    const std::int64_t start = matcher.start64(status);
    match.range = { start, matcher.end64(status) - start };
    const std::int32_t groups = matcher.groupCount();
    match.groups.reserve(static_cast<std::size_t>(groups));
    for (std::int32_t group = 1; group <= groups; ++group) {
        const std::int64_t groupStart = matcher.start64(group, status);
        if (groupStart < 0)
            match.groups.push_back({});
        else
            match.groups.push_back({ groupStart, matcher.end64(group, status) - groupStart });
    }
    return match;
}

} // namespace

// Runs make their own matchers and leave the pattern unchanged, which is what lets threads share
// it. The limits have no lock, so they must be set before other threads use the object.
struct Regex::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;
    Limits limits;
};

// ICU compiles from a copy of the pattern, so the caller's characters need not outlive this call.
Regex::Regex(std::u16string_view pattern, std::uint32_t options)
    : impl_(std::make_unique<Impl>())
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError where {};
    const icu::UnicodeString source(pattern.data(), static_cast<std::int32_t>(pattern.size()));
    impl_->pattern.reset(icu::RegexPattern::compile(source, icuFlags(options), where, status));
    if (U_FAILURE(status) || !impl_->pattern) {
        throw RegexError(std::string("invalid regular expression: ") + u_errorName(status) + " at offset "
            + std::to_string(where.offset));
    }
}

// The result of toUtf16 lives until the delegated constructor has returned, long enough for the
// view of it.
Regex::Regex(std::string_view utf8Pattern, std::uint32_t options)
    : Regex(std::u16string_view(toUtf16(utf8Pattern)), options)
{
}

// Defaulted here and not in the header, where Impl is still an incomplete type that unique_ptr
// could not delete.
Regex::~Regex() = default;
// A moved-from Regex has no Impl; it may be destroyed or assigned to, but not run.
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

// Reads the count from a matcher made for the purpose. Zero means either no groups or that the
// matcher could not be made.
std::int32_t Regex::groupCount() const
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(impl_->pattern->matcher(status));
    return U_FAILURE(status) ? 0 : matcher->groupCount();
}

// Runs and walks read the limits when they start, so a change does not reach one already under
// way. A Walk takes just the stack limit from here.
void Regex::setLimits(std::int32_t timeLimit, std::int32_t stackLimit, std::int64_t runLimit)
{
    impl_->limits = { timeLimit, stackLimit, runLimit };
}

std::optional<Regex::Match> Regex::firstMatch(std::u16string_view text, std::int64_t from) const
{
    // `from` may equal the size, since an empty match can still lie at the very end.
    if (from < 0 || from > static_cast<std::int64_t>(text.size()))
        return std::nullopt;
    MatcherOver matcher(*impl_->pattern, text, impl_->limits);
    UErrorCode status = U_ZERO_ERROR;
    // The search starts at `from` but the matcher holds the whole text, so look-behind can see
    // what comes before it.
    if (!matcher->find(from, status) || U_FAILURE(status)) {
        checkLimits(status);
        matcher.checkRun();
        return std::nullopt;
    }
    return currentMatch(*matcher);
}

std::vector<Regex::Match> Regex::allMatches(std::u16string_view text) const
{
    std::vector<Match> matches;
    MatcherOver matcher(*impl_->pattern, text, impl_->limits);
    UErrorCode status = U_ZERO_ERROR;
    // Matches found before a limit was hit are lost with the exception; after another kind of
    // failure they are returned.
    while (matcher->find(status) && U_SUCCESS(status))
        matches.push_back(currentMatch(*matcher));
    checkLimits(status);
    matcher.checkRun();
    return matches;
}

void Regex::visitMatches(std::u16string_view text, const std::function<void(const Range&)>& visit) const
{
    visitMatchesWithin(text, -1, visit);
}

std::int64_t Regex::visitMatchesWithin(
    std::u16string_view text, std::int64_t workBudget, const std::function<void(const Range&)>& visit) const
{
    // Declared before the matcher, which keeps a pointer to it for its callback.
    WorkCount work { workBudget, 0 };
    MatcherOver matcher(*impl_->pattern, text, impl_->limits, &work);
    UErrorCode status = U_ZERO_ERROR;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const std::int64_t start = matcher->start64(status);
        // Matches are handed over while the run is still going, so a RegexLimitError can follow
        // visits that have already happened.
        visit(Range { start, matcher->end64(status) - start });
    }
    checkLimits(status);
    matcher.checkRun();
    // With a budget of 5, a run stopped by it answers 6; a run that ends before its first full
    // unit answers 0.
    return work.used;
}

void Regex::visitMatchesAt(std::u16string_view text,
    const std::function<std::int64_t(std::int64_t)>& candidate,
    const std::function<void(const Range&)>& visit) const
{
    visitMatchesAtWithin(text, -1, candidate, visit);
}

std::int64_t Regex::visitMatchesAtWithin(std::u16string_view text, std::int64_t workBudget,
    const std::function<std::int64_t(std::int64_t)>& candidate,
    const std::function<void(const Range&)>& visit) const
{
    WorkCount work { workBudget, 0 };
    MatcherOver matcher(*impl_->pattern, text, impl_->limits, &work);
    const auto length = static_cast<std::int64_t>(text.size());
    // Each attempt below runs in a region that begins at the candidate. Transparent bounds let
    // look-behind and word boundaries see past the region's start, and non-anchoring bounds keep ^
    // from matching there merely because the region begins.
    matcher->useTransparentBounds(true);
    matcher->useAnchoringBounds(false);
    std::int64_t from = 0;
    while (from <= length) {
        // An attempt stopped by the budget looks like a plain mismatch further down, so the count
        // is checked before another candidate is asked for. checkRun throws if the budget was the
        // run limit; otherwise the count tells the caller.
        if (work.spent()) {
            matcher.checkRun();
            return work.used;
        }
        const std::int64_t start = candidate(from);
        // Besides -1, a position before `from` or past the end also ends the run, which keeps the
        // loop moving forward.
        if (start < from || start > length)
            return work.used;
        UErrorCode status = U_ZERO_ERROR;
        matcher->region(start, length, status);
        // lookingAt tries a match at the region's start and does not search onward, so positions
        // that were not proposed cost nothing.
        if (U_SUCCESS(status) && matcher->lookingAt(status) && U_SUCCESS(status)) {
            const std::int64_t end = matcher->end64(status);
            visit(Range { start, end - start });
            // A match from 3 to 5 goes on at 5; an empty one at 3 goes on at 4, or it would be
            // found again forever.
            from = end > start ? end : start + 1;
        } else {
            checkLimits(status);
            from = start + 1;
        }
    }
    matcher.checkRun();
    return work.used;
}

// Lives on the heap because ICU's callbacks hold its address. `units` is a view, so the text must
// outlive the walk. `from` is where the next search starts, and a value past the text's size marks
// the walk as finished.
struct Regex::Walk::State {
    UText text = UTEXT_INITIALIZER;
    std::unique_ptr<icu::RegexMatcher> matcher;
    std::u16string_view units;
    std::int64_t attemptUnits = 0;
    std::int64_t from = 0;
    std::int64_t totalUnits = 0;
    std::int64_t gaveUp = -1;
    Range found;
    // What the callbacks see during one search: the start position being tried, ICU's count of
    // work when it began and now, and why the callback stopped the search.
    const std::function<bool()>* stop = nullptr;
    std::int64_t position = 0;
    std::int32_t unitsAtPosition = 0;
    std::int32_t unitsNow = 0;
    std::uint32_t positionsSincePoll = 0;
    enum class Why { none, attempt, paused } why = Why::none;

    ~State() { utext_close(&text); }

    // The position one character after `at`.
    std::int64_t after(std::int64_t at) const
    {
        // With a surrogate pair at 4 and 5, after(4) is 6, so no search starts in the middle of a
        // character. At the end of the text this gives size + 1, which next() takes as done.
        const auto size = static_cast<std::int64_t>(units.size());
        if (at + 1 < size && U16_IS_LEAD(units[static_cast<std::size_t>(at)])
            && U16_IS_TRAIL(units[static_cast<std::size_t>(at + 1)]))
            return at + 2;
        return at + 1;
    }

    // `spent` counts from the start of the search, so the units used before this position are
    // subtracted. With attemptUnits 5 and a position begun at 12, 17 goes on and 18 gives up. ICU
    // reports both kinds of stop with the same status, so `why` tells them apart for next().
    static UBool onWork(const void* context, std::int32_t spent)
    {
        auto* state = static_cast<State*>(const_cast<void*>(context));
        state->unitsNow = spent;
        if (spent - state->unitsAtPosition > state->attemptUnits) {
            state->why = Why::attempt;
            return false;
        }
        if ((*state->stop)()) {
            state->why = Why::paused;
            return false;
        }
        return true;
    }

    // Runs as the search moves to another start position, and marks where that position's share of
    // the work begins. It polls `stop` too, because positions that fail quickly may go by in great
    // numbers without completing a unit of work, and onWork would not be called.
    static UBool onPosition(const void* context, std::int64_t reached)
    {
        auto* state = static_cast<State*>(const_cast<void*>(context));
        state->position = reached;
        state->unitsAtPosition = state->unitsNow;
        if (++state->positionsSincePoll >= 4096) {
            state->positionsSincePoll = 0;
            if ((*state->stop)()) {
                state->why = Why::paused;
                return false;
            }
        }
        return true;
    }
};

Regex::Walk::Walk(const Regex& regex, std::u16string_view text, std::int64_t attemptUnits)
    : state_(std::make_unique<State>())
{
    State& state = *state_;
    state.units = text;
    state.attemptUnits = attemptUnits;
    UErrorCode status = U_ZERO_ERROR;
    utext_openUChars(&state.text, text.data(), static_cast<std::int64_t>(text.size()), &status);
    state.matcher.reset(regex.impl_->pattern->matcher(status));
    if (U_FAILURE(status) || !state.matcher)
        throw RegexError("the regular expression could not be run");
    state.matcher->reset(&state.text);
    // The attempts are timed by the callback, per position; ICU's own limit would count the
    // whole search from one match to the next.
    state.matcher->setStackLimit(regex.impl_->limits.stack, status);
    state.matcher->setMatchCallback(State::onWork, &state, status);
    state.matcher->setFindProgressCallback(State::onPosition, &state, status);
}

Regex::Walk::~Walk() = default;

// Runs one search from `from` and moves `from` to suit its outcome, so that the next call
// continues correctly. Once it has answered done, further calls answer done as well.
Regex::Walk::Step Regex::Walk::next(const std::function<bool()>& stop)
{
    State& state = *state_;
    if (state.from > static_cast<std::int64_t>(state.units.size()))
        return Step::done;
    state.stop = &stop;
    state.why = State::Why::none;
    // ICU reports positions as it moves on from a failed attempt, so the first one has to be set
    // here.
    state.position = state.from;
    state.unitsAtPosition = 0;
    state.unitsNow = 0;
    UErrorCode status = U_ZERO_ERROR;
    // A search from a given place starts ICU's count of work afresh.
    const bool found = state.matcher->find(state.from, status);
    // Counted whatever the outcome, so paused and given-up searches are part of units().
    state.totalUnits += state.unitsNow;
    state.stop = nullptr;
    if (U_SUCCESS(status) && found) {
        const std::int64_t start = state.matcher->start64(status);
        const std::int64_t end = state.matcher->end64(status);
        state.found = { start, end - start };
        // For a* on "aa" the first match is {0, 2}, the next search starts at 2 and finds the
        // empty match {2, 0}, and `from` then becomes 3, past the size, which ends the walk.
        state.from = end > start ? end : state.after(end);
        return Step::match;
    }
    if (U_SUCCESS(status)) {
        state.from = static_cast<std::int64_t>(state.units.size()) + 1;
        return Step::done;
    }
    // The position under way when the pause came is tried again from its beginning, with a fresh
    // allowance of attemptUnits.
    if (status == U_REGEX_STOPPED_BY_CALLER && state.why == State::Why::paused) {
        // The positions before this one were tried and gave nothing.
        state.from = state.position;
        return Step::paused;
    }
    // Gives up one start position, not the walk: after a stop at 7 the next search starts at 8, or
    // at 9 if 7 and 8 are a surrogate pair.
    if (status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW
        || (status == U_REGEX_STOPPED_BY_CALLER && state.why == State::Why::attempt)) {
        state.gaveUp = state.position;
        state.from = state.after(state.position);
        return Step::gaveUp;
    }
    // `from` has not moved, so another call would repeat the same search.
    throw RegexError(std::string("the regular expression could not be run: ") + u_errorName(status));
}

Regex::Range Regex::Walk::range() const
{
    return state_->found;
}

// The groups come from the live matcher, so this must be called before the next search; the range
// was saved in the state. Resizing the caller's list lets its storage be reused from match to
// match.
void Regex::Walk::match(Match& into) const
{
    icu::RegexMatcher& matcher = *state_->matcher;
    UErrorCode status = U_ZERO_ERROR;
    into.range = state_->found;
    const std::int32_t groups = matcher.groupCount();
    into.groups.resize(static_cast<std::size_t>(groups));
    for (std::int32_t group = 1; group <= groups; ++group) {
        const std::int64_t groupStart = matcher.start64(group, status);
        into.groups[static_cast<std::size_t>(group - 1)]
            = groupStart < 0 ? Range {} : Range { groupStart, matcher.end64(group, status) - groupStart };
    }
}

// Keeps the latest position given up, or -1 while there has been none.
std::int64_t Regex::Walk::gaveUpAt() const
{
    return state_->gaveUp;
}

std::int64_t Regex::Walk::units() const
{
    return state_->totalUnits;
}

std::u16string Regex::expandTemplate(
    std::u16string_view text, const Match& match, std::u16string_view replacementTemplate) const
{
    std::u16string out;
    appendExpansion(text, match, replacementTemplate, out);
    return out;
}

// `text` must be the one the match was found in, since the groups are cut out of it by position.
void Regex::appendExpansion(std::u16string_view text, const Match& match,
    std::u16string_view replacementTemplate, std::u16string& out)
{
    const auto groupText = [&](std::size_t group) -> std::u16string_view {
        const Range range = group == 0 ? match.range : match.groups[group - 1];
        // A group that took no part expands to nothing.
        if (range.location < 0)
            return {};
        return text.substr(static_cast<std::size_t>(range.location), static_cast<std::size_t>(range.length));
    };
    for (std::size_t i = 0; i < replacementTemplate.size(); ++i) {
        const char16_t unit = replacementTemplate[i];
        // A backslash at the very end has nothing to escape and is copied as it stands, as is a $
        // without a digit after it.
        if (unit == u'\\' && i + 1 < replacementTemplate.size()) {
            out.push_back(replacementTemplate[++i]);
        } else if (unit == u'$' && i + 1 < replacementTemplate.size() && replacementTemplate[i + 1] >= u'0'
            && replacementTemplate[i + 1] <= u'9') {
            std::size_t group = static_cast<std::size_t>(replacementTemplate[++i] - u'0');
            while (i + 1 < replacementTemplate.size() && replacementTemplate[i + 1] >= u'0'
                && replacementTemplate[i + 1] <= u'9') {
                const std::size_t longer
                    = group * 10 + static_cast<std::size_t>(replacementTemplate[i + 1] - u'0');
                // With two groups, $12 is group 1 followed by a literal 2, because 12 is no group;
                // with twelve groups it is group 12. A first digit that is already too high, such
                // as $5 with two groups, is consumed and expands to nothing.
                if (longer > match.groups.size())
                    break;
                group = longer;
                ++i;
            }
            if (group <= match.groups.size())
                out.append(groupText(group));
        } else {
            out.push_back(unit);
        }
    }
}

std::u16string Regex::replacingMatches(
    std::u16string_view text, std::u16string_view replacementTemplate) const
{
    // One pass: each match is expanded as it is found, and no list of them is kept.
    std::u16string out;
    out.reserve(text.size());
    // End of the part of `text` already dealt with. For "a1b2", the pattern [0-9] and the template
    // <$0>, the loop appends "a", "<1>", "b" and "<2>".
    std::size_t copied = 0;
    MatcherOver matcher(*impl_->pattern, text, impl_->limits);
    UErrorCode status = U_ZERO_ERROR;
    Match match;
    while (matcher->find(status) && U_SUCCESS(status)) {
        match = currentMatch(*matcher);
        const auto location = static_cast<std::size_t>(match.range.location);
        out.append(text.substr(copied, location - copied));
        appendExpansion(text, match, replacementTemplate, out);
        copied = location + static_cast<std::size_t>(match.range.length);
    }
    checkLimits(status);
    matcher.checkRun();
    // The tail after the last match, or the whole text when nothing matched.
    out.append(text.substr(copied));
    return out;
}

} // namespace Platform
