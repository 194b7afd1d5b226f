/*
 * Holds a list of transforms that answers lookups by id and ranks the candidates for a text. The
 * built-ins enter through the same registration path as any other transform, so the duplicate
 * check covers them too. Reads work on copies taken under the mutex, which lets ranking call into
 * transforms without holding it. Words from key strings go through a fixed alias table to an id,
 * and that id is then looked up in the shared registry.
 */
#include "ZephCore/TransformEngine/TransformRegistry.h"

#include "Platform/Unicode.h"
#include "ZephCore/TransformEngine/BuiltinTransforms.h"

#include <algorithm>

namespace ZephCore {

namespace {

// Steps of 10 leave room for the bonus of 5 that ranked() adds for a matching mode. A possible
// transform that matches reaches 25 and still ranks below a likely one at 30, so the mode reorders
// within a verdict and never across two.
int baseScore(const TransformApplicability& verdict)
{
    switch (verdict.verdict()) {
    case TransformApplicability::Case::primary:
        return 40;
    case TransformApplicability::Case::likely:
        return 30;
    case TransformApplicability::Case::possible:
        return 20;
    case TransformApplicability::Case::unavailable:
        return 0;
    }
    return 0;
}

} // namespace

TransformRegistry& TransformRegistry::shared()
{
    // A function-local static is initialised exactly once, even under concurrent first use.
    static TransformRegistry* const registry = [] {
        // Never deleted, so references handed out by shared() stay valid until the process ends,
        // even while other statics are being destroyed.
        auto* created = new TransformRegistry;
        created->registerBuiltins();
        return created;
    }();
    return *registry;
}

void TransformRegistry::registerBuiltins()
{
    for (TransformPointer& transform : makeBuiltinTransforms())
        registerTransform(std::move(transform));
}

void TransformRegistry::registerTransform(TransformPointer transform)
{
    if (!transform)
        return;
    // One lock spans the check and the append; otherwise two threads could both find an id free
    // and add it twice.
    const std::lock_guard guard(lock_);
    const bool known = std::any_of(transforms_.begin(), transforms_.end(),
        [&](const TransformPointer& existing) { return existing->id() == transform->id(); });
    if (!known)
        transforms_.push_back(std::move(transform));
}

std::vector<TransformPointer> TransformRegistry::all() const
{
    const std::lock_guard guard(lock_);
    // The copy shares ownership of the transforms, so a caller can iterate while another thread
    // registers more.
    return transforms_;
}

TransformPointer TransformRegistry::byId(std::string_view id) const
{
    const std::lock_guard guard(lock_);
    for (const TransformPointer& transform : transforms_) {
        if (transform->id() == id)
            return transform;
    }
    return nullptr;
}

std::vector<TransformPointer> TransformRegistry::ranked(
    std::string_view text, std::optional<TextKind> mode) const
{
    struct Scored {
        TransformPointer transform;
        int score;
    };
    std::vector<Scored> scored;
    // The loop runs over a private copy, so moving pointers out of it further down leaves the
    // registry intact.
    for (TransformPointer& transform : all()) {
        if (transform->id() == "auto")
            continue;
        const TransformApplicability verdict = transform->canApply(text);
        if (!verdict.isAvailable())
            continue;
        int score = baseScore(verdict);
        // A known mode sorts candidates three ways: listing that kind earns the bonus, listing
        // plain keeps the base score, and listing neither drops the transform. XML Beautify with a
        // primary verdict scores 45 in xml mode, and 40 in a mode it does not list, because it
        // accepts plain.
        if (mode && *mode != TextKind::unknown) {
            const TextKindSet& kinds = transform->inputKinds();
            if (kinds.contains(*mode))
                score += 5;
            else if (!kinds.contains(TextKind::plain))
                continue;
        }
        scored.push_back({ std::move(transform), score });
    }
    // Display names compare by code point; UTF-8 byte order is the same order.
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& lhs, const Scored& rhs) {
        if (lhs.score != rhs.score)
            return lhs.score > rhs.score;
        // With equal scores and equal names the stable sort keeps registration order, so the
        // ranking is repeatable.
        return lhs.transform->displayName() < rhs.transform->displayName();
    });
    std::vector<TransformPointer> result;
    result.reserve(scored.size());
    for (Scored& entry : scored)
        result.push_back(std::move(entry.transform));
    return result;
}

const std::map<std::string, std::string, std::less<>>& TransformRegistry::keysCommandAliases()
{
    static const std::map<std::string, std::string, std::less<>> aliases {
        { "auto", "auto" },
        { "rot13", "rot13" },
        { "rot18", "rot18" },
        { "uppercase", "text.uppercase" },
        { "lowercase", "text.lowercase" },
        { "trim", "text.trim" },
        { "trim lines", "lines.trim" },
        { "sort lines", "lines.sort" },
        { "unique lines", "lines.unique" },
        { "sort unique lines", "lines.sortUnique" },
        { "json beautify", "json.beautify" },
        { "json minify", "json.minify" },
        { "xml beautify", "xml.beautify" },
        { "html escape", "html.escape" },
        { "html unescape", "html.unescape" },
        { "url encode", "url.encode" },
        { "url decode", "url.decode" },
        { "base64 encode", "base64.encode" },
        { "base64 decode", "base64.decode" },
        { "remove query", "url.removeQuery" },
        { "ascii", "ascii" },
    };
    return aliases;
}

TransformPointer TransformRegistry::transformForKeysCommand(std::string_view word)
{
    // The table's keys are lower case, so " Sort Lines " has to become "sort lines" before it can
    // match and yield "lines.sort".
    const std::string key = Platform::lowercased(Platform::trimmedHorizontalWhitespace(word));
    const auto& aliases = keysCommandAliases();
    const auto found = aliases.find(key);
    if (found == aliases.end())
        return nullptr;
    // An alias whose transform is not registered also gives null, just like an unknown word.
    return shared().byId(found->second);
}

} // namespace ZephCore
