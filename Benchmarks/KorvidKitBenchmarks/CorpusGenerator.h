/*
 * Builds repeatable text pages with their metadata, writes them to an index, and holds the small
 * timing helpers. One Generator keeps the random state, and each word drawn advances it, so the
 * text depends on the order of the calls as well as on the seed. writeCorpus asks for the pages of
 * source 0, 1, 2 and so on, once each, which keeps that order fixed.
 */
#pragma once

#include "KorvidKit/Indexing/IndexModel.h"
#include "KorvidKit/Indexing/SQLiteIndexWriter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

// A generated corpus: sources of pages whose words follow a Zipf law over a fixed vocabulary,
// the same for every run (fixed seed).
namespace CorpusGenerator {

constexpr int sourceCount = 1000;
constexpr int pagesPerSource = 100;
constexpr int wordsPerPage = 120;
constexpr int vocabularySize = 30000;

// The word of a frequency rank (0 is the most frequent): letters only, so FTS5 keeps it whole.
inline std::string word(int rank)
{
    // Writes the rank in base 26, lowest digit first: 0 gives "wa", 26 gives "wab" and 400 gives
    // "wkp". Different ranks give different words.
    std::string text = "w";
    do {
        text += static_cast<char>('a' + rank % 26);
        rank /= 26;
    } while (rank > 0);
    return text;
}

class Generator {
public:
    Generator()
        : random_(20261214)
    {
        double total = 0;
        cumulative_.reserve(vocabularySize);
        for (int rank = 0; rank < vocabularySize; ++rank) {
            total += 1.0 / std::pow(rank + 1, 1.05);
            cumulative_.push_back(total);
        }
        // Dividing by the sum turns the running totals into probabilities. The last one becomes
        // exactly 1, so a draw below 1 finds an entry in nextRank.
        for (double& value : cumulative_)
            value /= total;
    }

    int nextRank()
    {
        const double draw = std::uniform_real_distribution<double>(0, 1)(random_);
        return static_cast<int>(
            std::lower_bound(cumulative_.begin(), cumulative_.end(), draw) - cumulative_.begin());
    }

    // The source number sets just the path and the date. The words come from the shared random
    // state, so a second call for the same source gives other text.
    std::vector<KorvidKit::IndexedTextDocument> pages(int source)
    {
        std::vector<KorvidKit::IndexedTextDocument> documents;
        for (int i = 0; i < pagesPerSource; ++i) {
            KorvidKit::IndexedTextDocument document;
            document.documentKind = "onenotePage";
            document.title = word(nextRank()) + " " + word(nextRank());
            for (int w = 0; w < wordsPerPage; ++w) {
                if (w > 0)
                    document.body += w % 15 == 0 ? "\n" : " ";
                document.body += word(nextRank());
            }
            document.taxonomyPath = "Notebook " + std::to_string(source % 10) + " / Section "
                + std::to_string(source) + " / Page " + std::to_string(i % 10);
            document.anchor = "page-" + std::to_string(i);
            document.ordinal = i;
            document.contentHash = std::string(64, 'c');
            // Source 4, page 0 is day 400, which gives 2024-02-09: 400 / 365 adds one year, 35 /
            // 31 adds one month, and 400 % 28 is 8. The day stops at 28, so the date exists in
            // every month.
            const int day = (source * pagesPerSource + i) % 730;
            document.dateText = "20" + std::to_string(23 + day / 365) + "-" + twoDigits(1 + day % 365 / 31)
                + "-" + twoDigits(1 + day % 28);
            documents.push_back(std::move(document));
        }
        return documents;
    }

    static KorvidKit::KorvidSource source(int index)
    {
        KorvidKit::KorvidSource result;
        result.url
            = "/backup/Notebook " + std::to_string(index % 10) + "/Section " + std::to_string(index) + ".one";
        result.displayName = "Section " + std::to_string(index);
        result.canonicalPath = "Notebook " + std::to_string(index % 10) + "/Section " + std::to_string(index);
        result.sourceKind = KorvidKit::SourceKind::onenoteSection;
        result.format = "onenote";
        result.sha256 = std::string(64, 'd');
        return result;
    }

private:
    static std::string twoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

    std::mt19937_64 random_;
    std::vector<double> cumulative_;
};

// Writes sources 0 to count - 1, each with the documents pages(index) gives, into the corpus
// "bench" of a new index through the store.
template <typename Pages> void writeCorpus(const std::filesystem::path& index, int count, Pages pages)
{
    KorvidKit::SQLiteIndexWriter store;
    store.open(index);
    store.beginCorpus({ "bench", "/backup" });
    for (int s = 0; s < count; ++s)
        store.upsertSource(Generator::source(s), { "onenote", KorvidKit::ParseView::content, "0.2.0" },
            std::nullopt, pages(s), {});
    store.endCorpus();
}

inline double milliseconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Sorts a copy and rounds the position down: of 300 values, 0.95 picks index 284. The values must
// not be empty, or size() - 1 wraps round.
inline double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

} // namespace CorpusGenerator
