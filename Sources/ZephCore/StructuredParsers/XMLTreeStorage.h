#pragma once

#include "ZephCore/StructuredParsers/XMLStructuredNode.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace ZephCore::detail {

// The text a tree's nodes point into and the one block that holds them. The block starts with a
// node-sized header that points back here, so a node finds its tree from its own place.
struct XMLTreeStorage {
    std::string text;
    std::unique_ptr<std::byte[]> block;
    const XMLStructuredNode* nodes = nullptr;
    std::size_t count = 0;
};

// Where a name that starts at `from` ends: at a blank, "/", "=" or ">", or the end of the text.
inline std::size_t xmlNameEnd(std::string_view text, std::size_t from)
{
    while (from < text.size()) {
        const char c = text[from];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '=' || c == '>')
            break;
        ++from;
    }
    return from;
}

inline std::size_t xmlSkipBlanks(std::string_view text, std::size_t from)
{
    while (from < text.size()) {
        const char c = text[from];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            break;
        ++from;
    }
    return from;
}

// Steps through the attributes of a start tag the parser checked, as written: views of the
// tree's text, so looking one up builds no string.
class WrittenAttributes {
public:
    WrittenAttributes() = default;
    // `from` is just past the element's name.
    WrittenAttributes(std::string_view text, std::size_t from)
        : text_(text)
        , at_(from)
    {
    }

    // The next attribute's name and value; false at the end of the tag.
    bool next(std::string_view& name, std::string_view& value)
    {
        at_ = xmlSkipBlanks(text_, at_);
        if (at_ >= text_.size() || text_[at_] == '>' || text_[at_] == '/')
            return false;
        const std::size_t nameEnd = xmlNameEnd(text_, at_);
        name = text_.substr(at_, nameEnd - at_);
        at_ = xmlSkipBlanks(text_, xmlSkipBlanks(text_, nameEnd) + 1);
        const char quote = text_[at_];
        const std::size_t closing = text_.find(quote, at_ + 1);
        value = text_.substr(at_ + 1, closing - at_ - 1);
        at_ = closing + 1;
        return true;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

} // namespace ZephCore::detail

namespace ZephCore {

// An element's attributes as written; none for text and for the document node.
detail::WrittenAttributes writtenAttributes(const XMLStructuredNode& node);

} // namespace ZephCore
