// The read side of the corpus store: search, browse, lookups and statistics.
#include "KorvidKit/Indexing/SQLiteIndexWriter.h"

#include "KorvidKit/Indexing/KorvidDate.h"
#include "KorvidKit/Indexing/SqliteStatement.h"
#include "KorvidKit/Search/FTSQueryBounds.h"
#include "KorvidKit/Search/FTSSnippet.h"
#include "KorvidKit/Taxonomy/TaxonomyResolver.h"
#include "Platform/Collator.h"
#include "Platform/Unicode.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <variant>

namespace KorvidKit {

using detail::Statement;

// One value for a ? placeholder. Positions count from 1, as SQLite does.
struct SQLiteIndexWriter::Binding {
    int position = 0;
    std::variant<std::string, std::int64_t> value;
};

namespace {

constexpr std::int64_t int32Max = std::numeric_limits<std::int32_t>::max();

// Limits and offsets reach SQLite clamped into 32 bits.
std::int64_t atLeastOne(std::int64_t value)
{
    // A limit of 0 or below becomes 1. This matters because SQLite reads a negative LIMIT as no
    // limit at all.
    return std::clamp<std::int64_t>(value, 1, int32Max);
}

// The first seven result columns of a hit query. The query that continues this text has to add
// snippet, rank, date_text and date_iso, in that order, because readHit reads by position; it must
// also name its tables d, s and c.
constexpr const char* hitColumns
    = "SELECT d.id, c.name, s.display_name, d.taxonomy_path, d.title, d.anchor, d.html_path,\n";
// The best date a document has: its canonical date, else its date as written, else the export time
// of its source. The final '' replaces NULL, so undated rows come last in descending order and
// first in ascending order.
constexpr const char* dateKey = "COALESCE(d.date_iso, d.date_text, s.exported_at, '')";

// Builds an SQL expression that takes the rest of the line after the first "From: " and the first
// "To: " in the body and joins both in lower case. A body with the lines From: Ann and To: Bob
// sorts as "ann bob". A missing label gives an empty part, so a body with neither sorts as a
// single space.
std::string participantSortExpression()
{
    // The offsets 6 and 4 are the label lengths, so the cut starts at the first character after
    // the label and its space.
    const std::string from = "substr(d.body, instr(d.body, 'From: ') + 6)";
    const std::string to = "substr(d.body, instr(d.body, 'To: ') + 4)";
    // A newline is appended before the search, so instr finds one even when the label is on the
    // body's last line; without it the length would come out as -1.
    const std::string a = "CASE WHEN instr(d.body, 'From: ') > 0\nTHEN substr(" + from + ", 1, instr(" + from
        + " || char(10), char(10)) - 1)\nELSE '' END";
    const std::string b = "CASE WHEN instr(d.body, 'To: ') > 0\nTHEN substr(" + to + ", 1, instr(" + to
        + " || char(10), char(10)) - 1)\nELSE '' END";
    return "lower(" + a + " || ' ' || " + b + ")";
}

// The ORDER BY text for a sort choice, made of fixed fragments. Each choice has further keys that
// order rows with equal first keys. A rank column is named only by a query that computes one;
// without it, relevance falls back to the newest first.
std::string orderClause(SearchQueryOptions::Sort sort, std::optional<std::string_view> rankColumn)
{
    using Sort = SearchQueryOptions::Sort;
    switch (sort) {
    case Sort::relevance:
        // bm25 gives better matches smaller numbers, so the rank sorts ascending.
        if (rankColumn)
            return std::string(*rankColumn) + ", " + dateKey + " DESC, lower(d.title)";
        return std::string(dateKey) + " DESC, lower(d.title)";
    case Sort::participants:
        return participantSortExpression() + ", " + dateKey + " DESC, lower(d.title)";
    case Sort::subject:
        return std::string("lower(d.title), ") + dateKey + " DESC";
    case Sort::sentDateNewest:
        return std::string(dateKey) + " DESC, lower(d.title)";
    case Sort::sentDateOldest:
        return std::string(dateKey) + " ASC, lower(d.title)";
    }
    // Reached only for a value outside the enumerators.
    return std::string(dateKey) + " DESC, lower(d.title)";
}

template <typename Binding>
void addBinding(std::vector<Binding>& binds, std::variant<std::string, std::int64_t> value)
{
    // The position is the number of values so far plus one, so values have to be added in the
    // order their placeholders appear in the SQL. The type is a template parameter, so this free
    // function does not have to name the writer's nested Binding.
    binds.push_back({ static_cast<int>(binds.size()) + 1, std::move(value) });
}

// Adds one clause for each filter in use and, in the same order, the values for its placeholders.
// Clause and values must change together, since a missing value would shift every later one. An
// absent or empty filter adds nothing, and neither does a date bound that boundaryISO cannot read.
// Clauses that contain OR carry their own parentheses, because joined puts AND between them.
template <typename Binding>
void applyFilters(const SearchQueryOptions& options, const TaxonomyResolver& resolver,
    std::vector<std::string>& clauses, std::vector<Binding>& binds)
{
    // Matches the named branch itself or anything below it, hence two patterns and two values.
    if (options.under && !options.under->empty()) {
        const TaxonomyResolver::MatchPatterns patterns = resolver.matchPatterns(*options.under);
        clauses.emplace_back("(d.taxonomy_path = ? OR d.taxonomy_path LIKE ?)");
        addBinding(binds, patterns.exact);
        addBinding(binds, patterns.child);
    }
    if (options.after) {
        // A document without a canonical date is judged by its source's export time. The bound is
        // compared in both arms and so is added twice. If both dates are NULL the comparison is
        // not true and the row drops out.
        if (const auto bound = KorvidDate::boundaryISO(*options.after, false)) {
            clauses.emplace_back("((d.date_iso IS NOT NULL AND d.date_iso >= ?)\n"
                                 " OR (d.date_iso IS NULL AND s.exported_at >= ?))");
            addBinding(binds, *bound);
            addBinding(binds, *bound);
        }
    }
    if (options.before) {
        // The bound is the last second of the named day, so documents from that day are still
        // included.
        if (const auto bound = KorvidDate::boundaryISO(*options.before, true)) {
            clauses.emplace_back("((d.date_iso IS NOT NULL AND d.date_iso <= ?)\n"
                                 " OR (d.date_iso IS NULL AND s.exported_at <= ?))");
            addBinding(binds, *bound);
            addBinding(binds, *bound);
        }
    }
    if (options.kind && !options.kind->empty()) {
        clauses.emplace_back("d.document_kind = ?");
        addBinding(binds, *options.kind);
    }
    // Three states: absent means no filter, true asks for at least one asset, false for none.
    // EXISTS leaves one row per document, where a join would repeat it for each asset.
    if (options.hasAttachments) {
        clauses.emplace_back(*options.hasAttachments
                ? "EXISTS (SELECT 1 FROM assets a WHERE a.document_id = d.id)"
                : "NOT EXISTS (SELECT 1 FROM assets a WHERE a.document_id = d.id)");
    }
}

std::string joined(const std::vector<std::string>& clauses)
{
    std::string text;
    for (const std::string& clause : clauses) {
        if (!text.empty())
            text += " AND ";
        text += clause;
    }
    return text;
}

// Column numbers follow hitColumns plus the four columns its users add; a change in one place has
// to be made in the other.
SearchHit readHit(const Statement& row)
{
    SearchHit hit;
    hit.id = row.int64(0);
    hit.corpusName = row.text(1);
    hit.sourceDisplayName = row.text(2);
    hit.taxonomyPath = row.text(3);
    hit.title = row.text(4);
    hit.anchor = row.text(5);
    hit.htmlPath = row.text(6);
    hit.snippet = row.text(7);
    hit.rank = row.real(8);
    hit.dateText = row.optionalText(9);
    hit.dateISO = row.optionalText(10);
    return hit;
}

// SQLite asks after this many virtual-machine steps whether the search should stop.
constexpr int stepsBetweenDeadlineChecks = 1000;

// Interrupts the statements of one search once its time budget is spent.
class SearchDeadline {
public:
    using Clock = std::chrono::steady_clock;

    SearchDeadline(sqlite3* db, Clock::time_point deadline)
        : db_(db)
        , deadline_(deadline)
    {
        // SQLite keeps the address of this object until the destructor clears the handler, which
        // is why copying is disabled. A connection has room for one progress handler, so two
        // deadlines on the same connection must not overlap.
        sqlite3_progress_handler(db_, stepsBetweenDeadlineChecks, &SearchDeadline::check, this);
    }
    ~SearchDeadline() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }
    SearchDeadline(const SearchDeadline&) = delete;
    SearchDeadline& operator=(const SearchDeadline&) = delete;

    // Tells an interruption by this deadline from another SQLite error; both reach the caller as
    // the same exception type.
    bool passed() const { return passed_; }

private:
    static int check(void* context)
    {
        auto& self = *static_cast<SearchDeadline*>(context);
        // The steady clock does not run backwards, so once true the flag stays true at later
        // checks.
        self.passed_ = Clock::now() >= self.deadline_;
        // A nonzero answer makes SQLite abort the running statement with an interrupt error.
        return self.passed_ ? 1 : 0;
    }

    sqlite3* db_;
    Clock::time_point deadline_;
    bool passed_ = false;
};

// "1.5 s", "2 s".
std::string secondsText(std::chrono::milliseconds duration)
{
    const auto milliseconds = duration.count();
    std::string text = std::to_string(milliseconds / 1000);
    if (const auto fraction = milliseconds % 1000) {
        // Adding 1000 and dropping the first digit keeps leading zeros: 2050 ms has the fraction
        // 50, which becomes 1050, then 050, then 05, giving "2.05 s". The fraction is not zero
        // here, so trimming the zeros leaves at least one digit.
        std::string digits = std::to_string(1000 + fraction).substr(1);
        digits.erase(digits.find_last_not_of('0') + 1);
        text += "." + digits;
    }
    return text + " s";
}

// Largest count first, then by name in the user's case-insensitive order.
void sortCounts(std::vector<IndexStatsCount>& counts)
{
    const Platform::Collator collator(Platform::Collator::Digits::asText);
    std::stable_sort(
        counts.begin(), counts.end(), [&](const IndexStatsCount& lhs, const IndexStatsCount& rhs) {
            if (lhs.count != rhs.count)
                return lhs.count > rhs.count;
            return collator.compare(lhs.name, rhs.name) < 0;
        });
}

} // namespace

// Full-text search in two passes: one query finds, sorts and pages the hits, then addSnippets
// fills in their excerpts. A blank query has nothing to match and becomes a browse with the same
// filters.
std::vector<SearchHit> SQLiteIndexWriter::search(
    std::string_view query, const SearchQueryOptions& options, const TaxonomyResolver& resolver) const
{
    const std::string_view trimmed = Platform::trimmedWhitespaceAndNewlines(query);
    if (trimmed.empty())
        return browse(options, resolver);
    // Taken once and handed to both passes, so they share a single budget instead of getting one
    // each.
    const Clock::time_point deadline = searchDeadline();
    std::vector<std::string> clauses { "text_documents_fts MATCH ?" };
    std::vector<Binding> binds;
    const std::string bounded = FTSQueryBounds::bounded(trimmed);
    // The MATCH clause comes first in the WHERE text, so its value has to be added before those of
    // the filters.
    addBinding(binds, bounded);
    applyFilters(options, resolver, clauses, binds);
    // Snippets are made below for the hits returned alone: FTS5's snippet function would be
    // asked for every match before the sort, at a cost in the square of a row's matches.
    const std::string sql = std::string(hitColumns)
        + "       '' AS snip,\n"
          "       bm25(text_documents_fts) AS rank, d.date_text, d.date_iso\n"
          "FROM text_documents_fts\nJOIN text_documents d ON d.id = text_documents_fts.rowid\n"
          "JOIN sources s ON s.id = d.source_id\nJOIN corpus c ON c.id = s.corpus_id\nWHERE "
        + joined(clauses) + "\nORDER BY " + orderClause(options.sort, "rank") + "\nLIMIT ? OFFSET ?";
    std::vector<SearchHit> hits = searchHits(sql, binds, options, deadline);
    // The phrases come from the same bounded text that was matched, so snippets are made for what
    // the query really searched.
    addSnippets(hits, FTSQueryBounds::phrases(bounded), deadline);
    return hits;
}

// Fills in the snippet of each hit by id. Running out of time is not an error here, unlike in
// searchHits: the remaining hits keep the empty snippet the query gave them.
void SQLiteIndexWriter::addSnippets(std::vector<SearchHit>& hits,
    const std::vector<FTSQueryBounds::Phrase>& phrases, Clock::time_point deadline) const
{
    // Reads only the start of the body, and a flag that says whether more follows, so a very long
    // document is not loaded whole for a short excerpt.
    Statement statement(
        db_.get(), "SELECT substr(body, 1, ?), length(body) > ? FROM text_documents WHERE id = ?");
    // Bound once before the loop, which binds just the id again; these two values must therefore
    // survive reset().
    statement.bindInt64(1, snippetCharacters);
    statement.bindInt64(2, snippetCharacters);
    const SearchDeadline interrupt(db_.get(), deadline);
    // Past the budget, the hits found so far are answered, the rest of them without a snippet.
    for (SearchHit& hit : hits) {
        // The progress handler runs only after a number of SQLite steps, which a lookup of one row
        // may not reach, so the clock is also read before each hit.
        if (Clock::now() >= deadline)
            return;
        statement.reset();
        statement.bindInt64(3, hit.id);
        try {
            if (statement.step())
                hit.snippet = FTSSnippet::make(statement.text(0), statement.int64(1) != 0, phrases);
        } catch (const OneNoteExportError&) {
            // An error that the deadline did not cause is passed on.
            if (!interrupt.passed())
                throw;
            return;
        }
    }
}

std::vector<SearchHit> SQLiteIndexWriter::browse(
    const SearchQueryOptions& options, const TaxonomyResolver& resolver) const
{
    std::vector<std::string> clauses;
    std::vector<Binding> binds;
    applyFilters(options, resolver, clauses, binds);
    // No match means no rank, so relevance is replaced by newest first.
    const SearchQueryOptions::Sort sort = options.sort == SearchQueryOptions::Sort::relevance
        ? SearchQueryOptions::Sort::sentDateNewest
        : options.sort;
    // The snippet is the first 240 characters of the body, and the constant rank fills the column
    // readHit expects. WHERE is left out when no filter applies, since it cannot stand without a
    // condition.
    const std::string sql = std::string(hitColumns)
        + "       substr(d.body, 1, 240) AS snip,\n       0.0 AS rank, d.date_text, d.date_iso\n"
          "FROM text_documents d\nJOIN sources s ON s.id = d.source_id\nJOIN corpus c ON c.id = s.corpus_id\n"
        + (clauses.empty() ? std::string() : "WHERE " + joined(clauses)) + "\nORDER BY "
        + orderClause(sort, std::nullopt) + "\nLIMIT ? OFFSET ?";
    return searchHits(sql, binds, options);
}

SQLiteIndexWriter::Clock::time_point SQLiteIndexWriter::searchDeadline() const
{
    // A fixed end time, when one is set, takes the place of a fresh budget; otherwise the budget
    // starts at this call.
    return openedForSearchUntil_.value_or(Clock::now() + searchBudget_);
}

std::vector<SearchHit> SQLiteIndexWriter::searchHits(
    std::string_view sql, const std::vector<Binding>& binds, const SearchQueryOptions& options) const
{
    return searchHits(sql, binds, options, searchDeadline());
}

// Runs a hit query under a deadline. The SQL must select the columns readHit reads and end in
// LIMIT ? OFFSET ?, whose values are added here and not by the caller. A search that runs out of
// time throws and returns no partial list.
std::vector<SearchHit> SQLiteIndexWriter::searchHits(std::string_view sql, const std::vector<Binding>& binds,
    const SearchQueryOptions& options, Clock::time_point deadline) const
{
    Statement statement(db_.get(), sql);
    for (const Binding& binding : binds) {
        if (const auto* text = std::get_if<std::string>(&binding.value))
            statement.bindText(binding.position, *text);
        else
            statement.bindInt64(binding.position, std::get<std::int64_t>(binding.value));
    }
    // The two paging values follow the caller's: after three bindings, limit is 4 and offset is 5.
    const int next = static_cast<int>(binds.size()) + 1;
    statement.bindInt64(next, atLeastOne(options.limit));
    // An offset may be 0, so it has a lower bound of its own; a negative one starts at the first
    // row.
    statement.bindInt64(next + 1, std::clamp<std::int64_t>(options.offset, 0, int32Max));
    // Declared after the statement, so the handler is removed before the statement is destroyed.
    const SearchDeadline interrupt(db_.get(), deadline);
    std::vector<SearchHit> hits;
    try {
        while (statement.step())
            hits.push_back(readHit(statement));
    } catch (const OneNoteExportError&) {
        // Replaces SQLite's bare interrupt message with one that names the budget; other errors
        // pass unchanged.
        if (interrupt.passed())
            throw OneNoteExportError::sqlite(
                "step: interrupted: the search took longer than " + secondsText(searchBudget_));
        throw;
    }
    return hits;
}

std::optional<SearchHit> SQLiteIndexWriter::searchHit(std::int64_t id) const
{
    // searchHits binds a limit and an offset for every query, so a lookup by id has to supply them
    // too. The id takes position 1, which leaves 2 and 3 for paging.
    SearchQueryOptions options;
    options.limit = 1;
    options.offset = 0;
    std::vector<Binding> binds;
    addBinding(binds, id);
    const std::string sql = std::string(hitColumns)
        + "       substr(d.body, 1, 240) AS snip,\n       0.0 AS rank, d.date_text, d.date_iso\n"
          "FROM text_documents d\nJOIN sources s ON s.id = d.source_id\nJOIN corpus c ON c.id = s.corpus_id\n"
          "WHERE d.id = ?\nLIMIT ? OFFSET ?";
    std::vector<SearchHit> hits = searchHits(sql, binds, options);
    if (hits.empty())
        return std::nullopt;
    return std::move(hits.front());
}

// One document with its whole body, or none for an unknown id. It runs without a search deadline,
// as do the lookups and statistics below.
std::optional<IndexedDocument> SQLiteIndexWriter::document(std::int64_t id) const
{
    Statement statement(db_.get(),
        "SELECT d.id, d.title, d.body, d.taxonomy_path, d.anchor, d.html_path, s.source_path,\n"
        "       d.date_text, d.date_iso, d.document_kind\nFROM text_documents d\n"
        "JOIN sources s ON s.id = d.source_id\nWHERE d.id = ?\nLIMIT 1");
    statement.bindInt64(1, id);
    if (!statement.step())
        return std::nullopt;
    return IndexedDocument { statement.int64(0), statement.text(1), statement.text(2), statement.text(3),
        statement.text(4), statement.text(5), statement.text(6), statement.optionalText(7),
        statement.optionalText(8), statement.text(9) };
}

std::vector<IndexedAsset> SQLiteIndexWriter::assets(std::int64_t documentID) const
{
    // The id settles the order of equal file names, so repeated calls list the assets alike.
    Statement statement(db_.get(),
        "SELECT id, document_id, sha256, mime_type, relative_path, byte_size, filename\n"
        "FROM assets\nWHERE document_id = ?\nORDER BY filename, id");
    statement.bindInt64(1, documentID);
    std::vector<IndexedAsset> rows;
    while (statement.step())
        rows.push_back({ statement.int64(0), statement.int64(1), statement.text(2), statement.text(3),
            statement.text(4), statement.int64(5), statement.text(6) });
    return rows;
}

// Lists the documents that use an image, found by its digest, oldest first; undated ones come
// before the rest because '' sorts lowest. The excluded id lets a caller leave out the document it
// started from.
std::vector<AssetUsage> SQLiteIndexWriter::assetUsages(
    std::string_view sha256, std::optional<std::int64_t> excludingDocumentID) const
{
    std::string sql
        = "SELECT d.id, d.title, d.taxonomy_path, d.date_text, d.date_iso, s.source_path, a.filename\n"
          "FROM assets a\nJOIN text_documents d ON d.id = a.document_id\n"
          "JOIN sources s ON s.id = d.source_id\nWHERE a.sha256 = ?";
    // The second placeholder exists only with an id to exclude, so this condition and the one at
    // the binding below have to stay the same.
    if (excludingDocumentID)
        sql += " AND d.id != ?";
    sql += " ORDER BY COALESCE(d.date_iso, d.date_text, ''), d.title";
    Statement statement(db_.get(), sql);
    statement.bindText(1, std::string(sha256));
    if (excludingDocumentID)
        statement.bindInt64(2, *excludingDocumentID);
    std::vector<AssetUsage> rows;
    while (statement.step())
        rows.push_back({ statement.int64(0), statement.text(1), statement.text(2), statement.optionalText(3),
            statement.optionalText(4), statement.text(5), statement.text(6) });
    return rows;
}

std::vector<std::string> SQLiteIndexWriter::distinctTaxonomyPaths(
    const std::optional<std::string>& corpusName) const
{
    // The joins are needed just to reach the corpus name and are left out when all corpora are
    // wanted.
    std::string sql = "SELECT DISTINCT d.taxonomy_path FROM text_documents d";
    if (corpusName)
        sql += " JOIN sources s ON s.id = d.source_id JOIN corpus c ON c.id = s.corpus_id WHERE c.name = ?";
    sql += " ORDER BY d.taxonomy_path";
    Statement statement(db_.get(), sql);
    if (corpusName)
        statement.bindText(1, *corpusName);
    std::vector<std::string> paths;
    while (statement.step())
        paths.push_back(statement.text(0));
    return paths;
}

// Reads rows of a name and a count, so the SQL has to select them in that order. It needs one ?
// for the limit when a limit is passed, and none otherwise.
std::vector<IndexStatsCount> SQLiteIndexWriter::counts(
    const char* sql, std::optional<std::int64_t> limit) const
{
    Statement statement(db_.get(), sql);
    if (limit)
        statement.bindInt64(1, atLeastOne(*limit));
    std::vector<IndexStatsCount> rows;
    while (statement.step())
        rows.push_back({ statement.text(0), statement.int64(1) });
    return rows;
}

// Collects the figures for a statistics report with one query after another. top limits the three
// taxonomy lists; corpora and kinds are listed in full.
IndexStats SQLiteIndexWriter::stats(const std::filesystem::path& indexURL, std::int64_t top) const
{
    IndexStats stats;
    stats.taxonomyPaths
        = counts("SELECT taxonomy_path, COUNT(*)\nFROM text_documents\nGROUP BY taxonomy_path\n"
                 "ORDER BY COUNT(*) DESC, taxonomy_path COLLATE NOCASE\nLIMIT ?",
            top);
    stats.corpusCount = queryInt("SELECT COUNT(*) FROM corpus").value_or(0);
    stats.sourceCount = queryInt("SELECT COUNT(*) FROM sources").value_or(0);
    stats.documentCount = queryInt("SELECT COUNT(*) FROM text_documents").value_or(0);
    stats.assetCount = queryInt("SELECT COUNT(*) FROM assets").value_or(0);
    stats.linkCount = queryInt("SELECT COUNT(*) FROM links").value_or(0);
    // The left joins keep a corpus that has no sources or documents. COUNT(d.id) skips the NULLs
    // they produce and gives 0 for it, where COUNT(*) would give 1.
    stats.corpora
        = counts("SELECT c.name, COUNT(d.id)\nFROM corpus c\nLEFT JOIN sources s ON s.corpus_id = c.id\n"
                 "LEFT JOIN text_documents d ON d.source_id = s.id\nGROUP BY c.id, c.name\n"
                 "ORDER BY COUNT(d.id) DESC, c.name COLLATE NOCASE",
            std::nullopt);
    stats.sourceKinds = counts("SELECT source_kind, COUNT(*)\nFROM sources\nGROUP BY source_kind\n"
                               "ORDER BY COUNT(*) DESC, source_kind COLLATE NOCASE",
        std::nullopt);
    stats.documentKinds
        = counts("SELECT document_kind, COUNT(*)\nFROM text_documents\nGROUP BY document_kind\n"
                 "ORDER BY COUNT(*) DESC, document_kind COLLATE NOCASE",
            std::nullopt);
    stats.taxonomyRoots = taxonomyRootCounts(top);
    stats.taxonomyBranches = taxonomyBranchCounts(top);
    stats.indexPath = indexURL.string();
    return stats;
}

namespace {

// Groups every taxonomy path's document count by the groups `groupsOf` names for it.
template <typename GroupsOf>
std::vector<IndexStatsCount> groupedCounts(
    const std::vector<IndexStatsCount>& pathCounts, std::int64_t limit, GroupsOf groupsOf)
{
    // A path adds its count to every group named for it: Work, Plans, Intro with 3 documents and
    // Work, Plans, Notes with 2 give 5 for the root Work, and 5 each for the branches Work and
    // Work, Plans.
    std::map<std::string, std::int64_t> groups;
    for (const IndexStatsCount& row : pathCounts)
        for (const std::string& group : groupsOf(TaxonomyResolver::splitPath(row.name)))
            groups[group] += row.count;
    std::vector<IndexStatsCount> rows;
    rows.reserve(groups.size());
    for (auto& [name, count] : groups)
        rows.push_back({ name, count });
    sortCounts(rows);
    // Cut only after grouping and sorting, since a total is not known until all paths are added
    // up.
    if (static_cast<std::int64_t>(rows.size()) > atLeastOne(limit))
        rows.resize(static_cast<std::size_t>(atLeastOne(limit)));
    return rows;
}

// Has no LIMIT, because a path left out here would be missing from the totals of its groups.
constexpr const char* pathCountsQuery
    = "SELECT taxonomy_path, COUNT(*)\nFROM text_documents\nGROUP BY taxonomy_path";

} // namespace

std::vector<IndexStatsCount> SQLiteIndexWriter::taxonomyRootCounts(std::int64_t limit) const
{
    return groupedCounts(
        counts(pathCountsQuery, std::nullopt), limit, [](const std::vector<std::string>& segments) {
            // A path without segments belongs to no root and is not counted.
            return segments.empty() ? std::vector<std::string> {}
                                    : std::vector<std::string> { segments.front() };
        });
}

// Counts documents below each inner level of the taxonomy. Branches nest, so one document counts
// in several of them and the figures do not add up to the number of documents.
std::vector<IndexStatsCount> SQLiteIndexWriter::taxonomyBranchCounts(std::int64_t limit) const
{
    return groupedCounts(
        counts(pathCountsQuery, std::nullopt), limit, [](const std::vector<std::string>& segments) {
            std::vector<std::string> branches;
            std::string prefix;
            // Stops before the last segment, so a path of one segment has no branch. Writing k + 1
            // on the left avoids size() - 1, which would wrap around for an empty path.
            for (std::size_t k = 0; k + 1 < segments.size(); ++k) {
                if (!prefix.empty())
                    prefix += TaxonomyResolver::separator;
                prefix += segments[k];
                branches.push_back(prefix);
            }
            return branches;
        });
}

// Groups asset rows by digest to find the images used in the most documents. DISTINCT counts a
// document once even if it holds the image several times, and the digest as last sort key fixes
// the order of ties.
AttachmentIndexStats SQLiteIndexWriter::attachmentStats(std::int64_t top) const
{
    AttachmentIndexStats stats;
    // NULLIF turns an empty file name into NULL, so COALESCE goes on to the blob's preferred name
    // and then to the placeholder. The left join keeps assets that have no blob row.
    Statement statement(db_.get(),
        "SELECT COALESCE(NULLIF(a.filename, ''), b.preferred_filename, '(unnamed)') AS filename,\n"
        "       a.sha256,\n       COUNT(DISTINCT a.document_id) AS messages\nFROM assets a\n"
        "LEFT JOIN asset_blobs b ON b.sha256 = a.sha256\nGROUP BY a.sha256\n"
        "ORDER BY messages DESC, filename COLLATE NOCASE, a.sha256\nLIMIT ?");
    statement.bindInt64(1, atLeastOne(top));
    while (statement.step())
        stats.topReused.push_back({ statement.text(0), statement.text(1), statement.int64(2) });
    // Counts blob rows here and uses of them in the next line, so an image used by three documents
    // adds one reference for each.
    stats.blobCount = queryInt("SELECT COUNT(*) FROM asset_blobs").value_or(0);
    stats.referenceCount = queryInt("SELECT COUNT(*) FROM assets").value_or(0);
    return stats;
}

} // namespace KorvidKit
