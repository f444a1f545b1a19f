// What the open editor costs the GUI thread while audio plays: the real editor
// in a host-like window on the virtual display, a thread feeding pink noise
// through the processor in real time (512-sample blocks at 48 kHz, the post
// tap as the main trace, three dynamic bands riding a slowly swelling level),
// and the message thread's own CPU time over ten seconds: every timer, the
// analysis, the painting and the hand-over of the pixels to the X server.
// Meanwhile the message loop sleeps between events as a host's event loop
// does.
//
// Counters (per scenario, at the size given):
//   messageThreadCpu   percent of one core used by the message thread
//   rasterThreadCpu    percent of one core used by the thread that rasterises
//                      the moved curves ahead of the paints (work the message
//                      thread hands over, not work that went away)
//   xServerCpu         percent of one core used by the X server meanwhile
//                      (what the pixels cost it; the machine's other load
//                      is not in it, but other clients of the same server are)
//   analyserFps        frames a second in which the analyser drew new traces
//   windowPaintsPerSec paints of the editor's window a second
//
// Scenarios: 0 playing, 1 silent (idle, nothing arriving), 2 playing with the
// host's window unmapped (a host that closes plug-in windows by hiding them).
//
// Run under xvfb-run with a screen large enough for 1920 x 1036:
//   xvfb-run -a -s "-screen 0 2560x1440x24" build/bench/orlix_bench --benchmark_filter=EditorUnderLoad

#include "bench/EditorBenchSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <benchmark/benchmark.h>

#include "tests/support/ComponentSearch.h"
#include "tests/support/HostWindow.h"
#include "tests/support/TestHelpers.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
#else
 #define CALLGRIND_START_INSTRUMENTATION
 #define CALLGRIND_STOP_INSTRUMENTATION
#endif

namespace
{
    using orlix::bench::closeEditor;
    using orlix::bench::pumpMessages;
    using orlix::bench::setParameter;
    using orlix::test::findChild;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int measuredSeconds = 10;

    // The message loop run as a host's event loop runs it, asleep until a
    // timer, the display or a posted message wakes it.  (The tests' pump
    // returns to sleep a millisecond whenever nothing is pending: a thousand
    // wake-ups a second that no host has, and that on a virtual machine cost
    // the thread some percent of a core by themselves.)
    void runMessageLoopAsAHostDoes (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

        // Something arrives at the end even if nothing else would.
        juce::Timer::callAfterDelay (milliseconds + 1, [] {});

        while (juce::Time::getMillisecondCounterHiRes() < end)
            juce::dispatchNextMessageOnSystemQueue (false);
    }

    double threadCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
    }

    // How often the calling thread has gone to sleep and been woken again.
    long threadWakeUps()
    {
        rusage usage {};
        getrusage (RUSAGE_THREAD, &usage);
        return usage.ru_nvcsw;
    }

    // The X server of $DISPLAY, from the lock file it keeps; -1 when unknown.
    int xServerProcess()
    {
        const juce::String display (std::getenv ("DISPLAY"));
        const auto number = display.fromFirstOccurrenceOf (":", false, false).upToFirstOccurrenceOf (".", false, false);

        if (number.isEmpty())
            return -1;

        const auto pid = juce::File ("/tmp/.X" + number + "-lock").loadFileAsString().trim().getIntValue();
        return pid > 0 ? pid : -1;
    }

    // The user and system time in a /proc stat file (of a process or a thread).
    double cpuSecondsIn (const juce::File& statFile)
    {
        const auto stat = statFile.loadFileAsString();
        // Fields after the command's closing parenthesis: state is field 3,
        // utime field 14 and stime field 15.
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});

        if (fields.size() < 13)
            return 0.0;

        const auto ticks = fields[11].getLargeIntValue() + fields[12].getLargeIntValue();
        return (double) ticks / (double) sysconf (_SC_CLK_TCK);
    }

    double processCpuSeconds (int pid)
    {
        return pid > 0 ? cpuSecondsIn (juce::File ("/proc/" + juce::String (pid) + "/stat")) : 0.0;
    }

    // The CPU time of this process's thread called `name` (as /proc shows
    // it); 0 when there is none.
    double namedThreadCpuSeconds (const char* name)
    {
        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
            if (task.getChildFile ("comm").loadFileAsString().trim() == name)
                return cpuSecondsIn (task.getChildFile ("stat"));

        return 0.0;
    }

    //==========================================================================
    // Pink noise (Paul Kellett's three-pole approximation) whose level swells
    // and falls by about 12 dB every two seconds, so the dynamic bands ride it.
    class SwellingPinkNoise
    {
    public:
        void fill (juce::AudioBuffer<float>& buffer)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto level = 0.12f * std::pow (10.0f, 0.3f * (float) std::sin (phase));
                phase += juce::MathConstants<double>::twoPi * 0.5 / sampleRate;

                for (int ch = 0; ch < juce::jmin (2, buffer.getNumChannels()); ++ch)
                {
                    auto& s = state[ch];
                    const auto white = random.nextFloat() * 2.0f - 1.0f;
                    s[0] = 0.99765f * s[0] + white * 0.0990460f;
                    s[1] = 0.96300f * s[1] + white * 0.2965164f;
                    s[2] = 0.57000f * s[2] + white * 1.0526913f;
                    buffer.setSample (ch, i, level * (s[0] + s[1] + s[2] + white * 0.1848f) * 0.25f);
                }
            }
        }

    private:
        juce::Random random { 11 };
        float state[2][3] {};
        double phase = 0.0;
    };

    // The processor fed that noise in real time, block by block, on a thread
    // of its own (as a host's audio thread), or silence.
    class NoiseFeeder
    {
    public:
        NoiseFeeder (ZentrelAudioProcessor& p, bool silentToo) : processor (p), silent (silentToo)
        {
            thread = std::thread ([this] { run(); });
        }

        ~NoiseFeeder()
        {
            stop = true;
            thread.join();
        }

        int blocksLate() const noexcept { return late.load(); }

    private:
        void run()
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            const auto period = std::chrono::duration<double> ((double) blockSize / sampleRate);
            auto next = std::chrono::steady_clock::now();

            while (! stop)
            {
                if (silent)
                {
                    buffer.clear();
                }
                else
                {
                    noise.fill (buffer);
                }

                processor.processBlock (buffer, midi);

                next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
                const auto now = std::chrono::steady_clock::now();

                if (now > next + std::chrono::milliseconds (50))
                {
                    ++late;
                    next = now;
                }

                std::this_thread::sleep_until (next);
            }
        }

        ZentrelAudioProcessor& processor;
        const bool silent;
        SwellingPinkNoise noise;
        std::atomic<bool> stop { false };
        std::atomic<int> late { 0 };
        std::thread thread;
    };

    //==========================================================================
    struct EditorSession
    {
        EditorSession (int width, int height)
            : host (width, height)
        {
            processor = std::make_unique<ZentrelAudioProcessor>();
            processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor->prepareToPlay (sampleRate, blockSize);

            // The default six bands, shaped: a low cut shelf, a cut, and three
            // dynamic bells that duck with the level.
            setParameter (*processor, ParameterIds::analyzerPrePost, 1.0f);
            setParameter (*processor, makeBandParameterId (0, "gain"), -4.0f);
            setParameter (*processor, makeBandParameterId (2, "gain"), -3.0f);

            for (const auto band : { 1, 3, 4 })
            {
                setParameter (*processor, makeBandParameterId (band, "gain"), 2.0f);
                setParameter (*processor, makeBandParameterId (band, "dyn"), 1.0f);
                setParameter (*processor, makeBandParameterId (band, "dynThresh"), -42.0f);
                setParameter (*processor, makeBandParameterId (band, "dynRange"), -9.0f);
                setParameter (*processor, makeBandParameterId (band, "dynAttack"), 5.0f);
                setParameter (*processor, makeBandParameterId (band, "dynRelease"), 80.0f);
            }

            editor.reset (dynamic_cast<ZentrelAudioProcessorEditor*> (processor->createEditorIfNeeded()));
            editor->setSize (width, height);
            editor->setTopLeftPosition (0, 0);
            editor->addToDesktop (0, (void*) host.window);
            editor->setVisible (true);
        }

        ~EditorSession()
        {
            closeEditor (processor, editor);
        }

        // The display's atoms exist before the framework's first window.
        struct Display { Display() { orlix::test::prepareVirtualDisplay(); } } display;
        juce::ScopedJuceInitialiser_GUI juce;
        orlix::test::HostWindow host;
        orlix::bench::TemporaryHome home;
        std::unique_ptr<ZentrelAudioProcessor> processor;
        std::unique_ptr<ZentrelAudioProcessorEditor> editor;
    };

    enum Scenario { playing = 0, silent = 1, playingHidden = 2 };

    // Arguments: editor width, height, scenario.
    void BM_EditorUnderLoad (benchmark::State& state)
    {
        if (std::getenv ("DISPLAY") == nullptr)
        {
            state.SkipWithError ("the editor needs a display: run under xvfb-run -a");
            return;
        }

        const auto scenario = (int) state.range (2);
        EditorSession session ((int) state.range (0), (int) state.range (1));
        NoiseFeeder feeder (*session.processor, scenario == silent);

        // The entrance ends and the traces and the meters settle.
        pumpMessages (2000);

        if (scenario == playingHidden)
        {
            session.host.setMapped (false);
            pumpMessages (500);
        }

        const auto server = xServerProcess();
        const auto* analyser = findChild<zentrel::ui::SpectrumAnalyzer> (*session.editor);

        for (auto _ : state)
        {
            const auto frames0 = analyser->getTraceFramesPainted();
            const auto paints0 = session.editor->getWindowPaintCount();
            const auto server0 = processCpuSeconds (server);
            const auto cpu0 = threadCpuSeconds();
            const auto raster0 = namedThreadCpuSeconds ("curve raster");
            const auto wakeUps0 = threadWakeUps();
            const auto wall0 = juce::Time::getMillisecondCounterHiRes();

            runMessageLoopAsAHostDoes (measuredSeconds * 1000);

            const auto seconds = (juce::Time::getMillisecondCounterHiRes() - wall0) / 1000.0;
            state.counters["messageThreadCpu"] = 100.0 * (threadCpuSeconds() - cpu0) / seconds;
            state.counters["rasterThreadCpu"] = 100.0 * (namedThreadCpuSeconds ("curve raster") - raster0) / seconds;
            state.counters["xServerCpu"] = server > 0 ? 100.0 * (processCpuSeconds (server) - server0) / seconds : -1.0;
            state.counters["analyserFps"] = (analyser->getTraceFramesPainted() - frames0) / seconds;
            state.counters["windowPaintsPerSec"] = (session.editor->getWindowPaintCount() - paints0) / seconds;
            state.counters["wakeUpsPerSec"] = (double) (threadWakeUps() - wakeUps0) / seconds;
        }

        state.counters["audioBlocksLate"] = feeder.blocksLate();
        state.SetLabel (scenario == playing ? "pink noise playing"
                        : scenario == silent ? "silent"
                                             : "pink noise playing, host window unmapped");
    }
}

BENCHMARK (BM_EditorUnderLoad)
    ->Args ({ 1200, 720, playing })
    ->Args ({ 1920, 1036, playing })
    ->Args ({ 1200, 720, silent })
    ->Args ({ 1200, 720, playingHidden })
    ->Iterations (1)
    ->Unit (benchmark::kSecond);

namespace
{
    // The same load, frame by frame and without a clock, for counting
    // instructions (valgrind --tool=callgrind): the processor is fed 1024
    // frames of the swelling pink noise per frame, the analyser's and the
    // graph's ticks run, and the editor paints what they asked to repaint,
    // in one paint clipped to their region, into an image, as the window
    // would.  Its figures are per frame, whatever the machine is doing
    // meanwhile.  Under valgrind --tool=callgrind --instr-atstart=no only the
    // measured frames are counted.
    void BM_EditorFramesOffline (benchmark::State& state)
    {
        const auto width = (int) state.range (0), height = (int) state.range (1);
        EditorSession session (width, height);
        auto& editor = *session.editor;

        for (int i = 0; i < 300 && editor.getEntrance().state != 0; ++i)   // the entrance ends
            pumpMessages (10);

        editor.removeFromDesktop();
        editor.setVisible (true);

        auto* analyser = findChild<zentrel::ui::SpectrumAnalyzer> (editor);
        auto* curve = findChild<zentrel::ui::EqCurve> (editor);
        analyser->stopTimer();
        curve->stopTimer();
        analyser->setPaused (false);   // off the screen, but drawn here all the same
        curve->setPaused (false);

        juce::Image screen (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        SwellingPinkNoise noise;

        const auto feed = [&]
        {
            for (int block = 0; block < 2; ++block)
            {
                noise.fill (buffer);
                session.processor->processBlock (buffer, midi);
            }
        };

        const auto paintRegion = [&] (const juce::RectangleList<int>& region)
        {
            if (region.isEmpty())
                return;

            juce::Graphics g (screen);
            g.reduceClipRegion (region);
            editor.paintEntireComponent (g, false);
        };

        const auto frame = [&]
        {
            feed();
            analyser->timerCallback();
            curve->timerCallback();

            juce::RectangleList<int> region;
            const auto addAsked = [&region] (const loom3::ui::DirtyStrips& asked, juce::Point<int> origin)
            {
                asked.forEachRectangle ([&] (juce::Rectangle<int> r) { region.add (r + origin); });
            };

            addAsked (analyser->getLastRepaint(), analyser->getPosition());
            addAsked (curve->getLastRepaint(), curve->getPosition());

            paintRegion (region);
        };

        paintRegion (juce::RectangleList<int> (editor.getLocalBounds()));

        for (int i = 0; i < 100; ++i)   // the traces and the dynamic bands settle into their motion
            frame();

        // Under callgrind --instr-atstart=no only these frames are counted.
        CALLGRIND_START_INSTRUMENTATION;

        for (auto _ : state)
            frame();

        CALLGRIND_STOP_INSTRUMENTATION;

        double rectangles = 0;
        for (int i = 0; i < 20; ++i)
        {
            frame();
            analyser->getLastRepaint().forEachRectangle ([&] (juce::Rectangle<int>) { rectangles += 1; });
            curve->getLastRepaint().forEachRectangle ([&] (juce::Rectangle<int>) { rectangles += 1; });
        }
        state.counters["rectanglesPerFrame"] = rectangles / 20.0;
        state.counters["tracesPainted"] = analyser->getTraceFramesPainted();
    }
}

BENCHMARK (BM_EditorFramesOffline)->Args ({ 1200, 720 })->Args ({ 1920, 1036 })->Unit (benchmark::kMillisecond);
