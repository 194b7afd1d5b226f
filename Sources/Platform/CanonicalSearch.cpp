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

void visitCanonicalMatches(std::u16string_view text, std::u16string_view query, bool caseSensitive,
    const std::function<void(std::int64_t location, std::int64_t length)>& visit)
{
    if (text.empty() || query.empty())
        return;
    const Folding folding(caseSensitive);
    std::u16string needle;
    folding.append(query, needle);
    if (needle.empty())
        return;

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText utext = UTEXT_INITIALIZER;
    utext_openUChars(&utext, text.data(), static_cast<std::int64_t>(text.size()), &status);
    if (U_FAILURE(status) || !clusters) {
        utext_close(&utext);
        throw std::runtime_error("the grapheme cluster rules are not available");
    }
    clusters->setText(&utext, status);

    // Most text is ASCII that folds unit for unit: such runs are copied in one pass, and only the
    // clusters around other characters go through normalization and folding.
    std::u16string folded(text.size(), u'\0');
    std::size_t used = 0;
    std::vector<Segment> segments;
    const auto size = text.size();
    const auto place = [&folded, &used](std::u16string_view piece) {
        if (used + piece.size() > folded.size())
            folded.resize(std::max(folded.size() * 2, used + piece.size()));
        std::copy(piece.begin(), piece.end(), folded.begin() + static_cast<std::ptrdiff_t>(used));
        used += piece.size();
    };
    std::u16string cluster;
    for (std::size_t index = 0; index < size;) {
        std::size_t end = index;
        while (end < size && isAsciiSingleton(text, end))
            ++end;
        if (end > index) {
            segments.push_back({ static_cast<std::int64_t>(used), static_cast<std::int64_t>(index), true });
            if (used + (end - index) > folded.size())
                folded.resize(std::max(folded.size() * 2, used + (end - index)));
            char16_t* out = folded.data() + used;
            for (std::size_t at = index; at < end; ++at) {
                const char16_t unit = text[at];
                *out++ = !caseSensitive && static_cast<char16_t>(unit - u'A') < 26
                    ? static_cast<char16_t>(unit + 32)
                    : unit;
            }
            used += end - index;
            index = end;
            continue;
        }
        const std::int32_t following = clusters->following(static_cast<std::int32_t>(index));
        end = following == icu::BreakIterator::DONE || following <= static_cast<std::int32_t>(index)
            ? size
            : static_cast<std::size_t>(following);
        segments.push_back({ static_cast<std::int64_t>(used), static_cast<std::int64_t>(index), false });
        cluster.clear();
        folding.append(text.substr(index, end - index), cluster);
        place(cluster);
        index = end;
    }
    const std::u16string_view haystack(folded.data(), used);
    utext_close(&utext);
    segments.push_back({ static_cast<std::int64_t>(used), static_cast<std::int64_t>(size), false });

    // The text offset of a folded offset that lies on a cluster boundary, else -1.
    const auto boundary = [&segments](std::int64_t offset) -> std::int64_t {
        const auto after = std::upper_bound(segments.begin(), segments.end(), offset,
            [](std::int64_t value, const Segment& segment) { return value < segment.folded; });
        const Segment& segment = *(after - 1);
        if (offset == segment.folded)
            return segment.original;
        return segment.run ? segment.original + (offset - segment.folded) : -1;
    };

    std::size_t from = 0;
    while (from + needle.size() <= haystack.size()) {
        const std::size_t found = haystack.find(needle, from);
        if (found == std::u16string_view::npos)
            break;
        const std::int64_t start = boundary(static_cast<std::int64_t>(found));
        const std::int64_t end = start < 0 ? -1 : boundary(static_cast<std::int64_t>(found + needle.size()));
        if (start < 0 || end < 0) {
            from = found + 1;
            continue;
        }
        visit(start, end - start);
        from = found + needle.size();
    }
}

} // namespace Platform
