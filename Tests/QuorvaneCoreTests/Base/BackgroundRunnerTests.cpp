#include "Quorvane/Core/Base/BackgroundRunner.h"

#include "QtPrinting.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

using namespace Quorvane;
using namespace Qt::StringLiterals;

// Work that throws, out of memory among the rest, ends on the worker: the program goes on and the
// caller gets the failure in words, or its plain end when it did not ask for one.
TEST(BackgroundRunner, AThrowingJobReportsItsFailureAndEndsNothingElse)
{
    struct Case {
        std::function<void()> work;
        BackgroundRunner::Failure expected;
    };
    const Case cases[] = {
        { [] {}, std::nullopt },
        { [] { throw std::bad_alloc(); }, u"There is not enough memory for this."_s },
        { [] { throw std::runtime_error("the file went away"); }, u"the file went away"_s },
        { [] { throw 7; }, u"The work stopped with an error."_s },
    };
    ThreadPoolRunner runner;
    QObject context;
    for (const Case& c : cases) {
        std::optional<BackgroundRunner::Failure> reported;
        bool plainEnd = false;
        runner.runReporting(
            c.work, &context, [&](const BackgroundRunner::Failure& failure) { reported = failure; });
        runner.run(c.work, &context, [&] { plainEnd = true; });
        const QDeadlineTimer deadline(20000);
        while ((!reported || !plainEnd) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(reported.has_value());
        EXPECT_EQ(*reported, c.expected);
        EXPECT_TRUE(plainEnd);
    }
}
