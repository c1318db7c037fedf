// Where the audio of one talk-back connection reaches the length its POST
// announces: the chunk that would go past it restarts the connection, the
// chunk that ends exactly on it does not.  And the cap of audio queued for
// a camera that does not read.
#include <gtest/gtest.h>

#include "talk_budget.h"

TEST(TalkBudget, OnlyAChunkPastTheAnnouncedLengthRestarts) {
  const struct {
    uint32_t sent;
    uint32_t length;
    bool restart;
  } cases[] = {
      {0, 0, false},
      {0, 2000000000u, false},            // exactly the budget in one chunk
      {1999999000u, 1000, false},         // exactly the budget in total
      {2000000000u, 0, false},            // an empty chunk on a full connection
      {1999999000u, 1001, true},          // one byte past it
      {2000000000u, 1, true},
      {0, 2000000001u, true},
      {4000000000u, 1, true},
      {1000000000u, 3500000000u, true},   // a sum that does not fit 32 bits
      {2000000000u, 2294967296u, true},   // ... and would wrap to 0 in them
  };
  for (const auto& c : cases) {
    EXPECT_EQ(velmora::TalkChunkExceedsBudget(c.sent, c.length), c.restart)
        << c.sent << " + " << c.length;
  }
}

// Room in the queue of unwritten audio: a chunk fits while the total stays
// within the cap, and always into an empty queue; a refused chunk takes none.
TEST(TalkBudget, QueueTakesChunksUpToItsCapAndAnyChunkWhenEmpty) {
  const uint64_t cap = velmora::kTalkQueueBytes;
  const struct {
    uint64_t queued;
    uint32_t length;
    bool fits;
  } cases[] = {
      {0, 160, true},
      {0, static_cast<uint32_t>(cap), true},
      {0, static_cast<uint32_t>(cap) + 1, true},  // larger than the cap, but alone
      {0, 4000000000u, true},
      {cap - 160, 160, true},                     // exactly full
      {cap - 160, 161, false},
      {cap, 1, false},
      {1, static_cast<uint32_t>(cap), false},
      {cap - 1, 0, true},                          // an empty chunk takes no room
  };
  for (const auto& c : cases) {
    std::atomic<uint64_t> queued{c.queued};
    EXPECT_EQ(velmora::ReserveTalkQueue(queued, c.length), c.fits) << c.queued << " + " << c.length;
    EXPECT_EQ(queued.load(), c.fits ? c.queued + c.length : c.queued);
  }
}
