/*
 * Tests the update checker end to end against the loopback server, and its free functions
 * directly: answer decoding and parsing, version comparison, notice text and download addresses.
 * Fixture tests drive the checker with fake steady and wall clocks, so back-off and the daily
 * schedule are checked by setting the clocks by hand instead of waiting. Seams replace thread
 * start-up or run code just before the stream is destroyed. Settings live in a temporary home, so
 * what a check stored can be read back from the file, and later checkers pick it up at configure.
 */
#include "tests/toolkit/UpdateCheckerTestFixture.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

using namespace corvell::updates;
using orlix::test::LoopbackHttpServer;
using orlix::test::RecordedRequest;
using orlix::test::ScopedEnvironmentVariable;
using orlix::test::UpdateCheckerTest;

namespace
{
    // Counts change callbacks and remembers whether every one ran on the message thread; a single
    // call from elsewhere turns onMessageThread false for good.
    class ChangeCounter : public juce::ChangeListener
    {
    public:
        void changeListenerCallback (juce::ChangeBroadcaster*) override
        {
            ++count;
            onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        }

        int count = 0;
        bool onMessageThread = true;
    };

    double secondsSince (std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    // Runs `work` on a thread with a small stack (such as a host might give
    // its threads) and waits for it; false when the thread could not be made.
    bool runOnSmallStack (std::function<void()> work)
    {
        pthread_attr_t attributes;
        pthread_attr_init (&attributes);
        // 256 KiB, well below the usual default stack on Linux, so a parser that recursed once per
        // bracket over thousands of brackets would overflow it.
        pthread_attr_setstacksize (&attributes, 256 * 1024);

        pthread_t thread;
        // The captureless lambda converts to the plain function pointer pthread_create needs; work
        // is passed by address and outlives the thread because the thread is joined before this
        // function returns.
        const bool made = pthread_create (&thread, &attributes, [] (void* w) -> void*
        {
            (*static_cast<std::function<void()>*> (w))();
            return nullptr;
        }, &work) == 0;

        pthread_attr_destroy (&attributes);

        if (made)
            pthread_join (thread, nullptr);

        return made;
    }
}

//==============================================================================
TEST_F (UpdateCheckerTest, AGoodAnswerIsCachedStoredAndAnnounced)
{
    // The values carry spaces and a trailing newline that the checker is expected to trim, and the
    // download object has a win and a linux entry, of which only the linux one is expected on this
    // platform.
    serve (answer (200, R"({"latest":" 1.4.0 ","page":" https://www.corvellaudio.com/orlix-eq ",)"
                        R"("download":{"win":"https://x/win.exe","linux":"  https://www.corvellaudio.com/orlix.deb\n"}})"));
    makeChecker();

    ChangeCounter changes;
    checker->addChangeListener (&changes);

    ASSERT_TRUE (runCheck());

    const auto requests = server->requests();
    ASSERT_EQ (requests.size(), 1u);
    // The query carries product, platform and version in that order, as the fixture configured
    // them.
    EXPECT_EQ (requests[0].requestLine, "GET /api/updates?product=orlix-eq&platform=linux&version=1.3.0 HTTP/1.1");
    EXPECT_EQ (requests[0].headers.at ("accept"), "application/json");

    const auto info = checker->getInfo();
    EXPECT_EQ (info.product, "orlix-eq");
    EXPECT_EQ (info.currentVersion, "1.3.0");
    EXPECT_EQ (info.latestVersion, "1.4.0");
    EXPECT_EQ (info.page, "https://www.corvellaudio.com/orlix-eq");
    EXPECT_EQ (info.download, "https://www.corvellaudio.com/orlix.deb");
    // checkedAtMs comes from the wall-clock seam, not from the real clock.
    EXPECT_EQ (info.checkedAtMs, wallNow.load());

    const auto onDisk = home.readSettingsFile();
    EXPECT_EQ (onDisk[key ("latest")], "1.4.0");
    EXPECT_EQ (onDisk[key ("page")], "https://www.corvellaudio.com/orlix-eq");
    EXPECT_EQ (onDisk[key ("download")], "https://www.corvellaudio.com/orlix.deb");
    EXPECT_EQ (onDisk[key ("checkedAt")], juce::String (wallNow.load()));

    // The announcement arrives through the message loop, so messages are pumped until the counter
    // moves; exactly one call is expected.
    EXPECT_TRUE (orlix::test::pumpUntil ([&] { return changes.count > 0; }));
    EXPECT_EQ (changes.count, 1);
    EXPECT_TRUE (changes.onMessageThread);
    checker->removeChangeListener (&changes);

    // A checker made later (another instance, another program) reads the
    // cached answer at configure and does not ask again for a day.
    auto later = makeConfiguredChecker();
    EXPECT_EQ (later->getInfo().latestVersion, "1.4.0");
    EXPECT_EQ (later->getInfo().checkedAtMs, wallNow.load());
    // Not due because the stored checkedAt equals the fake wall time, which hasn't moved.
    EXPECT_FALSE (later->checkIfDue());
}

TEST_F (UpdateCheckerTest, VersionKeysFallBackInOrder)
{
    // Expected order: latest, then winVersion, then version; an empty or blank value falls through
    // to the next key, a number is taken as its text, and an object or array is skipped.
    const struct { const char* body; const char* latest; } cases[] = {
        { R"({"latest":"1.5.0","winVersion":"1.4.0","version":"1.3.9"})", "1.5.0" },
        { R"({"winVersion":"1.4.0"})", "1.4.0" },
        { R"({"latest":"","version":"1.4"})", "1.4" },
        { R"({"latest":"   ","winVersion":"","version":" 1.4.2 "})", "1.4.2" },
        { R"({"latest":2})", "2" },
        { R"({"latest":{"v":"2.0"},"winVersion":["2.0"],"version":"1.4.3"})", "1.4.3" },
    };

    for (const auto& c : cases)
    {
        // Each pass moves the wall clock a day on, because the previous pass stored its check time
        // in the shared settings and a fresh checker would read it back as not due; serve replaces
        // the server with one on a new port.
        nextDay();
        serve (answer (200, c.body));
        makeChecker();
        EXPECT_TRUE (runCheck()) << c.body;
        EXPECT_EQ (checker->getInfo().latestVersion, c.latest) << c.body;
    }

    // An object or array is no text: no placeholder (with a memory address)
    // ever becomes a version or an address.
    const auto info = parseAnswer (R"({"latest":"1.4.0","page":{"url":"https://x"},"download":{"linux":["https://x"]}})", product, version);
    EXPECT_EQ (info.latestVersion, "1.4.0");
    EXPECT_TRUE (info.page.isEmpty());
    EXPECT_TRUE (info.download.isEmpty());
    EXPECT_TRUE (parseAnswer (R"({"latest":{}})", product, version).latestVersion.isEmpty());
}

TEST_F (UpdateCheckerTest, ByteOrderMarksSelectTheEncoding)
{
    const std::string json = R"({"latest":"1.4.0","page":"https://www.corvellaudio.com/é"})";

    // Writes the mark, then each character as two bytes in the chosen order; every character here
    // fits in one 16-bit unit, so no surrogate pairs are needed.
    const auto utf16 = [&] (bool bigEndian)
    {
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        const auto text = juce::String::fromUTF8 (json.c_str());

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = (unsigned) *p;
            const char hi = (char) (c >> 8), lo = (char) (c & 0xff);
            bytes += bigEndian ? std::string { hi, lo } : std::string { lo, hi };
        }

        return bytes;
    };

    const struct { std::string body; const char* what; } cases[] = {
        { json, "UTF-8" },
        { "\xEF\xBB\xBF" + json, "UTF-8 with a byte-order mark" },
        { utf16 (false), "UTF-16 little-endian" },
        { utf16 (true), "UTF-16 big-endian" },
    };

    for (const auto& c : cases)
    {
        nextDay();
        serve (answer (200, c.body));
        makeChecker();
        EXPECT_TRUE (runCheck()) << c.what;
        EXPECT_EQ (checker->getInfo().latestVersion, "1.4.0") << c.what;
        // The accented character must come back as that one character in all four encodings, which
        // the wrong decoder would garble.
        EXPECT_EQ (checker->getInfo().page, juce::String::fromUTF8 ("https://www.corvellaudio.com/é")) << c.what;
    }
}

// Every failure leaves the cache and the settings alone and backs off for one
// minute plus jitter.
TEST_F (UpdateCheckerTest, FailedAnswersBackOff)
{
    // Each answer points to the request's own target with one more x appended, so every request
    // differs and the chain never ends.
    const auto redirectForever = [] (LoopbackHttpServer::Connection& c, const RecordedRequest& r)
    {
        c.respond (302, "", "Location: " + r.target + "x\r\n");
    };

    // Builds a body of exactly size bytes: the prefix is 25 bytes and the closing quote and brace
    // 2, so padded (20000) holds 19,973 x's.
    const auto padded = [] (int size)
    {
        std::string body = R"({"latest":"1.4.0","pad":")";
        body += std::string ((size_t) (size - (int) body.size() - 2), 'x');
        return body + "\"}";
    };

    const struct { LoopbackHttpServer::Handler handler; const char* what; } cases[] = {
        { answer (404, R"({"latest":"1.4.0"})"), "404" },
        { answer (500, R"({"latest":"1.4.0"})"), "500" },
        { redirectForever, "redirects beyond the limit" },
        { answer (200, "<html>not json</html>"), "not JSON" },
        { answer (200, R"([{"latest":"1.4.0"}])"), "a JSON array" },
        { answer (200, ""), "an empty body" },
        { answer (200, R"({"page":"https://www.corvellaudio.com"})"), "no version" },
        { answer (200, std::string (16384, '[')), "brackets nested 16,384 deep" },
        { answer (200, padded (20000)), "a 20,000-byte answer is cut at 16 KiB" },
    };

    // No nextDay here: a failed check stores nothing, so each fresh checker still finds no stored
    // check time and is due.
    for (const auto& c : cases)
    {
        serve (c.handler);
        makeChecker();

        EXPECT_FALSE (runCheck()) << c.what;

        const auto backOff = checker->getBackOff();
        EXPECT_EQ (backOff.failures, 1) << c.what;
        // With the fixed seed the jitter is the seeded generator's first draw below delay / 4 + 1,
        // here from 0 to 15,000 ms added to the one-minute wait.
        EXPECT_EQ (backOff.nextAllowedMs, steadyNow.load() + 60000 + expectedJitter (60000)) << c.what;
        EXPECT_TRUE (checker->getInfo().latestVersion.isEmpty()) << c.what;
        EXPECT_EQ (checker->getInfo().checkedAtMs, 0) << c.what;
        EXPECT_TRUE (home.readSettingsFile().getAllKeys().isEmpty()) << c.what;
        // The steady clock hasn't moved, so the back-off keeps even this same checker from trying
        // again.
        EXPECT_FALSE (checker->checkIfDue()) << c.what;
    }

    // The limit lets two redirects through, and an answer under the cap is read whole.
    nextDay();
    serve ([] (LoopbackHttpServer::Connection& c, const RecordedRequest& r)
    {
        // The first request and the one ending in a single x are redirected, and the one ending in
        // xx is answered, so three requests in all.
        const bool redirectedTwice = r.target.size() >= 2 && r.target.compare (r.target.size() - 2, 2, "xx") == 0;

        if (! redirectedTwice)
            c.respond (302, "", "Location: " + r.target + "x\r\n");
        else
            c.respond (200, R"({"latest":"1.4.0"})");
    });
    makeChecker();
    EXPECT_TRUE (runCheck());
    EXPECT_EQ (server->requestCount(), 3u);

    nextDay();
    // 16,000 bytes is under the 16,384-byte cap that cut the 20,000-byte answer above.
    serve (answer (200, padded (16000)));
    makeChecker();
    EXPECT_TRUE (runCheck());
}

// The JSON reader recurses once per level: a deeply nested answer must be
// refused before it is read, or it runs the worker out of stack.  Brackets
// inside strings (either quote, escapes included) count for nothing.
TEST (UpdateAnswer, DeepNestingIsRefusedWithoutExhaustingTheStack)
{
    // 16,000 levels, far past the limit; bracketsInText is 200 brackets inside a string value,
    // which must not count.
    const std::string deep (16000, '[');
    const std::string bracketsInText (200, '[');

    // The outer object is one level, so 31 brackets inside it make 32 levels, accepted, and 32
    // make 33, refused; the case past the limit nests an object, an array, an object and 40
    // brackets, 43 levels.
    const struct { std::string body; const char* latest; const char* what; } cases[] = {
        { std::string (16384, '['), "", "nothing but brackets" },
        { std::string (8000, '[') + std::string (8000, ']'), "", "brackets closed again" },
        { R"({"latest":"1.4.0","x":)" + deep, "", "deep value after a good version" },
        { R"({"latest":"1.4.0","x":[{"y":)" + std::string (40, '[') + std::string (40, ']') + "}]}", "", "past the limit" },
        { R"(["]]]]]]]]]]",)" + deep, "", "closing brackets hidden in a string" },
        { R"(['"',)" + deep, "", "a double quote inside a single-quoted string" },
        { R"({"latest":"1.4.0","x":)" + std::string (31, '[') + std::string (31, ']') + "}", "1.4.0", "32 levels: the limit" },
        { R"({"latest":"1.4.0","x":)" + std::string (32, '[') + std::string (32, ']') + "}", "", "33 levels" },
        { R"({"latest":"1.4.0","x":"\")" + deep + R"("})", "1.4.0", "after an escaped quote the brackets are still text" },
        { R"({"latest":"1.4.0","notes":")" + bracketsInText + R"(","x":[[[[[[[[]]]]]]]]})", "1.4.0", "brackets in text, shallow nesting" },
        { R"({"latest":"1.4.0","notes":"a\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})", "1.4.0", "escaped quote inside text" },
        { R"({"latest":"1.4.0","download":{"linux":"https://x/y.deb"}})", "1.4.0", "the service's own nesting" },
    };

    for (const auto& c : cases)
    {
        UpdateInfo info;
        // The parse runs on the small stack, so recursing into a deep case would crash the test
        // rather than just fail it; the helper must also report that its thread was made.
        ASSERT_TRUE (runOnSmallStack ([&] { info = parseAnswer (juce::String::fromUTF8 (c.body.c_str()), "orlix-eq", "1.3.0"); }));
        EXPECT_EQ (info.latestVersion, c.latest) << c.what;
        // Product and current version come from the arguments even when the answer is refused.
        EXPECT_EQ (info.product, "orlix-eq") << c.what;
        EXPECT_EQ (info.currentVersion, "1.3.0") << c.what;
    }
}

TEST_F (UpdateCheckerTest, ConsecutiveFailuresDoubleTheWaitUpToSixHours)
{
    makeChecker();
    // Every thread start is refused, so each check fails at once without a request; no server is
    // served, so the checker is configured with the fixture's fallback address.
    auto seams = fakeSeams();
    seams.startThread = [] (std::thread&, std::function<void()>) { return false; };
    checker->setSeams (seams);

    const juce::int64 minute = 60000;
    // The wait doubles from one minute until the next doubling, 512 minutes or 30,720,000 ms,
    // would pass six hours, 21,600,000 ms; from the tenth failure on it stays at that cap.
    const juce::int64 expectedDelays[] = { 1 * minute, 2 * minute, 4 * minute, 8 * minute, 16 * minute,
                                           32 * minute, 64 * minute, 128 * minute, 256 * minute,
                                           21600000, 21600000, 21600000 };

    for (size_t i = 0; i < std::size (expectedDelays); ++i)
    {
        // A worker that cannot start counts as a failed check.
        EXPECT_FALSE (checker->checkIfDue());
        EXPECT_FALSE (checker->isRunning());

        const auto backOff = checker->getBackOff();
        EXPECT_EQ (backOff.failures, (int) i + 1);
        EXPECT_EQ (backOff.nextAllowedMs, steadyNow.load() + expectedDelays[i] + expectedJitter (expectedDelays[i])) << i;

        // One millisecond early is not due and leaves the failure count alone; at exactly
        // nextAllowedMs the next round's check goes ahead.
        steadyNow = backOff.nextAllowedMs - 1;
        EXPECT_FALSE (checker->checkIfDue());
        EXPECT_EQ (checker->getBackOff().failures, (int) i + 1) << "not due yet: nothing happened";
        steadyNow = backOff.nextAllowedMs;
    }

    // Six more failures after twelve would make 18, but the count is expected to stay at 16.
    for (int i = 0; i < 6; ++i)
    {
        checker->checkIfDue();
        steadyNow = checker->getBackOff().nextAllowedMs;
    }

    EXPECT_EQ (checker->getBackOff().failures, 16) << "the count stops at 16";
}

// The watchdog's thread can fail to start as well: then no request is made and
// the check counts as failed, rather than running unguarded.
TEST_F (UpdateCheckerTest, AWatchdogThatCannotStartFailsTheCheck)
{
    serve (answer (200, R"({"latest":"1.4.0"})"));
    makeChecker();

    std::atomic<int> starts { 0 };
    auto seams = fakeSeams();
    // Starts the worker on a real thread and refuses the second start; the checker is expected to
    // give up before sending any request.
    seams.startThread = [&] (std::thread& thread, std::function<void()> body)
    {
        if (++starts == 2)   // the first is the worker, the second its watchdog
            return false;

        thread = std::thread (std::move (body));
        return true;
    };
    checker->setSeams (seams);

    EXPECT_FALSE (runCheck());
    EXPECT_EQ (starts.load(), 2);
    // Zero requests shows the worker made none once its watchdog failed to start.
    EXPECT_EQ (server->requestCount(), 0u);
    EXPECT_EQ (checker->getBackOff().failures, 1);
    EXPECT_EQ (checker->getBackOff().nextAllowedMs, steadyNow.load() + 60000 + expectedJitter (60000));
    EXPECT_TRUE (checker->getInfo().latestVersion.isEmpty());
}

TEST_F (UpdateCheckerTest, ThreeFailuresThenASuccessClearsTheBackOff)
{
    std::atomic<bool> healthy { false };
    serve ([&] (LoopbackHttpServer::Connection& c, const RecordedRequest&)
    {
        if (healthy)
            c.respond (200, R"({"latest":"1.4.0"})");
        else
            c.respond (503, "");
    });
    makeChecker();

    // Three 503 answers double the wait from one to two to four minutes; moving the steady clock
    // to exactly nextAllowedMs makes the next check due.
    for (juce::int64 delay : { 60000, 120000, 240000 })
    {
        EXPECT_FALSE (runCheck());
        EXPECT_EQ (checker->getBackOff().nextAllowedMs, steadyNow.load() + delay + expectedJitter (delay));
        steadyNow = checker->getBackOff().nextAllowedMs;
    }

    healthy = true;
    EXPECT_TRUE (runCheck());
    EXPECT_EQ (checker->getBackOff().failures, 0);
    // A success clears both the count and the time, not only the count.
    EXPECT_EQ (checker->getBackOff().nextAllowedMs, 0);
}

TEST_F (UpdateCheckerTest, DueOnceADayByTheStoredCheckTime)
{
    const juce::int64 hour = 3600000;
    serve (answer (200, R"({"latest":"1.4.0"})"));

    // Exactly 24 hours after the stored time is the first due moment; a stored time in the future
    // is due at once instead of waiting for the clock to catch up.
    const struct { juce::int64 checkedAgoMs; bool due; const char* what; } cases[] = {
        { 23 * hour, false, "23 hours ago" },
        { 24 * hour, true,  "24 hours ago" },
        { 30 * hour, true,  "30 hours ago" },
        { -1 * hour, true,  "an hour in the future: the clock was moved back" },
    };

    for (const auto& c : cases)
    {
        // Each pass writes the stored check time straight to the settings file, then makes a
        // checker that reads it at configure.
        ASSERT_TRUE (loom3::ui::detail::SharedSettingsFile().setValue (key ("checkedAt"), juce::String (wallNow.load() - c.checkedAgoMs)));
        makeChecker();
        EXPECT_EQ (checker->checkIfDue(), c.due) << c.what;
        // Lets a started check end before the next pass rewrites the stored time.
        checker->waitForWorker();
    }

    // Without a product or version nothing is ever due.
    checker = std::make_shared<Checker>();
    checker->configure ({}, version, server->url());
    EXPECT_FALSE (checker->checkIfDue());
    checker->configure (product, {}, server->url());
    EXPECT_FALSE (checker->checkIfDue());
}

TEST_F (UpdateCheckerTest, TheEnvironmentSwitchAndTheSettingStopChecks)
{
    serve (answer (200, R"({"latest":"1.4.0"})"));
    makeChecker();

    // Any value, even empty or "0", is expected to stop checks: the variable being set is what
    // counts.
    for (const char* value : { "", "0", "1" })
    {
        ScopedEnvironmentVariable off ("CORVELL_NO_UPDATE_CHECK", std::string (value));
        EXPECT_FALSE (checker->checkIfDue()) << "\"" << value << "\"";
    }

    auto settings = loom3::ui::detail::SharedSettingsFile::getShared();
    // The setting is expected to take effect on this same checker, both off here and back on
    // below, without making a new one.
    settings->setCheckForUpdates (false);
    EXPECT_FALSE (checker->checkIfDue());
    EXPECT_EQ (server->requestCount(), 0u);

    settings->setCheckForUpdates (true);
    EXPECT_TRUE (runCheck());
    EXPECT_EQ (server->requestCount(), 1u);
}

TEST_F (UpdateCheckerTest, OneCheckAtATime)
{
    serve ([] (LoopbackHttpServer::Connection& c, const RecordedRequest&) { c.neverAnswer(); });
    // A 400 ms watchdog ends the never-answered request, so waitForWorker below returns without
    // the server ever answering.
    makeChecker (400);

    ASSERT_TRUE (checker->checkIfDue());
    EXPECT_TRUE (checker->isRunning());
    // Refused while the first check runs; the server records a single request.
    EXPECT_FALSE (checker->checkIfDue());
    checker->waitForWorker();
    EXPECT_EQ (server->requestCount(), 1u);
}

// The watchdog cancels a request that takes too long; the same in full (12 s)
// is in the slow suite.
TEST_F (UpdateCheckerTest, TheWatchdogCancelsSilentAndDrippingServers)
{
    const struct { LoopbackHttpServer::Handler handler; const char* what; } cases[] = {
        { [] (LoopbackHttpServer::Connection& c, const RecordedRequest&) { c.neverAnswer(); }, "accepts and never answers" },
        { [] (LoopbackHttpServer::Connection& c, const RecordedRequest&) { c.drip (5); }, "drips bytes slowly" },
    };

    for (const auto& c : cases)
    {
        serve (c.handler);
        // A 500 ms watchdog: the check must last about that long, showing the watchdog ended it
        // rather than an early error, and stay well under 3 s, showing the dripped bytes did not
        // keep the request alive.
        makeChecker (500);

        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE (runCheck()) << c.what;
        const auto seconds = secondsSince (start);

        EXPECT_GE (seconds, 0.45) << c.what;
        EXPECT_LT (seconds, 3.0) << c.what;
        EXPECT_EQ (checker->getBackOff().failures, 1) << c.what;
        EXPECT_TRUE (checker->getInfo().latestVersion.isEmpty()) << c.what;
    }
}

TEST_F (UpdateCheckerTest, TheLastHolderLettingGoCancelsARequestInFlight)
{
    serve ([] (LoopbackHttpServer::Connection& c, const RecordedRequest&) { c.drip (5); });
    makeChecker();

    ASSERT_TRUE (checker->checkIfDue());
    // Waits until the request reaches the server, so the reset below happens with the stream open
    // and bytes dripping.
    ASSERT_TRUE (server->waitForRequests (1, 3000));
    orlix::test::pumpMessages (100);

    std::weak_ptr<Checker> weak = checker;
    const auto start = std::chrono::steady_clock::now();
    // Dropping the only holder is expected to destroy the checker right here, cancelling the
    // request within 3 s and storing nothing in settings.
    checker.reset();

    EXPECT_TRUE (weak.expired());
    EXPECT_LT (secondsSince (start), 3.0);
    EXPECT_TRUE (home.readSettingsFile().getAllKeys().isEmpty());
}

// A cancel from another thread reaches the stream while the request runs, and
// no longer once the request ends: the stream is unregistered before it is
// destroyed, so a cancel at that moment never touches a stream that is gone.
TEST_F (UpdateCheckerTest, TheStreamIsUnregisteredBeforeItIsDestroyed)
{
    // -1 marks that the handler never looked; the handler runs on the server's thread, which plays
    // the part of another thread looking in while the request runs.
    std::atomic<int> registeredWhileServed { -1 };
    std::atomic<Checker*> current { nullptr };

    serve ([&] (LoopbackHttpServer::Connection& c, const RecordedRequest&)
    {
        if (auto* chk = current.load())
            registeredWhileServed = chk->hasActiveStream() ? 1 : 0;

        c.respond (200, R"({"latest":"1.4.0"})");
    });
    makeChecker();
    current = checker.get();

    int registeredAtTheEnd = -1;
    auto seams = fakeSeams();
    // Runs on the worker just before the stream goes away: the stream must already be
    // unregistered, and a cancel at this point must leave the finished answer in place.
    seams.beforeStreamDestroyed = [&]
    {
        registeredAtTheEnd = checker->hasActiveStream() ? 1 : 0;
        checker->cancel();
    };
    checker->setSeams (seams);

    EXPECT_TRUE (runCheck()) << "a cancel after the answer was read changes nothing";
    EXPECT_EQ (registeredWhileServed.load(), 1);
    EXPECT_EQ (registeredAtTheEnd, 0);
    EXPECT_FALSE (checker->hasActiveStream());
    EXPECT_EQ (checker->getInfo().latestVersion, "1.4.0");
}

TEST_F (UpdateCheckerTest, TheWorkerRunsAtTheLowestPriority)
{
    serve (answer (200, R"({"latest":"1.4.0"})"));
    makeChecker();

    // Reads the nice value of the calling thread alone: on Linux, getpriority with PRIO_PROCESS
    // and a thread id from gettid applies to that one thread.
    const auto niceOfThisThread = [] { return ::getpriority (PRIO_PROCESS, (id_t) ::syscall (SYS_gettid)); };
    const auto before = niceOfThisThread();
    int workerNice = -100;

    auto seams = fakeSeams();
    // The seam runs on the worker thread, so this samples the worker's nice; 19 is the highest
    // nice value, the lowest priority.
    seams.beforeStreamDestroyed = [&] { workerNice = niceOfThisThread(); };
    checker->setSeams (seams);

    EXPECT_TRUE (runCheck());
    EXPECT_EQ (workerNice, 19);
    EXPECT_EQ (niceOfThisThread(), before) << "only the worker thread is lowered";
}

TEST_F (UpdateCheckerTest, GetterHandsOutOneCheckerUntilTheLastHolderLeft)
{
    // Held only weakly, so it can't keep the checker alive after a and b go.
    std::weak_ptr<Checker> first;
    {
        auto a = Checker::getShared();
        auto b = Checker::getShared();
        EXPECT_EQ (a.get(), b.get());
        first = a;
    }

    EXPECT_TRUE (first.expired());
    // Once the last holder is gone, getShared makes a new checker rather than handing out null.
    EXPECT_NE (Checker::getShared(), nullptr);
}

//==============================================================================
TEST (UpdateVersions, CompareVersions)
{
    // Parts compare as numbers (1.10.0 above 1.9.9), missing parts count as zero (1.3 equals
    // 1.3.0, empty equals 0.0), spaces are ignored, a suffix such as -beta ranks above the plain
    // release, and letters compare as text.
    const struct { const char* a; const char* b; int expected; } cases[] = {
        { "1.10.0", "1.9.9", 1 },
        { "1.9.9", "1.10.0", -1 },
        { "1.3", "1.3.0", 0 },
        { " 1.3.0 ", "1.3", 0 },
        { "1.3.0-beta", "1.3.0", 1 },
        { "1.4.0", "1.3.0", 1 },
        { "2", "10", -1 },
        { "1.3.1", "1.3.1", 0 },
        { "1.3.0.1", "1.3", 1 },
        { "1. 4", "1.3", 1 },
        { "1.a", "1.b", -1 },
        { "", "", 0 },
        { "", "0.0", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (compareVersions (c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST (UpdateNotice, ShowsNewerUndismissedVersions)
{
    const auto info = [] (const char* latest, const char* current)
    {
        UpdateInfo i;
        i.latestVersion = latest;
        i.currentVersion = current;
        return i;
    };

    // A shown notice's key is the raw latest version, even where shortText drops characters from
    // it, as with "9.9.9rm-rf"; a dismissed latest adds a trailing ! and hides it, while a version
    // that is not newer, or a missing one, gives an empty key.
    const struct { UpdateInfo info; const char* dismissed; bool visible; const char* shortText; const char* key; } cases[] = {
        { info ("1.4.0", "1.3.0"), "",      true,  "UPDATE 1.4.0", "1.4.0" },
        { info ("1.4.0", "1.3.0"), "1.4.0", false, "",             "1.4.0!" },
        { info ("1.4.1", "1.3.0"), "1.4.0", true,  "UPDATE 1.4.1", "1.4.1" },
        { info ("1.3.0", "1.3.0"), "",      false, "",             "" },
        { info ("1.2.0", "1.3.0"), "1.2.0", false, "",             "" },
        { info ("", "1.3.0"),      "",      false, "",             "" },
        { info ("1.4.0", ""),      "",      false, "",             "" },
        { info ("9.9.9\"; rm -rf ~ #", "1.3.0"), "", true, "UPDATE 9.9.9rm-rf", "9.9.9\"; rm -rf ~ #" },
        { info ("2.<b>", "1.3.0"), "",      true,  "UPDATE 2.b",   "2.<b>" },
    };

    for (const auto& c : cases)
    {
        const auto notice = computeNotice (c.info, c.dismissed);
        EXPECT_EQ (notice.visible, c.visible) << c.info.latestVersion;
        EXPECT_EQ (notice.shortText, c.shortText) << c.info.latestVersion;
        EXPECT_EQ (notice.key, c.key) << c.info.latestVersion;

        if (c.visible)
            EXPECT_EQ (notice.actionText, "Download " + notice.shortText.fromFirstOccurrenceOf (" ", false, false));
    }

    // Forty repeats of "1." make 80 characters, cut to maxShownVersionLength; the newline, the
    // escape byte and the bracket are dropped, while letters, digits and - _ + . survive.
    EXPECT_EQ (shownVersionText (juce::String::repeatedString ("1.", 40)).length(), maxShownVersionLength);
    EXPECT_EQ (shownVersionText ("1.4.0\n\x1b[31m"), "1.4.031m");
    EXPECT_EQ (shownVersionText ("1.4.0-rc_2+build"), "1.4.0-rc_2+build");
}

TEST_F (UpdateCheckerTest, DismissHidesTheNoticeUntilANewerVersionArrives)
{
    std::atomic<int> answerNumber { 0 };
    serve ([&] (LoopbackHttpServer::Connection& c, const RecordedRequest&)
    {
        c.respond (200, ++answerNumber == 1 ? R"({"latest":"1.4.0"})" : R"({"latest":"1.4.1"})");
    });
    makeChecker();

    checker->dismissLatest();
    EXPECT_TRUE (home.readSettingsFile().getAllKeys().isEmpty()) << "nothing to dismiss yet";

    ASSERT_TRUE (runCheck());
    EXPECT_TRUE (computeNotice (*checker).visible);
    EXPECT_FALSE (isDismissed (*checker));

    checker->dismissLatest();
    EXPECT_TRUE (isDismissed (*checker));
    EXPECT_FALSE (computeNotice (*checker).visible);
    EXPECT_EQ (home.readSettingsFile()[key ("dismissed")], "1.4.0");

    nextDay();
    ASSERT_TRUE (runCheck());
    EXPECT_FALSE (isDismissed (*checker));
    const auto notice = computeNotice (*checker);
    EXPECT_TRUE (notice.visible);
    EXPECT_EQ (notice.shortText, "UPDATE 1.4.1");
    EXPECT_EQ (notice.actionText, "Download 1.4.1");
}

//==============================================================================
TEST (UpdateDownloadPage, AcceptsOnlyPlainWebAddresses)
{
    // Only http or https in any case with a non-empty host pass; a space, quote, shell sign, &,
    // backslash, control character, wildcard, brace or text before the scheme fails, while user
    // info and a port are allowed.
    const struct { const char* address; bool safe; } cases[] = {
        { "https://www.corvellaudio.com/orlix-eq/1.4.0", true },
        { "http://corvellaudio.com/dl?os=linux#top", true },
        { "HTTPS://www.corvellaudio.com/", true },
        { "https://cdn.corvellaudio.com/a%20b/orlix_1.4.0+1~x.deb", true },
        { "https://user@host:8443/path", true },
        { "", false },
        { "https://", false },
        { "https:///path", false },
        { "ftp://corvellaudio.com/x", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "www.corvellaudio.com", false },
        { " https://corvellaudio.com", false },
        { "https://corvellaudio.com/a b", false },
        { "https://corvellaudio.com/\"x", false },
        { "https://corvellaudio.com/'x'", false },
        { "https://corvellaudio.com/`id`", false },
        { "https://corvellaudio.com/$(id)", false },
        { "https://corvellaudio.com/;rm -rf ~", false },
        { "https://corvellaudio.com/a;b", false },
        { "https://corvellaudio.com/?a=1&b=2", false },
        { "https://corvellaudio.com/a|b", false },
        { "https://corvellaudio.com/a>b", false },
        { "https://corvellaudio.com/a\\b", false },
        { "https://corvellaudio.com/a\nb", false },
        { "https://corvellaudio.com/a\tb", false },
        { "https://corvellaudio.com/a*", false },
        { "https://corvellaudio.com/{a,b}", false },
        { "https://corvellaudio.com/!x", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isSafeWebAddress (c.address), c.safe) << c.address;

    // A very long address and a non-ASCII one are refused as well.
    EXPECT_FALSE (isSafeWebAddress ("https://corvellaudio.com/" + juce::String::repeatedString ("a", 2048)));
    EXPECT_FALSE (isSafeWebAddress (juce::String::fromUTF8 ("https://corvellaudio.com/é")));
}

TEST (UpdateDownloadPage, OpensTheReleasePageOrTheMakersDownloads)
{
    const juce::String downloads = juce::String (makerWebSite) + "/downloads";

    // A page that is empty or fails isSafeWebAddress opens the maker's downloads page; in every
    // case here the download address is left unused even though it is a plain address.
    const struct { const char* page; juce::String opened; } cases[] = {
        { "https://www.corvellaudio.com/orlix-eq/1.4.0", "https://www.corvellaudio.com/orlix-eq/1.4.0" },
        { "", downloads },
        { "https://evil.example/$(touch /tmp/x)", downloads },
        { "file:///bin/sh", downloads },
    };

    for (const auto& c : cases)
    {
        UpdateInfo info;
        info.page = c.page;
        info.download = "https://www.corvellaudio.com/should-not-be-used.deb";

        juce::StringArray launched;
        // The launcher is passed in, so nothing is really opened; exactly one address is expected
        // to reach it.
        const bool opened = openDownloadPage (info, [&] (const juce::String& a) { launched.add (a); return true; });

        EXPECT_TRUE (opened);
        ASSERT_EQ (launched.size(), 1) << c.page;
        EXPECT_EQ (launched[0], c.opened) << c.page;
        EXPECT_EQ (downloadPageAddress (info), c.opened);
    }

    UpdateInfo info;
    // A launcher that fails makes openDownloadPage report false; the fallback itself must pass the
    // address check.
    EXPECT_FALSE (openDownloadPage (info, [] (const juce::String&) { return false; }));
    EXPECT_TRUE (isSafeWebAddress (downloads));
}

// The answer comes from the network: bytes that made the decoder or the JSON
// reader misbehave (reading past the block, signed overflow, an assertion).
namespace
{
    // Every byte of a literal, embedded zeros included.
    template <size_t N>
    juce::String decodeLiteral (const char (&bytes)[N]) { return decodeAnswer (bytes, N - 1); }
}

TEST (UpdateAnswer, HostileBytesDecodeToNothingOrToWhatTheySay)
{
    const auto decode = [] (const std::string& bytes) { return decodeAnswer (bytes.data(), bytes.size()); };

    EXPECT_TRUE (decode ("\xEF\xBB\xBF").isEmpty());          // only a byte-order mark
    EXPECT_TRUE (decode ("").isEmpty());
    EXPECT_TRUE (decode ("\xFF").isEmpty());                  // invalid UTF-8
    EXPECT_TRUE (decode ("{\"latest\":\"1.4\xC1\x87\"}").isEmpty());   // an overlong form
    EXPECT_TRUE (decodeLiteral ("{\"latest\":\"1.4.0\"}\x00x").isEmpty());   // a zero byte
    // A zero character in UTF-16 is refused too, not only a zero byte in UTF-8.
    EXPECT_TRUE (decodeLiteral ("\xFF\xFE{\x00\x00\x00}\x00").isEmpty());
    EXPECT_TRUE (decode ("{\"latest\":\"1.4\xC3\"}").isEmpty()); // a sequence cut short
    EXPECT_TRUE (decodeLiteral ("\xFF\xFE\x00\xD8").isEmpty());      // a lone UTF-16 surrogate
    EXPECT_TRUE (decodeLiteral ("\xFF\xFE\x3D\xD8{\x00").isEmpty()); // a high surrogate without its low half
    EXPECT_TRUE (decodeLiteral ("\xFE\xFF").isEmpty());                // only a UTF-16 mark
    EXPECT_EQ (decode ("\xEF\xBB\xBF{}"), "{}");
    EXPECT_EQ (decodeLiteral ("\xFF\xFE{\x00}\x00"), "{}");
    EXPECT_EQ (decodeLiteral ("\xFE\xFF\x00{\x00}"), "{}");
    // The two 16-bit units, stored low byte first, are expected to join into one character beyond
    // the 16-bit range, the same one the four UTF-8 bytes on the right give.
    EXPECT_EQ (decodeLiteral ("\xFF\xFE\x3D\xD8\x00\xDE"), juce::String::fromUTF8 ("\xF0\x9F\x98\x80"));   // a surrogate pair
    EXPECT_EQ (decodeLiteral ("\xFF\xFE{\x00}\x00\x7D"), "{}");     // an odd byte left over is dropped
}

TEST (UpdateAnswer, NumbersAndKeysTheJsonReaderCannotTakeAreRefused)
{
    // Integers of 19 digits or more are refused because they may not fit a 64-bit integer; a
    // number over 32 characters, an exponent over three digits, an empty key or a minus with no
    // digit after it refuses the whole answer.
    const struct { std::string body; const char* latest; const char* what; } cases[] = {
        { R"({"latest":"1.4.0","n":123456789012345678})", "1.4.0", "18 digits fit" },
        { R"({"latest":"1.4.0","n":1234567890123456789})", "", "19 digits may not" },
        { R"({"latest":"1.4.0","n":12345678901234567890})", "", "20 digits" },
        { R"({"latest":"1.4.0","n":-12345678901234567890.5})", "", "a long integer part before a fraction" },
        { R"({"latest":"1.4.0","n":1e9999999999})", "", "a long exponent" },
        { R"({"latest":"1.4.0","n":1e999})", "1.4.0", "three exponent digits" },
        { R"({"latest":"1.4.0","n":0.)" + std::string (40, '1') + "}", "", "a number longer than 32 characters" },
        { R"({"latest":"1.4.0","":1})", "", "an empty key" },
        { R"({"latest":"1.4.0", ""  :"x"})", "", "an empty key with spaces" },
        { R"({"winVersion":"1.4.0","")", "", "an empty key at the end of the text (found by fuzzing)" },
        { R"({"winVersion":"1.4.0","",)", "", "an empty key followed by a comma" },
        { R"({ "" })", "", "an empty key alone" },
        { R"({"latest":"1.4.0","list":["",""],"x":""})", "1.4.0", "empty values in arrays and objects are fine" },
        { R"({"latest":"","version":"1.4"})", "1.4", "an empty value is no key" },
        { R"({"latest":"1.4.0","notes":"12345678901234567890123456789012345678901234567890"})", "1.4.0", "digits in text" },
        { R"({"latest":1.4})", "1.4", "a version given as a number" },
        { R"({"latest":"1.4.0","notes":[1,-C4]})", "", "a minus without a digit (found by fuzzing)" },
        { R"({"latest":"1.4.0","n":-})", "", "a minus alone" },
        { R"({"latest":"1.4.0","n":- 4,"m":-5})", "1.4.0", "a minus before a digit, space between or not" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseAnswer (juce::String::fromUTF8 (c.body.c_str()), "orlix-eq", "1.3.0").latestVersion, c.latest) << c.what;
}

TEST_F (UpdateCheckerTest, ARefusedAnswerIsAFailedCheck)
{
    // A refused answer counts as a failed check even though it holds a good version.
    serve (answer (200, R"({"latest":"1.4.0","n":12345678901234567890})"));
    makeChecker();
    EXPECT_FALSE (runCheck());
    EXPECT_EQ (checker->getBackOff().failures, 1);
    EXPECT_TRUE (checker->getInfo().latestVersion.isEmpty());

    nextDay();
    // Both clocks move a day on, past the daily schedule and the first failure's one-minute
    // back-off alike.
    steadyNow += 86400000;
    // A body that is only a byte-order mark decodes to nothing, which fails as well.
    serve (answer (200, "\xEF\xBB\xBF"));
    makeChecker();
    EXPECT_FALSE (runCheck());
}

// The cache in the settings file is read back as carefully as an answer.
TEST_F (UpdateCheckerTest, CachedValuesPassTheAnswersChecks)
{
    loom3::ui::detail::SharedSettingsFile settings;
    // Stored values go through the same trimming as answers; a checkedAt that is not a whole
    // number, or is too large to fit, reads as 0, never checked.
    ASSERT_TRUE (settings.setValues ({ { key ("latest"), "  1.4.0 " },
                                       { key ("page"), "https://www.corvellaudio.com/orlix" },
                                       { key ("checkedAt"), "12abc" } }));
    makeChecker();
    EXPECT_EQ (checker->getInfo().latestVersion, "1.4.0");
    EXPECT_EQ (checker->getInfo().page, "https://www.corvellaudio.com/orlix");
    EXPECT_EQ (checker->getInfo().checkedAtMs, 0);   // not a number: never checked

    ASSERT_TRUE (settings.setValue (key ("checkedAt"), "99999999999999999999999"));
    makeChecker();
    EXPECT_EQ (checker->getInfo().checkedAtMs, 0);

    // Text that is not valid UTF-8 never gets this far: the file it stands in
    // is set aside as damaged, and the cache starts empty.
    const std::string damaged = "<PROPERTIES><VALUE name=\"updates.orlix-eq.latest\" val=\"1.4\xC3\"/></PROPERTIES>";
    // The checker is let go before the file is replaced; the next checker reads the damaged file
    // at configure.
    checker.reset();
    ASSERT_TRUE (home.settingsFile().replaceWithData (damaged.data(), damaged.size()));
    makeChecker();
    EXPECT_TRUE (checker->getInfo().latestVersion.isEmpty());
    EXPECT_FALSE (corvell::updates::computeNotice (*checker).visible);
    // The damaged file is kept beside the settings file under a .damaged name.
    EXPECT_TRUE (home.settingsFile().getSiblingFile ("CorvellUI.settings.damaged").existsAsFile());

    // Trims the spaces but keeps the non-ASCII letter.
    EXPECT_TRUE (checkedAnswerText (juce::String::fromUTF8 ("  1.4.0\xc3\xa9 ")) == juce::String::fromUTF8 ("1.4.0\xc3\xa9"));
}
