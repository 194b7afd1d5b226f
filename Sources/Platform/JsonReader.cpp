#include "Platform/JsonReader.h"

namespace Platform {

namespace {

// nlohmann prefixes its messages with "[json.exception.parse_error.101] "; users see the rest.
std::string withoutInternalPrefix(const char* message)
{
    std::string text(message);
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find("] ");
        if (close != std::string::npos)
            text.erase(0, close + 2);
    }
    return text;
}

struct DepthExceeded {};

} // namespace

nlohmann::json readJson(std::string_view text, std::size_t maxDepth)
{
    std::size_t deepest = 0;
    const nlohmann::json::parser_callback_t guard
        = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
              if (event == nlohmann::json::parse_event_t::object_start
                  || event == nlohmann::json::parse_event_t::array_start) {
                  deepest = static_cast<std::size_t>(depth) + 1;
                  if (deepest > maxDepth)
                      throw DepthExceeded{};
              }
              return true;
          };
    try {
        return nlohmann::json::parse(text.begin(), text.end(), guard);
    } catch (const nlohmann::json::parse_error& error) {
        throw JsonReadError(withoutInternalPrefix(error.what()), static_cast<std::int64_t>(error.byte));
    } catch (const nlohmann::json::out_of_range& error) {
        // A number beyond double range; nlohmann reports it without a position.
        throw JsonReadError(withoutInternalPrefix(error.what()), 0);
    } catch (const DepthExceeded&) {
        throw JsonReadError("nesting is deeper than " + std::to_string(maxDepth) + " levels", 0);
    }
}

} // namespace Platform
