#include "tests/toolkit/UpdateCheckerTestFixture.h"

#include <chrono>

using orlix::test::LoopbackHttpServer;
using orlix::test::RecordedRequest;
using orlix::test::UpdateCheckerTest;

// A server that keeps a request alive by dripping bytes (fast enough for the
// transfer's own low-speed limit) is cut off by the watchdog after 12 seconds,
// and the check counts as failed.
TEST_F (UpdateCheckerTest, TheWatchdogCancelsARequestAfterTwelveSeconds)
{
    serve ([] (LoopbackHttpServer::Connection& c, const RecordedRequest&) { c.drip (5); });
    makeChecker();

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE (checker->checkIfDue());
    checker->waitForWorker();
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    EXPECT_GE (seconds, 11.9);
    EXPECT_LT (seconds, 15.0);
    EXPECT_EQ (checker->getBackOff().failures, 1);
    EXPECT_TRUE (checker->getInfo().latestVersion.isEmpty());
    EXPECT_TRUE (home.readSettingsFile().getAllKeys().isEmpty());
}
