#include "KorvidKit/Indexing/KorvidDate.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace KorvidKit;

TEST(KorvidDate, NormalizeReadsTheKnownForms)
{
    struct Case {
        std::optional<std::string_view> text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        { std::nullopt, std::nullopt },
        { "", std::nullopt },
        { " \n\t ", std::nullopt },
        { "2024-03-05", "2024-03-05T00:00:00Z" },
        { "  2024-03-05 \n", "2024-03-05T00:00:00Z" },
        { "2024-03-05T14:07:00", "2024-03-05T14:07:00Z" },
        { "2024-03-05T14:07:00Z", "2024-03-05T14:07:00Z" },
        { "2024-03-05T14:07:00+01:00", "2024-03-05T13:07:00Z" },
        { "2024-03-05T00:30:00-02:00", "2024-03-05T02:30:00Z" },
        { "2024-03-05T14:07:00+0100", "2024-03-05T13:07:00Z" },
        { "March 5, 2024", "2024-03-05T00:00:00Z" },
        { "3/5/2024", "2024-03-05T00:00:00Z" },
        { "03/05/2024", "2024-03-05T00:00:00Z" },
        { "3/5/24", "2024-03-05T00:00:00Z" },
        { "Tuesday, March 5, 2024", "2024-03-05T00:00:00Z" },
        { "2024 report", "2024T00:00:00Z" },
        { "20240305", "20240305T00:00:00Z" },
        { "24 report", std::nullopt },
        { "Q1 2024", std::nullopt },
        { "2024-03-05T14:07:00.5Z", std::nullopt },
        { "2024-02-30", "2024-02-30T00:00:00Z" }, // no fixed format reads it; the numeric rule keeps it
        { "Tuesday, March 5, 2024    2:07 PM", std::nullopt },
        { "March 5, 2024 extra", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? std::string(*c.text) : "absent");
        EXPECT_EQ(KorvidDate::normalize(c.text), c.expected);
    }
}

TEST(KorvidDate, BoundariesCoverTheWholeDay)
{
    struct Case {
        std::string_view text;
        std::optional<std::string> start;
        std::optional<std::string> end;
    };
    const Case cases[] = {
        { "", std::nullopt, std::nullopt },
        { "  ", std::nullopt, std::nullopt },
        { "2024-03-05", "2024-03-05T00:00:00Z", "2024-03-05T23:59:59Z" },
        { " 2024-03-05 ", "2024-03-05T00:00:00Z", "2024-03-05T23:59:59Z" },
        { "March 5, 2024", "2024-03-05T00:00:00Z", "2024-03-05T23:59:59Z" },
        { "3/5/2024", "2024-03-05T00:00:00Z", "2024-03-05T23:59:59Z" },
        { "2024-03-05T14:07:00Z", "2024-03-05T14:07:00Z", "2024-03-05T23:59:59Z" },
        { "2024-03-05T01:00:00+02:00", "2024-03-04T23:00:00Z", "2024-03-04T23:59:59Z" },
        { "2024-03-05T14:07:00", "2024-03-05T14:07:00Z", "2024-03-05T23:59:59Z" },
        { "2024 report", "2024T00:00:00Z", "2024T00:00:00Z" },
        { "abcd-efghi", "abcd-efghiT00:00:00Z", "abcd-efghiT23:59:59Z" },
        { "someday", std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(KorvidDate::boundaryISO(c.text, false), c.start);
        EXPECT_EQ(KorvidDate::boundaryISO(c.text, true), c.end);
    }
}

TEST(KorvidDate, CanonicalFormOfInstants)
{
    EXPECT_EQ(KorvidDate::canonical(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(KorvidDate::canonical(1709647620), "2024-03-05T14:07:00Z");
    EXPECT_EQ(KorvidDate::canonical(-1), "1969-12-31T23:59:59Z");
    EXPECT_EQ(KorvidDate::now().size(), 20u);
}

TEST(KorvidDate, ConcurrentFirstUseReadsAlike)
{
    std::vector<std::thread> threads;
    std::vector<std::optional<std::string>> results(8);
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] {
            for (int round = 0; round < 50; ++round)
                results[i] = KorvidDate::normalize("Tuesday, March 5, 2024");
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& result : results)
        EXPECT_EQ(result, "2024-03-05T00:00:00Z");
}
