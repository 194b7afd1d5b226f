#pragma once

// Private to ZephCore: the XML transform and the tree reader share one lazily opened libxml2.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <memory>
#include <string>
#include <string_view>

namespace ZephCore::detail {

// libxml2 is opened the first time a text that begins with '<' is parsed: most runs, and every
// launch of the window, never parse one and so never map it.
struct LibXml2 {
    decltype(&::xmlInitParser) initParser = nullptr;
    decltype(&::xmlNewParserCtxt) newParserCtxt = nullptr;
    decltype(&::xmlFreeParserCtxt) freeParserCtxt = nullptr;
    decltype(&::xmlCtxtReadIO) ctxtReadIO = nullptr;
    decltype(&::xmlFreeDoc) freeDoc = nullptr;
    decltype(&::xmlStrdup) strdup = nullptr;
    decltype(&::xmlNewDocText) newDocText = nullptr;
    decltype(&::xmlAddChild) addChild = nullptr;
    decltype(&::xmlAddDocEntity) addDocEntity = nullptr;
    decltype(&::xmlSaveToIO) saveToIO = nullptr;
    decltype(&::xmlSaveDoc) saveDoc = nullptr;
    decltype(&::xmlSaveFlush) saveFlush = nullptr;
    decltype(&::xmlSaveClose) saveClose = nullptr;
    // Per thread; a null handler puts back the default, which prints to standard error.
    decltype(&::xmlSetGenericErrorFunc) setGenericErrorFunc = nullptr;
    // The library's release function: a variable, reached through a function where it is per thread.
    xmlFreeFunc* (*freeLocation)() = nullptr;
    xmlFreeFunc* freeVariable = nullptr;

    void release(void* memory) const { (freeLocation ? *freeLocation() : *freeVariable)(memory); }
};

// None when the library cannot be opened or lacks a function used here.
const LibXml2* libXml2();

struct XmlDocumentRelease {
    const LibXml2* library;
    void operator()(xmlDoc* document) const noexcept { library->freeDoc(document); }
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocumentRelease>;

struct ParsedXml {
    explicit ParsedXml(const LibXml2& library)
        : document(nullptr, XmlDocumentRelease { &library })
    {
    }
    XmlDocument document;
    std::string error; // libxml2's description of the first fatal error, when parsing failed
};

// A well-formed document, or none with the first fatal error. No network, no external DTD,
// entities kept as references; errors are collected, not printed.
// With `declareUnknownEntities`, an entity the document may declare where it is not read (an
// external DTD or parameter entity) is declared empty in its internal subset when first met, so
// that libxml2 keeps its reference where it stands: an unknown one in an attribute value it would
// move out into the element's content.
ParsedXml parseXml(const LibXml2& library, std::string_view utf8, bool declareUnknownEntities = false);

// Whether parseXml would give a document, found without building one: a tree costs many times
// its text, and a yes or no needs none of it.
bool isWellFormedXml(const LibXml2& library, std::string_view utf8);

} // namespace ZephCore::detail
