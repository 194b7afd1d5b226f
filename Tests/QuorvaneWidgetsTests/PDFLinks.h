#pragma once

#include <optional>
#include <string>
#include <vector>

// A PDF's link annotations as qpdf reads them. Kept apart from the tests, which are C++20, so that
// it can be compiled as C++17 where the compiler cannot take qpdf's headers as C++20.
struct LinkAnnotation {
    std::optional<std::string> uri;
    std::optional<double> destinationTop;
};

std::vector<LinkAnnotation> pdfLinks(const std::string& path);
