// The queue between threads of a run: order, the end a close() makes after the queued items (once
// every producer has closed it), and both sides let go at once by close() or abort() when the run
// stops; the pool of spare items, and the limit that makes a take wait.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "pipeline/bounded_queue.h"

namespace pipeline {
namespace {

TEST(BoundedQueue, AProducerFasterThanItsConsumerLosesNothingAndKeepsTheOrder) {
    BoundedQueue<int> queue(2);
    std::thread producer([&queue] {
        for (int i = 0; i < 1000; ++i) EXPECT_TRUE(queue.push(int{i}));
        queue.close();
    });
    std::vector<int> got;
    while (const std::optional<int> item = queue.pop()) got.push_back(*item);
    producer.join();
    ASSERT_EQ(got.size(), 1000u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)], i);
}

TEST(BoundedQueue, CloseLetsTheConsumerDrainThenEnds) {
    BoundedQueue<int> queue(4);
    ASSERT_TRUE(queue.push(1));
    ASSERT_TRUE(queue.push(2));
    queue.close();
    EXPECT_FALSE(queue.push(3));
    EXPECT_EQ(queue.pop(), 1);
    EXPECT_EQ(queue.pop(), 2);
    EXPECT_EQ(queue.pop(), std::nullopt);
    EXPECT_EQ(queue.pop(), std::nullopt);
}

// With two producers the queue ends only once both have closed it: the one still producing
// loses nothing.
TEST(BoundedQueue, EndsOnlyWhenEveryProducerHasClosedIt) {
    BoundedQueue<int> queue(2, 2);
    ASSERT_TRUE(queue.push(1));
    queue.close();
    std::thread late([&queue] {
        for (int i = 2; i <= 50; ++i) EXPECT_TRUE(queue.push(int{i}));
        queue.close();
    });
    std::vector<int> got;
    while (const std::optional<int> item = queue.pop()) got.push_back(*item);
    late.join();
    ASSERT_EQ(got.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)], i + 1);
    EXPECT_FALSE(queue.push(51));
}

TEST(BoundedQueue, AbortDropsWhatIsQueued) {
    BoundedQueue<int> queue(4);
    ASSERT_TRUE(queue.push(1));
    queue.abort();
    EXPECT_EQ(queue.pop(), std::nullopt);
    EXPECT_FALSE(queue.push(2));
}

// The other side waits on a full or an empty queue, or comes to it after the stop: either way it
// must come back with nothing taken, never wait for ever.
enum class Waiting { pushing, forRoom, popping };  // into a full queue, or from an empty one

struct StopCase {
    const char* name;
    bool abort;  // abort(), else close()
    Waiting side;
};

class StoppedQueue : public ::testing::TestWithParam<StopCase> {};

TEST_P(StoppedQueue, LetsTheWaitingSideGo) {
    const StopCase& c = GetParam();
    BoundedQueue<int> queue(1);
    const bool producer = c.side != Waiting::popping;
    if (producer) {
        ASSERT_TRUE(queue.push(0));
    }
    std::optional<bool> pushed;
    std::optional<std::optional<int>> popped;
    std::thread waiting([&] {
        if (c.side == Waiting::pushing) {
            pushed = queue.push(1);
        } else if (c.side == Waiting::forRoom) {
            pushed = queue.waitForRoom();
        } else {
            popped = queue.pop();
        }
    });
    if (c.abort) {
        queue.abort();
    } else {
        queue.close();
    }
    waiting.join();
    if (producer) {
        EXPECT_EQ(pushed, false);
        // The item queued before the stop stays for the consumer after a close only.
        EXPECT_EQ(queue.pop(), c.abort ? std::nullopt : std::optional<int>(0));
        EXPECT_EQ(queue.pop(), std::nullopt);
    } else {
        ASSERT_TRUE(popped.has_value());
        EXPECT_EQ(*popped, std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Queues, StoppedQueue,
    ::testing::Values(StopCase{"CloseReleasesAFullQueuesProducer", false, Waiting::pushing},
                      StopCase{"AbortReleasesAFullQueuesProducer", true, Waiting::pushing},
                      StopCase{"CloseReleasesAProducerWaitingForRoom", false, Waiting::forRoom},
                      StopCase{"AbortReleasesAProducerWaitingForRoom", true, Waiting::forRoom},
                      StopCase{"CloseReleasesAnEmptyQueuesConsumer", false, Waiting::popping},
                      StopCase{"AbortReleasesAnEmptyQueuesConsumer", true, Waiting::popping}),
    [](const ::testing::TestParamInfo<StopCase>& param) { return std::string(param.param.name); });

// A producer that waits for room before it makes an item is let go by the consumer's pop, and
// its push then finds the room.
TEST(BoundedQueue, WaitingForRoomEndsWithThePopThatMakesIt) {
    BoundedQueue<int> queue(1);
    EXPECT_TRUE(queue.waitForRoom());
    ASSERT_TRUE(queue.push(1));
    std::thread producer([&queue] {
        EXPECT_TRUE(queue.waitForRoom());
        EXPECT_TRUE(queue.push(2));
    });
    EXPECT_EQ(queue.pop(), 1);
    producer.join();
    queue.close();
    EXPECT_EQ(queue.pop(), 2);
    EXPECT_EQ(queue.pop(), std::nullopt);
}

TEST(SparePool, GivesBackWhatItWasGivenThenFreshItems) {
    SparePool<std::vector<int>> pool;
    EXPECT_TRUE(pool.take().empty());
    pool.give(std::vector<int>{7, 8});
    EXPECT_EQ(pool.take(), (std::vector<int>{7, 8}));
    EXPECT_TRUE(pool.take().empty());
}

// A pool with a limit makes that many items and then waits for one given back, or for an abort,
// after which a take makes one again.
struct LimitCase {
    const char* name;
    bool abort;
};

class LimitedPool : public ::testing::TestWithParam<LimitCase> {};

TEST_P(LimitedPool, MakesNoMoreThanItsLimitAndWaitsForOneGivenBack) {
    SparePool<std::vector<int>> pool(2);
    EXPECT_TRUE(pool.take().empty());
    EXPECT_TRUE(pool.take().empty());
    std::optional<std::vector<int>> taken;
    std::thread waiting([&] { taken = pool.take(); });
    // Time for the take to start waiting; one that did not wait makes an item instead.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (GetParam().abort) {
        pool.abort();
    } else {
        pool.give(std::vector<int>{3});
    }
    waiting.join();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(*taken, GetParam().abort ? std::vector<int>{} : std::vector<int>{3});
}

INSTANTIATE_TEST_SUITE_P(Pools, LimitedPool,
                         ::testing::Values(LimitCase{"AGivenItemEndsTheWait", false},
                                           LimitCase{"AbortEndsTheWait", true}),
                         [](const ::testing::TestParamInfo<LimitCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace pipeline
