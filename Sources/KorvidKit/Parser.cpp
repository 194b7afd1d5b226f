/*
 * Reads a byte buffer by the rules of a FormatSpec and builds a tree of Nodes from it. Control
 * goes down from run() through parseSegment and parseBody, which call each other for nested
 * records. They share one reader position, so a step that looks elsewhere or stops short has to
 * leave it where the next step expects it. Values read go into the Scope of the current segment,
 * and conditions and lengths look there first, then in context_. Plans, segments and compiled
 * expressions are cached by the address of spec data, so the spec must stay unchanged in place
 * while a Parser lives.
 */
#include "KorvidKit/Parser.h"

#include "KorvidKit/ByteTokens.h"
#include "KorvidKit/FieldText.h"
#include "KorvidKit/ParseError.h"
#include "KorvidKit/detail/Ascii.h"
#include "KorvidKit/detail/ParserParts.h"
#include "KorvidKit/detail/Saturating.h"
#include "Platform/Unicode.h"

#include <algorithm>

// Records: segments, bodies, sequences, strides, scans and follows, and the names they evaluate.
namespace KorvidKit {

using detail::clampedToSigned;
using detail::NestingTooDeep;
using detail::saturatingAdd;
using detail::saturatingMul;
using detail::saturatingSub;

namespace {

// Follow offsets that point nowhere.
bool isNullOffset(std::int64_t offset)
{
    // In 64 bits, 0xFFFFFFFF is 4294967295 and not -1, so all-ones offsets need both tests: one
    // for a 32-bit field read as unsigned, one for a field read as signed.
    return offset == 0 || offset == 0xFFFFFFFF || offset == -1;
}

} // namespace

// The check comes before the count rises: a constructor that throws gets no destructor call, so a
// level counted first would never be given back.
Parser::NestingLevel::NestingLevel(Parser& parser)
    : parser_(parser)
{
    if (parser_.depth_ >= maxNestingDepth)
        throw NestingTooDeep(parser_.position());
    ++parser_.depth_;
}

// Scopes are pooled so that a segment need not build its maps and resolver anew. The resolver
// refers to its Scope by address, which holds because only the unique_ptr moves between lease and
// pool, never the Scope itself.
Parser::ScopeLease::ScopeLease(Parser& parser)
    : parser_(parser)
{
    if (parser_.spareScopes_.empty()) {
        scope_ = std::make_unique<Scope>();
        scope_->resolve = parser_.resolver(*scope_);
    } else {
        scope_ = std::move(parser_.spareScopes_.back());
        parser_.spareScopes_.pop_back();
    }
}

Parser::ScopeLease::~ScopeLease()
{
    // The next lease must not see this segment's values. The resolver is kept, since it still
    // refers to this same Scope.
    scope_->ints.clear();
    scope_->strings.clear();
    parser_.spareScopes_.push_back(std::move(scope_));
}

// A number stored as text is spelled in decimal only when asked for here, so 7 becomes "7".
std::string Parser::textOf(const ScopeText& text)
{
    if (const auto* number = std::get_if<std::uint64_t>(&text))
        return std::to_string(*number);
    if (const auto* number = std::get_if<std::int64_t>(&text))
        return std::to_string(*number);
    return std::get<std::string>(text);
}

Node Parser::parse(const FormatSpec& spec, ByteBuffer data, const SpecMap& specs)
{
    return Parser(spec, std::move(data), specs).run();
}

Parser::Parser(const FormatSpec& spec, ByteBuffer data, const SpecMap& specs)
    : Parser(spec, std::move(data), specs, 0)
{
}

Parser::Parser(const FormatSpec& spec, ByteBuffer data, const SpecMap& specs, int depth)
    : spec_(spec)
    , reader_([&] {
        // An envelope is taken off before anything is read, so every position in the tree counts
        // from the start of the unwrapped bytes. Without one the caller's buffer is moved in as it
        // is.
        std::optional<std::vector<std::uint8_t>> unwrapped = unwrapEnvelope(data, spec.envelope);
        return unwrapped ? ByteBuffer(std::move(*unwrapped)) : std::move(data);
    }())
    , specs_(specs)
    , defaultBigEndian_(spec.defaultBigEndian())
    , depth_(depth)
{
}

Node Parser::run()
{
    const std::int64_t inputLength = reader_.count();
    if (spec_.root.ref) {
        // The root carries the format's name, which also replaces a label that applyIdentifier may
        // have given it. Its length is the one parseSegment found, while a root with an inline
        // body is given the whole input's length below.
        Node root = parseSegment(*spec_.root.ref, 0, inputLength).node;
        root.name = spec_.format;
        root.type = spec_.format;
        if (!root.description)
            root.description = spec_.description;
        return root;
    }
    Node root { .name = spec_.format, .type = spec_.format, .description = spec_.description };
    Scope scope;
    scope.resolve = resolver(scope);
    parseBody(spec_.root, 0, inputLength, scope, root);
    root.length = inputLength;
    return root;
}

// Reads in a fixed order: header, size, body, end. The size rule needs header fields, and the body
// needs the end that the size gives. On return the reader stands at the segment's end.
Parser::SegmentResult Parser::parseSegment(const std::string& name, std::int64_t start, std::int64_t limit)
{
    const NestingLevel level(*this);
    const Segment& segment = segmentNamed(name, start);
    reader_.seekToByte(start);

    // Each segment has a scope of its own, so a nested segment does not see its parent's fields by
    // name; beyond its own it finds only what context_ holds.
    ScopeLease lease(*this);
    Scope& scope = *lease;
    // Built in place of the result, so that returning it moves nothing. A quick reading's node is
    // only asked whether it has children, so it goes without texts.
    SegmentResult result { .node = leavingOutFields_
            ? Node { .offset = start }
            : Node { .name = name, .type = name, .offset = start, .description = segment.description } };
    Node& node = result.node;
    // The segment's own byte order covers its header and an extended size. The body's direct
    // fields use the format's default again, because parseBody passes defaultBigEndian_.
    const bool headerBigEndian = segment.endian ? spec_.bigEndian(segment.endian) : defaultBigEndian_;
    if (segment.header)
        parseFields(*segment.header, limit, headerBigEndian, scope, node);
    std::optional<std::int64_t> end;
    if (segment.size)
        end = sizedEnd(segment, headerBigEndian, start, limit, scope, node);
    if (segment.body)
        parseBody(*segment.body, position(), end.value_or(limit), scope, node);
    // Without a size rule the segment ends where reading its header and body stopped.
    if (!end)
        end = position();

    // A sized segment ends at its declared end whatever the body read: bytes left over are
    // skipped, and a body that ran past it is pulled back. The next segment therefore starts at
    // the right byte.
    reader_.seekToByte(*end);
    node.length = saturatingSub(*end, start);
    // Comes last because the identifier may name a field of the body, which shares this scope with
    // the header.
    applyIdentifier(segment, node, scope);
    result.end = *end;
    return result;
}

// Turns the size field into an absolute end. With start 100, a header ending at 108, a size of 24
// and an adjustment of -4, the value is 20: the end is 120 if the size counts the whole segment,
// else 128. A limit of 110 would cut either to 110.
std::int64_t Parser::sizedEnd(const Segment& segment, bool headerBigEndian, std::int64_t start,
    std::int64_t limit, Scope& scope, Node& node)
{
    const SizeSpec& rule = *segment.size;
    const auto found = scope.ints.find(knownNameId(rule.field));
    if (found == scope.ints.end())
        throw ParseError("size field '" + rule.field + "' not found", position());
    std::int64_t value = found->second;
    std::string_view includes = rule.includes;
    bool toEndOfParent = false;
    const std::span<const SizeEscape> escapes = rule.escape ? *rule.escape : std::span<const SizeEscape>();
    // Escapes are size values with a special meaning. They are tried in order and the first whose
    // condition holds decides; the rest are not evaluated.
    for (const SizeEscape& escape : escapes) {
        if (!evaluate(escape.when, scope))
            continue;
        if (escape.extendsToEndOfParent()) {
            toEndOfParent = true;
        } else {
            const std::uint64_t extended = reader_.readUInt(escape.width(), headerBigEndian, false);
            // An unsigned size above the signed 64-bit maximum is clamped rather than turning
            // negative. The field shown in the tree keeps the full unsigned number.
            value = clampedToSigned(extended);
            // Stored under the escape's own name, so that the body's expressions can use the
            // extended size; the original size field keeps its value.
            scope.ints.insert_or_assign(nameId(escape.use), value);
            if (!leavingOutFields_) {
                node.fields.push_back(FieldValue {
                    .name = escape.use,
                    .value = std::to_string(extended),
                    .description = "Extended " + std::to_string(escape.width()) + "-byte size",
                });
            }
            if (escape.includes)
                includes = *escape.includes;
        }
        break;
    }
    // The adjustment applies to an extended size too, but has no effect when an escape runs to the
    // parent's end.
    if (rule.adjust)
        value = saturatingAdd(value, *rule.adjust);
    if (toEndOfParent)
        return limit;
    // position() is asked only here, after any extended size was read, so a size that leaves out
    // the header counts from behind those bytes as well.
    const std::int64_t end = saturatingAdd(includesWholeSegment(includes) ? start : position(), value);
    // An end before the input's first byte would leave every later position outside the input,
    // where construct loops could run for as long as the 64-bit range lasts.
    return std::max<std::int64_t>(std::min(end, limit), 0);
}

// The first kind that is set decides, in the order tested here, and a body with none reads
// nothing. Only strides and scans start from regionStart; the other kinds go on from the reader's
// position.
void Parser::parseBody(
    const Body& body, std::int64_t regionStart, std::int64_t regionEnd, Scope& scope, Node& into)
{
    const NestingLevel level(*this);
    if (body.elements) {
        parseElements(*body.elements, regionEnd, scope, into);
    } else if (body.fields) {
        parseFields(*body.fields, regionEnd, defaultBigEndian_, scope, into);
    } else if (body.ref) {
        inlineSegment(*body.ref, regionStart, regionEnd, scope, into);
    } else if (body.switchField) {
        // The key is text, so the integer 5 selects the case "5". Only the segment's own scope is
        // asked, strings before integers. A value without a case goes to defaultBody, and without
        // that nothing is read.
        std::string key;
        const NameId switchName = knownNameId(*body.switchField);
        if (const auto text = scope.strings.find(switchName); text != scope.strings.end())
            key = textOf(text->second);
        else if (const auto number = scope.ints.find(switchName); number != scope.ints.end())
            key = std::to_string(number->second);
        const BodyRef* chosen = nullptr;
        if (body.cases) {
            if (const auto match = body.cases->find(key); match != body.cases->end())
                chosen = &match->second;
        }
        if (!chosen && body.defaultBody)
            chosen = &*body.defaultBody;
        if (chosen)
            parseBody(**chosen, regionStart, regionEnd, scope, into);
    } else if (body.sequence) {
        parseSequence(*body.sequence, regionEnd, scope, into);
    } else if (body.stride) {
        parseStride(*body.stride, regionStart, regionEnd, into);
    } else if (body.scan) {
        parseScan(*body.scan, regionStart, regionEnd, scope, into);
    } else if (body.follow) {
        parseFollow(*body.follow, regionEnd, scope, into);
    }
}

void Parser::parseElements(
    const std::vector<BodyElement>& elements, std::int64_t regionEnd, Scope& scope, Node& into)
{
    // Plans run parallel to the elements, so the same index serves both.
    const std::vector<ElementPlan>& plans = elementPlans(elements);
    for (std::size_t index = 0; index < elements.size(); ++index) {
        const BodyElement& element = elements[index];
        const ElementPlan& plan = plans[index];
        // An element whose condition fails takes up no bytes; the next one starts at the same
        // position.
        if (plan.when && !evaluate(*plan.when, scope))
            continue;
        if (const Field* field = element.field()) {
            parseField(*field, plan.field, regionEnd, defaultBigEndian_, scope, into);
        } else if (const RegionSpec* region = element.region()) {
            // A negative length counts as zero, so a region cannot end before its start.
            const std::int64_t length
                = std::max<std::int64_t>(resolveLength(region->length, regionEnd, scope), 0);
            const std::int64_t start = position();
            const std::int64_t end = std::min(saturatingAdd(start, length), regionEnd);
            parseBody(*region->body, start, end, scope, into);
            // What follows starts at the region's end, however much or little its body read.
            reader_.seekToByte(end);
        } else if (const IntOrString* skip = element.skip()) {
            const std::int64_t length = std::max<std::int64_t>(resolveLength(*skip, regionEnd, scope), 0);
            // A skip stops at the region's end: from 90, skipping 20 in a region ending at 100
            // leaves the reader at 100.
            reader_.seekToByte(std::min(saturatingAdd(position(), length), regionEnd));
        } else if (const Body* control = element.control()) {
            // Unlike a region, a control body gets all that is left of the region, and the reader
            // stays where that body leaves it.
            parseBody(*control, position(), regionEnd, scope, into);
        }
    }
}

const Segment& Parser::segmentNamed(const std::string& name, std::int64_t offset)
{
    // Names come from the spec, so a name is mostly the same string as last time; the text is
    // checked all the same.
    if (const auto cached = segmentsByName_.find(&name);
        cached != segmentsByName_.end() && cached->second->first == name)
        return cached->second->second;
    const auto found = spec_.segments.find(name);
    if (found == spec_.segments.end())
        throw ParseError("unknown segment '" + name + "'", offset);
    // Has to overwrite: the entry at this address may belong to another name, and keeping it would
    // fail the text check each time.
    segmentsByName_.insert_or_assign(&name, found);
    return found->second;
}

// Reads the segment as if its header and body stood in the caller: fields land in the caller's
// scope and node. No child is made, and the segment's size rule and identifier are not applied.
// Segments that inline each other are stopped by the nesting count in parseBody.
void Parser::inlineSegment(
    const std::string& name, std::int64_t regionStart, std::int64_t regionEnd, Scope& scope, Node& into)
{
    const Segment& segment = segmentNamed(name, regionStart);
    const bool headerBigEndian = segment.endian ? spec_.bigEndian(segment.endian) : defaultBigEndian_;
    if (segment.header)
        parseFields(*segment.header, regionEnd, headerBigEndian, scope, into);
    if (segment.body)
        parseBody(*segment.body, position(), regionEnd, scope, into);
}

void Parser::applyIdentifier(const Segment& segment, Node& node, const Scope& scope) const
{
    if (!segment.identifier || leavingOutFields_)
        return;
    const auto text = scope.strings.find(knownNameId(*segment.identifier));
    if (text == scope.strings.end())
        return;
    const std::string shown = textOf(text->second);
    const std::string_view label = Platform::trimmedWhitespaceAndNewlines(shown);
    // Built from the type, so a node of type "chunk" with the text " abc " becomes "chunk [abc]".
    // Blank text leaves the name alone.
    if (!label.empty())
        node.name = node.type.value_or(node.name) + " [" + std::string(label) + "]";
}

Parser::NameId Parser::nameId(std::string_view name) const
{
    // Ids are handed out from 0 in order of first use: the size is taken before the insertion, so
    // the third new name gets 2. A known name keeps its id.
    return nameIds_.try_emplace(name, static_cast<NameId>(nameIds_.size())).first->second;
}

// For lookups only: a name that was never given an id yields noName, and the table does not grow.
Parser::NameId Parser::knownNameId(std::string_view name) const
{
    const auto found = nameIds_.find(name);
    return found == nameIds_.end() ? noName : found->second;
}

Parser::FieldPlan Parser::planOf(const Field& field) const
{
    FieldPlan plan { .name = nameId(field.name ? std::string_view(*field.name) : "(field)"),
        .kind = fieldKindFromRawValue(field.kind ? std::string_view(*field.kind) : "bytes") };
    // Such a field is always present and takes its value straight from the input, so parseFields
    // can go directly to parseInteger.
    plan.plainInteger = !field.present && !field.value
        && (plan.kind == FieldKind::uint || plan.kind == FieldKind::integer || plan.kind == FieldKind::bits);
    return plan;
}

// Plans are made once for each list and found again by the list's address, since the same header
// is often read for thousands of records.
const std::vector<Parser::FieldPlan>& Parser::fieldPlans(const std::vector<Field>& fields) const
{
    auto found = fieldPlans_.find(&fields);
    if (found == fieldPlans_.end()) {
        std::vector<FieldPlan> plans;
        plans.reserve(fields.size());
        for (const Field& field : fields)
            plans.push_back(planOf(field));
        found = fieldPlans_.emplace(&fields, std::move(plans)).first;
    }
    return found->second;
}

// parseElements holds the returned reference while nested bodies add plans of their own, so the
// map must be of a kind whose insertions leave references valid.
const std::vector<Parser::ElementPlan>& Parser::elementPlans(const std::vector<BodyElement>& elements) const
{
    auto found = elementPlans_.find(&elements);
    if (found == elementPlans_.end()) {
        std::vector<ElementPlan> plans;
        plans.reserve(elements.size());
        for (const BodyElement& element : elements) {
            ElementPlan plan;
            if (const Field* field = element.field())
                plan.field = planOf(*field);
            // Points into programs_, so compiled texts must keep their addresses for as long as
            // the plans exist.
            if (element.when)
                plan.when = &program(*element.when);
            plans.push_back(plan);
        }
        found = elementPlans_.emplace(&elements, std::move(plans)).first;
    }
    return found->second;
}

void Parser::parseFields(
    const std::vector<Field>& fields, std::int64_t regionEnd, bool defaultBigEndian, Scope& scope, Node& into)
{
    const std::vector<FieldPlan>& plans = fieldPlans(fields);
    for (std::size_t index = 0; index < fields.size(); ++index) {
        const Field& field = fields[index];
        const FieldPlan& plan = plans[index];
        if (plan.plainInteger) {
            // A byte order given on the field itself wins over the one passed in.
            parseInteger(
                field, plan, field.endian ? !isLittleEndian(*field.endian) : defaultBigEndian, scope, into);
            if (field.exportSpec)
                applyExport(field, plan.name, scope);
        } else {
            parseField(field, plan, regionEnd, defaultBigEndian, scope, into);
        }
    }
}

// Goes from the nearest values outwards: the segment's scope, then the stream's, then the file's,
// with integers before strings at each level. A field of the record thus hides an exported value
// of the same name.
std::optional<ExprValue> Parser::lookup(std::string_view spelled, const Scope& scope) const
{
    const NameId name = knownNameId(spelled);
    const auto find = [&](const auto& values) -> std::optional<ExprValue> {
        const auto found = values.find(name);
        if (found == values.end())
            return std::nullopt;
        return ExprValue(found->second);
    };
    if (std::optional<ExprValue> value = find(scope.ints))
        return value;
    if (const auto text = scope.strings.find(name); text != scope.strings.end())
        return ExprValue(textOf(text->second));
    if (std::optional<ExprValue> value = find(context_.streamInts))
        return value;
    if (std::optional<ExprValue> value = find(context_.streamStrings))
        return value;
    if (std::optional<ExprValue> value = find(context_.fileInts))
        return value;
    return find(context_.fileStrings);
}

// Must ask the maps in the same order as lookup. If the scope has a string "len" and the file an
// integer "len", the answer is "other" and not the file's integer, which tells the caller to get
// the value through the resolver.
Expression::IntegerLookup Parser::lookupInteger(NameId name, const Scope& scope) const
{
    using Found = Expression::IntegerLookup::Found;
    // The first map that knows the name decides, as in lookup.
    if (const auto found = scope.ints.find(name); found != scope.ints.end())
        return { Found::integer, found->second };
    if (scope.strings.find(name) != scope.strings.end())
        return { Found::other };
    if (const auto found = context_.streamInts.find(name); found != context_.streamInts.end())
        return { Found::integer, found->second };
    if (context_.streamStrings.find(name) != context_.streamStrings.end())
        return { Found::other };
    if (const auto found = context_.fileInts.find(name); found != context_.fileInts.end())
        return { Found::integer, found->second };
    if (context_.fileStrings.find(name) != context_.fileStrings.end())
        return { Found::other };
    return { Found::nothing };
}

// Captures the parser and the scope by reference, so it must not outlive either. A Scope copied or
// moved to another address would still be resolved through the old one.
Expression::Resolver Parser::resolver(const Scope& scope) const
{
    return [this, &scope](std::string_view name) { return lookup(name, scope); };
}

const Parser::CompiledText& Parser::program(std::string_view text) const
{
    // The key is the text's address and length, which spares hashing the characters. Callers must
    // therefore pass text that stays in place unchanged, not a temporary string.
    const TextKey key { text.data(), text.size() };
    auto found = programs_.find(key);
    if (found == programs_.end()) {
        CompiledText compiled { Expression::Program(text), {} };
        // Uses nameId and not knownNameId: an expression may be compiled before its field is first
        // read, and a noName stored here would stay in the cache and never find the field.
        for (const std::string_view name : compiled.program.names())
            compiled.names.push_back(nameId(name));
        found = programs_.emplace(key, std::move(compiled)).first;
    }
    return found->second;
}

bool Parser::evaluate(const CompiledText& condition, const Scope& scope) const
{
    const auto integers = [&](std::size_t index) {
        // Mostly a field of the record itself.
        const NameId name = condition.names[index];
        if (const auto found = scope.ints.find(name); found != scope.ints.end())
            return Expression::IntegerLookup { Expression::IntegerLookup::Found::integer, found->second };
        return lookupInteger(name, scope);
    };
    // Integers are found by index without comparing names; the scope's resolver serves the names
    // that have no integer.
    return condition.program.conditionByIndex(integers, scope.resolve);
}

bool Parser::evaluate(std::string_view condition, const Scope& scope) const
{
    return evaluate(program(condition), scope);
}

std::optional<std::int64_t> Parser::evaluateInt(std::string_view expression, const Scope& scope) const
{
    const CompiledText& compiled = program(expression);
    const auto integers = [&](std::size_t index) { return lookupInteger(compiled.names[index], scope); };
    return compiled.program.integerByIndex(integers, scope.resolve);
}

// Repetition and navigation.

void Parser::parseSequence(
    const SequenceSpec& sequence, std::int64_t regionEnd, const Scope& scope, Node& into)
{
    // A sequence may be set to run past its region to the end of the input, but a bound, where
    // given, replaces that and is held to the region. From 40 with a bound of 100 and a region
    // ending at 90, the end is 90.
    std::int64_t end = sequence.runsToFileEnd() ? reader_.count() : regionEnd;
    if (sequence.bound) {
        const std::int64_t bound
            = std::max<std::int64_t>(resolveLength(*sequence.bound, regionEnd, scope), 0);
        end = std::min(saturatingAdd(position(), bound), regionEnd);
    }
    const std::optional<std::uint8_t> stopByte = sequence.stopByte();
    while (position() < end) {
        // The stop byte is only peeked at, so it stays unread for whatever follows the sequence.
        if (stopByte && reader_.peekByte(position()) == stopByte)
            break;
        const std::int64_t start = position();
        // Errors are not caught here, unlike in strides, scans and follows: where the next item
        // starts depends on this one's end, so there is nowhere to go on from.
        SegmentResult item = parseSegment(sequence.ref, start, end);
        into.children.push_back(std::move(item.node));
        // An item that consumed nothing would repeat for ever.
        if (item.end <= start)
            break;
        reader_.seekToByte(item.end);
    }
}

std::optional<Parser::SegmentResult> Parser::tryParseSegment(
    const std::string& name, std::int64_t start, std::int64_t limit)
{
    // The handler for NestingTooDeep stands first so that it is passed on and not taken for one
    // bad record, which strides and scans would drop before trying the next. After a failure the
    // reader may stand anywhere, and callers have to seek.
    try {
        return parseSegment(name, start, limit);
    } catch (const NestingTooDeep&) {
        throw;
    } catch (const ParseError&) {
        return std::nullopt;
    }
}

// Reads a record quickly without texts first, and again in full only if it has children. If 10 of
// 1000 records have children, all 1000 are read once and just those 10 a second time.
std::optional<Parser::SegmentResult> Parser::tryParseRecord(
    const std::string& name, std::int64_t start, std::int64_t limit, bool onlyWithChildren)
{
    // Inside a quick reading already, or for a record that is kept anyway, one reading serves.
    if (!onlyWithChildren || leavingOutFields_)
        return tryParseSegment(name, start, limit);
    // Filled through contextBeforeQuickRead_ during the quick reading; if it stays empty there is
    // nothing to put back.
    std::optional<Context> before;
    std::optional<SegmentResult> record = [&] {
        // A destructor does the reset so that it also happens when NestingTooDeep passes through;
        // otherwise the parser would go on leaving out fields and hold a pointer to a dead local.
        struct Restore {
            Parser& parser;
            ~Restore()
            {
                parser.leavingOutFields_ = false;
                parser.contextBeforeQuickRead_ = nullptr;
            }
        } restore { *this };
        leavingOutFields_ = true;
        contextBeforeQuickRead_ = &before;
        return tryParseSegment(name, start, limit);
    }();
    if (!record || record->node.children.empty())
        return record; // dropped; the exports it made stand, as in a full reading
    // Reading is a function of the input, the position and the context, so with the context put
    // back the full reading takes the same course and keeps the record.
    if (before)
        context_ = std::move(*before);
    // Every return gives back `record`, which is then built in place of the caller's result.
    record = tryParseSegment(name, start, limit);
    return record;
}

void Parser::parseStride(
    const StrideSpec& stride, std::int64_t regionStart, std::int64_t regionEnd, Node& into)
{
    if (!stride.of->ref)
        throw ParseError("stride 'of' must be a { \"ref\": \u2026 }", regionStart);
    // A stride of zero or less would never move forward.
    if (stride.size <= 0)
        return;
    std::optional<std::uint8_t> sync;
    if (stride.sync) {
        const std::vector<std::uint8_t> bytes = expectedBytes(*stride.sync);
        // Only the token's first byte is compared at each record's start.
        if (!bytes.empty())
            sync = bytes.front();
    }
    const bool onlyWithChildren = emitsOnlyRecordsWithChildren(stride.emit);
    const std::uint8_t* input = reader_.bytes().data();
    const std::int64_t inputLength = reader_.count();
    // A record's first bytes are mostly all that is read of it, so each read would wait on
    // memory: records a few strides ahead are asked for early.
    const std::int64_t ahead = saturatingMul(stride.size, 32);
    std::int64_t pos = regionStart;
    // Only whole records are read: with size 300 and a region from 0 to 1000 they start at 0, 300
    // and 600, and the last 100 bytes are left.
    while (saturatingAdd(pos, stride.size) <= regionEnd) {
        // Compares by subtraction so that the sum cannot overflow, and so that the address asked
        // for lies inside the input.
        if (pos >= 0 && ahead < inputLength - pos)
            __builtin_prefetch(input + pos + ahead);
        if (sync && reader_.peekByte(pos) != sync) {
            ++pos; // resynchronise one byte at a time
            continue;
        }
        const std::int64_t end = pos + stride.size;
        if (std::optional<SegmentResult> record
            = tryParseRecord(*stride.of->ref, pos, end, onlyWithChildren)) {
            if (!onlyWithChildren || !record->node.children.empty())
                into.children.push_back(std::move(record->node));
        }
        // The next record starts one stride on, even if this one failed or ended elsewhere.
        reader_.seekToByte(end);
        pos = end;
    }
}

void Parser::parseScan(
    const ScanSpec& scan, std::int64_t regionStart, std::int64_t regionEnd, const Scope& scope, Node& into)
{
    if (!scan.of->ref)
        throw ParseError("scan 'of' must be a { \"ref\": \u2026 }", regionStart);
    const std::vector<std::uint8_t> needle = expectedBytes(scan.find);
    // An empty token would match at every position.
    if (needle.empty())
        throw ParseError("scan 'find' must be a non-empty ASCII/hex token", regionStart);
    const bool onlyWithChildren = emitsOnlyRecordsWithChildren(scan.emit);
    const std::span<const std::uint8_t> input = reader_.bytes();
    // A hit lies wholly inside both the input and the region; positions before the input never hit.
    const std::int64_t searchEnd = std::min(regionEnd, reader_.count());
    std::int64_t pos = scan.from ? resolveLength(*scan.from, regionEnd, scope) : regionStart;
    pos = std::max<std::int64_t>(pos, 0);
    while (pos < searchEnd) {
        const auto window
            = input.subspan(static_cast<std::size_t>(pos), static_cast<std::size_t>(searchEnd - pos));
        const auto hit = std::search(window.begin(), window.end(), needle.begin(), needle.end());
        if (hit == window.end())
            break;
        // The hit is relative to the window, which starts at pos.
        pos += hit - window.begin();
        if (std::optional<SegmentResult> record
            = tryParseRecord(*scan.of->ref, pos, regionEnd, onlyWithChildren)) {
            // A record dropped for having no children was still read, so the search goes on behind
            // it all the same.
            if (!onlyWithChildren || !record->node.children.empty())
                into.children.push_back(std::move(record->node));
            // Hits inside the parsed segment are not looked for.
            pos = std::max(pos + 1, record->end);
        } else {
            // A failed hit costs one byte, so overlapping hits still get their turn: with tokens
            // at 50 and 53, failing at 50 leads to 53, while a record from 50 to 80 skips it.
            ++pos;
        }
    }
    // The scan uses up its region, whatever was found and wherever the last record ended.
    reader_.seekToByte(std::min(regionEnd, reader_.count()));
}

void Parser::parseFollow(const FollowSpec& follow, std::int64_t regionEnd, const Scope& scope, Node& into)
{
    if (!follow.of->ref)
        throw ParseError("follow 'of' must be a { \"ref\": \u2026 }", position());
    // Following reads elsewhere without using up bytes here, so the position is put back at the
    // end.
    const std::int64_t saved = position();
    const std::int64_t offset = resolveLength(follow.offset, regionEnd, scope);
    // A sum past the signed range saturates, and so lands beyond the input.
    const std::int64_t target = follow.countsFromCurrent() ? saturatingAdd(saved, offset) : offset;
    const std::int64_t inputLength = reader_.count();
    // The stored offset is tested for null, not the target: a relative 0 from position 200 would
    // otherwise lead to 200 and pass as valid.
    if (!isNullOffset(offset) && target >= 0 && target < inputLength) {
        // The target may lie outside the current region, so the whole input is the limit unless a
        // length is given.
        std::int64_t limit = inputLength;
        if (follow.length) {
            const std::int64_t length
                = std::max<std::int64_t>(resolveLength(*follow.length, regionEnd, scope), 0);
            limit = std::min(saturatingAdd(target, length), inputLength);
        }
        // A target that does not parse is left out without failing the record that points to it.
        // Offsets that lead round in a circle are stopped by the nesting count in parseSegment.
        if (std::optional<SegmentResult> record = tryParseSegment(*follow.of->ref, target, limit))
            into.children.push_back(std::move(record->node));
    }
    reader_.seekToByte(saved);
}

} // namespace KorvidKit
