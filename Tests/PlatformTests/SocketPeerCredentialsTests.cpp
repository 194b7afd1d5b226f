/*
 * Checks that the user at the far end of a connected local socket is reported as the current user,
 * and that descriptors with no such peer give no answer.
 */
#include "Platform/SocketPeerCredentials.h"

#include "Platform/FileDescriptor.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

using namespace Platform;

TEST(SocketPeerCredentials, NamesTheUserAtTheOtherEndOfALocalSocket)
{
    int ends[2] = { -1, -1 };
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    const FileDescriptor first(ends[0]);
    const FileDescriptor second(ends[1]);
    const SocketPeerCredentials credentials;
    EXPECT_EQ(credentials.ownUserID(), ::getuid());
    EXPECT_EQ(credentials.peerUserID(first.get()), ::getuid());
    EXPECT_TRUE(credentials.peerIsOwnUser(second.get()));
}

TEST(SocketPeerCredentials, CannotTellForWhatIsNoConnectedSocket)
{
    const SocketPeerCredentials credentials;
    int pipeEnds[2] = { -1, -1 };
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const FileDescriptor reading(pipeEnds[0]);
    const FileDescriptor writing(pipeEnds[1]);
    // Covers an invalid number, an open descriptor that is a pipe and not a socket, and 1048576,
    // which is expected not to be open.
    for (const int descriptor : { -1, reading.get(), 1 << 20 }) {
        SCOPED_TRACE(descriptor);
        EXPECT_EQ(credentials.peerUserID(descriptor), std::nullopt);
        EXPECT_FALSE(credentials.peerIsOwnUser(descriptor));
    }
}
