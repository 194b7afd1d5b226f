/*
 * Turns an invocation payload into JSON and back. decodeJSON parses the bytes, insists on an
 * object and then fetches field by field through small helpers, which throw a PayloadDecodingError
 * naming the key at the first fault. encodeJSON writes the same keys and leaves out optional
 * fields that are not set. The source file URL, the source bytes and the deferred-load flag have
 * no key in either direction, so they do not survive a round trip.
 */
#include "Quorvane/Core/Document/InvocationPayload.h"

#include "Platform/JsonReader.h"
#include "Platform/JsonWriter.h"
#include "Quorvane/Core/Document/RawValues.h"

#include <array>
#include <string_view>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

// The names accepted by decodeJSON come from this list, while its error message spells them out
// separately; a new behaviour has to be added to both and to rawValue.
constexpr std::array<OutputBehavior, 3> allOutputBehaviors { OutputBehavior::copyOnly,
    OutputBehavior::pasteBack, OutputBehavior::viewOnly };

using Json = nlohmann::json;

std::string quotedKey(std::string_view key)
{
    return "\"" + std::string(key) + "\"";
}

// Looks up `key` but names `path` in the error, so a nested member is reported in full, as
// "originFrame.x". Only presence is checked: a null passes here and fails the caller's type test.
// The reference points into `object` and lasts no longer than it.
const Json& requiredMember(const Json& object, std::string_view key, std::string_view path)
{
    const auto found = object.find(key);
    if (found == object.end())
        throw PayloadDecodingError("missing key " + quotedKey(path));
    return *found;
}

QString requiredString(const Json& object, std::string_view key)
{
    const Json& value = requiredMember(object, key, key);
    if (!value.is_string())
        throw PayloadDecodingError(quotedKey(key) + " must be a string");
    // get_ref reads the string without copying it and throws the JSON library's own error on
    // another type, hence the test before it.
    return QString::fromStdString(value.get_ref<const std::string&>());
}

// An absent key and null both leave the field empty.
const Json* optionalMember(const Json& object, std::string_view key)
{
    const auto found = object.find(key);
    // The pointer leads into `object`, so it must not outlive it.
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::optional<QString> optionalString(const Json& object, std::string_view key)
{
    const Json* value = optionalMember(object, key);
    if (!value)
        return std::nullopt;
    // A value of the wrong type is an error, not an absent field.
    if (!value->is_string())
        throw PayloadDecodingError(quotedKey(key) + " must be a string");
    return QString::fromStdString(value->get_ref<const std::string&>());
}

double frameNumber(const Json& frame, std::string_view key)
{
    const std::string path = "originFrame." + std::string(key);
    const Json& value = requiredMember(frame, key, path);
    // Whole numbers and fractions both pass; a number written as a string does not.
    if (!value.is_number())
        throw PayloadDecodingError(quotedKey(path) + " must be a number");
    return value.get<double>();
}

void writeString(Platform::JsonWriter& writer, std::string_view key, const QString& value)
{
    writer.key(key);
    writer.string(value.toStdString());
}

void writeOptionalString(
    Platform::JsonWriter& writer, std::string_view key, const std::optional<QString>& value)
{
    // An unset value writes no key at all, while a set but empty string is written as "".
    if (value)
        writeString(writer, key, *value);
}

} // namespace

QString rawValue(OutputBehavior behavior)
{
    switch (behavior) {
    case OutputBehavior::copyOnly:
        return u"copyOnly"_s;
    case OutputBehavior::pasteBack:
        return u"pasteBack"_s;
    case OutputBehavior::viewOnly:
        return u"viewOnly"_s;
    }
    return u"copyOnly"_s;
}

std::optional<OutputBehavior> outputBehaviorFromRawValue(QStringView raw)
{
    return detail::caseWithRawValue(allOutputBehaviors, raw);
}

// Empty text alone does not count as a document, but a deferred file load does, even before there
// is any content.
bool InvocationPayload::carriesInitialDocument() const
{
    return sourceFileURL || !sourceText.isEmpty() || sourceBytes || deferSourceFileLoad;
}

InvocationPayload InvocationPayload::decodeJSON(std::span<const std::uint8_t> json)
{
    Json root;
    try {
        root = Platform::readJson(std::string_view(reinterpret_cast<const char*>(json.data()), json.size()));
    } catch (const Platform::JsonReadError& error) {
        // Rethrown as the payload's own error, so callers handle malformed JSON and wrong fields
        // in one catch.
        throw PayloadDecodingError(error.what());
    }
    // Checked before the fields, so an array or a bare number is reported for what it is and not
    // as a missing "sourceText".
    if (!root.is_object())
        throw PayloadDecodingError("the payload is not a JSON object");

    InvocationPayload payload;
    payload.sourceText = requiredString(root, "sourceText");
    // Only the type is checked; a name that belongs to no mode passes through unchanged.
    payload.mode = requiredString(root, "mode");
    const QString behavior = requiredString(root, "outputBehavior");
    const std::optional<OutputBehavior> outputBehavior = outputBehaviorFromRawValue(behavior);
    // An unknown behaviour is refused instead of falling back to a default, and the message quotes
    // the value received.
    if (!outputBehavior) {
        throw PayloadDecodingError(
            "\"outputBehavior\" must be \"copyOnly\", \"pasteBack\" or \"viewOnly\", not \""
            + behavior.toStdString() + "\"");
    }
    payload.outputBehavior = *outputBehavior;
    payload.preferredTransform = optionalString(root, "preferredTransform");
    payload.originatingAppBundleId = optionalString(root, "originatingAppBundleId");
    payload.originatingWindowTitle = optionalString(root, "originatingWindowTitle");
    if (const Json* frame = optionalMember(root, "originFrame")) {
        if (!frame->is_object())
            throw PayloadDecodingError("\"originFrame\" must be an object");
        // A frame is all or nothing: once it is present, each of the four numbers is required.
        // Braces evaluate from left to right, so a frame lacking both "y" and "width" is reported
        // for "originFrame.y".
        payload.originFrame = OriginFrame { frameNumber(*frame, "x"), frameNumber(*frame, "y"),
            frameNumber(*frame, "width"), frameNumber(*frame, "height") };
    }
    payload.initialFragment = optionalString(root, "initialFragment");
    return payload;
}

std::string InvocationPayload::encodeJSON() const
{
    // Keys go out in the order of the calls below; decodeJSON finds them by name, so that order is
    // free to change, but the spelling must match on both sides.
    Platform::JsonWriter writer;
    writer.beginObject();
    writeString(writer, "sourceText", sourceText);
    writeString(writer, "mode", mode);
    writeOptionalString(writer, "preferredTransform", preferredTransform);
    writeString(writer, "outputBehavior", rawValue(outputBehavior));
    writeOptionalString(writer, "originatingAppBundleId", originatingAppBundleId);
    writeOptionalString(writer, "originatingWindowTitle", originatingWindowTitle);
    // Without a frame the key is left out, which decodeJSON reads the same way as null.
    if (originFrame) {
        writer.key("originFrame");
        writer.beginObject();
        writer.key("x");
        writer.number(originFrame->x);
        writer.key("y");
        writer.number(originFrame->y);
        writer.key("width");
        writer.number(originFrame->width);
        writer.key("height");
        writer.number(originFrame->height);
        writer.endObject();
    }
    writeOptionalString(writer, "initialFragment", initialFragment);
    writer.endObject();
    return writer.take();
}

} // namespace Quorvane
