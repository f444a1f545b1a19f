#pragma once

// The background update check: at most once a day, and only when the user
// allows it, asks the maker's update service whether a newer version exists,
// keeps the answer in the shared settings file and tells the interface.

#include "toolkit/SharedSettingsFile.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace corvell::updates
{
    // The product identifier sent to the service and used in the settings keys.
    inline constexpr const char* productIdentifier = "orlix-eq";

    // The maker's update service (GET, answers a JSON object) and web site.
    inline constexpr const char* serviceEndpoint = "https://api.corvellaudio.com/api/updates";
    inline constexpr const char* makerWebSite = "https://www.corvellaudio.com";

    // The running platform as the service names it; also the key of this
    // platform's installer address in the answer's "download" object.
   #if JUCE_WINDOWS
    inline constexpr const char* platformName = "win";
   #elif JUCE_MAC
    inline constexpr const char* platformName = "mac";
   #else
    inline constexpr const char* platformName = "linux";
   #endif

    // How long a request may take before the watchdog cancels it.
    inline constexpr int watchdogDelayMs = 12000;

    // At most this many bytes of an answer are read (the read that passes it
    // is the last).
    inline constexpr int maxAnswerBytes = 16384;

    // Answers nested deeper than this (brackets and braces) are not read.
    inline constexpr int maxAnswerNesting = 32;

    // Nor are answers holding a number longer than maxAnswerNumberLength
    // characters, with more integer digits than a 64-bit integer always
    // holds, or with a longer exponent; nor an empty key.
    inline constexpr int maxAnswerNumberLength = 32;
    inline constexpr int maxAnswerIntegerDigits = 18;
    inline constexpr int maxAnswerExponentDigits = 3;

    struct UpdateInfo
    {
        juce::String product;
        juce::String currentVersion;
        juce::String latestVersion;   // empty when none was reported
        juce::String page;            // release page address; may be empty
        juce::String download;        // this platform's installer address; may be empty
        juce::int64 checkedAtMs = 0;  // wall clock of the last successful check; 0 when never
    };

    // Starts `body` on `thread`; false when it could not be started.
    using ThreadStarter = std::function<bool (std::thread& thread, std::function<void()> body)>;

    // Calls an action once after a delay unless cancelled first.
    class Watchdog
    {
    public:
        // `start` starts the waiting thread (empty: a plain std::thread).
        Watchdog (int delayMs, std::function<void()> action, const ThreadStarter& start = {});
        ~Watchdog();

        // Stops the wait and joins the thread (not from the action itself).
        void cancel();

        // False when the thread could not be started (the watchdog then never fires).
        bool isRunning() const noexcept { return thread.joinable(); }

    private:
        std::mutex mutex;
        std::condition_variable condition;
        bool cancelled = false;
        std::thread thread;
    };

    // One check's worker.  Its `cancelled` flag is the request's cancel flag,
    // written under the checker's stream lock.
    struct CheckThread
    {
        juce::String name { "Corvell update check" };
        std::atomic<bool> cancelled { false };
        bool started = false;
        std::thread thread;
    };

    // Clears the checker's registered stream, under the stream lock, when the
    // request ends by any way; it must go before the stream it registered.
    class ScopedActiveStream
    {
    public:
        ScopedActiveStream (juce::CriticalSection& lock, juce::WebInputStream*& active, juce::WebInputStream& stream);
        ~ScopedActiveStream();

    private:
        juce::CriticalSection& lock;
        juce::WebInputStream*& active;

        JUCE_DECLARE_NON_COPYABLE (ScopedActiveStream)
    };

    class Checker : public juce::ChangeBroadcaster
    {
    public:
        // The process's one live checker, made on demand; the last holder's
        // release destroys it (cancelling a check in flight).
        static std::shared_ptr<Checker> getShared();

        // Test seams.  Empty functions and unset values mean the real ones.
        struct Seams
        {
            std::function<juce::int64()> steadyNowMs;         // back-off clock
            std::function<juce::int64()> wallNowMs;           // milliseconds since 1970
            std::optional<juce::int64> jitterSeed;            // seed of the back-off jitter
            int watchdogDelayMs = updates::watchdogDelayMs;
            // Starts the worker's and the watchdog's threads.
            ThreadStarter startThread;
            // Called on the worker just before the request's stream is destroyed.
            std::function<void()> beforeStreamDestroyed;
        };

        struct BackOff
        {
            juce::int64 nextAllowedMs = 0;  // steady clock; 0 means none
            int failures = 0;
        };

        Checker();
        ~Checker() override;

        // Stores what to ask for and where, then reads the cached answer.
        void configure (juce::String product, juce::String currentVersion, juce::String endpoint);

        // Starts a check when one is due; true when a worker was started.
        bool checkIfDue();

        UpdateInfo getInfo() const;
        BackOff getBackOff() const;
        bool isRunning() const noexcept { return running.load(); }

        // True while a request's stream is registered for cancelling.
        bool hasActiveStream() const;

        // "updates." + product + "." + suffix.
        juce::String settingsKey (const juce::String& suffix) const;

        // Cancels a check in flight (any thread).
        void cancel();

        // Remembers the reported version as dismissed by the user.
        void dismissLatest();

        // The "dismissed" setting (empty when none).
        juce::String getDismissedVersion() const;

        // Only while no check runs.
        void setSeams (Seams newSeams);

        // Waits until the current worker (if any) has finished.  For tests and
        // shutdown; the interface never blocks on it.
        void waitForWorker();

    private:
        class ExitListener;

        void runCheck (CheckThread& worker);
        bool performRequest (CheckThread& worker);
        void recordResult (bool ok);
        juce::int64 nowMs() const;
        juce::int64 wallNowMs() const;
        void loadCachedInfo();
        bool isDue() const;
        void joinWorker();

        juce::CriticalSection stateLock;
        juce::CriticalSection streamLock;
        juce::WebInputStream* activeStream = nullptr;
        juce::String product;
        juce::String currentVersion;
        juce::String endpoint;
        const juce::String keyPrefix { "updates." };
        juce::int64 nextAllowedMs = 0;
        int failures = 0;
        UpdateInfo cache;
        std::shared_ptr<loom3::ui::detail::SharedSettingsFile> settings;
        std::atomic<bool> running { false };
        std::unique_ptr<CheckThread> thread;
        Seams seams;

        JUCE_DECLARE_NON_COPYABLE (Checker)
    };

    // The answer's bytes as text: UTF-16 (either byte order) after its
    // byte-order mark, else UTF-8 with an optional mark skipped.  Invalid
    // UTF-8, a lone surrogate, nothing after the mark, or more bytes than a
    // check ever reads give an empty text.
    juce::String decodeAnswer (const void* data, size_t numBytes);

    // A value from the answer or from the settings file's cache of it: the
    // trimmed text when it is valid UTF-8 no longer than an answer, else empty.
    juce::String checkedAnswerText (const juce::String& text);

    // The service's answer as text → {product, version, latest, page, this
    // platform's download, 0}.  Values are trimmed; an answer that is not a
    // JSON object, or nests deeper than maxAnswerNesting, gives an empty latest.
    UpdateInfo parseAnswer (const juce::String& body, const juce::String& product, const juce::String& version);

    // −1, 0 or +1: dot-separated parts compared in turn, as numbers when both
    // are all digits, else as texts; a missing part counts as "0".
    int compareVersions (juce::String a, juce::String b);

    // True when the user dismissed exactly the version the cache reports.
    bool isDismissed (Checker& checker);

    // The version text as the notice may show it: only letters, digits and
    // ".-+_", at most maxShownVersionLength characters.
    inline constexpr int maxShownVersionLength = 24;
    juce::String shownVersionText (const juce::String& version);

    // What the update notice shows.  `key` changes exactly when the notice
    // must be rebuilt.
    struct UpdateNotice
    {
        bool visible = false;
        juce::String shortText;   // "UPDATE " + version
        juce::String actionText;  // "Download " + version
        juce::String key;
    };

    UpdateNotice computeNotice (const UpdateInfo& info, const juce::String& dismissedVersion);
    UpdateNotice computeNotice (Checker& checker);

    // True for an http:// or https:// address with a host, at most 2048
    // characters, made only of letters, digits and "-._~:/?#@%=+,": no
    // spaces, quotes, control characters or shell metacharacters.
    bool isSafeWebAddress (const juce::String& address);

    // The address the download action opens: the release page when it is a
    // safe address, else the maker's downloads page.
    juce::String downloadPageAddress (const UpdateInfo& info);

    // The notice's download action: opens downloadPageAddress in the browser,
    // without a shell.  The second form takes the launcher (tests).
    using PageLauncher = std::function<bool (const juce::String& address)>;
    bool openDownloadPage (const UpdateInfo& info);
    bool openDownloadPage (const UpdateInfo& info, const PageLauncher& launch);
}
