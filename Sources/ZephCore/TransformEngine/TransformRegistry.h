#pragma once

#include "ZephCore/TransformEngine/TextTransform.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ZephCore {

using TransformPointer = std::shared_ptr<const TextTransform>;

// The process-wide catalogue of transforms: lookup by identifier and ranking for a text.
// Any thread may use it; transforms are evaluated outside the lock.
class TransformRegistry {
public:
    // Created and filled with the built-in transforms on first use, once.
    static TransformRegistry& shared();

    // An empty registry; the shared one is the built-in catalogue.
    TransformRegistry() = default;
    TransformRegistry(const TransformRegistry&) = delete;
    TransformRegistry& operator=(const TransformRegistry&) = delete;

    // Appends unless a transform with the same id is registered already (the first one wins).
    void registerTransform(TransformPointer transform);
    std::vector<TransformPointer> all() const;
    // Exact, case-sensitive match; null when none.
    TransformPointer byId(std::string_view id) const;
    // The transforms whose verdict on `text` is available, best first; never the auto transform.
    std::vector<TransformPointer> ranked(
        std::string_view text, std::optional<TextKind> mode = std::nullopt) const;

    // The words a key string may write between braces to name a transform, lower case.
    static const std::map<std::string, std::string, std::less<>>& keysCommandAliases();
    // Trims horizontal white space, lower-cases and resolves the alias through shared().
    static TransformPointer transformForKeysCommand(std::string_view word);

private:
    void registerBuiltins();

    mutable std::mutex lock_;
    std::vector<TransformPointer> transforms_;
};

} // namespace ZephCore
