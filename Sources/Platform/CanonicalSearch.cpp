#include "Platform/CanonicalSearch.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Platform {

namespace {

// The comparable form of a piece of text: NFD, and for a caseless search NFD of its full case
// folding of its NFD (canonical caseless matching).
class Folding {
public:
    explicit Folding(bool caseSensitive)
        : caseSensitive_(caseSensitive)
    {
        UErrorCode status = U_ZERO_ERROR;
        nfd_ = icu::Normalizer2::getNFDInstance(status);
        if (U_FAILURE(status))
            throw std::runtime_error("the NFD normalizer is not available");
    }

    void append(std::u16string_view piece, std::u16string& out) const
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString text(false, piece.data(), static_cast<std::int32_t>(piece.size()));
        icu::UnicodeString form = nfd_->normalize(text, status);
        if (!caseSensitive_) {
            form.foldCase(U_FOLD_CASE_DEFAULT);
            form = nfd_->normalize(form, status);
        }
        if (U_FAILURE(status))
            form = text;
        out.append(
            reinterpret_cast<const char16_t*>(form.getBuffer()), static_cast<std::size_t>(form.length()));
    }

private:
    bool caseSensitive_;
    const icu::Normalizer2* nfd_ = nullptr;
};

// A stretch of the folded text: a run of ASCII units that fold one to one (every position a
// cluster boundary), or the folded form of one cluster (only its start a boundary).
struct Segment {
    std::int64_t folded = 0;
    std::int64_t original = 0;
    bool run = false;
};

bool isAsciiSingleton(std::u16string_view text, std::size_t index)
{
    const char16_t unit = text[index];
    if (unit >= 0x80)
        return false;
    if (index + 1 == text.size())
        return true;
    const char16_t next = text[index + 1];
    // Something after it may extend its cluster (a combining mark); CR LF is one cluster.
    return next < 0x80 && !(unit == u'\r' && next == u'\n');
}

} // namespace

// How many text units are folded at a time.
constexpr std::size_t stretch = 1 << 14;

struct CanonicalScan::State {
    std::u16string_view text;
    Folding folding;
    std::u16string needle;
    std::unique_ptr<icu::BreakIterator> clusters;
    UText utext = UTEXT_INITIALIZER;
    // The folded text from `base` on, and its segments; `index` is the next text unit to fold,
    // `from` the folded offset where the search goes on.
    std::u16string window;
    std::int64_t base = 0;
    std::vector<Segment> segments;
    std::size_t index = 0;
    std::int64_t from = 0;
    std::u16string cluster;
    bool caseSensitive;

    State(std::u16string_view scanned, bool sensitive)
        : text(scanned)
        , folding(sensitive)
        , caseSensitive(sensitive)
    {
    }
    ~State() { utext_close(&utext); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    std::int64_t used() const { return base + static_cast<std::int64_t>(window.size()); }

    // The text offset of a folded offset that lies on a cluster boundary, else -1. Where the
    // folding has got to is a boundary: a stretch ends between clusters.
    std::int64_t boundary(std::int64_t offset) const
    {
        if (offset == used())
            return static_cast<std::int64_t>(index);
        const auto after = std::upper_bound(segments.begin(), segments.end(), offset,
            [](std::int64_t value, const Segment& segment) { return value < segment.folded; });
        const Segment& segment = *(after - 1);
        if (offset == segment.folded)
            return segment.original;
        return segment.run ? segment.original + (offset - segment.folded) : -1;
    }

    // Drops what lies before the segment the search goes on in.
    void trim()
    {
        auto after = std::upper_bound(segments.begin(), segments.end(), from,
            [](std::int64_t value, const Segment& segment) { return value < segment.folded; });
        if (after == segments.begin())
            return;
        auto kept = after - 1;
        // A run can start anywhere inside it.
        if (kept->run && from > kept->folded) {
            kept->original += from - kept->folded;
            kept->folded = from;
        }
        window.erase(0, static_cast<std::size_t>(kept->folded - base));
        base = kept->folded;
        segments.erase(segments.begin(), kept);
    }

    // Most text is ASCII that folds unit for unit: such runs are copied as they are, and only the
    // clusters around other characters go through normalization and folding.
    void foldStretch()
    {
        const std::size_t size = text.size();
        const std::size_t limit = std::min(size, index + stretch);
        while (index < limit) {
            std::size_t end = index;
            while (end < limit && isAsciiSingleton(text, end))
                ++end;
            if (end > index) {
                segments.push_back({ used(), static_cast<std::int64_t>(index), true });
                for (std::size_t at = index; at < end; ++at) {
                    const char16_t unit = text[at];
                    window.push_back(!caseSensitive && static_cast<char16_t>(unit - u'A') < 26
                            ? static_cast<char16_t>(unit + 32)
                            : unit);
                }
                index = end;
                continue;
            }
            const std::int32_t following = clusters->following(static_cast<std::int32_t>(index));
            end = following == icu::BreakIterator::DONE || following <= static_cast<std::int32_t>(index)
                ? size
                : static_cast<std::size_t>(following);
            segments.push_back({ used(), static_cast<std::int64_t>(index), false });
            cluster.clear();
            folding.append(text.substr(index, end - index), cluster);
            window.append(cluster);
            index = end;
        }
    }
};

CanonicalScan::CanonicalScan(std::u16string_view text, std::u16string_view query, bool caseSensitive)
    : state_(std::make_unique<State>(text, caseSensitive))
{
    State& state = *state_;
    state.folding.append(query, state.needle);
    UErrorCode status = U_ZERO_ERROR;
    state.clusters.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    utext_openUChars(&state.utext, text.data(), static_cast<std::int64_t>(text.size()), &status);
    if (U_FAILURE(status) || !state.clusters)
        throw std::runtime_error("the grapheme cluster rules are not available");
    state.clusters->setText(&state.utext, status);
}

CanonicalScan::~CanonicalScan() = default;

bool CanonicalScan::run(const std::function<bool(std::int64_t location, std::int64_t length)>& visit,
    const std::function<bool()>& stop)
{
    State& state = *state_;
    if (state.needle.empty())
        return true;
    const auto length = static_cast<std::int64_t>(state.needle.size());
    std::uint32_t hits = 0;
    while (true) {
        const std::u16string_view haystack(state.window);
        while (state.from + length <= state.used()) {
            const std::size_t found
                = haystack.find(state.needle, static_cast<std::size_t>(state.from - state.base));
            if (found == std::u16string_view::npos)
                break;
            const std::int64_t at = state.base + static_cast<std::int64_t>(found);
            const std::int64_t start = state.boundary(at);
            const std::int64_t end = start < 0 ? -1 : state.boundary(at + length);
            if (start < 0 || end < 0) {
                state.from = at + 1;
                continue;
            }
            state.from = at + length;
            if (!visit(start, end - start))
                return false;
            if (++hits % 1024 == 0 && stop())
                return false;
        }
        if (state.index >= state.text.size())
            return true;
        // A hit starting earlier would lie in the window already.
        state.from = std::max(state.from, state.used() - length + 1);
        if (stop())
            return false;
        state.trim();
        state.foldStretch();
    }
}

void visitCanonicalMatches(std::u16string_view text, std::u16string_view query, bool caseSensitive,
    const std::function<void(std::int64_t location, std::int64_t length)>& visit)
{
    if (text.empty() || query.empty())
        return;
    CanonicalScan scan(text, query, caseSensitive);
    scan.run(
        [&visit](std::int64_t location, std::int64_t length) {
            visit(location, length);
            return true;
        },
        [] { return false; });
}

} // namespace Platform
