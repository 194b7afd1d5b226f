#include "ZephCore/Environment/Store.h"

#include "Platform/FileSystem.h"
#include "Platform/JsonReader.h"
#include "Platform/JsonWriter.h"

#include <cmath>
#include <cstdio>

namespace ZephCore {

namespace {

// A whole double inside the signed 64-bit range reads as an int, as 3.0 and 3e2 do.
std::optional<std::int64_t> wholeInteger(double value)
{
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (value >= -limit && value < limit && std::trunc(value) == value)
        return static_cast<std::int64_t>(value);
    return std::nullopt;
}

std::optional<Store::Value> decodeValue(const nlohmann::json& json)
{
    switch (json.type()) {
    case nlohmann::json::value_t::boolean: return json.get<bool>();
    case nlohmann::json::value_t::number_integer: return json.get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned: {
        const std::uint64_t value = json.get<std::uint64_t>();
        if (value <= static_cast<std::uint64_t>(INT64_MAX))
            return static_cast<std::int64_t>(value);
        return static_cast<double>(value);
    }
    case nlohmann::json::value_t::number_float: {
        const double value = json.get<double>();
        if (const std::optional<std::int64_t> whole = wholeInteger(value))
            return *whole;
        return value;
    }
    case nlohmann::json::value_t::string: return json.get<std::string>();
    default: return std::nullopt;
    }
}

} // namespace

std::optional<Store> decodeStore(std::string_view json)
{
    nlohmann::json document;
    try {
        document = Platform::readJson(json);
    } catch (const Platform::JsonReadError&) {
        return std::nullopt;
    }
    if (!document.is_object())
        return std::nullopt;
    const auto values = document.find("values");
    if (values == document.end() || !values->is_object())
        return std::nullopt;
    Store store;
    for (const auto& [name, member] : values->items()) {
        std::optional<Store::Value> value = decodeValue(member);
        if (!value)
            return std::nullopt;
        store.values.emplace(name, std::move(*value));
    }
    return store;
}

std::string encodeStore(const Store& store)
{
    Platform::JsonWriter writer({.pretty = true});
    writer.beginObject();
    writer.key("values");
    writer.beginObject();
    for (const auto& [name, value] : store.values) {
        writer.key(name);
        std::visit(
            [&](const auto& payload) {
                using Payload = std::decay_t<decltype(payload)>;
                if constexpr (std::is_same_v<Payload, bool>)
                    writer.boolean(payload);
                else if constexpr (std::is_same_v<Payload, std::int64_t>)
                    writer.integer(payload);
                else if constexpr (std::is_same_v<Payload, double>)
                    writer.number(payload);
                else if constexpr (std::is_same_v<Payload, std::string>)
                    writer.string(payload);
                else
                    writer.string(iso8601Text(payload));
            },
            value);
    }
    writer.endObject();
    writer.endObject();
    return writer.take();
}

std::filesystem::path getAppSupportDir(std::string_view appName)
{
    const std::filesystem::path folder = Platform::dataDirectory(appName);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

Store readStore(const std::filesystem::path& file)
{
    try {
        return decodeStore(Platform::readFileText(file)).value_or(Store{});
    } catch (const Platform::FileError&) {
        return {};
    }
}

void saveJSON(const Store& store, const std::filesystem::path& file)
{
    const std::string text = encodeStore(store);
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
        bool readable = false;
        try {
            readable = decodeStore(Platform::readFileText(file)).has_value();
        } catch (const Platform::FileError&) {
        }
        if (!readable) {
            std::filesystem::path backup = file;
            backup += ".bak";
            std::filesystem::rename(file, backup, error);
            if (error)
                throw Platform::FileError("could not keep " + file.string() + " as " + backup.string() + ": "
                                          + error.message());
        }
    }
    Platform::writeFileAtomically(file, text);
}

std::string iso8601Text(std::chrono::sys_seconds time)
{
    const auto day = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::year_month_day date(day);
    const std::chrono::hh_mm_ss<std::chrono::seconds> clock(time - day);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

} // namespace ZephCore
