/*
 * Turns one application's window record into JSON text and back, and keeps that text as a string
 * entry in state.json. Loading runs from the application's key through the store to
 * decodeWindowState, and each stage that finds nothing usable ends the load with no record. Saving
 * encodes first, then reads the whole store, replaces the one entry and writes everything back.
 * The small helpers treat a frame or a list as a unit, so a partly valid value never reaches a
 * WindowState.
 */
#include "ZephCore/WindowSnapping/WindowState.h"

#include "Platform/JsonWriter.h"
#include "ZephCore/Environment/Store.h"
#include "ZephCore/WindowSnapping/JsonFields.h"

#include <algorithm>

namespace ZephCore {

namespace {

using Json = nlohmann::json;
using detail::integerValue;
using detail::member;
using detail::numberValue;

// All or nothing: a null pointer, a value that is not an object, or one missing or mistyped member
// gives no frame, so callers need no checks on single numbers.
std::optional<WindowState::WindowFrame> frameValue(const Json* value)
{
    if (!value || !value->is_object())
        return std::nullopt;
    const std::optional<double> x = numberValue(member(*value, "x"));
    const std::optional<double> y = numberValue(member(*value, "y"));
    const std::optional<double> width = numberValue(member(*value, "width"));
    const std::optional<double> height = numberValue(member(*value, "height"));
    const std::optional<std::int64_t> screenIndex = integerValue(member(*value, "screenIndex"));
    if (!x || !y || !width || !height || !screenIndex)
        return std::nullopt;
    return WindowState::WindowFrame { *x, *y, *width, *height, *screenIndex };
}

// One bad element rejects the whole list, since dropping it would shift the indexes that saved
// steps and horizontalState (4 + i) rely on. An empty array is a valid result and differs from no
// result.
std::optional<std::vector<WindowState::SavedLocation>> savedLocationsValue(const Json* value)
{
    if (!value || !value->is_array())
        return std::nullopt;
    std::vector<WindowState::SavedLocation> locations;
    for (const Json& element : *value) {
        if (!element.is_object())
            return std::nullopt;
        const std::optional<WindowState::WindowFrame> frame = frameValue(member(element, "frame"));
        const Json* screenSpecific = member(element, "screenSpecific");
        // The type is checked first because get<bool>() throws on a JSON value that is not a
        // boolean.
        if (!frame || !screenSpecific || !screenSpecific->is_boolean())
            return std::nullopt;
        locations.push_back({ *frame, screenSpecific->get<bool>() });
    }
    return locations;
}

// A coordinate that is not finite makes the writer throw Platform::JsonWriteError, which
// saveWindowState catches.
void writeFrame(Platform::JsonWriter& writer, const WindowState::WindowFrame& frame)
{
    writer.beginObject();
    writer.key("x");
    writer.number(frame.x);
    writer.key("y");
    writer.number(frame.y);
    writer.key("width");
    writer.number(frame.width);
    writer.key("height");
    writer.number(frame.height);
    writer.key("screenIndex");
    writer.integer(frame.screenIndex);
    writer.endObject();
}

} // namespace

const char* rawValue(WindowState::WindowStep::StepType type)
{
    switch (type) {
    case WindowState::WindowStep::StepType::original:
        return "original";
    case WindowState::WindowStep::StepType::fullWidth:
        return "fullWidth";
    case WindowState::WindowStep::StepType::alignRight:
        return "alignRight";
    case WindowState::WindowStep::StepType::alignLeft:
        return "alignLeft";
    case WindowState::WindowStep::StepType::saved:
        return "saved";
    }
    // Reached only when the value matches no enumerator, for example after a cast from an integer.
    return "original";
}

std::string windowStateKey(std::string_view appName)
{
    std::string key = "window_" + std::string(appName);
    // The offset 7 is the length of "window_", so the replacement starts at the name: "My App"
    // gives "window_My_App".
    std::replace(key.begin() + 7, key.end(), ' ', '_');
    return key;
}

std::string encodeWindowState(const WindowState& state)
{
    Platform::JsonWriter writer;
    writer.beginObject();
    writer.key("appName");
    writer.string(state.appName);
    writer.key("initialFrame");
    writeFrame(writer, state.initialFrame);
    writer.key("currentFrame");
    writeFrame(writer, state.currentFrame);
    writer.key("horizontalState");
    writer.integer(state.horizontalState);
    writer.key("verticalState");
    writer.integer(state.verticalState);
    // Written even when the list is empty. The empty array then decodes as a valid list, which
    // keeps decodeWindowState from looking for a "homeFrame".
    writer.key("savedLocations");
    writer.beginArray();
    for (const WindowState::SavedLocation& location : state.savedLocations) {
        writer.beginObject();
        writer.key("frame");
        writeFrame(writer, location.frame);
        writer.key("screenSpecific");
        writer.boolean(location.screenSpecific);
        writer.endObject();
    }
    writer.endArray();
    writer.endObject();
    return writer.take();
}

// The state numbers are checked for type but not for range. `steps` stays empty in the result,
// which makes the next horizontal move build the list.
std::optional<WindowState> decodeWindowState(std::string_view json)
{
    const std::optional<Json> read = detail::readObject(json);
    if (!read)
        return std::nullopt;
    const Json& document = *read;
    const Json* appName = member(document, "appName");
    const std::optional<WindowState::WindowFrame> initialFrame = frameValue(member(document, "initialFrame"));
    const std::optional<WindowState::WindowFrame> currentFrame = frameValue(member(document, "currentFrame"));
    const std::optional<std::int64_t> horizontalState = integerValue(member(document, "horizontalState"));
    const std::optional<std::int64_t> verticalState = integerValue(member(document, "verticalState"));
    if (!appName || !appName->is_string() || !initialFrame || !currentFrame || !horizontalState
        || !verticalState)
        return std::nullopt;

    WindowState state;
    state.appName = appName->get<std::string>();
    state.initialFrame = *initialFrame;
    state.currentFrame = *currentFrame;
    state.horizontalState = *horizontalState;
    state.verticalState = *verticalState;
    // The order decides which form wins: "homeFrame" is consulted only when "savedLocations" is
    // missing or invalid. With neither, the record still decodes, with no saved locations.
    if (std::optional<std::vector<WindowState::SavedLocation>> saved
        = savedLocationsValue(member(document, "savedLocations")))
        state.savedLocations = std::move(*saved);
    else if (const std::optional<WindowState::WindowFrame> homeFrame
        = frameValue(member(document, "homeFrame")))
        state.savedLocations = { { *homeFrame, true } };
    return state;
}

std::filesystem::path windowStateFile()
{
    return getAppSupportDir("Zeph") / "state.json";
}

std::optional<WindowState> loadWindowState(std::string_view appName)
{
    const Store store = readStore(windowStateFile());
    const auto entry = store.values.find(windowStateKey(appName));
    if (entry == store.values.end())
        return std::nullopt;
    // The record is held as a string containing JSON, not as a nested object, so an entry of
    // another type counts as no record.
    const std::string* text = std::get_if<std::string>(&entry->second);
    if (!text)
        return std::nullopt;
    return decodeWindowState(*text);
}

void saveWindowState(const WindowState& state)
{
    // Encoding comes before any file access, so a record that cannot be written leaves state.json
    // untouched.
    std::string text;
    try {
        text = encodeWindowState(state);
    } catch (const Platform::JsonWriteError&) {
        // A frame that is not a finite number has no JSON form; the stored record stays.
        return;
    }
    const std::filesystem::path file = windowStateFile();
    // The store is read again here rather than kept from loading, so the rewrite carries the other
    // entries as they are on disk now.
    Store store = readStore(file);
    store.values[windowStateKey(state.appName)] = std::move(text);
    saveJSON(store, file);
}

} // namespace ZephCore
