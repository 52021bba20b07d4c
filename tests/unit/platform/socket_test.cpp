#include "platform/socket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "platform/paths.h"
#include "platform/system_error.h"

namespace {

constexpr auto limit = std::chrono::milliseconds(2000);
constexpr const char* loopback = "127.0.0.1";

int addressInUseCode() {
  constexpr int windowsAddressInUse = 10048;  // WSAEADDRINUSE
  return platform::nativePathStyle == platform::PathStyle::windows ? windowsAddressInUse
                                                                   : EADDRINUSE;
}

TEST(ListenTcp, AcceptsConnectionsOnTheBoundPort) {
  platform::Result<platform::Listener> listener = platform::listenTcp(loopback, 0);
  ASSERT_TRUE(listener.ok()) << listener.error().text;
  ASSERT_TRUE(listener->valid());
  const std::uint16_t port = listener->port();
  ASSERT_NE(port, 0);
  EXPECT_TRUE(platform::canConnect(loopback, port, limit));
}

TEST(ListenTcp, ATakenPortIsRefusedWithTheSystemsReason) {
  platform::Result<platform::Listener> first = platform::listenTcp(loopback, 0);
  ASSERT_TRUE(first.ok()) << first.error().text;
  const std::uint16_t port = first->port();

  // Address reuse on Linux must not let a second listener share the port.
  const platform::Result<platform::Listener> second = platform::listenTcp(loopback, port);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().text, "listen tcp 127.0.0.1:" + std::to_string(port) +
                                     ": bind: " + platform::systemErrorText(addressInUseCode()));
}

TEST(ListenTcp, RefusesAnAddressThatIsNotNumericIpv4) {
  const platform::Result<platform::Listener> listener = platform::listenTcp("localhost", 0);
  ASSERT_FALSE(listener.ok());
  EXPECT_EQ(listener.error().text.rfind("listen tcp localhost:0: ", 0), 0u)
      << listener.error().text;
}

TEST(Listener, ClosesOnDestructionButNotAfterRelease) {
  std::uint16_t closedPort = 0;
  {
    platform::Result<platform::Listener> listener = platform::listenTcp(loopback, 0);
    ASSERT_TRUE(listener.ok());
    closedPort = listener->port();
  }
  EXPECT_FALSE(platform::canConnect(loopback, closedPort, limit));

  platform::Listener adopted;
  std::uint16_t port = 0;
  {
    platform::Result<platform::Listener> listener = platform::listenTcp(loopback, 0);
    ASSERT_TRUE(listener.ok());
    port = listener->port();
    adopted = platform::Listener(listener->release());
    EXPECT_FALSE(listener->valid());
  }
  ASSERT_TRUE(adopted.valid());
  EXPECT_EQ(adopted.port(), port);
  EXPECT_TRUE(platform::canConnect(loopback, port, limit));

  platform::Listener moved(std::move(adopted));
  EXPECT_FALSE(adopted.valid());
  EXPECT_TRUE(moved.valid());
  moved = platform::Listener();
  EXPECT_FALSE(platform::canConnect(loopback, port, limit));
}

TEST(CanConnect, IsFalseForAnAddressThatIsNotNumeric) {
  EXPECT_FALSE(platform::canConnect("localhost", 1, limit));
}

}  // namespace
