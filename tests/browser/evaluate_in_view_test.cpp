// The page-evaluation helper the engine tests lean on: a call that gave up
// waiting must leave nothing behind for the engine's late answer to write into.
#include "tests/browser/engine_fixture.h"

namespace {

using namespace testsupport;

using EvaluateInViewTest = PageTest;

// The first script keeps the page busy for longer than its call waits, so its
// answer arrives while the second call waits for its own. Both calls come from
// one call site, so each keeps its answer's record in the same place of this
// frame: a record of the first call left where the engine can still write
// would become the second call's answer.
TEST_F(EvaluateInViewTest, AnAnswerAfterTheTimeOutIsNotTheNextCallsAnswer) {
  Load(World().Catalogue("/plain.html"));
  struct Call {
    const char* code;
    int timeout_ms;
    const char* answer;
  } calls[] = {
      {"(() => { const end = Date.now() + 1500; while (Date.now() < end) {} return 'late'; })()", 200,
       "error:no answer in time"},
      {"'second'", 90000, "second"},
  };
  for (const Call& c : calls) EXPECT_EQ(EvaluateInView(client->browser, c.code, c.timeout_ms), c.answer) << c.code;
}

}  // namespace
