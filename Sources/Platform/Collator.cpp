#include "Platform/Collator.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <stdexcept>
#include <string_view>

namespace Platform {

struct Collator::Impl {
    std::unique_ptr<icu::Collator> collator;
};

Collator::Collator(Digits digits)
    : impl_(std::make_unique<Impl>())
{
    UErrorCode status = U_ZERO_ERROR;
    // Under the C locale ICU picks en_US_POSIX, whose order is plain ASCII; use the root order.
    icu::Locale locale = icu::Locale::getDefault();
    if (std::string_view(locale.getName()) == "en_US_POSIX")
        locale = icu::Locale::getRoot();
    impl_->collator.reset(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !impl_->collator)
        throw std::runtime_error("no collator for the current locale");
    // Secondary strength ignores case but keeps accents apart.
    impl_->collator->setStrength(icu::Collator::SECONDARY);
    impl_->collator->setAttribute(
        UCOL_NUMERIC_COLLATION, digits == Digits::byValue ? UCOL_ON : UCOL_OFF, status);
    if (U_FAILURE(status))
        throw std::runtime_error("numeric collation is unavailable");
}

Collator::~Collator() = default;

int Collator::compare(std::string_view lhs, std::string_view rhs) const
{
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result
        = impl_->collator->compareUTF8(icu::StringPiece(lhs.data(), static_cast<std::int32_t>(lhs.size())),
            icu::StringPiece(rhs.data(), static_cast<std::int32_t>(rhs.size())), status);
    if (U_FAILURE(status))
        return lhs.compare(rhs);
    return static_cast<int>(result);
}

void Collator::appendSortKey(std::string_view text, std::string& keys) const
{
    const icu::UnicodeString source
        = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    const std::size_t start = keys.size();
    // A key is rarely longer than four bytes per UTF-16 unit; ICU reports the length it needs.
    std::int32_t capacity = source.length() * 4 + 16;
    for (;;) {
        keys.resize(start + static_cast<std::size_t>(capacity));
        const std::int32_t needed = impl_->collator->getSortKey(
            source, reinterpret_cast<std::uint8_t*>(keys.data() + start), capacity);
        if (needed <= capacity) {
            // The key ends in a zero byte that terminates it; it is not part of the order.
            keys.resize(start + static_cast<std::size_t>(needed > 0 ? needed - 1 : 0));
            return;
        }
        capacity = needed;
    }
}

} // namespace Platform
