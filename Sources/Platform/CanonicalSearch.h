#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace Platform {

// Literal search under canonical equivalence, on UTF-16 text: a hit is a range whose NFD form
// equals the query's NFD form, after full case folding when `caseSensitive` is off (é matches
// e + U+0301, ABC matches abc, ß matches SS). A hit starts and ends on grapheme-cluster
// boundaries of the text, so e does not match inside é. Calls `visit` with each hit's UTF-16
// location and length, left to right; the next search starts where a hit ends, so hits never
// overlap. An empty query finds nothing.
void visitCanonicalMatches(std::u16string_view text, std::u16string_view query, bool caseSensitive,
    const std::function<void(std::int64_t location, std::int64_t length)>& visit);

// The same search in steps its caller paces, and resumable on another thread (never on two at
// once). The text is folded a stretch at a time, so what it holds does not grow with the text.
class CanonicalScan {
public:
    // The text and query stay where they are, unchanged, for the scan's life.
    CanonicalScan(std::u16string_view text, std::u16string_view query, bool caseSensitive);
    ~CanonicalScan();
    CanonicalScan(const CanonicalScan&) = delete;
    CanonicalScan& operator=(const CanonicalScan&) = delete;

    // Visits hits until the end of the text (true) or a pause (false, to go on at the next
    // call): when `visit` answers false after a hit, or `stop` answers true (asked every stretch
    // and every thousand hits).
    bool run(const std::function<bool(std::int64_t location, std::int64_t length)>& visit,
        const std::function<bool()>& stop);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace Platform
