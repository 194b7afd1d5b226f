/*
 * Finds the section files below a backup folder and keeps one copy per notebook and section path.
 * scan treats each direct sub-folder as a notebook and lets collectSections descend into it;
 * parseFilename splits a dated file name into title and date, and the later date wins in a working
 * table shared by the whole walk. The table is then emptied into a list sorted for display. File
 * contents are not opened.
 */
#include "KorvidKit/Indexing/OneNoteSectionCatalog.h"

#include "KorvidKit/Indexing/OneNoteExportError.h"
#include "Platform/Collator.h"
#include "Platform/Regex.h"
#include "Platform/Unicode.h"

#include <unicode/gregocal.h>

#include <algorithm>
#include <map>
#include <memory>

namespace KorvidKit::OneNoteSectionCatalog {

namespace {

struct Found {
    OneNoteSectionSource source;
    // The date used to choose between copies; unlike the source's own date it has a value for
    // undated files too.
    std::chrono::sys_seconds comparisonDate;
};
using WorkingTable = std::map<std::string, Found>;

// Compiled on the first call and kept for the life of the program. A pattern that fails to compile
// is remembered as null, and parseFilename then answers none for every name.
const Platform::Regex* datedSuffix()
{
    // ICU spells named groups (?<name>...); title, month, day and year are groups 1 to 4.
    static const std::unique_ptr<Platform::Regex> pattern = []() -> std::unique_ptr<Platform::Regex> {
        try {
            return std::make_unique<Platform::Regex>(std::string_view(
                "^(?<title>.+?) \\(On (?<month>\\d{1,2})-(?<day>\\d{1,2})-(?<year>\\d{2})\\)\\.one$"));
        } catch (const Platform::RegexError&) {
            return nullptr;
        }
    }();
    return pattern.get();
}

// ASCII digits only; a group holding other decimal digits reads as 0.
int asciiNumber(std::string_view text)
{
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return 0;
        // Callers pass groups of one or two digits, so the value stays below 100 and cannot
        // overflow.
        value = value * 10 + (c - '0');
    }
    return value;
}

// Midnight at the start of the day in local time. ICU calendars are lenient by default, so an
// impossible date rolls over instead of failing: 2-30-24 becomes March 1, 2024.
std::optional<std::chrono::sys_seconds> calendarDate(int year, int month, int day)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(status); // the default time zone, from TZ
    if (U_FAILURE(status))
        return std::nullopt;
    // A new calendar holds the current time, and the set call below leaves milliseconds alone;
    // without clearing, two equal dates could differ.
    calendar.clear();
    // ICU counts months from 0, so March is passed as 2.
    calendar.set(year, month - 1, day, 0, 0, 0);
    const UDate milliseconds = calendar.getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return std::chrono::sys_seconds(std::chrono::seconds(static_cast<std::int64_t>(milliseconds / 1000.0)));
}

// Walks one notebook. Folder names build up the prefix, so Roadmap.one in Plans/2024 gets the
// section path Plans/2024/Roadmap. The table is shared by all levels of the recursion.
void collectSections(const std::filesystem::path& folder, const std::string& notebookName,
    const std::string& relativePrefix, const Platform::FileManager& fileManager, WorkingTable& into)
{
    for (const Platform::FileManager::Entry& entry : fileManager.contentsOfDirectory(folder)) {
        const std::string name = entry.path.filename().string();
        if (entry.isDirectory) {
            collectSections(entry.path, notebookName,
                relativePrefix.empty() ? name : relativePrefix + "/" + name, fileManager, into);
            continue;
        }
        if (Platform::lowercased(entry.path.extension().string()) != ".one")
            continue;
        const auto parsed = parseFilename(name);
        // A name without a backup date uses the file name minus its extension as title and has no
        // date.
        const std::string title = parsed ? parsed->first : entry.path.stem().string();
        const std::optional<std::chrono::sys_seconds> date = parsed ? parsed->second : std::nullopt;
        OneNoteSectionSource source { notebookName,
            relativePrefix.empty() ? title : relativePrefix + "/" + title, title, entry.path, date };
        // The earliest possible time, so a dated copy replaces an undated one in whatever order
        // the folder lists them.
        const std::chrono::sys_seconds comparison = date.value_or(std::chrono::sys_seconds::min());
        // Has to be built before the source is moved into the table. The NUL separates the
        // notebook from the path.
        std::string key = notebookName + '\0' + source.sectionPath;
        const auto stored = into.find(key);
        if (stored == into.end())
            into.emplace(std::move(key), Found { std::move(source), comparison });
        else if (!(comparison < stored->second.comparisonDate))
            stored->second = Found { std::move(source), comparison };
    }
}

} // namespace

std::optional<std::pair<std::string, std::optional<std::chrono::sys_seconds>>> parseFilename(
    std::string_view name)
{
    const Platform::Regex* pattern = datedSuffix();
    if (!pattern)
        return std::nullopt;
    // Match ranges count UTF-16 units, so groups are cut from this text and converted back;
    // cutting the UTF-8 name would go wrong after a non-ASCII letter.
    const std::u16string units = Platform::toUtf16(name);
    const std::optional<Platform::Regex::Match> match = pattern->firstMatch(units);
    if (!match || match->groups.size() < 4)
        return std::nullopt;
    const auto group = [&](std::size_t index) {
        const Platform::Regex::Range range = match->groups[index];
        return Platform::toUtf8(std::u16string_view(units).substr(
            static_cast<std::size_t>(range.location), static_cast<std::size_t>(range.length)));
    };
    // Index 0 is the title here, not the whole match. Plan (On 3-5-24).one gives Plan, month 3,
    // day 5 and year 2024.
    std::string title = group(0);
    const int month = asciiNumber(group(1));
    const int day = asciiNumber(group(2));
    const int year = 2000 + asciiNumber(group(3));
    return std::pair { std::move(title), calendarDate(year, month, day) };
}

std::vector<OneNoteSectionSource> scan(
    const std::filesystem::path& sourcesRoot, const Platform::FileManager& fileManager)
{
    if (!fileManager.fileExists(sourcesRoot))
        throw OneNoteExportError::sourcesNotFound(sourcesRoot.string());
    WorkingTable table;
    for (const Platform::FileManager::Entry& entry : fileManager.contentsOfDirectory(sourcesRoot)) {
        // Files directly in the root belong to no notebook and are passed over.
        if (entry.isDirectory)
            collectSections(entry.path, entry.path.filename().string(), "", fileManager, table);
    }
    std::vector<OneNoteSectionSource> sources;
    sources.reserve(table.size());
    for (auto& [key, found] : table)
        sources.push_back(std::move(found.source));
    const Platform::Collator collator(Platform::Collator::Digits::asText);
    // Notebook first, then section path, both by collation; the stable sort leaves paths that
    // collate as equal in the table's key order.
    std::ranges::stable_sort(sources, [&](const OneNoteSectionSource& lhs, const OneNoteSectionSource& rhs) {
        if (lhs.notebookName == rhs.notebookName)
            return collator.compare(lhs.sectionPath, rhs.sectionPath) < 0;
        return collator.compare(lhs.notebookName, rhs.notebookName) < 0;
    });
    return sources;
}

} // namespace KorvidKit::OneNoteSectionCatalog
