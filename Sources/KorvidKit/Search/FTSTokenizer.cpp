/*
 * Splits text into folded words with SQLite's own FTS5 tokenizer, called through the FTS5 API
 * instead of through a query on a table. `tokens` and `count` each pass a visitor to the calling
 * thread's Tokenizer, which feeds the text to SQLite piece by piece and hands the visitor each
 * word with its byte range in the whole text. The visitor answers false once the limit is reached,
 * and that ends the run. If the setup fails, both functions find no words and report no error.
 */
#include "KorvidKit/Search/FTSTokenizer.h"

#include <sqlite3.h>

#include <climits>
#include <memory>

namespace KorvidKit::FTSTokenizer {

namespace {

// The full-text table names no tokenizer, so FTS5 uses this one with its default options.
constexpr const char* tokenizerName = "unicode61";

// One in-memory connection per thread holds the tokenizer; none when SQLite offers no FTS5.
class Tokenizer {
public:
    Tokenizer()
    {
        sqlite3* raw = nullptr;
        const int opened
            = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // Takes the handle before the result is checked, since SQLite can give one back even when
        // the open fails, and it still has to be closed.
        db_.reset(raw);
        if (opened != SQLITE_OK)
            return;
        fts5_api* api = nullptr;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(raw, "SELECT fts5(?1)", -1, &statement, nullptr) == SQLITE_OK) {
            // FTS5 writes the address of its API through this bound pointer while the statement
            // steps, so `api` stays null when the statement cannot run.
            sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
            sqlite3_step(statement);
        }
        sqlite3_finalize(statement);
        void* context = nullptr;
        if (!api || api->xFindTokenizer(api, tokenizerName, &context, &methods_) != SQLITE_OK)
            return;
        Fts5Tokenizer* made = nullptr;
        if (methods_.xCreate(context, nullptr, 0, &made) == SQLITE_OK)
            tokenizer_ = made;
    }
    // The tokenizer goes first: this body runs before `db_` is destroyed, and the connection must
    // outlive what was made from it.
    ~Tokenizer()
    {
        if (tokenizer_)
            methods_.xDelete(tokenizer_);
    }
    Tokenizer(const Tokenizer&) = delete;
    Tokenizer& operator=(const Tokenizer&) = delete;

    template <typename Visit> void run(std::string_view text, Visit& visit)
    {
        if (!tokenizer_ || text.empty())
            return;
        // SQLite takes an int length; a longer text is read in pieces cut at a scalar's start.
        constexpr std::size_t piece = 1u << 30;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = std::min(text.size(), at + piece);
            // Steps back from a continuation byte (10xxxxxx) to the scalar's first byte, which
            // then starts the next piece.
            while (end < text.size() && end > at && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
                --end;
            State<Visit> state { visit, at, false };
            methods_.xTokenize(tokenizer_, &state, FTS5_TOKENIZE_DOCUMENT, text.data() + at,
                static_cast<int>(end - at), &State<Visit>::token);
            if (state.stopped)
                return;
            at = end;
        }
    }

private:
    template <typename Visit> struct State {
        Visit& visit;
        std::size_t base;
        bool stopped;

        static int token(void* context, int flags, const char* text, int length, int begin, int end)
        {
            auto& self = *static_cast<State*>(context);
            if (flags & FTS5_TOKEN_COLOCATED)
                return SQLITE_OK;
            // SQLite counts offsets from the start of the piece: begin 5 in the piece based at
            // 1073741824 becomes 1073741829.
            if (!self.visit(std::string_view(text, static_cast<std::size_t>(length)),
                    self.base + static_cast<std::size_t>(begin), self.base + static_cast<std::size_t>(end))) {
                self.stopped = true;
                return SQLITE_DONE; // ends the tokenizer's loop early
            }
            return SQLITE_OK;
        }
    };

    struct Close {
        void operator()(sqlite3* db) const noexcept { sqlite3_close(db); }
    };
    std::unique_ptr<sqlite3, Close> db_;
    fts5_tokenizer methods_ {};
    Fts5Tokenizer* tokenizer_ = nullptr;
};

Tokenizer& threadTokenizer()
{
    thread_local Tokenizer tokenizer;
    return tokenizer;
}

} // namespace

std::vector<Token> tokens(std::string_view text, std::size_t limit)
{
    std::vector<Token> list;
    // The visitor tests the limit after it adds a token, so without this a limit of 0 would still
    // give one.
    if (limit == 0)
        return list;
    auto visit = [&](std::string_view folded, std::size_t begin, std::size_t end) {
        list.push_back({ std::string(folded), begin, end });
        return list.size() < limit;
    };
    threadTokenizer().run(text, visit);
    return list;
}

std::size_t count(std::string_view text, std::size_t limit)
{
    std::size_t found = 0;
    if (limit == 0)
        return found;
    auto visit = [&](std::string_view, std::size_t, std::size_t) { return ++found < limit; };
    threadTokenizer().run(text, visit);
    return found;
}

} // namespace KorvidKit::FTSTokenizer
