#include "shell/tray_core.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/latch.h"

namespace {

using platform::Latch;
using shell::TrayCore;
using shell::TrayItem;

// Polls with a generous bound for a task to start waiting; the bound only keeps a broken build from
// hanging the suite.
void awaitWaiters(TrayCore& core, std::size_t count) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (core.waiterCount() != count && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::yield();
  }
  ASSERT_EQ(core.waiterCount(), count);
}

TEST(TrayCore, ItemsAndSeparatorsShareOneCounterFromOne) {
  TrayCore core;
  TrayItem& title = core.addItem();
  const std::uint32_t separator = core.nextId();
  TrayItem& next = core.addItem();

  EXPECT_EQ(title.id, 1u);
  EXPECT_EQ(separator, 2u);
  EXPECT_EQ(next.id, 3u);
  EXPECT_EQ(core.findItem(3), &next);
  EXPECT_EQ(core.findItem(separator), nullptr);
}

TEST(TrayCore, ItemReferencesSurviveLaterAdditions) {
  TrayCore core;
  TrayItem& first = core.addItem();
  for (int i = 0; i < 1000; ++i) core.addItem();
  EXPECT_EQ(core.findItem(1), &first);
  EXPECT_EQ(first.id, 1u);
}

TEST(TrayCore, IdentifiersDrawnConcurrentlyAreDistinct) {
  TrayCore core;
  constexpr int threadCount = 8;
  constexpr int idsPerThread = 500;
  std::array<std::vector<std::uint32_t>, threadCount> drawn;
  std::vector<std::thread> threads;
  for (auto& ids : drawn) {
    threads.emplace_back([&core, &ids] {
      for (int i = 0; i < idsPerThread; ++i) {
        ids.push_back(i % 2 ? core.nextId() : core.addItem().id);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::uint32_t> all;
  for (const auto& ids : drawn) all.insert(ids.begin(), ids.end());
  ASSERT_EQ(all.size(), std::size_t{threadCount * idsPerThread});
  EXPECT_EQ(*all.begin(), 1u);
  EXPECT_EQ(*all.rbegin(), std::uint32_t{threadCount * idsPerThread});
}

TEST(TrayCore, EntriesTakeThePlaceOfTheirIdentifier) {
  struct Case {
    std::vector<std::uint32_t> arrival;
    std::vector<std::size_t> positions;
  };
  const Case cases[] = {
      {{1, 2, 3, 4}, {0, 1, 2, 3}},
      {{4, 3, 2, 1}, {0, 0, 0, 0}},
      {{2, 4, 1, 3}, {0, 1, 0, 2}},
  };
  for (const Case& c : cases) {
    TrayCore core;
    std::vector<std::size_t> positions;
    for (std::uint32_t id : c.arrival) {
      EXPECT_TRUE(core.placeEntry(id, [&](std::size_t position) {
        positions.push_back(position);
        return true;
      }));
    }
    EXPECT_EQ(positions, c.positions);
  }
}

TEST(TrayCore, AnEntryThatFailedToInsertTakesNoPlace) {
  TrayCore core;
  const auto accept = [](std::size_t) { return true; };
  EXPECT_TRUE(core.placeEntry(1, accept));
  EXPECT_FALSE(core.placeEntry(2, [](std::size_t) { return false; }));
  std::size_t position = 99;
  EXPECT_TRUE(core.placeEntry(3, [&](std::size_t at) {
    position = at;
    return true;
  }));
  EXPECT_EQ(position, 1u);
}

TEST(TrayCore, ClickWithNobodyWaitingIsLostNotKept) {
  TrayCore core;
  TrayItem& a = core.addItem();
  TrayItem& b = core.addItem();
  EXPECT_FALSE(core.offerClick(a.id));

  const std::array<TrayItem*, 2> watched{&a, &b};
  auto clicked = std::async(std::launch::async, [&] { return core.waitForClick(watched); });
  awaitWaiters(core, 1);
  EXPECT_TRUE(core.offerClick(b.id));
  EXPECT_EQ(clicked.get(), 1u);
  EXPECT_EQ(core.waiterCount(), 0u);
}

TEST(TrayCore, ClickReachesOnlyAWaiterWatchingThatItemAtItsPlace) {
  TrayCore core;
  TrayItem& a = core.addItem();
  TrayItem& b = core.addItem();
  TrayItem& c = core.addItem();
  TrayItem& d = core.addItem();
  const std::array<TrayItem*, 1> watchA{&a};
  // Not in the order of adding, so the place reported is the one in this list.
  const std::array<TrayItem*, 3> watchDCB{&d, &c, &b};
  auto onA = std::async(std::launch::async, [&] { return core.waitForClick(watchA); });
  auto onDCB = std::async(std::launch::async, [&] { return core.waitForClick(watchDCB); });
  awaitWaiters(core, 2);

  EXPECT_TRUE(core.offerClick(c.id));
  EXPECT_EQ(onDCB.get(), 1u);
  // The watcher of B, C and D has its click; a second one finds nobody.
  EXPECT_FALSE(core.offerClick(b.id));
  EXPECT_TRUE(core.offerClick(a.id));
  EXPECT_EQ(onA.get(), 0u);
}

TEST(TrayCore, OnlyUnknownIdentifiersAreLogged) {
  TrayCore core;
  TrayItem& item = core.addItem();
  TrayItem& watched = core.addItem();
  const std::uint32_t separator = core.nextId();

  testing::internal::CaptureStderr();
  EXPECT_FALSE(core.offerClick(item.id));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // A waiter on another item neither takes nor hides a stray identifier.
  const std::array<TrayItem*, 1> watch{&watched};
  auto onWatched = std::async(std::launch::async, [&] { return core.waitForClick(watch); });
  awaitWaiters(core, 1);
  for (std::uint32_t unknown : {separator, 4242u}) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(core.offerClick(unknown));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("unknown"), std::string::npos) << log;
    EXPECT_NE(log.find(std::to_string(unknown)), std::string::npos) << log;
  }
  EXPECT_EQ(core.waiterCount(), 1u);
  EXPECT_TRUE(core.offerClick(watched.id));
  EXPECT_EQ(onWatched.get(), 0u);
}

TEST(TrayCore, ExitCallbackRunsOnceAcrossThreads) {
  TrayCore core;
  std::atomic<int> runs{0};
  core.setExitCallback([&] { ++runs; });
  Latch start(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      core.runExitOnce();
    });
  }
  for (auto& thread : threads) thread.join();
  core.runExitOnce();
  EXPECT_EQ(runs, 1);
}

// A serving failure in the first moments quits before the loop has handed its callback over; the
// two meet on other threads, and the callback runs once at most.
TEST(TrayCore, ExitCallbackMayBeSetWhileAQuitRunsElsewhere) {
  TrayCore core;
  std::atomic<int> runs{0};
  std::thread quit([&] { core.runExitOnce(); });
  core.setExitCallback([&] { ++runs; });
  quit.join();
  core.runExitOnce();
  EXPECT_LE(runs, 1);
}

// An exit callback held inside until released, run by runExitOnce in a task of its own.
class HeldExit {
 public:
  explicit HeldExit(TrayCore& core) {
    core.setExitCallback([this] {
      ++runs;
      entered_.count_down();
      release_.wait();
      finished = true;
    });
    task_ = std::thread([&core] { core.runExitOnce(); });
    entered_.wait();
  }
  ~HeldExit() {
    release();
    task_.join();
  }
  void release() {
    if (!released_.exchange(true)) release_.count_down();
  }

  std::atomic<int> runs{0};
  std::atomic<bool> finished{false};

 private:
  Latch entered_{1};
  Latch release_{1};
  std::atomic<bool> released_{false};
  std::thread task_;
};

TEST(TrayCore, AwaitExitReturnsAtOnceUnlessACallbackRuns) {
  TrayCore core;
  EXPECT_TRUE(core.awaitExit(std::chrono::hours(1)));
  core.setExitCallback([] {});
  core.runExitOnce();
  EXPECT_TRUE(core.awaitExit(std::chrono::hours(1)));
}

TEST(TrayCore, AwaitExitWaitsForTheCallbackRunningInAnotherTask) {
  TrayCore core;
  HeldExit exit(core);
  auto awaited = std::async(std::launch::async, [&] {
    const bool ended = core.awaitExit(std::chrono::seconds(20));
    return ended && exit.finished;
  });
  // A second caller neither runs the callback again nor waits for it.
  core.runExitOnce();
  EXPECT_EQ(awaited.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  exit.release();
  EXPECT_TRUE(awaited.get());
  EXPECT_EQ(exit.runs, 1);
}

TEST(TrayCore, AwaitExitGivesUpAfterItsBound) {
  TrayCore core;
  HeldExit exit(core);
  EXPECT_FALSE(core.awaitExit(std::chrono::milliseconds(50)));
  EXPECT_FALSE(exit.finished);
}

}  // namespace
