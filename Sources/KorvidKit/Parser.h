#pragma once

#include "KorvidKit/ByteBuffer.h"
#include "KorvidKit/ByteReader.h"
#include "KorvidKit/Expression.h"
#include "KorvidKit/FormatSpec.h"
#include "KorvidKit/Node.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace KorvidKit {

// Interprets one format spec over one input and builds its result tree. A parser serves one
// input and is not reused; any failure is a ParseError that abandons the whole parse, except
// inside stride records, scan hits, follow targets and sub-spec fields, whose failures are dropped.
class Parser final {
public:
    using SpecMap = std::map<std::string, FormatSpec>;

    // Segments, bodies and nested sub-spec parses deeper than this end the parse with a
    // ParseError, so no spec or input can exhaust the stack here or in code that walks the tree.
    static constexpr int maxNestingDepth = 256;

    // Parser(spec, data, specs).run()
    static Node parse(const FormatSpec& spec, ByteBuffer data, const SpecMap& specs);

    // Applies the spec's envelope to the data (sharing it when there is none). `specs` are the
    // specs that sub-spec fields may name. Both are referenced, not copied: they must outlive
    // the parser.
    Parser(const FormatSpec& spec, ByteBuffer data, const SpecMap& specs);
    Parser(FormatSpec&&, ByteBuffer, const SpecMap&) = delete;
    Parser(const FormatSpec&, ByteBuffer, SpecMap&&) = delete;

    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    Node run();

private:
    // Every name a parse meets is given a number once, so that the values of a record are found
    // by comparing numbers, and the names of fields and expressions are looked up in advance.
    using NameId = std::uint32_t;
    // Held by no name: what an unknown name finds nothing under.
    static constexpr NameId noName = 0xFFFFFFFF;

    // Values by name, for the few names of one record: a search of a short list beats a tree,
    // and nothing is allocated for a name.
    template <typename Value> class NameMap {
    public:
        using Entry = std::pair<NameId, Value>;
        using const_iterator = typename std::vector<Entry>::const_iterator;

        const_iterator find(NameId name) const
        {
            if ((present_ & signature(name)) == 0)
                return entries_.end();
            for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
                if (entry->first == name)
                    return entry;
            }
            return entries_.end();
        }
        const_iterator end() const noexcept { return entries_.end(); }
        template <typename V> void insert_or_assign(NameId name, V&& value)
        {
            const std::uint64_t bit = signature(name);
            if ((present_ & bit) != 0) {
                for (Entry& entry : entries_) {
                    if (entry.first == name) {
                        entry.second = std::forward<V>(value);
                        return;
                    }
                }
            }
            present_ |= bit;
            entries_.emplace_back(name, std::forward<V>(value));
        }

        void clear() noexcept
        {
            entries_.clear();
            present_ = 0;
        }

    private:
        // One of 64 bits per name, set for every name held: a clear bit rules a name out unsearched.
        static std::uint64_t signature(NameId name) noexcept { return std::uint64_t { 1 } << (name & 63); }

        std::vector<Entry> entries_;
        std::uint64_t present_ = 0;
    };

    // A field's text. An integer's is its decimal, written out only when read: most are not.
    using ScopeText = std::variant<std::string, std::uint64_t, std::int64_t>;
    static std::string textOf(const ScopeText& text);

    // The values of the fields decoded so far in one segment instance.
    struct Scope {
        NameMap<std::int64_t> ints {};
        NameMap<ScopeText> strings {};
        // The parser's lookup in this scope, made once for every evaluation here.
        Expression::Resolver resolve {};
    };

    // A scope taken from the parser's spares, given back emptied (keeping its storage) at the end
    // of the segment: a stream of small records then allocates none.
    class ScopeLease {
    public:
        explicit ScopeLease(Parser& parser);
        ~ScopeLease();
        ScopeLease(const ScopeLease&) = delete;
        ScopeLease& operator=(const ScopeLease&) = delete;

        Scope& operator*() noexcept { return *scope_; }

    private:
        Parser& parser_;
        std::unique_ptr<Scope> scope_;
    };

    // Values exported for later records; they live as long as the parser.
    struct Context {
        NameMap<std::int64_t> streamInts {};
        NameMap<std::string> streamStrings {};
        NameMap<std::int64_t> fileInts {};
        NameMap<std::string> fileStrings {};
    };

    // Expression texts are the spec's own, so each is read once, keyed by where it lies.
    struct TextKey {
        const char* data = nullptr;
        std::size_t size = 0;
        bool operator==(const TextKey&) const = default;
    };
    struct TextKeyHash {
        std::size_t operator()(const TextKey& key) const noexcept
        {
            return std::hash<const void*> {}(key.data) ^ (key.size * 0x9E3779B97F4A7C15u);
        }
    };

    // An expression read once, with its names' numbers.
    struct CompiledText {
        Expression::Program program;
        std::vector<NameId> names;
    };

    // What a field's spec entry comes to, worked out once.
    struct FieldPlan {
        NameId name = noName;
        std::optional<FieldKind> kind;
        // An integer read with no condition or computed value: the common field, read directly.
        bool plainInteger = false;
    };
    struct ElementPlan {
        FieldPlan field {};
        const CompiledText* when = nullptr;
    };

    struct SegmentResult {
        Node node;
        std::int64_t end = 0;
    };

    // Counts one level of nesting for as long as it lives.
    class NestingLevel {
    public:
        explicit NestingLevel(Parser& parser);
        ~NestingLevel() { --parser_.depth_; }
        NestingLevel(const NestingLevel&) = delete;
        NestingLevel& operator=(const NestingLevel&) = delete;

    private:
        Parser& parser_;
    };

    Parser(const FormatSpec& spec, ByteBuffer data, const SpecMap& specs, int depth);

    std::int64_t position() const noexcept { return reader_.bytePos(); }

    // The core: segments, bodies and the simple constructs.
    SegmentResult parseSegment(const std::string& name, std::int64_t start, std::int64_t limit);
    std::int64_t sizedEnd(const Segment& segment, bool headerBigEndian, std::int64_t start,
        std::int64_t limit, Scope& scope, Node& node);
    void parseBody(
        const Body& body, std::int64_t regionStart, std::int64_t regionEnd, Scope& scope, Node& into);
    void parseElements(
        const std::vector<BodyElement>& elements, std::int64_t regionEnd, Scope& scope, Node& into);
    void inlineSegment(
        const std::string& name, std::int64_t regionStart, std::int64_t regionEnd, Scope& scope, Node& into);
    void applyIdentifier(const Segment& segment, Node& node, const Scope& scope) const;
    const Segment& segmentNamed(const std::string& name, std::int64_t offset);

    // The number of a name, given on first sight; names view the spec's texts, which outlive
    // the parser.
    NameId nameId(std::string_view name) const;
    // noName for a name never seen, which no record or export holds.
    NameId knownNameId(std::string_view name) const;
    const std::vector<FieldPlan>& fieldPlans(const std::vector<Field>& fields) const;
    const std::vector<ElementPlan>& elementPlans(const std::vector<BodyElement>& elements) const;
    FieldPlan planOf(const Field& field) const;

    std::optional<ExprValue> lookup(std::string_view name, const Scope& scope) const;
    Expression::Resolver resolver(const Scope& scope) const;
    // lookup's value when it is an integer.
    Expression::IntegerLookup lookupInteger(NameId name, const Scope& scope) const;
    const CompiledText& program(std::string_view text) const;
    bool evaluate(std::string_view condition, const Scope& scope) const;
    bool evaluate(const CompiledText& condition, const Scope& scope) const;
    std::optional<std::int64_t> evaluateInt(std::string_view expression, const Scope& scope) const;

    // Repetition and navigation: the constructs that make child nodes.
    void parseSequence(const SequenceSpec& sequence, std::int64_t regionEnd, const Scope& scope, Node& into);
    void parseStride(const StrideSpec& stride, std::int64_t regionStart, std::int64_t regionEnd, Node& into);
    void parseScan(const ScanSpec& scan, std::int64_t regionStart, std::int64_t regionEnd, const Scope& scope,
        Node& into);
    void parseFollow(const FollowSpec& follow, std::int64_t regionEnd, const Scope& scope, Node& into);
    // A segment whose failure costs only itself.
    std::optional<SegmentResult> tryParseSegment(
        const std::string& name, std::int64_t start, std::int64_t limit);
    // The same for a record kept only when it has children. Most are dropped, so each is first
    // read without the display of its fields, and read again in full only when it is kept.
    std::optional<SegmentResult> tryParseRecord(
        const std::string& name, std::int64_t start, std::int64_t limit, bool onlyWithChildren);

    // Field decoding.
    void parseField(const Field& field, const FieldPlan& plan, std::int64_t regionEnd, bool defaultBigEndian,
        Scope& scope, Node& into);
    void parseFields(const std::vector<Field>& fields, std::int64_t regionEnd, bool defaultBigEndian,
        Scope& scope, Node& into);
    void parseInteger(const Field& field, const FieldPlan& plan, bool bigEndian, Scope& scope, Node& into);
    void parseBytesField(const Field& field, std::string_view name, NameId nameKey, std::int64_t regionEnd,
        Scope& scope, Node& into);
    std::optional<std::int64_t> resolveLength(const std::optional<IntOrString>& token,
        std::optional<std::int64_t> size, std::int64_t regionEnd, const Scope& scope,
        std::optional<std::int64_t> defaultIfMissing) const;
    std::int64_t resolveLength(const IntOrString& token, std::int64_t regionEnd, const Scope& scope) const;
    std::string readString(const Field& field, std::int64_t regionEnd, const Scope& scope);
    std::string readNullTerminated(const std::string& charset, std::int64_t regionEnd);
    std::string resolveCharset(const std::optional<std::string>& charset, const Scope& scope) const;
    void applyExport(const Field& field, NameId name, const Scope& scope);
    // The bytes a constant field must hold, read from the spec's token once.
    const std::vector<std::uint8_t>& constantBytes(const std::string& token) const;

    const FormatSpec& spec_;
    ByteReader reader_;
    const SpecMap& specs_;
    const bool defaultBigEndian_;
    Context context_ {};
    // While true, fields are decoded and stored but not shown: the record may yet be dropped.
    bool leavingOutFields_ = false;
    // The context as it was before the first export of the current quick reading, to put back
    // before the record is read again in full.
    std::optional<Context>* contextBeforeQuickRead_ = nullptr;
    mutable std::unordered_map<TextKey, CompiledText, TextKeyHash> programs_ {};
    mutable std::unordered_map<std::string_view, NameId> nameIds_ {};
    mutable std::unordered_map<const void*, std::vector<FieldPlan>> fieldPlans_ {};
    mutable std::unordered_map<const void*, std::vector<ElementPlan>> elementPlans_ {};
    mutable std::unordered_map<const std::string*, std::vector<std::uint8_t>> constants_ {};
    std::vector<std::unique_ptr<Scope>> spareScopes_ {};
    std::unordered_map<const std::string*, std::map<std::string, Segment>::const_iterator> segmentsByName_ {};
    int depth_ = 0;
};

} // namespace KorvidKit
