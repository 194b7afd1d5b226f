#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class JsonWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct JsonWriteOptions {
    bool pretty = false; // two spaces per level, `"key" : value`, one member per line
    bool escapeSlashes = true; // "/" written as "\/"
};

// Writes JSON in the desktop platform's layout. Streaming calls build one value; object keys
// are written in the order given (write() sorts them in code-point order). Numbers may be
// passed as their source text, so nothing outside 64-bit or double range is lost.
class JsonWriter {
public:
    explicit JsonWriter(JsonWriteOptions options = {});

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);
    void string(std::string_view value);
    void rawNumber(std::string_view text);
    void integer(std::int64_t value);
    void unsignedInteger(std::uint64_t value);
    void number(double value);
    void boolean(bool value);
    void null();

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

    // One whole value; keys sorted in code-point order.
    static std::string write(const nlohmann::json& value, JsonWriteOptions options = {});

private:
    struct Level {
        bool isObject = false;
        bool empty = true;
    };

    void beforeValue();
    void newlineAndIndent(std::size_t depth);
    void appendEscaped(std::string_view value);
    void writeValue(const nlohmann::json& value);

    JsonWriteOptions options_;
    std::string out_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
};

} // namespace Platform
