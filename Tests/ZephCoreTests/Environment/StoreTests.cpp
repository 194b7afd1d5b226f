/*
 * Follows a Store from JSON text to disk and back. The first tests cover decodeStore and
 * encodeStore on text alone; the later ones write with saveJSON and read with readStore, which
 * gives an empty store for anything it cannot read, or with loadStore, which throws instead.
 * Beside the contents they check what a save does to the file it replaces: an undecodable one is
 * kept as a backup, a hard link survives, and what is not a regular file stays untouched. Tests
 * that need files work in a TemporaryFolder of their own.
 */
#include "ZephCore/Environment/Store.h"

#include "Platform/FileSystem.h"
#include "Platform/JsonWriter.h"
#include "TemporaryFolder.h"
#include "ZephCore/Environment/ZephFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <latch>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace ZephCore;
using namespace std::chrono_literals;

TEST(Store, DecodesKindsInOrder)
{
    // Members other than "values" are passed over. A number without a fraction becomes an integer
    // however it is spelled, so 3.0 gives 3 and 3e2 gives 300. 12345678901234567890 lies above the
    // largest 64-bit signed integer, 9223372036854775807, and stays a double, while the smallest
    // one still fits. A date is not recognised and remains text.
    const std::optional<Store> store = decodeStore(
        R"({"other": [1], "values": {"t": true, "one": 1, "half": 1.5, "s": "x", "date": "2026-06-12T08:30:00Z",
            "whole": 3.0, "exp": 3e2, "neg": -0.0, "huge": 12345678901234567890, "min": -9223372036854775808}})");
    // Stops the test on failure, because the optional is dereferenced below.
    ASSERT_TRUE(store);
    const std::map<std::string, Store::Value> expected = {
        { "t", true },
        { "one", std::int64_t { 1 } },
        { "half", 1.5 },
        { "s", std::string("x") },
        { "date", std::string("2026-06-12T08:30:00Z") },
        { "whole", std::int64_t { 3 } },
        { "exp", std::int64_t { 300 } },
        { "neg", std::int64_t { 0 } },
        { "huge", 12345678901234567890.0 },
        { "min", INT64_MIN },
    };
    EXPECT_EQ(store->values, expected);
}

TEST(Store, UndecodableTextsGiveNothing)
{
    // One bad value spoils the whole store: the row with "a": 1 beside a null gives nothing, not a
    // store that holds just "a". 1e400 is well-formed JSON but larger than any finite double.
    const char* texts[] = {
        "",
        "not json",
        "[]",
        R"({"value": {}})",
        R"({"values": []})",
        R"({"values": {"a": 1, "b": null}})",
        R"({"values": {"a": [1]}})",
        R"({"values": {"a": {"b": 1}}})",
        R"({"values": {"a": 1e400}})",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(decodeStore(text), std::nullopt);
    }
    // A store without entries is valid and has to be told apart from a text that failed to decode.
    EXPECT_EQ(decodeStore(R"({"values": {}})"), Store {});
}

TEST(Store, EncodesSortedPrettyJsonWithWholeDoublesAsIntegers)
{
    Store store;
    store.values["b"] = 2.0;
    store.values["B"] = 1.25;
    store.values["a"] = std::int64_t { -7 };
    store.values[""] = std::string("https://x/\"y\"");
    store.values["flag"] = false;
    // sys_days is midnight UTC, so adding 8h, 30min and 5s gives the 08:30:05Z of the expected
    // text.
    store.values["when"] = std::chrono::sys_days(std::chrono::year { 2026 } / 6 / 12) + 8h + 30min + 5s;
    store.values["\xC3\xA9"] = std::string("\xE2\x80\xA8");
    const std::string text = encodeStore(store);
    // Keys are ordered by their bytes: "B" (0x42) comes before "a" (0x61), and the key that begins
    // with 0xC3 comes last. Slashes and quotes are escaped, while characters outside ASCII are
    // written as they are.
    EXPECT_EQ(text,
        "{\n"
        "  \"values\" : {\n"
        "    \"\" : \"https:\\/\\/x\\/\\\"y\\\"\",\n"
        "    \"B\" : 1.25,\n"
        "    \"a\" : -7,\n"
        "    \"b\" : 2,\n"
        "    \"flag\" : false,\n"
        "    \"when\" : \"2026-06-12T08:30:05Z\",\n"
        "    \"\xC3\xA9\" : \"\xE2\x80\xA8\"\n"
        "  }\n"
        "}");

    // Read back, the whole double is an int and the date is its text.
    const std::optional<Store> back = decodeStore(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->values.at("b"), Store::Value(std::int64_t { 2 }));
    EXPECT_EQ(back->values.at("when"), Store::Value(std::string("2026-06-12T08:30:05Z")));
    EXPECT_EQ(back->values.at(""), store.values.at(""));

    EXPECT_EQ(encodeStore({}), "{\n  \"values\" : {}\n}");
}

TEST(Store, NonFiniteDoubleIsRefused)
{
    Store store;
    // JSON has no spelling for NaN, so encoding throws and yields no text at all.
    store.values["x"] = std::nan("");
    EXPECT_THROW(encodeStore(store), Platform::JsonWriteError);
}

TEST(Store, ReadingIsTolerantAndSavingKeepsAnUndecodableFile)
{
    const TestSupport::TemporaryFolder temporary;
    const std::filesystem::path& folder = temporary.path();
    const std::filesystem::path file = folder / "config.json";
    const std::filesystem::path backup = folder / "config.json.bak";
    // Nothing has been written yet, so this shows that a missing file reads as an empty store.
    EXPECT_EQ(readStore(file), Store {});

    Store store;
    store.values["a"] = std::int64_t { 1 };
    saveJSON(store, file);
    EXPECT_EQ(readStore(file), store);
    saveJSON(store, file);
    EXPECT_FALSE(std::filesystem::exists(backup)) << "a readable store needs no copy";

    // Well-formed JSON, yet the null makes all of it undecodable. The entry "kept" would be lost
    // on the next save if the old text were not set aside.
    const std::string damaged = R"({"values": {"kept": 1, "broken": null}})";
    Platform::writeFileAtomically(file, std::string_view(damaged));
    EXPECT_EQ(readStore(file), Store {});
    saveJSON(store, file);
    EXPECT_EQ(Platform::readFileText(backup), damaged);
    EXPECT_EQ(readStore(file), store);

    // A second damaged file gets a copy of its own; the first copy stays.
    const std::string damagedAgain = "{\"values\": {\"cut";
    // Each damaged file takes the next free name: config.json.bak, then .bak.1, then .bak.2. The
    // check that .bak.3 is absent shows that no save made more than one copy.
    Platform::writeFileAtomically(file, std::string_view(damagedAgain));
    saveJSON(store, file);
    Platform::writeFileAtomically(file, std::string_view(""));
    saveJSON(store, file);
    EXPECT_EQ(Platform::readFileText(backup), damaged);
    EXPECT_EQ(Platform::readFileText(folder / "config.json.bak.1"), damagedAgain);
    EXPECT_EQ(Platform::readFileText(folder / "config.json.bak.2"), "");
    EXPECT_FALSE(std::filesystem::exists(folder / "config.json.bak.3"));
    EXPECT_EQ(readStore(file), store);
}

// A damaged file with another hard link is copied, not moved: both names keep sharing the file.
TEST(Store, SavingOverADamagedHardLinkedFileKeepsTheLink)
{
    const TestSupport::TemporaryFolder temporary;
    const std::filesystem::path file = temporary.path() / "config.json";
    const std::filesystem::path other = temporary.path() / "linked.json";
    Platform::writeFileAtomically(file, std::string_view("not json"));
    std::filesystem::create_hard_link(file, other);
    Store store;
    store.values["a"] = true;
    saveJSON(store, file);
    EXPECT_EQ(Platform::readFileText(temporary.path() / "config.json.bak"), "not json");
    // Replacing the file by a rename would give config.json a new file and leave linked.json with
    // the old text. Reading through the other name confirms that the new contents went into the
    // shared file.
    EXPECT_TRUE(std::filesystem::equivalent(file, other));
    EXPECT_EQ(readStore(other), store);
}

// What is not a regular file, or is too large to be a store, is neither waited on nor read whole:
// readers give an empty store or a clear error, and a write leaves it where it is.
TEST(Store, OnlyRegularFilesOfBoundedSizeAreRead)
{
    const TestSupport::TemporaryFolder temporary;
    const std::filesystem::path& folder = temporary.path();
    struct Case {
        const char* name;
        // Puts the thing to be refused at the given path. A failed ASSERT inside it returns from
        // this function alone, not from the test.
        std::function<void(const std::filesystem::path&)> make;
        const char* reason;
    };
    // Opening a named pipe for reading normally waits for a writer, and /dev/zero has no end, so a
    // reader that did not check the type first would hang here. The "zero" row goes through a
    // symbolic link, and the reason names what the link leads to.
    const Case cases[] = {
        { "fifo", [](const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
            "it is a named pipe, not a regular file" },
        { "zero",
            [](const std::filesystem::path& path) { std::filesystem::create_symlink("/dev/zero", path); },
            "it is a device, not a regular file" },
        { "folder", [](const std::filesystem::path& path) { std::filesystem::create_directory(path); },
            "it is a folder, not a regular file" },
        { "huge",
            [](const std::filesystem::path& path) {
                Platform::writeFileAtomically(path, std::string_view("{\"values\": {}}"));
                // One byte over the limit is the smallest size that must be refused.
                std::filesystem::resize_file(path, zephFileLimit + 1);
            },
            "it is larger than 16 MiB" },
    };
    Store store;
    store.values["a"] = std::int64_t { 1 };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = folder / (std::string(c.name) + ".json");
        c.make(file);
        // symlink_status does not follow links, so in the "zero" row it describes the link itself.
        // A save that put a regular file in the link's place would show up in the comparison
        // below.
        const auto status = std::filesystem::symlink_status(file);
        EXPECT_EQ(readStore(file), Store {});
        try {
            loadStore(file);
            // Reached only if loadStore returned without throwing.
            ADD_FAILURE() << "read";
        } catch (const Platform::FileError& error) {
            EXPECT_EQ(error.reason(), c.reason);
            EXPECT_THAT(error.what(), testing::HasSubstr(file.string()));
        }
        EXPECT_THROW(readZephFile(file), Platform::FileError);
        // Saving refuses the same files as reading; the two checks after it show that nothing was
        // replaced or moved to a backup.
        EXPECT_THROW(saveJSON(store, file), Platform::FileError);
        EXPECT_EQ(std::filesystem::symlink_status(file).type(), status.type());
        EXPECT_FALSE(std::filesystem::exists(folder / (std::string(c.name) + ".json.bak")));
    }
    // Absence is no error: the result is nullopt, whereas a file that is there but refused throws.
    EXPECT_EQ(readZephFile(folder / "missing.json"), std::nullopt);
}

// Twenty writers save at once through one of two hard links (so every write is in place) while
// readers read through both: no reader may see a part of a file, and no writer may fail or take
// a file another writes for damaged.
TEST(Store, ConcurrentWritersOfAHardLinkedFileStayWholeForReaders)
{
    const TestSupport::TemporaryFolder temporary;
    const std::filesystem::path file = temporary.path() / "config.json";
    const std::filesystem::path other = temporary.path() / "linked.json";
    // A store has (writer * 7 + round * 13) % 40 + 1 entries: writer 0 in round 0 gives 1, and
    // writer 19 in round 2 gives 159 % 40 + 1 = 40. As there is at least one entry, a reader that
    // finds none has not seen a store that was saved here.
    const auto storeOf = [](int writer, int round) {
        Store store;
        // Sizes differ, so a torn in-place write would mix lengths.
        for (int entry = 0; entry <= (writer * 7 + round * 13) % 40; ++entry)
            store.values["w" + std::to_string(writer) + "-" + std::to_string(entry)]
                = std::string(static_cast<std::size_t>(entry) * 3, 'x');
        return store;
    };
    // The file and its link must exist before the threads start, since a reader may get there
    // before the first writer.
    saveJSON(storeOf(0, 0), file);
    std::filesystem::create_hard_link(file, other);

    constexpr int writers = 20;
    constexpr int readers = 4;
    constexpr int rounds = 3;
    // Holds all 24 threads until the last one arrives, so that they collide as much as possible.
    // The count must equal the number of threads started; with fewer, none would ever pass.
    std::latch start(writers + readers);
    std::atomic<int> writing = writers;
    std::atomic<int> failures = 0;
    std::atomic<int> emptyReads = 0;
    std::atomic<int> reads = 0;
    std::vector<std::thread> threads;
    for (int writer = 0; writer < writers; ++writer) {
        // The writer's number is copied because the loop variable changes while the thread runs.
        // Everything else is taken by reference, which holds because the threads are joined before
        // these locals go away.
        threads.emplace_back([&, writer] {
            start.arrive_and_wait();
            for (int round = 0; round < rounds; ++round) {
                try {
                    // Even writers use one name and odd writers the other, so whatever keeps them
                    // apart has to work for the file and not just for its path.
                    saveJSON(storeOf(writer, round), writer % 2 == 0 ? file : other);
                } catch (const std::exception&) {
                    ++failures;
                }
            }
            // Stands after the rounds and outside the try, so a writer whose saves fail is still
            // counted out and the readers can stop.
            --writing;
        });
    }
    for (int reader = 0; reader < readers; ++reader) {
        threads.emplace_back([&, reader] {
            start.arrive_and_wait();
            // Reads at least once, even if the writers are done before this thread gets its turn.
            do {
                try {
                    // loadStore throws on a text cut short, which counts as a failure; readStore
                    // would pass it off as an empty store.
                    if (loadStore(reader % 2 == 0 ? file : other).values.empty())
                        ++emptyReads;
                } catch (const std::exception&) {
                    ++failures;
                }
                ++reads;
                // Readers are commands, not a tight loop: the lock favours no side, so readers
                // that always overlap would keep a writer out past its patience.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            } while (writing > 0);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // The counters are final here, since all threads have been joined.
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(emptyReads.load(), 0) << "of " << reads.load() << " reads";
    EXPECT_TRUE(std::filesystem::equivalent(file, other));
    EXPECT_FALSE(std::filesystem::exists(temporary.path() / "config.json.bak"));
    EXPECT_FALSE(std::filesystem::exists(temporary.path() / "linked.json.bak"));
    EXPECT_FALSE(readStore(file).values.empty());
}

TEST(Store, AppSupportDirIsCreatedUnderXdgDataHome)
{
    const TestSupport::TemporaryFolder temporary;
    const std::filesystem::path& folder = temporary.path();
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    // The call creates the folder as well as naming it. The variable belongs to the whole process,
    // so leaving it set would steer later tests to this test's folder.
    EXPECT_EQ(getAppSupportDir("Zeph"), folder / "Zeph");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Zeph"));
    ::unsetenv("XDG_DATA_HOME");
}
