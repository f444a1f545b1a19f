/*
 * Serves scripted HTTP answers on a loopback port the system picks, handling one connection at a
 * time on a single accepting thread. Each accepted connection has its head read up to the blank
 * line and parsed into a RecordedRequest. The request is stored under the mutex, waiters are
 * woken, and the test's handler gets a Connection for it; then the socket is closed and counted.
 * The handler runs on the accepting thread, so while it holds a connection open no other
 * connection is accepted. A shared stop flag, set by the destructor, ends the accept loop, the
 * request read and the Connection helpers that wait on the client.
 */
#pragma once

// A small HTTP server on a system-chosen loopback port, for the update
// checker's tests.  Each connection carries one request, answered as the test
// scripts it; the request line and headers are recorded.

#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orlix::test
{
    // What the server saw of one request's head; any body after the blank line is not parsed.
    struct RecordedRequest
    {
        std::string requestLine;                     // "GET /path?query HTTP/1.1"
        std::string target;                          // "/path?query"
        std::map<std::string, std::string> headers;  // names lower-cased
    };

    class LoopbackHttpServer
    {
    public:
        // Wraps one accepted socket for the handler; the server closes the socket as soon as the
        // handler returns, so a Connection is only good during that call.
        class Connection
        {
        public:
            Connection (int socketFd, const std::atomic<bool>& stop) : fd (socketFd), stopping (stop) {}

            // Loops because send may write only part of the buffer; MSG_NOSIGNAL turns a write to
            // a socket the client already closed into an error return instead of a SIGPIPE that
            // would end the test process.
            bool send (const std::string& bytes)
            {
                size_t done = 0;

                while (done < bytes.size())
                {
                    const auto sent = ::send (fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);

                    if (sent <= 0)
                        return false;

                    done += (size_t) sent;
                }

                return true;
            }

            // Content-Length is the body's byte count, so a body such as {"latest":"1.4.0"} gives
            // 18; each line in extraHeaders must end in \r\n, as the redirect tests pass it.
            bool respond (int status, const std::string& body, const std::string& extraHeaders = {})
            {
                return send ("HTTP/1.1 " + std::to_string (status) + " Scripted\r\n"
                             "Content-Type: application/json\r\n"
                             "Content-Length: " + std::to_string (body.size()) + "\r\n"
                             "Connection: close\r\n" + extraHeaders + "\r\n" + body);
            }

            // True when the client closed its end; waits at most timeoutMs.
            bool clientClosed (int timeoutMs)
            {
                pollfd p { fd, POLLIN, 0 };

                // A timeout or a poll error reports the client as still there.
                if (::poll (&p, 1, timeoutMs) <= 0)
                    return false;

                char c = 0;
                // Readable with recv giving 0 means the peer closed, and MSG_DONTWAIT keeps this
                // from blocking; data the client sent instead makes this false and consumes one
                // byte of it.
                return ::recv (fd, &c, 1, MSG_DONTWAIT) <= 0;
            }

            // Holds the connection open without answering until the client
            // leaves or the server stops.
            void neverAnswer()
            {
                // Each round waits at most 20 ms, so the server's destructor ends the hold within
                // about that long.
                while (! stopping.load() && ! clientClosed (20))
                {
                }
            }

            // Sends a 200 header promising a long body, then the body one byte
            // every intervalMs until the client leaves or the server stops.
            void drip (int intervalMs)
            {
                // The promised 1,000,000 bytes are never all sent, so the client can't finish
                // reading, and the JSON opened here is never closed.
                if (! send ("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                            "Content-Length: 1000000\r\nConnection: close\r\n\r\n{\"latest\":\"1.4.0\",\"pad\":\""))
                    return;

                // The clientClosed wait between bytes also sets the pace, one byte per intervalMs;
                // the loop ends when the client leaves, a send fails or the server stops.
                while (! stopping.load() && ! clientClosed (intervalMs) && send ("x"))
                {
                }
            }

            const int fd;

        private:
            const std::atomic<bool>& stopping;
        };

        using Handler = std::function<void (Connection&, const RecordedRequest&)>;

        explicit LoopbackHttpServer (Handler h) : handler (std::move (h))
        {
            listener = ::socket (AF_INET, SOCK_STREAM, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            // Port 0 lets the system pick a free port, which getsockname reads back once the
            // socket is bound.
            address.sin_port = 0;

            // On any failure no thread starts and port() stays 0, which the fixture's serve
            // asserts against.
            if (listener >= 0
                && ::bind (listener, (sockaddr*) &address, sizeof (address)) == 0
                && ::listen (listener, 16) == 0)
            {
                socklen_t length = sizeof (address);
                ::getsockname (listener, (sockaddr*) &address, &length);
                boundPort = ntohs (address.sin_port);
                // Started last, so the loop sees a listening socket and boundPort is already set.
                acceptThread = std::thread ([this] { acceptLoop(); });
            }
        }

        ~LoopbackHttpServer()
        {
            // Set first so the accept loop, a pending request read and a handler in neverAnswer or
            // drip each notice within one wait, letting the join below return.
            stopping = true;

            if (acceptThread.joinable())
                acceptThread.join();

            if (listener >= 0)
                ::close (listener);
        }

        int port() const noexcept { return boundPort; }

        juce::String url (const juce::String& path = "/api/updates") const
        {
            return "http://127.0.0.1:" + juce::String (boundPort) + path;
        }

        // Returns a copy, so callers can look at it while further requests arrive.
        std::vector<RecordedRequest> requests() const
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return recorded;
        }

        size_t requestCount() const
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return recorded.size();
        }

        // Blocks until at least count requests are recorded or timeoutMs passes, returning false
        // on timeout; a request counts once its head is read, before the handler answers.
        bool waitForRequests (size_t count, int timeoutMs)
        {
            std::unique_lock<std::mutex> lock (mutex);
            return arrived.wait_for (lock, std::chrono::milliseconds (timeoutMs),
                                     [&] { return recorded.size() >= count; });
        }

        // Connections handled to the end (the handler returned, socket closed).
        size_t finishedCount() const { return finished.load(); }

    private:
        // Handles connections strictly one after another on this thread; the 20 ms poll keeps the
        // stop flag checked even when no client comes.
        void acceptLoop()
        {
            while (! stopping.load())
            {
                pollfd p { listener, POLLIN, 0 };

                if (::poll (&p, 1, 20) <= 0)
                    continue;

                const int fd = ::accept (listener, nullptr, nullptr);

                if (fd < 0)
                    continue;

                Connection connection (fd, stopping);
                RecordedRequest request;

                // A request whose head never completes is dropped unrecorded and gets no handler
                // call, but it is still counted as finished below.
                if (readRequest (fd, request))
                {
                    {
                        const std::lock_guard<std::mutex> lock (mutex);
                        recorded.push_back (request);
                    }
                    // Notified after the lock is released, so a woken waiter does not block
                    // straight away on the mutex.
                    arrived.notify_all();
                    handler (connection, request);
                }

                ::close (fd);
                ++finished;
            }
        }

        bool readRequest (int fd, RecordedRequest& request)
        {
            std::string text;
            // A client that sends only part of a head is given up on after 5 seconds instead of
            // holding the single accept thread forever.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (5);

            while (text.find ("\r\n\r\n") == std::string::npos)
            {
                if (stopping.load() || std::chrono::steady_clock::now() > giveUp)
                    return false;

                pollfd p { fd, POLLIN, 0 };

                if (::poll (&p, 1, 20) <= 0)
                    continue;

                char buffer[1024];
                const auto got = ::recv (fd, buffer, sizeof (buffer), 0);

                // 0 means the client closed before the head was complete; below 0 is an error.
                if (got <= 0)
                    return false;

                text.append (buffer, (size_t) got);
            }

            // Only the text before the first blank line is parsed; the target is what lies between
            // the request line's first and last space, so "GET /api/updates?product=x HTTP/1.1"
            // gives "/api/updates?product=x".
            auto lines = juce::StringArray::fromLines (juce::String (text.substr (0, text.find ("\r\n\r\n"))));
            request.requestLine = lines[0].toStdString();
            request.target = lines[0].fromFirstOccurrenceOf (" ", false, false)
                                     .upToLastOccurrenceOf (" ", false, false).toStdString();

            for (int i = 1; i < lines.size(); ++i)
                request.headers[lines[i].upToFirstOccurrenceOf (":", false, false).trim().toLowerCase().toStdString()]
                    = lines[i].fromFirstOccurrenceOf (":", false, false).trim().toStdString();

            return true;
        }

        Handler handler;
        int listener = -1;
        int boundPort = 0;
        // Shared by reference with every Connection, so one store ends all the waiting loops.
        std::atomic<bool> stopping { false };
        std::atomic<size_t> finished { 0 };
        mutable std::mutex mutex;
        std::condition_variable arrived;
        std::vector<RecordedRequest> recorded;
        std::thread acceptThread;
    };
}
