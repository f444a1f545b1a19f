#pragma once

// What the update checker's tests share: a temporary home, the environment
// switch cleared, a checker configured against a scripted loopback server.

#include "toolkit/UpdateChecker.h"

#include "tests/support/TestHelpers.h"
#include "tests/toolkit/SharedSettingsTestHome.h"
#include "tests/toolkit/UpdateCheckerTestServer.h"

#include <gtest/gtest.h>

namespace orlix::test
{
    class UpdateCheckerTest : public ::testing::Test
    {
    protected:
        static constexpr const char* product = "orlix-eq";
        static constexpr const char* version = "1.3.0";
        static constexpr juce::int64 seed = 1234;

        ScopedTemporaryHome home;
        ScopedEnvironmentVariable noCheck { "CORVELL_NO_UPDATE_CHECK", std::nullopt };

        std::atomic<juce::int64> steadyNow { 5'000'000 };
        std::atomic<juce::int64> wallNow { 1'750'000'000'000 };

        std::unique_ptr<LoopbackHttpServer> server;
        std::shared_ptr<corvell::updates::Checker> checker;

        void serve (LoopbackHttpServer::Handler handler)
        {
            server = std::make_unique<LoopbackHttpServer> (std::move (handler));
            ASSERT_GT (server->port(), 0);
        }

        static LoopbackHttpServer::Handler answer (int status, std::string body, std::string extraHeaders = {})
        {
            return [=] (LoopbackHttpServer::Connection& c, const RecordedRequest&) { c.respond (status, body, extraHeaders); };
        }

        // A fresh checker with fake clocks and a fixed jitter seed, configured
        // against the server.
        void makeChecker (int watchdogDelayMs = corvell::updates::watchdogDelayMs)
        {
            checker = makeConfiguredChecker (watchdogDelayMs);
        }

        std::shared_ptr<corvell::updates::Checker> makeConfiguredChecker (int watchdogDelayMs = corvell::updates::watchdogDelayMs)
        {
            auto made = std::make_shared<corvell::updates::Checker>();
            made->setSeams (fakeSeams (watchdogDelayMs));
            made->configure (product, version, server != nullptr ? server->url() : juce::String ("http://127.0.0.1:9/api/updates"));
            return made;
        }

        corvell::updates::Checker::Seams fakeSeams (int watchdogDelayMs = corvell::updates::watchdogDelayMs)
        {
            corvell::updates::Checker::Seams seams;
            seams.steadyNowMs = [this] { return steadyNow.load(); };
            seams.wallNowMs = [this] { return wallNow.load(); };
            seams.jitterSeed = seed;
            seams.watchdogDelayMs = watchdogDelayMs;
            return seams;
        }

        // Moves the wall clock on by a day, so the next check is due again.
        void nextDay() { wallNow += 86400000; }

        // Starts a check and waits for its worker; true when it succeeded.
        bool runCheck()
        {
            if (! checker->checkIfDue())
            {
                ADD_FAILURE() << "no check was started";
                return false;
            }

            checker->waitForWorker();
            EXPECT_FALSE (checker->isRunning());
            return checker->getBackOff().failures == 0;
        }

        juce::int64 expectedJitter (juce::int64 delayMs) const
        {
            return juce::Random (seed).nextInt ((int) (delayMs / 4 + 1));
        }

        juce::String key (const char* suffix) const
        {
            return juce::String ("updates.") + product + "." + suffix;
        }
    };
}
