#pragma once

#include "KorvidKit/ByteBuffer.h"
#include "KorvidKit/ByteReader.h"
#include "KorvidKit/Expression.h"
#include "KorvidKit/FormatSpec.h"
#include "KorvidKit/Node.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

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
    // The values of the fields decoded so far in one segment instance.
    struct Scope {
        std::map<std::string, std::int64_t, std::less<>> ints{};
        std::map<std::string, std::string, std::less<>> strings{};
    };

    // Values exported for later records; they live as long as the parser.
    struct Context {
        std::map<std::string, std::int64_t, std::less<>> streamInts{};
        std::map<std::string, std::string, std::less<>> streamStrings{};
        std::map<std::string, std::int64_t, std::less<>> fileInts{};
        std::map<std::string, std::string, std::less<>> fileStrings{};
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
    std::int64_t sizedEnd(const Segment& segment, bool headerBigEndian, std::int64_t start, std::int64_t limit,
                          Scope& scope, Node& node);
    void parseBody(const Body& body, std::int64_t regionStart, std::int64_t regionEnd, Scope& scope, Node& into);
    void parseElements(const std::vector<BodyElement>& elements, std::int64_t regionEnd, Scope& scope, Node& into);
    void inlineSegment(const std::string& name, std::int64_t regionStart, std::int64_t regionEnd, Scope& scope,
                       Node& into);
    void applyIdentifier(const Segment& segment, Node& node, const Scope& scope) const;

    std::optional<ExprValue> lookup(std::string_view name, const Scope& scope) const;
    Expression::Resolver resolver(const Scope& scope) const;
    bool evaluate(std::string_view condition, const Scope& scope) const;
    std::optional<std::int64_t> evaluateInt(std::string_view expression, const Scope& scope) const;

    // Repetition and navigation: the constructs that make child nodes.
    void parseSequence(const SequenceSpec& sequence, std::int64_t regionEnd, const Scope& scope, Node& into);
    void parseStride(const StrideSpec& stride, std::int64_t regionStart, std::int64_t regionEnd, Node& into);
    void parseScan(const ScanSpec& scan, std::int64_t regionStart, std::int64_t regionEnd, const Scope& scope,
                   Node& into);
    void parseFollow(const FollowSpec& follow, std::int64_t regionEnd, const Scope& scope, Node& into);
    // A segment whose failure costs only itself.
    std::optional<SegmentResult> tryParseSegment(const std::string& name, std::int64_t start, std::int64_t limit);

    // Field decoding.
    void parseField(const Field& field, std::int64_t regionEnd, bool defaultBigEndian, Scope& scope, Node& into);
    void parseBytesField(const Field& field, const std::string& name, std::int64_t regionEnd, Scope& scope,
                         Node& into);
    std::optional<std::int64_t> resolveLength(const std::optional<IntOrString>& token,
                                              std::optional<std::int64_t> size, std::int64_t regionEnd,
                                              const Scope& scope, std::optional<std::int64_t> defaultIfMissing) const;
    std::int64_t resolveLength(const IntOrString& token, std::int64_t regionEnd, const Scope& scope) const;
    std::string readString(const Field& field, std::int64_t regionEnd, const Scope& scope);
    std::string readNullTerminated(const std::string& charset, std::int64_t regionEnd);
    std::string resolveCharset(const std::optional<std::string>& charset, const Scope& scope) const;
    void applyExport(const Field& field, const std::string& name, const Scope& scope);

    const FormatSpec& spec_;
    ByteReader reader_;
    const SpecMap& specs_;
    Context context_{};
    int depth_ = 0;
};

} // namespace KorvidKit
