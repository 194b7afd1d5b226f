#include "SessionBus.h"

#include <QCoreApplication>

#include <gmock/gmock.h>

// Signal spies, local sockets and timers need the application object and its event loop.
int main(int argc, char** argv)
{
    // The end-to-end tests start the program, which inherits this.
    TestSupport::keepSessionBusFromAutolaunching();
    QCoreApplication application(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
