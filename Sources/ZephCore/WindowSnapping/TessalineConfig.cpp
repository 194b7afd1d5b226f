/*
 * Turns the rule file into the saved locations and filters that replace move-app's own for one
 * direction. Decoding first builds a full TessalineConfig, and checkZephOverride then selects from
 * it. It takes the first rule for the direction, applies that rule's filters, then lets the
 * matching application disable the rule, refine the filters and add saved locations. A file that
 * can't be read or decoded counts as having no rule, so the caller goes on with the values it had.
 */
#include "ZephCore/WindowSnapping/TessalineConfig.h"

#include "Platform/FileSystem.h"
#include "ZephCore/Environment/ZephFile.h"
#include "ZephCore/WindowSnapping/JsonFields.h"

#include <algorithm>
#include <ostream>

namespace ZephCore {

namespace {

using Json = nlohmann::json;
using detail::integerValue;
using detail::member;
using detail::numberValue;

using FilterField = std::optional<bool> TessalineStateFilters::*;

// Ties a JSON key to the optional flag it is read into and the plain flag it finally sets. Both
// decoders and apply() loop over the one table, so a new filter needs a row here as well as its
// two fields.
struct FilterKey {
    const char* key;
    FilterField field;
    bool StateFilters::*target;
};

constexpr FilterKey filterKeys[] = {
    { "fullWidthOnPrimary", &TessalineStateFilters::fullWidthOnPrimary, &StateFilters::fullWidthOnPrimary },
    { "fullWidthOnSecondary", &TessalineStateFilters::fullWidthOnSecondary,
        &StateFilters::fullWidthOnSecondary },
    { "alignRightOnPrimary", &TessalineStateFilters::alignRightOnPrimary,
        &StateFilters::alignRightOnPrimary },
    { "alignRightOnSecondary", &TessalineStateFilters::alignRightOnSecondary,
        &StateFilters::alignRightOnSecondary },
    { "alignLeftOnPrimary", &TessalineStateFilters::alignLeftOnPrimary, &StateFilters::alignLeftOnPrimary },
    { "alignLeftOnSecondary", &TessalineStateFilters::alignLeftOnSecondary,
        &StateFilters::alignLeftOnSecondary },
};

// Strict: a member that is neither missing, null nor a boolean fails the whole object.
std::optional<TessalineStateFilters> strictFilters(const Json* value)
{
    if (!value || !value->is_object())
        return std::nullopt;
    TessalineStateFilters filters;
    for (const FilterKey& entry : filterKeys) {
        const Json* flag = member(*value, entry.key);
        if (!flag || flag->is_null())
            continue;
        // One bad flag discards the good ones too: false for one key and the number 1 for another
        // yields no filters at all. In ruleValue that only leaves the rule without filters; the
        // rule itself survives.
        if (!flag->is_boolean())
            return std::nullopt;
        filters.*entry.field = flag->get<bool>();
    }
    return filters;
}

// Lenient, as inside a rule override: members that are not booleans stay unset.
TessalineStateFilters lenientFilters(const Json& value)
{
    TessalineStateFilters filters;
    for (const FilterKey& entry : filterKeys)
        if (const Json* flag = member(value, entry.key); flag && flag->is_boolean())
            filters.*entry.field = flag->get<bool>();
    return filters;
}

// Only the id is required. An overrideZeph that is missing or not a string stays unset, and such a
// rule never matches a direction.
std::optional<TessalineRule> ruleValue(const Json& value)
{
    const Json* id = member(value, "id");
    if (!id || !id->is_string())
        return std::nullopt;
    TessalineRule rule;
    rule.id = id->get<std::string>();
    if (const Json* direction = member(value, "overrideZeph"); direction && direction->is_string())
        rule.overrideZeph = direction->get<std::string>();
    rule.stateFilters = strictFilters(member(value, "stateFilters"));
    return rule;
}

// The platform's rectangle coding: [[x, y], [width, height]]; further elements are ignored.
std::optional<Platform::Rect> rectangleValue(const Json* value)
{
    const auto pair = [](const Json& element) -> std::optional<std::pair<double, double>> {
        if (!element.is_array() || element.size() < 2)
            return std::nullopt;
        const std::optional<double> first = numberValue(&element[0]);
        const std::optional<double> second = numberValue(&element[1]);
        if (!first || !second)
            return std::nullopt;
        return std::pair { *first, *second };
    };
    // The sizes are checked before indexing because operator[] on a const JSON array does no
    // bounds check. As an example, [[10, 20], [800, 600]] becomes x=10, y=20, width=800,
    // height=600.
    if (!value || !value->is_array() || value->size() < 2)
        return std::nullopt;
    const auto origin = pair((*value)[0]);
    const auto size = pair((*value)[1]);
    if (!origin || !size)
        return std::nullopt;
    return Platform::Rect { origin->first, origin->second, size->first, size->second };
}

std::optional<TessalineSavedLocation> savedLocationValue(const Json& value)
{
    const std::optional<Platform::Rect> frame = rectangleValue(member(value, "frame"));
    const std::optional<std::int64_t> screenIndex = integerValue(member(value, "screenIndex"));
    // The screen index is required and must be whole, even though checkZephOverride passes on only
    // the frame and the screenSpecific flag.
    if (!frame || !screenIndex)
        return std::nullopt;
    const Json* screenSpecific = member(value, "screenSpecific");
    // Missing, null or non-boolean values count as true, so only an explicit false turns it off.
    return TessalineSavedLocation { *frame, *screenIndex,
        screenSpecific && screenSpecific->is_boolean() ? screenSpecific->get<bool>() : true };
}

// A flat array of rule id, override object, rule id, override object, ...; a pair that does not
// fit is skipped, an odd last element ignored, and a later pair replaces an earlier one.
std::map<std::string, TessalineRuleOverride> ruleOverridesValue(const Json* value)
{
    std::map<std::string, TessalineRuleOverride> overrides;
    if (!value || !value->is_array())
        return overrides;
    // Comparing index + 1 avoids the unsigned wrap that size() - 1 would cause on an empty array.
    // With five elements the pairs 0-1 and 2-3 are read and element 4 is left out.
    for (std::size_t index = 0; index + 1 < value->size(); index += 2) {
        const Json& id = (*value)[index];
        const Json& body = (*value)[index + 1];
        if (!id.is_string() || !body.is_object() || body.empty())
            continue;
        // A boolean "enabled" is required; without it the pair is skipped, which leaves any
        // earlier entry for the same id in place.
        const Json* enabled = member(body, "enabled");
        if (!enabled || !enabled->is_boolean())
            continue;
        TessalineRuleOverride entry;
        entry.enabled = enabled->get<bool>();
        // Filters of another kind leave the optional unset and do not cost the entry its enabled
        // flag.
        if (const Json* filters = member(body, "stateFilters"); filters && filters->is_object())
            entry.stateFilters = lenientFilters(*filters);
        overrides[id.get<std::string>()] = std::move(entry);
    }
    return overrides;
}

std::optional<TessalineAppConfig> appConfigValue(const Json& value)
{
    const Json* bundleID = member(value, "bundleID");
    const Json* savedLocations = member(value, "savedLocations");
    if (!bundleID || !bundleID->is_string() || !savedLocations || !savedLocations->is_array())
        return std::nullopt;
    TessalineAppConfig config;
    config.bundleID = bundleID->get<std::string>();
    for (const Json& element : *savedLocations) {
        std::optional<TessalineSavedLocation> location = savedLocationValue(element);
        // One bad location fails the application, and wholeList then drops the entire application
        // list. Rule overrides are more forgiving, since a bad pair there is just skipped.
        if (!location)
            return std::nullopt;
        config.savedLocations.push_back(*location);
    }
    config.ruleOverrides = ruleOverridesValue(member(value, "ruleOverrides"));
    return config;
}

// The whole list, or an empty one when any element fails.
template <typename Element, typename Decode> std::vector<Element> wholeList(const Json* value, Decode decode)
{
    std::vector<Element> list;
    if (!value || !value->is_array())
        return list;
    for (const Json& element : *value) {
        // Non-objects are rejected here, so the decoders passed in can look up members directly.
        // The empty result of a decoder is what signals failure.
        std::optional<Element> decoded = element.is_object() ? decode(element) : std::nullopt;
        if (!decoded)
            return {};
        list.push_back(std::move(*decoded));
    }
    return list;
}

// Unset flags leave the filter as it is, which allows layering. If a rule sets a flag to false, an
// application's true overrides it, while an application that does not mention the flag keeps the
// false.
void apply(const TessalineStateFilters& set, StateFilters& filters)
{
    for (const FilterKey& entry : filterKeys)
        if (const std::optional<bool> flag = set.*entry.field)
            filters.*entry.target = *flag;
}

} // namespace

std::optional<TessalineConfig> decodeTessalineConfig(std::string_view json)
{
    const std::optional<Json> read = detail::readObject(json);
    if (!read)
        return std::nullopt;
    const Json& document = *read;
    TessalineConfig config;
    // A missing or malformed list becomes empty without failing the document, and the two lists
    // are independent: a bad application list still leaves the rules usable.
    config.globalRules = wholeList<TessalineRule>(member(document, "globalRules"), ruleValue);
    config.appConfigs = wholeList<TessalineAppConfig>(member(document, "appConfigs"), appConfigValue);
    return config;
}

std::filesystem::path tessalineConfigFile()
{
    return Platform::dataDirectory("Zeph") / "tessaline-config.json";
}

std::optional<TessalineOverride> checkZephOverride(std::string_view direction,
    const std::optional<std::string>& bundleID, const std::filesystem::path& configFile, std::ostream& trace)
{
    trace << "DEBUG: Looking for Tessaline config at: " << configFile.string() << "\n";
    std::optional<std::string> text;
    try {
        // A file that yields no text and one that raises FileError both leave text empty and end
        // in the same trace line below.
        text = readZephFile(configFile);
    } catch (const Platform::FileError&) {
        // A FIFO, device or oversized file under the name counts as unreadable.
    }
    if (!text) {
        trace << "DEBUG: Could not load Tessaline config file (file not found or unreadable)\n";
        return std::nullopt;
    }
    trace << "DEBUG: Loaded " << text->size() << " bytes from config file\n";
    const std::optional<TessalineConfig> config = decodeTessalineConfig(*text);
    if (!config) {
        trace << "DEBUG: Could not decode Tessaline config JSON\n";
        return std::nullopt;
    }
    trace << "DEBUG: Successfully decoded config with " << config->globalRules.size() << " rules\n";

    // The first rule in file order wins, and later rules for the same direction are not tried,
    // even when the application disables the first. An unset overrideZeph compares unequal to any
    // word.
    const auto rule = std::find_if(config->globalRules.begin(), config->globalRules.end(),
        [&](const TessalineRule& r) { return r.overrideZeph == direction; });
    if (rule == config->globalRules.end()) {
        trace << "DEBUG: No override rule found for direction '" << direction << "'\n";
        return std::nullopt;
    }
    trace << "DEBUG: Found override rule '" << rule->id << "' for direction '" << direction << "'\n";
    TessalineOverride result;
    // Starts from filters that are all true, so a rule without filters allows every step type.
    if (rule->stateFilters)
        apply(*rule->stateFilters, result.stateFilters);

    // An unknown application goes straight to the end iterator. Past the check below an
    // application was found, which means bundleID holds a value and can be dereferenced.
    const auto app = !bundleID ? config->appConfigs.end()
                               : std::find_if(config->appConfigs.begin(), config->appConfigs.end(),
                                   [&](const TessalineAppConfig& a) { return a.bundleID == *bundleID; });
    if (app == config->appConfigs.end()) {
        trace << "DEBUG: Using override with no app-specific customization\n";
        // The rule still applies here, with its own filters and an empty list of saved locations.
        return result;
    }
    if (const auto entry = app->ruleOverrides.find(rule->id); entry != app->ruleOverrides.end()) {
        if (!entry->second.enabled) {
            trace << "DEBUG: Override rule is disabled for app " << *bundleID << "\n";
            // Returning nothing, rather than an override with defaults, makes the caller keep its
            // own locations and filters.
            return std::nullopt;
        }
        // Applied after the rule's filters so that the application has the last word on each flag
        // it sets.
        if (entry->second.stateFilters)
            apply(*entry->second.stateFilters, result.stateFilters);
    }
    // The stored screen index is not carried over; handleMoveApp derives one from the frame and
    // the current displays.
    for (const TessalineSavedLocation& location : app->savedLocations)
        result.savedLocations.push_back({ location.frame, location.screenSpecific });
    trace << "DEBUG: Using override for app " << *bundleID << " with " << result.savedLocations.size()
          << " saved locations\n";
    return result;
}

} // namespace ZephCore
