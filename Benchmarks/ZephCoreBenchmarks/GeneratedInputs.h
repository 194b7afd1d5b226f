#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Deterministic inputs for the transform benchmarks: the same size gives the same bytes.
namespace ZephCoreBenchmarks {

class InputRandom {
public:
    std::uint64_t next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }

private:
    std::uint64_t state_ = 0x9E3779B97F4A7C15u;
};

inline std::string_view word(InputRandom& random)
{
    static constexpr std::array<std::string_view, 16> words { "alpha", "bravo", "charlie", "delta", "echo",
        "foxtrot", "golf", "hotel", "india", "juliet", "kilo", "lima", "mike", "caf\u00e9", "oscar", "papa" };
    return words[random.below(words.size())];
}

// An array of records with unsorted keys, nested values and numbers of several forms.
inline std::string generatedJson(std::size_t bytes)
{
    InputRandom random;
    std::string out = "[";
    for (std::size_t n = 0; out.size() < bytes; ++n) {
        if (n != 0)
            out += ", ";
        out += "{\"name\": \"";
        out += word(random);
        out += ' ';
        out += std::to_string(n);
        out += "\", \"id\": " + std::to_string(n) + ", \"score\": " + std::to_string(random.below(10000))
            + ".25";
        out += ", \"tags\": [\"" + std::string(word(random)) + "\", \"" + std::string(word(random)) + "\"]";
        out += ", \"active\": ";
        out += random.below(2) ? "true" : "false";
        out += ", \"nested\": {\"z\": null, \"path\": \"/usr/share/" + std::string(word(random))
            + "\", \"a\": [1, 2, 3]}}";
    }
    out += "]";
    return out;
}

// A flat catalogue written without white space, so beautifying has all the indenting to do.
inline std::string generatedXml(std::size_t bytes)
{
    InputRandom random;
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><catalog>";
    for (std::size_t n = 0; out.size() < bytes; ++n) {
        out += "<book id=\"b" + std::to_string(n) + "\"><title>";
        out += word(random);
        out += " &amp; ";
        out += word(random);
        out += "</title><author>";
        out += word(random);
        out += "</author><price currency=\"EUR\">" + std::to_string(random.below(100))
            + ".95</price><stock/></book>";
    }
    out += "</catalog>\n";
    return out;
}

// Lines of a few words drawn from a small vocabulary, so many lines repeat.
inline std::string generatedLines(std::size_t bytes)
{
    InputRandom random;
    std::string out;
    while (out.size() < bytes) {
        const std::size_t count = 1 + random.below(4);
        for (std::size_t i = 0; i < count; ++i) {
            if (i != 0)
                out += ' ';
            out += word(random);
        }
        out += ' ';
        out += std::to_string(random.below(20000));
        out += '\n';
    }
    return out;
}

// Bytes of a binary file: runs of random bytes between NUL-terminated strings.
inline std::string generatedBinary(std::size_t bytes)
{
    InputRandom random;
    std::string out;
    while (out.size() < bytes) {
        const std::size_t noise = random.below(96);
        for (std::size_t i = 0; i < noise; ++i)
            out += static_cast<char>(random.below(256));
        const std::size_t words = 1 + random.below(5);
        for (std::size_t i = 0; i < words; ++i) {
            if (i != 0)
                out += random.below(4) ? ' ' : '.';
            out += word(random);
        }
        out += '\0';
    }
    return out;
}

} // namespace ZephCoreBenchmarks
