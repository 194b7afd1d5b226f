#pragma once

#include "KorvidKit/Indexing/OneNoteExportError.h"
#include "Platform/UniqueHandle.h"

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Prepared statements of the corpus store; included by the store's source files only.
namespace KorvidKit::detail {

using SqliteStatement = Platform::UniqueHandle<sqlite3_stmt, sqlite3_finalize>;

// The connection's current message, or "unknown" without a connection or a message.
inline std::string sqliteMessage(sqlite3* db)
{
    if (!db)
        return "unknown";
    const char* message = sqlite3_errmsg(db);
    return message && *message ? message : "unknown";
}

inline OneNoteExportError prepareFailure(sqlite3* db)
{
    return OneNoteExportError::sqlite("prepare: " + sqliteMessage(db));
}

inline OneNoteExportError stepFailure(sqlite3* db)
{
    return OneNoteExportError::sqlite("step: " + sqliteMessage(db));
}

// One statement, finalized when it goes. Text is bound up to its first NUL and copied by SQLite.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql)
        : db_(db)
    {
        sqlite3_stmt* raw = nullptr;
        const int status = db
            ? sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr)
            : SQLITE_MISUSE;
        statement_.reset(raw);
        if (status != SQLITE_OK || !statement_)
            throw prepareFailure(db);
    }

    // Ready to step again from the start; bindings stay.
    void reset() { sqlite3_reset(statement_.get()); }

    void bindText(int index, const std::string& text)
    {
        sqlite3_bind_text(statement_.get(), index, text.c_str(), -1, SQLITE_TRANSIENT);
    }
    void bindText(int index, const std::optional<std::string>& text)
    {
        if (text)
            bindText(index, *text);
        else
            bindNull(index);
    }
    void bindInt64(int index, std::int64_t value) { sqlite3_bind_int64(statement_.get(), index, value); }
    void bindNull(int index) { sqlite3_bind_null(statement_.get(), index); }

    // True at a row, false once the statement is done; any other result is the step failure.
    bool step()
    {
        const int status = sqlite3_step(statement_.get());
        if (status == SQLITE_ROW)
            return true;
        if (status == SQLITE_DONE)
            return false;
        throw stepFailure(db_);
    }
    // Steps once and expects completion.
    void run()
    {
        if (sqlite3_step(statement_.get()) != SQLITE_DONE)
            throw stepFailure(db_);
    }

    std::int64_t int64(int column) const { return sqlite3_column_int64(statement_.get(), column); }
    double real(int column) const { return sqlite3_column_double(statement_.get(), column); }
    bool isNull(int column) const { return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL; }
    // NULL reads as the empty text.
    std::string text(int column) const
    {
        const auto* bytes = sqlite3_column_text(statement_.get(), column);
        if (!bytes)
            return {};
        return std::string(reinterpret_cast<const char*>(bytes),
            static_cast<std::size_t>(sqlite3_column_bytes(statement_.get(), column)));
    }
    std::optional<std::string> optionalText(int column) const
    {
        if (isNull(column))
            return std::nullopt;
        return text(column);
    }

private:
    sqlite3* db_;
    SqliteStatement statement_;
};

} // namespace KorvidKit::detail
