/*
 * Asks a web service whether a newer release of a product exists and turns the answer into an
 * update notice. Checker::checkIfDue decides on the calling thread whether a check is due and
 * starts one worker thread that runs performRequest. That request runs under a Watchdog that
 * cancels it after a delay; the answer is decoded (UTF-8, or UTF-16 with a byte order mark),
 * screened before the JSON reader sees it, and stored in the cache and the shared settings file,
 * followed by a change message. recordResult keeps an exponential back-off after failures;
 * stateLock guards configuration, cache and back-off, and streamLock guards the worker record and
 * its open stream.
 */
#include "toolkit/UpdateChecker.h"

#include "toolkit/Platform.h"

#include "core/UntrustedXml.h"

#include <chrono>
#include <cstring>

namespace corvell::updates
{
    namespace
    {
        constexpr juce::int64 checkIntervalMs = 86400000;   // one day
        constexpr juce::int64 firstBackOffMs = 60000;
        constexpr juce::int64 longestBackOffMs = 21600000;  // six hours
        constexpr int maxFailures = 16;
        constexpr int connectionTimeoutMs = 5000;
        constexpr int maxRedirects = 2;
        constexpr int readPieceBytes = 1024;
        constexpr int maxAddressLength = 2048;

        // Making a thread can throw std::system_error; this turns that into false, so callers
        // record a failed check instead of unwinding.
        bool startStdThread (std::thread& thread, std::function<void()> body)
        {
            try
            {
                thread = std::thread (std::move (body));
                return true;
            }
            catch (...)
            {
                return false;
            }
        }

        // A text, number or boolean as trimmed text.  An object or array has
        // no text of its own (the framework would give a placeholder with a
        // memory address), so it counts as no value.
        juce::String textOf (const juce::var& value)
        {
            if (value.isObject() || value.isArray() || value.isBinaryData() || value.isMethod())
                return {};

            return checkedAnswerText (value.toString());
        }

        bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

        // What the framework's JSON reader must never see.  Besides nesting
        // deeper than maxDepth (it recurses once per level), a minus sign
        // without a digit after it, a number whose
        // integer part has more digits than a 64-bit integer holds (it adds
        // them up in one, past overflow), an exponent that its reader adds up
        // in an int, a very long number, and an empty key (an identifier it
        // asserts on, even before it looks for the colon).  Strings are
        // skipped as the reader reads them (double or single quotes, a
        // backslash escaping the next character).
        bool isReadableJson (const juce::String& text, int maxDepth)
        {
            // Open brackets and braces, innermost last; a key is expected
            // right after "{" and after a "," directly inside an object.
            juce::juce_wchar open[64] = {};
            int depth = 0;
            bool expectKey = false;
            auto p = text.getCharPointer();

            // One pass over the text that tracks only nesting, where a key belongs, strings and
            // numbers; letters, colons and other characters pass unchecked.
            while (! p.isEmpty())
            {
                const auto c = *p;

                if (juce::CharacterFunctions::isWhitespace (c))
                {
                    ++p;
                    continue;
                }

                // A key is expected only for the very next token; whatever that token is, the
                // expectation ends with it.
                const bool keyHere = expectKey;
                expectKey = false;

                if (c == '"' || c == '\'')
                {
                    const auto quote = c;
                    const auto start = ++p;

                    // A backslash consumes the character after it, so an escaped quote does not
                    // end the string.
                    while (! p.isEmpty() && *p != quote)
                        if (*p++ == '\\' && ! p.isEmpty())
                            ++p;

                    // An empty key where a key belongs, as in {"": 1}, is refused.
                    if (keyHere && p == start)
                        return false;

                    if (p.isEmpty())
                        return true;   // unterminated: the reader refuses it itself

                    ++p;
                    continue;
                }

                if (c == '-' || isDigit (c))
                {
                    // The reader takes a minus (and any space after it) as the
                    // start of a number and asserts on anything but a digit next.
                    if (c == '-')
                    {
                        // Looks past spaces as the reader does: "- 5" passes, while "-x" or a "-"
                        // at the very end (whose next character is the terminator) is refused.
                        auto next = p + 1;
                        while (! next.isEmpty() && juce::CharacterFunctions::isWhitespace (*next))
                            ++next;

                        if (! isDigit (*next))
                            return false;
                    }

                    int length = 0, integerDigits = 0, exponentDigits = 0;
                    bool inFraction = false, inExponent = false;

                    // Counts the parts of the run of number characters; for "12.5e+300" the length
                    // is 9, the integer digits 2 and the exponent digits 3. The scan stops at the
                    // first other character, which the outer loop reads next.
                    for (; ! p.isEmpty(); ++p, ++length)
                    {
                        const auto d = *p;

                        if (isDigit (d))
                        {
                            if (inExponent)          ++exponentDigits;
                            else if (! inFraction)   ++integerDigits;
                        }
                        else if (d == '.')             inFraction = true;
                        else if (d == 'e' || d == 'E') inExponent = true;
                        else if (d != '-' && d != '+') break;
                    }

                    if (length > maxAnswerNumberLength || integerDigits > maxAnswerIntegerDigits
                        || exponentDigits > maxAnswerExponentDigits)
                        return false;

                    continue;
                }

                if (c == '{' || c == '[')
                {
                    // Bounded both by the caller's limit and by the 64 slots of open, so open is
                    // never written past its end.
                    if (depth >= maxDepth || depth >= (int) std::size (open))
                        return false;

                    open[depth++] = c;
                    expectKey = (c == '{');
                }
                else if (c == '}' || c == ']')
                {
                    // A stray closer leaves depth at zero instead of negative, so open is never
                    // read below its start.
                    depth = juce::jmax (0, depth - 1);
                }
                else if (c == ',')
                {
                    // After a comma a key is expected only when the innermost open bracket is a
                    // brace, so {"a":1,"":2} is caught while an empty string in an array is not.
                    expectKey = depth > 0 && open[depth - 1] == '{';
                }

                ++p;
            }

            return true;
        }

        // UTF-16 code units to text; false for a lone surrogate.
        bool appendUtf16 (juce::String& out, const juce::uint8* bytes, size_t numBytes, bool bigEndian)
        {
            juce::Array<juce::juce_wchar> chars;
            // Builds code unit i from bytes 2i and 2i+1 in the given order: bytes 0x00 0x41 give
            // 0x0041 big-endian and 0x4100 little-endian.
            const auto unitAt = [&] (size_t i)
            {
                return bigEndian ? (juce::uint32) ((bytes[2 * i] << 8) | bytes[2 * i + 1])
                                 : (juce::uint32) ((bytes[2 * i + 1] << 8) | bytes[2 * i]);
            };

            // The division drops an odd trailing byte.
            const auto numUnits = numBytes / 2;

            for (size_t i = 0; i < numUnits; ++i)
            {
                const auto unit = unitAt (i);

                // A high surrogate must be followed by a low one; the pair D83D DE00 combines to
                // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                if (unit >= 0xd800 && unit < 0xdc00)
                {
                    if (i + 1 >= numUnits)
                        return false;

                    const auto low = unitAt (++i);
                    if (low < 0xdc00 || low >= 0xe000)
                        return false;

                    chars.add ((juce::juce_wchar) (0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00)));
                }
                else if (unit >= 0xdc00 && unit < 0xe000)
                {
                    // A low surrogate with no high surrogate before it.
                    return false;
                }
                else
                {
                    chars.add ((juce::juce_wchar) unit);
                }
            }

            // A zero character would end the built string early and silently cut the text.
            if (chars.contains (0))
                return false;

            // The terminator lets CharPointer_UTF32 find where the text ends.
            chars.add (0);
            out = juce::String (juce::CharPointer_UTF32 (chars.getRawDataPointer()));
            return true;
        }
    }

    juce::String checkedAnswerText (const juce::String& text)
    {
        const auto* utf8 = text.toRawUTF8();
        // The limit counts bytes of the UTF-8 form, so text of multi-byte characters reaches
        // maxAnswerBytes with fewer characters.
        const auto numBytes = std::strlen (utf8);

        if (numBytes > (size_t) maxAnswerBytes || ! UntrustedXml::isWellFormedUtf8 (utf8, numBytes))
            return {};

        return text.trim();
    }

    juce::String decodeAnswer (const void* data, size_t numBytes)
    {
        // The read loop in performRequest stops only once the block has reached maxAnswerBytes,
        // and its last read can add up to readPieceBytes more, so that much slack is allowed here.
        if (data == nullptr || numBytes == 0 || numBytes > (size_t) maxAnswerBytes + readPieceBytes)
            return {};

        // A terminated copy: nothing below reads past the answer.
        juce::HeapBlock<juce::uint8> copy (numBytes + 4, true);
        std::memcpy (copy.get(), data, numBytes);
        const auto* bytes = copy.get();

        // A UTF-16 byte order mark, FE FF for big-endian or FF FE for little-endian, picks the
        // decoder, and the two mark bytes are skipped.
        const bool utf16Big = numBytes >= 2 && bytes[0] == 0xfe && bytes[1] == 0xff;
        const bool utf16Little = numBytes >= 2 && bytes[0] == 0xff && bytes[1] == 0xfe;

        if (utf16Big || utf16Little)
        {
            juce::String text;
            return appendUtf16 (text, bytes + 2, numBytes - 2, utf16Big) ? text : juce::String();
        }

        auto* start = reinterpret_cast<const char*> (bytes);
        auto length = numBytes;

        // A UTF-8 byte order mark is dropped so the text starts after it.
        if (length >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
        {
            start += 3;
            length -= 3;
        }

        // Well-formed UTF-8 only (JSON has no place for a zero byte either:
        // the text would end there).
        if (length == 0 || ! UntrustedXml::isWellFormedUtf8 (start, length))
            return {};

        return juce::String::fromUTF8 (start, (int) length);
    }

    UpdateInfo parseAnswer (const juce::String& body, const juce::String& product, const juce::String& version)
    {
        UpdateInfo info;
        info.product = product;
        info.currentVersion = version;

        // The JSON reader goes one call deeper per level of nesting (the
        // service's answer nests two levels) and trusts its numbers and keys:
        // an answer it cannot read safely is no answer.
        if (! isReadableJson (body, maxAnswerNesting))
            return info;

        const auto json = juce::JSON::parse (body);

        // Anything but a JSON object leaves info with only the product and current version set.
        if (json.getDynamicObject() == nullptr)
            return info;

        // The first of these keys with a non-empty text value wins; if none has one, latestVersion
        // stays empty and performRequest counts the answer as a failure.
        for (auto* key : { "latest", "winVersion", "version" })
        {
            info.latestVersion = textOf (json.getProperty (key, {}));

            if (info.latestVersion.isNotEmpty())
                break;
        }

        info.page = textOf (json.getProperty ("page", {}));
        // When "download" is not an object, getProperty on it yields the empty default, so
        // download ends up empty.
        info.download = textOf (json.getProperty ("download", {}).getProperty (platformName, {}));
        return info;
    }

    //==============================================================================
    Watchdog::Watchdog (int delayMs, std::function<void()> action, const ThreadStarter& start)
    {
        // The deadline is fixed once, so spurious wake-ups of the wait do not stretch it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (delayMs);

        std::function<void()> body = [this, deadline, action = std::move (action)]
        {
            {
                std::unique_lock<std::mutex> lock (mutex);

                // wait_until returns true when cancel set the flag before the deadline, and the
                // action is then skipped; otherwise the action runs after the lock is released, so
                // it never holds mutex.
                if (condition.wait_until (lock, deadline, [this] { return cancelled; }))
                    return;
            }

            if (action)
                action();
        };

        // With startStdThread, a failed start leaves thread unjoinable and the action never runs.
        if (start)
            start (thread, std::move (body));
        else
            startStdThread (thread, std::move (body));
    }

    Watchdog::~Watchdog()
    {
        cancel();
    }

    void Watchdog::cancel()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            cancelled = true;
        }

        condition.notify_all();

        // std::thread throws when a thread joins itself, so a cancel running on the watchdog's own
        // thread only sets the flag and wakes the wait.
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
            thread.join();
    }

    //==============================================================================
    ScopedActiveStream::ScopedActiveStream (juce::CriticalSection& l, juce::WebInputStream*& a, juce::WebInputStream& stream)
        : lock (l), active (a)
    {
        // Published under the lock that Checker::cancel takes, so cancel sees either no stream or
        // one still alive.
        const juce::ScopedLock sl (lock);
        active = &stream;
    }

    ScopedActiveStream::~ScopedActiveStream()
    {
        const juce::ScopedLock sl (lock);
        active = nullptr;
    }

    //==============================================================================
    class Checker::ExitListener : public juce::WebInputStream::Listener
    {
    public:
        explicit ExitListener (CheckThread& w) : worker (w) {}

        bool postDataSendProgress (juce::WebInputStream&, int, int) override
        {
            // Answers false once the worker is cancelled, which tells the stream to stop sending.
            return ! worker.cancelled.load();
        }

    private:
        CheckThread& worker;
    };

    //==============================================================================
    std::shared_ptr<Checker> Checker::getShared()
    {
        static std::atomic<int> flag { 0 };
        static std::weak_ptr<Checker> cache;

        return loom3::ui::detail::getOrCreateShared (flag, cache, [] { return std::make_shared<Checker>(); });
    }

    Checker::Checker()
        : settings (loom3::ui::detail::SharedSettingsFile::getShared())
    {
    }

    Checker::~Checker()
    {
        // Cancel first so a running request stops at its next check, then join so no worker still
        // uses this object.
        cancel();
        joinWorker();
    }

    void Checker::configure (juce::String newProduct, juce::String newVersion, juce::String newEndpoint)
    {
        const juce::ScopedLock sl (stateLock);
        product = std::move (newProduct);
        currentVersion = std::move (newVersion);
        endpoint = std::move (newEndpoint);
        // Runs with stateLock held; settingsKey locks it again, which juce::CriticalSection allows
        // on the same thread.
        loadCachedInfo();
    }

    void Checker::loadCachedInfo()
    {
        // Another instance or program may have checked since the file was read.
        settings->reload();

        cache = {};
        cache.product = product;
        cache.currentVersion = currentVersion;
        // Whatever the file holds passes the checks a fresh answer passes.
        cache.latestVersion = checkedAnswerText (settings->getString (settingsKey ("latest")));
        cache.page = checkedAnswerText (settings->getString (settingsKey ("page")));
        cache.download = checkedAnswerText (settings->getString (settingsKey ("download")));

        const auto checkedAt = checkedAnswerText (settings->getString (settingsKey ("checkedAt"), "0"));
        // Only plain digit strings of up to 18 digits are read, and those always fit in a 64-bit
        // integer; anything else, such as "-5" or "12a", becomes 0, which isDue treats as never
        // checked.
        cache.checkedAtMs = checkedAt.isNotEmpty() && checkedAt.length() <= 18 && checkedAt.containsOnly ("0123456789")
                                ? checkedAt.getLargeIntValue() : 0;
    }

    juce::String Checker::settingsKey (const juce::String& suffix) const
    {
        const juce::ScopedLock sl (stateLock);
        // Keys include the product, so products sharing the settings file keep separate results
        // and dismissals.
        return keyPrefix + product + "." + suffix;
    }

    UpdateInfo Checker::getInfo() const
    {
        const juce::ScopedLock sl (stateLock);
        return cache;
    }

    Checker::BackOff Checker::getBackOff() const
    {
        const juce::ScopedLock sl (stateLock);
        return { nextAllowedMs, failures };
    }

    bool Checker::hasActiveStream() const
    {
        const juce::ScopedLock sl (streamLock);
        return activeStream != nullptr;
    }

    void Checker::setSeams (Seams newSeams)
    {
        // The worker reads seams outside stateLock, so they may be replaced only while no check
        // runs.
        jassert (! running.load());
        const juce::ScopedLock sl (stateLock);
        seams = std::move (newSeams);
    }

    juce::int64 Checker::nowMs() const
    {
        if (seams.steadyNowMs)
            return seams.steadyNowMs();

        return std::chrono::duration_cast<std::chrono::milliseconds> (
                   std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    juce::int64 Checker::wallNowMs() const
    {
        return seams.wallNowMs ? seams.wallNowMs() : juce::Time::currentTimeMillis();
    }

    bool Checker::isDue() const
    {
        const juce::ScopedLock sl (stateLock);

        if (product.isEmpty() || currentVersion.isEmpty())
            return false;

        // A last check in the future means the clock was moved back: due.
        const auto sinceLastCheck = wallNowMs() - cache.checkedAtMs;
        // checkedAtMs is wall-clock time because it is stored in the file and compared on later
        // runs; checked at 1000 with the wall clock at 86401000, the interval has passed.
        const bool dayPassed = cache.checkedAtMs <= 0 || sinceLastCheck >= checkIntervalMs || sinceLastCheck < 0;

        // The back-off uses the steady clock and lives only in this object; a nextAllowedMs of
        // zero or less means no back-off.
        return dayPassed && (nextAllowedMs <= 0 || nowMs() >= nextAllowedMs);
    }

    bool Checker::checkIfDue()
    {
        if (loom3::platform::hasEnvironmentVariable ("CORVELL_NO_UPDATE_CHECK"))
            return false;

        if (! settings->getCheckForUpdates())
            return false;

        if (running.load())
            return false;

        if (! isDue())
            return false;

        // The previous worker has already ended its check, so this join waits only for its thread
        // to exit and frees its record before a new one takes its place.
        joinWorker();

        auto worker = std::make_unique<CheckThread>();
        auto* workerPtr = worker.get();
        {
            // Registered before it starts, so a cancel from another thread can reach the worker
            // from its first moment.
            const juce::ScopedLock sl (streamLock);
            thread = std::move (worker);
        }

        // Set before the thread starts, so this line can never overwrite the worker's own running
        // = false at its end.
        running = true;

        std::function<void()> body = [this, workerPtr] { runCheck (*workerPtr); };
        workerPtr->started = seams.startThread ? seams.startThread (workerPtr->thread, std::move (body))
                                               : startStdThread (workerPtr->thread, std::move (body));

        // A thread that never started counts as a failed check, so the back-off applies to the
        // next attempt.
        if (! workerPtr->started)
        {
            running = false;
            recordResult (false);
            return false;
        }

        return true;
    }

    void Checker::joinWorker()
    {
        // The worker stays registered while it is joined, so that a cancel
        // (the watchdog's or another thread's) still reaches it.
        CheckThread* current = nullptr;
        {
            // The pointer is read under streamLock, but the join happens outside it: the worker
            // takes streamLock itself when it registers its stream, so joining while holding it
            // would deadlock.
            const juce::ScopedLock sl (streamLock);
            current = thread.get();
        }

        if (current != nullptr && current->thread.joinable())
            current->thread.join();

        std::unique_ptr<CheckThread> finished;
        {
            const juce::ScopedLock sl (streamLock);
            // The record is moved out under the lock and deleted when finished goes out of scope,
            // after the lock is released.
            finished = std::move (thread);
        }
    }

    void Checker::waitForWorker()
    {
        joinWorker();
    }

    void Checker::runCheck (CheckThread& worker)
    {
        loom3::platform::setCurrentThreadToLowestPriority();

        bool ok = false;

        // Any exception from the request counts as a failed check instead of ending the thread.
        try
        {
            ok = performRequest (worker);
        }
        catch (...)
        {
            ok = false;
        }

        // The result is recorded before running drops, so a caller that sees running false also
        // sees the updated back-off.
        recordResult (ok);
        running = false;
    }

    bool Checker::performRequest (CheckThread& worker)
    {
        juce::String requestProduct, requestVersion, requestEndpoint;
        int watchdogDelay = updates::watchdogDelayMs;
        ThreadStarter startThread;
        {
            // A snapshot: a configure call during the request does not change what is asked for.
            const juce::ScopedLock sl (stateLock);
            requestProduct = product;
            requestVersion = currentVersion;
            requestEndpoint = endpoint;
            watchdogDelay = seams.watchdogDelayMs;
            startThread = seams.startThread;
        }

        const auto url = juce::URL (requestEndpoint)
                             .withParameter ("product", requestProduct)
                             .withParameter ("platform", platformName)
                             .withParameter ("version", requestVersion);

        // false makes this a GET request.
        auto stream = std::make_unique<juce::WebInputStream> (url, false);
        stream->withExtraHeaders ("Accept: application/json")
               .withConnectionTimeout (connectionTimeoutMs)
               .withNumRedirectsToFollow (maxRedirects);

        juce::MemoryBlock bytes;
        bool cancelled = false;
        {
            // Unregisters the stream before it is destroyed below, so a cancel
            // from another thread never reaches a stream that is gone.
            ScopedActiveStream registration (streamLock, activeStream, *stream);
            // Once watchdogDelay passes, the watchdog calls Checker::cancel, which cancels this
            // stream and sets the worker's flag that ends the read loop.
            Watchdog watchdog (watchdogDelay, [this] { cancel(); }, startThread);

            ExitListener listener (worker);

            // Without its watchdog no request is made: the check fails.
            if (watchdog.isRunning()
                && ! worker.cancelled.load()
                && stream->connect (&listener)
                && stream->getStatusCode() == 200)
            {
                char piece[readPieceBytes];
                int lastRead = 1;

                // Reading stops at maxAnswerBytes, on cancel, or when a read returns zero or less;
                // the last piece may take the block up to readPieceBytes past the limit.
                while (bytes.getSize() < (size_t) maxAnswerBytes && ! worker.cancelled.load() && lastRead > 0)
                {
                    lastRead = stream->read (piece, readPieceBytes);

                    if (lastRead > 0)
                        bytes.append (piece, (size_t) lastRead);
                }
            }

            // Waits for a watchdog that is already firing, so cancelled, read next, includes its
            // cancel.
            watchdog.cancel();
            cancelled = worker.cancelled.load();
        }

        // This hook runs after the stream is unregistered and before it is destroyed.
        if (seams.beforeStreamDestroyed)
            seams.beforeStreamDestroyed();

        stream.reset();

        // A cancelled request counts as failed even when bytes arrived.
        if (cancelled || bytes.isEmpty())
            return false;

        auto info = parseAnswer (decodeAnswer (bytes.getData(), bytes.getSize()), requestProduct, requestVersion);

        if (info.latestVersion.isEmpty())
            return false;

        info.checkedAtMs = wallNowMs();

        {
            const juce::ScopedLock sl (stateLock);
            cache = info;
        }

        // All four values go to the file in one setValues call, and listeners hear of the change
        // only after cache and file both hold the answer.
        settings->setValues ({ { settingsKey ("latest"), info.latestVersion },
                               { settingsKey ("page"), info.page },
                               { settingsKey ("download"), info.download },
                               { settingsKey ("checkedAt"), juce::String (info.checkedAtMs) } });
        sendChangeMessage();
        return true;
    }

    void Checker::recordResult (bool ok)
    {
        const juce::ScopedLock sl (stateLock);

        if (ok)
        {
            failures = 0;
            nextAllowedMs = 0;
            return;
        }

        // The back-off doubles per failure: n = 0 gives 60000 ms, n = 3 gives 480000 ms, n = 9
        // gives 30720000 ms, capped to 21600000. Capping the shift at 9 and failures at 16 keeps
        // the shift from overflowing.
        const auto n = failures;
        failures = juce::jmin (n + 1, maxFailures);

        const auto delay = juce::jmin (firstBackOffMs << juce::jmin (n, 9), longestBackOffMs);
        auto random = seams.jitterSeed.has_value() ? juce::Random (*seams.jitterSeed) : juce::Random();
        // nextInt (delay / 4 + 1) draws from 0 to delay / 4 inclusive, so up to 15000 ms more
        // after the first failure; a jitterSeed from the seams makes the draw repeatable.
        const auto jitter = (juce::int64) random.nextInt ((int) (delay / 4 + 1));

        nextAllowedMs = nowMs() + delay + jitter;
    }

    void Checker::cancel()
    {
        const juce::ScopedLock sl (streamLock);

        // Acts once per worker: a later cancel finds the flag set and leaves the stream alone.
        if (thread != nullptr && ! thread->cancelled.load())
        {
            // streamLock also guards the stream's registration, and performRequest destroys the
            // stream only after unregistering it, so the stream is still alive while it is
            // cancelled here.
            if (activeStream != nullptr)
                activeStream->cancel();

            thread->cancelled = true;
        }
    }

    void Checker::dismissLatest()
    {
        const auto info = getInfo();

        // Nothing is stored while no latest version is known.
        if (info.latestVersion.isNotEmpty())
            settings->setValue (settingsKey ("dismissed"), info.latestVersion);
    }

    juce::String Checker::getDismissedVersion() const
    {
        return settings->getString (settingsKey ("dismissed"));
    }

    //==============================================================================
    int compareVersions (juce::String a, juce::String b)
    {
        // Missing parts count as 0, so "1.0" equals "1"; parts of digits only compare as numbers,
        // so "1.10" is newer than "1.9"; other differing parts compare as text.
        const auto partsA = juce::StringArray::fromTokens (a.trim(), ".", {});
        const auto partsB = juce::StringArray::fromTokens (b.trim(), ".", {});
        const auto count = juce::jmax (partsA.size(), partsB.size());

        const auto isNumber = [] (const juce::String& s)
        {
            return s.isNotEmpty() && s.containsOnly ("0123456789");
        };

        for (int i = 0; i < count; ++i)
        {
            const auto x = i < partsA.size() ? partsA[i].trim() : juce::String ("0");
            const auto y = i < partsB.size() ? partsB[i].trim() : juce::String ("0");

            int order = 0;

            if (isNumber (x) && isNumber (y))
            {
                const auto vx = x.getIntValue();
                const auto vy = y.getIntValue();
                order = vx < vy ? -1 : (vx > vy ? 1 : 0);
            }
            else if (x != y)
            {
                order = x.compare (y) < 0 ? -1 : 1;
            }

            if (order != 0)
                return order;
        }

        return 0;
    }

    bool isDismissed (Checker& checker)
    {
        // An exact text match; with no latest version and nothing dismissed, both sides are empty
        // and this returns true.
        return checker.getDismissedVersion() == checker.getInfo().latestVersion;
    }

    juce::String shownVersionText (const juce::String& version)
    {
        juce::String shown;

        // Keeps only letters, digits and . - + _ up to maxShownVersionLength characters: "v2.1
        // <b>" shows as "v2.1b".
        for (auto p = version.getCharPointer(); ! p.isEmpty() && shown.length() < maxShownVersionLength; ++p)
        {
            const auto c = *p;

            if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
                || c == '.' || c == '-' || c == '+' || c == '_')
                shown += juce::String::charToString (c);
        }

        return shown;
    }

    UpdateNotice computeNotice (const UpdateInfo& info, const juce::String& dismissedVersion)
    {
        const bool newer = info.latestVersion.isNotEmpty() && info.currentVersion.isNotEmpty()
                           && compareVersions (info.latestVersion, info.currentVersion) > 0;
        // A dismissal counts only for the exact latest text, and only when that version is newer.
        const bool dismissed = newer && dismissedVersion == info.latestVersion;
        const auto shown = shownVersionText (info.latestVersion);

        UpdateNotice notice;
        // A version with no characters left to show gives no notice.
        notice.visible = newer && ! dismissed && shown.isNotEmpty();
        // The key changes when the latest version changes or is dismissed: "2.1" becomes "2.1!"
        // once dismissed, and it is empty when nothing newer is known.
        notice.key = (newer ? info.latestVersion : juce::String()) + (dismissed ? "!" : "");

        if (notice.visible)
        {
            notice.shortText = "UPDATE " + shown;
            notice.actionText = "Download " + shown;
        }

        return notice;
    }

    UpdateNotice computeNotice (Checker& checker)
    {
        return computeNotice (checker.getInfo(), checker.getDismissedVersion());
    }

    bool isSafeWebAddress (const juce::String& address)
    {
        if (address.length() > maxAddressLength)
            return false;

        juce::String rest;

        if (address.startsWithIgnoreCase ("https://"))
            rest = address.substring (8);
        else if (address.startsWithIgnoreCase ("http://"))
            rest = address.substring (7);
        else
            return false;

        // A host must follow the scheme.
        if (rest.isEmpty() || rest.startsWithChar ('/') || rest.startsWithChar ('?') || rest.startsWithChar ('#'))
            return false;

        // The whole address, scheme included, may use only the listed characters; a space, quote,
        // backslash or angle bracket anywhere refuses it.
        for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            const bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
                                 || juce::String ("-._~:/?#@%=+,").containsChar (c);

            if (! allowed)
                return false;
        }

        return true;
    }

    juce::String downloadPageAddress (const UpdateInfo& info)
    {
        if (info.page.isNotEmpty() && isSafeWebAddress (info.page))
            return info.page;

        // A page that is missing or refused falls back to the maker's downloads page.
        return juce::String (makerWebSite) + "/downloads";
    }

    bool openDownloadPage (const UpdateInfo& info, const PageLauncher& launch)
    {
        // With no launcher nothing is opened and the result is false.
        return launch != nullptr && launch (downloadPageAddress (info));
    }

    bool openDownloadPage (const UpdateInfo& info)
    {
        return openDownloadPage (info, [] (const juce::String& address)
        {
            return loom3::platform::openInBrowser (address);
        });
    }
}
