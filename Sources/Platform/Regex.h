#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// A pattern that ICU refused; what() is ICU's reason and the offset in the pattern.
class RegexError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A run that went past the limits set with Regex::setLimits.
class RegexLimitError : public RegexError {
public:
    using RegexError::RegexError;
};

// Regular expressions in ICU syntax, run directly on UTF-16 text; every location and length
// is in UTF-16 code units. A compiled pattern may be shared between threads.
class Regex {
public:
    enum Option : std::uint32_t {
        caseInsensitive = 1u << 0,
        allowCommentsAndWhitespace = 1u << 1,
        ignoreMetacharacters = 1u << 2,
        dotMatchesLineSeparators = 1u << 3,
        anchorsMatchLines = 1u << 4,
        useUnixLineSeparators = 1u << 5,
        useUnicodeWordBoundaries = 1u << 6,
    };

    struct Range {
        std::int64_t location = -1; // -1 for a group that took no part in the match
        std::int64_t length = 0;

        bool operator==(const Range&) const = default;
    };

    struct Match {
        Range range;
        std::vector<Range> groups; // capture groups 1...n

        bool operator==(const Match&) const = default;
    };

    explicit Regex(std::u16string_view pattern, std::uint32_t options = 0);
    explicit Regex(std::string_view utf8Pattern, std::uint32_t options = 0);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    std::int32_t groupCount() const;

    // Bounds every later run: `timeLimit` in ICU's units of work (0 for none), which ICU counts
    // over all the searches of one run, not per match; `stackLimit` in bytes of backtracking stack (0 for
    // none), `runLimit` in the work units of visitMatchesWithin over all the attempts of one run (0 for
    // none), for the runs not given a budget of their own. A run past any of them throws RegexLimitError.
    // Without limits a run may take as long and as much heap as the pattern needs.
    void setLimits(std::int32_t timeLimit, std::int32_t stackLimit, std::int64_t runLimit = 0);

    std::optional<Match> firstMatch(std::u16string_view text, std::int64_t from = 0) const;
    std::vector<Match> allMatches(std::u16string_view text) const;
    // Calls `visit` with the whole range of every match, left to right, building no group list.
    void visitMatches(std::u16string_view text, const std::function<void(const Range&)>& visit) const;
    // The same, trying only the positions `candidate` proposes: `candidate(from)` is the first
    // position at or after `from` where a match may start, or -1 for none. Look-behind and anchors
    // still see the text before a position. Finds what visitMatches does when every match starts
    // at a proposed position; a caller that skips most positions saves ICU's attempts there.
    void visitMatchesAt(std::u16string_view text, const std::function<std::int64_t(std::int64_t)>& candidate,
        const std::function<void(const Range&)>& visit) const;
    // visitMatches and visitMatchesAt with a bound on the whole run: it stops once ICU has taken
    // `workBudget` units of work over all its attempts (a unit is ten thousand steps of ICU's
    // matcher, some tenths of a millisecond). Answers the units the run took: more than the budget
    // when it stopped there, after visiting the matches before that.
    std::int64_t visitMatchesWithin(std::u16string_view text, std::int64_t workBudget,
        const std::function<void(const Range&)>& visit) const;
    std::int64_t visitMatchesAtWithin(std::u16string_view text, std::int64_t workBudget,
        const std::function<std::int64_t(std::int64_t)>& candidate,
        const std::function<void(const Range&)>& visit) const;
    bool containsMatch(std::u16string_view text) const { return firstMatch(text).has_value(); }

    // The matches of the pattern over a text, walked in steps its caller paces, and resumable on
    // another thread (never on two at once); the pattern outlives it. One start position may take
    // `attemptUnits` units of work (as visitMatchesWithin counts them); a position that needs
    // more, or more backtracking stack than the limits allow, is given up and the walk goes on
    // after it. `stop` is asked now and then (every unit of work, every few thousand positions);
    // when it answers true the walk pauses, to go on from where it was at the next call.
    // Empty matches are found too; the next search starts one character after one.
    class Walk {
    public:
        enum class Step { match, gaveUp, paused, done };

        Walk(const Regex& regex, std::u16string_view text, std::int64_t attemptUnits);
        ~Walk();
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;

        Step next(const std::function<bool()>& stop);
        // After `match`: the match's range, or the whole match with its groups (filled in place).
        Range range() const;
        void match(Match& into) const;
        // After `gaveUp`: the position given up.
        std::int64_t gaveUpAt() const;
        // The units of work of the whole walk so far.
        std::int64_t units() const;

    private:
        struct State;
        std::unique_ptr<State> state_;
    };

    // Replaces every match by the template: $0...$9 name groups (further digits while the number
    // stays a group), a backslash takes the next character literally.
    std::u16string replacingMatches(std::u16string_view text, std::u16string_view replacementTemplate) const;
    // The template expanded for one match of `text`.
    std::u16string expandTemplate(
        std::u16string_view text, const Match& match, std::u16string_view replacementTemplate) const;
    // The same, appended to `out`.
    static void appendExpansion(std::u16string_view text, const Match& match,
        std::u16string_view replacementTemplate, std::u16string& out);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Platform
