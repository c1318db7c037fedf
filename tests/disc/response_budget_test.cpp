// The responder's budget of identity responses on a clock the test moves.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "response_budget.h"

namespace {

using namespace std::chrono_literals;
using zamp::ResponseBudget;

// The takes of a case share one budget, so they are listed in time order and each answer depends
// on the takes before it.
struct BudgetCase {
  const char* what;
  std::vector<std::pair<int, bool>> takes;  // milliseconds from the start, and whether it may send
};

// In the partly used case, three takes at 0 leave one token. By 1200 two refills have come due, at
// 500 and 1000, which makes three tokens. The 200 ms left over still count, so the next token
// comes at 1500 and not at 1700.
const BudgetCase kCases[] = {
    {"a search of two requests", {{0, true}, {1, true}}},
    {"two searches at once", {{0, true}, {0, true}, {0, true}, {0, true}}},
    {"a flood: the depth, then one per refill",
     {{0, true}, {0, true}, {0, true}, {0, true}, {0, false}, {499, false}, {500, true}, {500, false},
      {999, false}, {1000, true}, {1001, false}}},
    {"one search a second for ever", {{0, true}, {1, true}, {1000, true}, {1001, true}, {2000, true}, {2001, true},
                                      {3000, true}, {3001, true}, {4000, true}, {4001, true}}},
    {"a pause refills the bucket, no further",
     {{0, true}, {0, true}, {0, true}, {0, true}, {10000, true}, {10000, true}, {10000, true}, {10000, true},
      {10000, false}}},
    {"a full bucket saves nothing for later",
     {{10000, true}, {10000, true}, {10000, true}, {10000, true}, {10000, false}, {10499, false}, {10500, true}}},
    {"partly used: a whole token per refill, the rest of the time kept",
     {{0, true}, {0, true}, {0, true}, {1200, true}, {1200, true}, {1200, true}, {1200, false}, {1400, false},
      {1500, true}, {1500, false}}},
};

TEST(ResponseBudget, AnswersADepthOfFourThenTwoASecond) {
  for (const BudgetCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const ResponseBudget::Clock::time_point start{};
    ResponseBudget budget(4, 500ms, start);
    // One letter per take lets a failure show where in the sequence the answers part: the flood
    // case expects yyyynnynnyn.
    std::string got, expected;
    for (const auto& [at, may] : c.takes) {
      got += budget.Take(start + std::chrono::milliseconds(at)) ? 'y' : 'n';
      expected += may ? 'y' : 'n';
    }
    EXPECT_EQ(got, expected);
  }
}

}  // namespace
