#pragma once

#include "KorvidKit/Search/SearchRecords.h"
#include "KorvidKit/Taxonomy/TaxonomyService.h"

#include <string>
#include <string_view>
#include <vector>

// The texts a front end prints for hits and for the taxonomy; no final line break unless a
// format ends with one. Pure functions; nothing fails.
namespace KorvidKit::SearchResultFormatter {

std::string format(std::string_view query, const std::vector<SearchHit>& hits, SearchOutputFormat as);
// An indented listing; `indent` is the first level's depth (callers pass 0).
std::string formatTaxonomy(const std::vector<TaxonomyNode>& nodes, bool counts, bool bare, int indent);

} // namespace KorvidKit::SearchResultFormatter
