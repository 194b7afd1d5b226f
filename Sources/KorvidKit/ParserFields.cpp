/*
 * Reads one described field at the reader's current position and records what it finds. parseField
 * picks the reading method. The value goes into the scope under the field's name id, a display
 * entry goes into the node unless fields are being left out, and applyExport may copy the scope
 * entry on into the context. Lengths and charsets written as "from:" look up earlier fields in
 * that scope, so fields have to be parsed in order and each stored before anything refers to it. A
 * bytes field may also hand its payload to a nested Parser, whose tree becomes a child of the
 * node.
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

// Field decoding: integers, bytes, strings and the values a field exports.
namespace KorvidKit {

using detail::clampedToSigned;
using detail::NestingTooDeep;
using detail::saturatingAdd;
using detail::saturatingMul;
using detail::saturatingSub;

namespace {

// Digits come out lowest first, so each goes in at the front: 31 gives "f", then "1f". The loop
// body runs once even for zero, which gives "0" and not an empty text. There are no leading zeros.
std::string lowerHex(std::uint64_t value)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), digits[value & 0x0F]);
        value >>= 4;
    } while (value != 0);
    return text;
}

// The printable preview of a bytes field: 1 to 64 bytes, all of them printable ASCII.
std::optional<std::string> printablePreview(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty() || bytes.size() > 64)
        return std::nullopt;
    if (!std::ranges::all_of(bytes, [](std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }))
        return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

void Parser::parseField(const Field& field, const FieldPlan& plan, std::int64_t regionEnd,
    bool defaultBigEndian, Scope& scope, Node& into)
{
    const bool bigEndian = field.endian ? !isLittleEndian(*field.endian) : defaultBigEndian;
    // This path returns before present, value and kind are looked at, so a plan may be marked
    // plainInteger only when the field relies on none of them.
    if (plan.plainInteger) {
        parseInteger(field, plan, bigEndian, scope, into);
        applyExport(field, plan.name, scope);
        return;
    }
    const std::string_view kindName = field.kind ? std::string_view(*field.kind) : "bytes";
    const std::string_view name = field.name ? std::string_view(*field.name) : "(field)";
    const std::int64_t start = position();
    // An absent field consumes no input, stores nothing and exports nothing. A value stored
    // earlier under the same name stays in the scope.
    if (field.present && !evaluate(*field.present, scope))
        return;

    // Both maps get an entry, so the field can be referred to as a number and as text. A repeated
    // name keeps the latest value.
    const auto storeInteger = [&](std::int64_t stored, ScopeText text) {
        scope.ints.insert_or_assign(plan.name, stored);
        scope.strings.insert_or_assign(plan.name, std::move(text));
    };
    // The display of a field costs texts that a quick reading would throw away, so it is made
    // only when shown.
    const auto append = [&](auto&& display) {
        // The test comes before display() is called, so the texts are not even built. Callers
        // still store into the scope themselves, since later fields may depend on the value.
        if (leavingOutFields_)
            return;
        auto [value, raw] = display();
        into.fields.push_back(FieldValue { .name = std::string(name),
            .value = std::move(value),
            .description = field.description,
            .raw = std::move(raw) });
    };
    const auto shown = [](std::string value, std::optional<std::string> raw = std::nullopt) {
        return std::pair(std::move(value), std::move(raw));
    };

    // A computed field reads no input and ignores its kind. An expression without a result counts
    // as 0.
    if (field.value) {
        const std::int64_t value = evaluateInt(*field.value, scope).value_or(0);
        storeInteger(value, value);
        append([&] { return shown(std::to_string(value)); });
        applyExport(field, plan.name, scope);
        return;
    }

    const std::optional<FieldKind> kind = plan.kind;
    if (!kind)
        throw ParseError("unsupported field kind '" + std::string(kindName) + "'", start);
    switch (*kind) {
    case FieldKind::uint:
    case FieldKind::integer:
    case FieldKind::bits:
        parseInteger(field, plan, bigEndian, scope, into);
        break;
    case FieldKind::enumeration: {
        const std::uint64_t value = reader_.readUInt(field.size.value_or(1), bigEndian, false);
        const std::string decimal = std::to_string(value);
        std::optional<std::string> label;
        if (field.map) {
            // Map keys may be decimal or hex, and decimal wins. The value 31 is looked up as "31",
            // then as "0x1f", so hex keys match only in lower case and without leading zeros.
            auto found = field.map->find(decimal);
            if (found == field.map->end())
                found = field.map->find("0x" + lowerHex(value));
            if (found != field.map->end())
                label = found->second;
        }
        // The text entry is the label if there is one, so a later "from:" charset can be chosen by
        // an enumeration's label.
        storeInteger(clampedToSigned(value), label.value_or(decimal));
        append([&] { return shown(label ? *label + " (" + decimal + ")" : decimal); });
        break;
    }
    case FieldKind::constant:
    case FieldKind::ascii: {
        // The default of 0 means the result holds a value whenever the call returns, so it can be
        // dereferenced directly.
        const std::int64_t count = *resolveLength(field.length, field.size, regionEnd, scope, 0);
        const std::span<const std::uint8_t> bytes = reader_.readSpan(count);
        const bool isConstant = *kind == FieldKind::constant;
        // A length different from that of the expected bytes is a mismatch too. The error carries
        // the field's start, because the reader has already moved past it.
        if (isConstant && field.equals && !std::ranges::equal(bytes, constantBytes(*field.equals)))
            throw ParseError(
                "const '" + std::string(name) + "' mismatch (expected " + *field.equals + ")", start);
        std::string text = asciiString(bytes);
        // The display copies text, so this has to run before the next statement moves text into
        // the scope.
        append([&] { return shown(text, isConstant ? std::optional(hexString(bytes, 16)) : std::nullopt); });
        scope.strings.insert_or_assign(plan.name, std::move(text));
        break;
    }
    case FieldKind::string: {
        std::string text = readString(field, regionEnd, scope);
        append([&] { return shown(text); });
        scope.strings.insert_or_assign(plan.name, std::move(text));
        break;
    }
    case FieldKind::bytes:
        parseBytesField(field, name, plan.name, regionEnd, scope, into);
        break;
    }
    // Comes last because it takes the value from the scope entries made above.
    applyExport(field, plan.name, scope);
}

// The bits kind reads width bits, 8 if not given. Other integers read a set number of bits if the
// field has one, and otherwise whole bytes, one by default. With a width of 4, the value 10 is
// shown as "10 (0xa, 4 bits)".
void Parser::parseInteger(const Field& field, const FieldPlan& plan, bool bigEndian, Scope& scope, Node& into)
{
    const bool isBits = plan.kind == FieldKind::bits;
    const std::int64_t width = field.width.value_or(8);
    std::uint64_t value = 0;
    if (isBits)
        value = reader_.readBits(width);
    else if (field.bits)
        value = reader_.readBits(*field.bits);
    else
        value = reader_.readUInt(field.size.value_or(1), bigEndian, field.isSyncsafe());
    // The display costs texts that a quick reading would throw away, so it is made only when shown.
    if (!leavingOutFields_) {
        std::string shown = std::to_string(value);
        if (isBits)
            shown += " (0x" + lowerHex(value) + ", " + std::to_string(width) + " bits)";
        into.fields.push_back(FieldValue { .name = field.name.value_or("(field)"),
            .value = std::move(shown),
            .description = field.description });
    }
    scope.ints.insert_or_assign(plan.name, clampedToSigned(value));
    // The unsigned alternative, made in place.
    scope.strings.insert_or_assign(plan.name, value);
}

// The cache is keyed by the address of the token, not its text, so a lookup compares no strings.
// The token must therefore stay alive, unchanged and at the same place for as long as the cache is
// used; a temporary must not be passed.
const std::vector<std::uint8_t>& Parser::constantBytes(const std::string& token) const
{
    auto found = constants_.find(&token);
    if (found == constants_.end())
        found = constants_.emplace(&token, expectedBytes(token)).first;
    return found->second;
}

void Parser::parseBytesField(const Field& field, std::string_view name, NameId nameKey,
    std::int64_t regionEnd, Scope& scope, Node& into)
{
    const std::int64_t rest = saturatingSub(regionEnd, position());
    // Without a length or size the field takes the rest of the region. With the region ending at
    // 100, position 90 gives 10 bytes, while position 104 gives -4, which becomes 0.
    const std::int64_t count = std::max<std::int64_t>(
        resolveLength(field.length, field.size, regionEnd, scope, rest).value_or(0), 0);
    // A view into the input: a large payload is not copied.
    ByteBuffer bytes = reader_.readBuffer(count);
    // The number stored for a bytes field is its byte count, so a "from:" length naming it gets
    // that count and not the content.
    scope.ints.insert_or_assign(nameKey, count);
    std::string value = std::to_string(count) + " bytes";
    // Five bytes spelling hello are shown as 5 bytes "hello", and only such a printable payload
    // makes a string entry. The preview is moved away last, after its text has been added to the
    // display.
    if (std::optional<std::string> preview = printablePreview(bytes)) {
        value += " \"" + *preview + "\"";
        scope.strings.insert_or_assign(nameKey, std::move(*preview));
    }
    if (!leavingOutFields_) {
        into.fields.push_back(FieldValue {
            .name = std::string(name),
            .value = std::move(value),
            .description = field.description,
            .raw = hexString(bytes, 32),
            .data = bytes,
        });
    }

    // An empty payload or a subspec that is not in specs_ simply gives no child, without an error.
    if (!field.subspec || bytes.empty())
        return;
    const auto nested = specs_.find(*field.subspec);
    if (nested == specs_.end())
        return;
    try {
        // Passing depth_ + 1 lets the nesting be counted across embedded parsers, each of which is
        // a new object.
        Node root = Parser(nested->second, std::move(bytes), specs_, depth_ + 1).run();
        root.name = *field.subspec + " (" + std::string(name) + ")";
        into.children.push_back(std::move(root));
    } catch (const NestingTooDeep&) {
        // Passed on so that excessive nesting is not treated as mere damage to one child. This
        // handler has to stay ahead of the one for ParseError.
        throw;
    } catch (const ParseError&) {
        // A damaged embedded object costs its own child only.
    }
}

// The length token wins over size, and size over the default. The result is empty only when all
// three are missing.
std::optional<std::int64_t> Parser::resolveLength(const std::optional<IntOrString>& token,
    std::optional<std::int64_t> size, std::int64_t regionEnd, const Scope& scope,
    std::optional<std::int64_t> defaultIfMissing) const
{
    if (!token)
        return size ? size : defaultIfMissing;
    return resolveLength(*token, regionEnd, scope);
}

// The result may be negative, for instance from an expression or when the position is past the
// region's end; readString and parseBytesField raise it to 0.
std::int64_t Parser::resolveLength(const IntOrString& token, std::int64_t regionEnd, const Scope& scope) const
{
    if (const std::int64_t* count = std::get_if<std::int64_t>(&token))
        return *count;
    const std::string& text = std::get<std::string>(token);
    if (text == "remainder")
        return saturatingSub(regionEnd, position());
    if (text.starts_with("from:")) {
        const std::string_view fieldName = std::string_view(text).substr(5);
        // Only the integer entries are searched, so a field stored purely as text cannot serve as
        // a length.
        const auto found = scope.ints.find(knownNameId(fieldName));
        if (found == scope.ints.end())
            throw ParseError(
                "length 'from:" + std::string(fieldName) + "' references unknown field", position());
        return found->second;
    }
    if (text.starts_with("expr:")) {
        const std::string_view expression = std::string_view(text).substr(5);
        // Unlike a computed field, which falls back to 0, a length without a result is an error.
        if (const std::optional<std::int64_t> value = evaluateInt(expression, scope))
            return *value;
        throw ParseError("length 'expr:' did not evaluate: " + std::string(expression), position());
    }
    throw ParseError("unsupported length token '" + text + "'", position());
}

std::string Parser::readString(const Field& field, std::int64_t regionEnd, const Scope& scope)
{
    const std::string charset = resolveCharset(field.charset, scope);
    // Null termination takes precedence: a length or size on the same field is then not looked at.
    if (field.isNullTerminated())
        return readNullTerminated(charset, regionEnd);
    const std::int64_t rest = saturatingSub(regionEnd, position());
    const std::int64_t count = std::max<std::int64_t>(
        resolveLength(field.length, field.size, regionEnd, scope, rest).value_or(0), 0);
    return decodeString(reader_.readSpan(count), charsetNamed(charset));
}

// Reads one code unit at a time, so the two-byte charset ends only at a whole zero unit: in 41 00
// 00 00 the pair 41 00 is kept and 00 00 ends the text. The terminator is consumed but not
// returned. Reaching the region's end also ends the text, without an error.
std::string Parser::readNullTerminated(const std::string& charset, std::int64_t regionEnd)
{
    const std::int64_t unit = charset.starts_with("utf16") ? 2 : 1;
    std::vector<std::uint8_t> text;
    while (position() < regionEnd) {
        // With two-byte units, a single byte left in the region is not read, so the reader does
        // not cross the region's end.
        if (regionEnd - position() < unit)
            break;
        const std::span<const std::uint8_t> bytes = reader_.readSpan(unit);
        if (std::ranges::all_of(bytes, [](std::uint8_t byte) { return byte == 0; }))
            break;
        text.insert(text.end(), bytes.begin(), bytes.end());
    }
    return decodeString(text, charsetNamed(charset));
}

// A missing charset, or a "from:" naming a field without a text entry, gives latin1. Names are
// lowercased because readNullTerminated compares the prefix in lower case.
std::string Parser::resolveCharset(const std::optional<std::string>& charset, const Scope& scope) const
{
    if (!charset)
        return "latin1";
    if (charset->starts_with("from:")) {
        const auto found = scope.strings.find(knownNameId(std::string_view(*charset).substr(5)));
        return found == scope.strings.end() ? "latin1" : detail::asciiLowercased(textOf(found->second));
    }
    return detail::asciiLowercased(*charset);
}

void Parser::applyExport(const Field& field, NameId name, const Scope& scope)
{
    if (!field.exportSpec)
        return;
    const ExportSpec& exported = *field.exportSpec;
    // The field's own value is already in the scope here, so the condition can test it.
    if (exported.when && !evaluate(*exported.when, scope))
        return;
    // The context is saved just before the first change to it, and later exports find the copy
    // already made. It must stay ahead of the inserts below, or the copy would include them.
    if (contextBeforeQuickRead_ && !*contextBeforeQuickRead_)
        *contextBeforeQuickRead_ = context_;
    // bindAs changes only the name in the context; the lookups below still use the field's own
    // name in the scope.
    const NameId key = exported.bindAs ? nameId(*exported.bindAs) : name;
    const bool toFile = exported.publishesToFile();
    // Number and text are copied independently, as a field may have just one of them. Each goes to
    // the file or the stream maps, replacing an earlier export under the same key.
    if (const auto number = scope.ints.find(name); number != scope.ints.end())
        (toFile ? context_.fileInts : context_.streamInts).insert_or_assign(key, number->second);
    if (const auto text = scope.strings.find(name); text != scope.strings.end())
        (toFile ? context_.fileStrings : context_.streamStrings).insert_or_assign(key, textOf(text->second));
}

} // namespace KorvidKit
