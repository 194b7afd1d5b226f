// hostile-search-bench FOLDER [QUERY]: writes a generated index of 700 sections of ten pages (once;
// kept in FOLDER), then times hostile queries of up to 10 KB through SearchService::search, which
// opens the index per call. Three more: a page of 70,000 occurrences of one word (an index of its
// own), 10,000 words joined by no-break spaces, and a search while another connection holds the
// index's exclusive lock. Each line gives the query, its size, the seconds it took and its
// outcome (the hit count or the error). With QUERY, only the query of that name runs, so that a
// script can give each one a process and a time-out of its own; --list prints the names.
#include "CorpusGenerator.h"

#include "KorvidKit/Search/SearchService.h"
#include "Platform/FileManager.h"
#include "RepeatedText.h"

#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <exception>
#include <string_view>

using namespace CorpusGenerator;
using TestSupport::repeated;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int sections = 700;
constexpr int pagesPerSection = 10;
constexpr int wordsPerPage = 250;

// Words of two to four syllables, so that their first letters vary the way a language's do.
std::string spokenWord(int rank)
{
    static constexpr std::array<std::string_view, 40> syllables { "ka", "ne", "ri", "to", "ma", "su", "lo",
        "pe", "di", "va", "no", "be", "ta", "mi", "ro", "se", "na", "ku", "le", "po", "fa", "gi", "ho", "ju",
        "ni", "ce", "da", "wo", "ra", "te", "sa", "mo", "li", "bu", "ve", "nu", "go", "fe", "pi", "ha" };
    std::string text;
    int rest = rank;
    do {
        text += syllables[static_cast<std::size_t>(rest % 40)];
        rest /= 40;
    } while (rest > 0 || text.size() < 4);
    return text;
}

std::vector<KorvidKit::IndexedTextDocument> sectionPages(Generator& generator, int section)
{
    std::vector<KorvidKit::IndexedTextDocument> documents;
    for (int i = 0; i < pagesPerSection; ++i) {
        KorvidKit::IndexedTextDocument document;
        document.documentKind = "onenotePage";
        document.title = spokenWord(generator.nextRank()) + " " + spokenWord(generator.nextRank());
        for (int w = 0; w < wordsPerPage; ++w) {
            if (w > 0)
                document.body += w % 12 == 0 ? "\n" : " ";
            document.body += spokenWord(generator.nextRank());
        }
        document.taxonomyPath = "Notebook " + std::to_string(section % 10) + " / Section "
            + std::to_string(section) + " / Page " + std::to_string(i);
        document.anchor = "page-" + std::to_string(i);
        document.ordinal = i;
        document.contentHash = std::string(64, 'c');
        documents.push_back(std::move(document));
    }
    return documents;
}

// Distinct words of the vocabulary, the most frequent first.
std::string distinctWords(int count, std::string_view separator)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += separator;
        text += spokenWord(i);
    }
    return text;
}

struct Query {
    std::string name;
    std::string match;
    enum class Index { generated, oneWordPage, locked } index = Index::generated;
};

std::vector<Query> hostileQueries()
{
    // The most frequent word of six letters, repeated to 10 KB.
    std::string word;
    for (int rank = 0; word.size() < 6; ++rank)
        word = spokenWord(rank);
    return {
        { "one word", word },
        { "n* x500", repeated("n*", 500) },
        { "n* x1000", repeated("n*", 1000) },
        { "n* x2000", repeated("n*", 2000) },
        { "n* x3400", repeated("n*", 3400) },
        { "word x1460 (10 KB)", repeated(word, 1460) },
        { "NEAR( 2000 terms", "NEAR(" + repeated(word, 2000) + ")" },
        { "16 frequent words OR", distinctWords(16, " OR ") },
        { "32 frequent words OR", distinctWords(32, " OR ") },
        { "64 frequent words OR", distinctWords(64, " OR ") },
        { "64 frequent words", distinctWords(64, " ") },
        { "64 prefixes OR", repeated("n* OR k* OR s* OR t*", 16, " OR ") },
        { "64 distinct prefixes OR", distinctWords(64, "* OR ") + "*" },
        { "64 distinct prefixes", distinctWords(64, "* ") + "*" },
        { "NEAR( 64 words", "NEAR(" + distinctWords(64, " ") + ")" },
        { "phrase of 64 words", "\"" + distinctWords(64, " ") + "\"" },
        { "1200 words OR (10 KB)", distinctWords(1200, " OR ") },
        { "alpha, 70000 in one page", "alpha", Query::Index::oneWordPage },
        { "10000 words NBSP-joined", distinctWords(10000, "\u00A0") },
        { "10000 words dot-joined", distinctWords(10000, "\u00B7") },
        { "one word, index locked", word, Query::Index::locked },
    };
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: hostile-search-bench FOLDER [QUERY]\n");
        return 2;
    }
    const std::filesystem::path index = std::filesystem::path(argv[1]) / "index" / "index.sqlite";
    if (!std::filesystem::exists(index)) {
        Generator generator;
        writeCorpus(index, sections, [&](int section) { return sectionPages(generator, section); });
    }
    const std::filesystem::path oneWordIndex = std::filesystem::path(argv[1]) / "one-word" / "index.sqlite";
    if (!std::filesystem::exists(oneWordIndex)) {
        writeCorpus(oneWordIndex, 1, [](int) {
            KorvidKit::IndexedTextDocument document;
            document.documentKind = "onenotePage";
            document.title = "Alphas";
            document.body = repeated("alpha", 70000);
            document.taxonomyPath = "Notebook / Alphas";
            document.anchor = "page-0";
            document.contentHash = std::string(64, 'c');
            return std::vector<KorvidKit::IndexedTextDocument> { document };
        });
    }

    if (argc == 3 && std::string_view(argv[2]) == "--list") {
        for (const Query& query : hostileQueries())
            std::printf("%s\n", query.name.c_str());
        return 0;
    }
    const Platform::LocalFileManager files;
    KorvidKit::SearchQueryOptions options;
    options.limit = 20;
    for (const Query& query : hostileQueries()) {
        if (argc == 3 && query.name != argv[2])
            continue;
        std::string outcome;
        sqlite3* holder = nullptr;
        if (query.index == Query::Index::locked) {
            sqlite3_open(index.c_str(), &holder);
            sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        }
        const std::filesystem::path& searched
            = query.index == Query::Index::oneWordPage ? oneWordIndex : index;
        const auto start = Clock::now();
        try {
            const auto hits
                = KorvidKit::SearchService::search(searched, query.match, options, std::nullopt, files);
            outcome = std::to_string(hits.size()) + " hits";
        } catch (const std::exception& failure) {
            outcome = failure.what();
        }
        const double seconds = milliseconds(Clock::now() - start) / 1000;
        if (holder) {
            sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(holder);
        }
        std::printf("%-24s %6zu bytes %8.3f s  %s\n", query.name.c_str(), query.match.size(), seconds,
            outcome.c_str());
        std::fflush(stdout);
    }
    return 0;
}
