#include "Platform/JsonReader.h"

#include "Platform/Unicode.h"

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

struct DepthExceeded { };

// Walks the text without building it, to measure nesting. A syntax error ends the walk quietly:
// the reader that follows reports it. nlohmann's parser with a callback would do both in one
// pass, but its callback parser rescans a container at every nested close, quadratic in size.
class DepthCheck {
public:
    explicit DepthCheck(std::size_t maxDepth)
        : maxDepth_(maxDepth)
    {
    }

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(nlohmann::json::number_integer_t) { return true; }
    bool number_unsigned(nlohmann::json::number_unsigned_t) { return true; }
    bool number_float(nlohmann::json::number_float_t, const std::string&) { return true; }
    bool string(std::string&) { return true; }
    bool binary(nlohmann::json::binary_t&) { return true; }
    bool start_object(std::size_t) { return enter(); }
    bool key(std::string&) { return true; }
    bool end_object() { return leave(); }
    bool start_array(std::size_t) { return enter(); }
    bool end_array() { return leave(); }
    bool parse_error(std::size_t, const std::string& token, const nlohmann::detail::exception&)
    {
        lastToken_ = token;
        return false;
    }

    bool tooDeep() const { return tooDeep_; }
    // What the error that ended the walk quotes, for the reader's error to cut.
    const std::string& lastToken() const { return lastToken_; }

private:
    bool enter()
    {
        if (++depth_ > maxDepth_) {
            tooDeep_ = true;
            return false;
        }
        return true;
    }
    bool leave()
    {
        --depth_;
        return true;
    }

    std::size_t maxDepth_;
    std::size_t depth_ = 0;
    bool tooDeep_ = false;
    std::string lastToken_;
};

// Runs the depth check; true when the text is JSON within the depth.
bool walk(std::string_view text, DepthCheck& check)
{
    try {
        return nlohmann::json::sax_parse(text.begin(), text.end(), &check);
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

} // namespace

std::string jsonErrorMessage(const std::exception& error, std::string_view token, std::string_view shown)
{
    std::string text = withoutInternalPrefix(error.what());
    const std::string quoted = "'" + std::string(token) + "'";
    if (const std::size_t at = text.find(quoted); !token.empty() && at != std::string::npos)
        text.replace(at, quoted.size(), "'" + excerpt(shown) + "'");
    return text;
}

nlohmann::json readJson(std::string_view text, std::size_t maxDepth)
{
    DepthCheck check(maxDepth);
    walk(text, check);
    if (check.tooDeep())
        throw JsonReadError("nesting is deeper than " + std::to_string(maxDepth) + " levels", 0);
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& error) {
        throw JsonReadError(
            jsonErrorMessage(error, check.lastToken()), static_cast<std::int64_t>(error.byte));
    } catch (const nlohmann::json::out_of_range& error) {
        // A number beyond double range; nlohmann reports it without a position.
        throw JsonReadError(jsonErrorMessage(error, check.lastToken()), 0);
    }
}

bool isJson(std::string_view text, std::size_t maxDepth)
{
    DepthCheck check(maxDepth);
    return walk(text, check);
}

} // namespace Platform
