#pragma once

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>
#include <vector>

namespace Quorvane {

// One clickable step of the path bar.
struct PathSegment {
    QString label;
    QString separator; // drawn before the button: ".", "/" or nothing
    QString partial; // the path up to and including this step: where the button goes

    bool operator==(const PathSegment&) const = default;
};

namespace StructurePaths {

// "$.a[2].b" gives $, a (after "."), [2], b (after "."); "$..title" gives $, an empty step, title.
std::vector<PathSegment> parseJSONPathSegments(QStringView path);
// "/catalog/book[2]/title": one step per non-empty piece between slashes.
std::vector<PathSegment> parseXMLPathSegments(QStringView path);
// The cumulative prefixes of a node path as the JSON parser writes it: "$.a[0]" gives $, $.a, $.a[0].
// A bracketed step ends at its first "]".
std::vector<std::string> pathPrefixes(std::string_view path);

} // namespace StructurePaths

} // namespace Quorvane
