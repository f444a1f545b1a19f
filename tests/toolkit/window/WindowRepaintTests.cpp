// A window that repaints many separate rectangles at once (the analyser's and
// the graph's strips) shows every one of them on the screen, frame after
// frame: the window's image goes to the X server one rectangle at a time, and
// the next repaint waits only until the server has drawn the last of them.
// A repaint goes to the server as soon as it is painted, not with whatever
// the window next says to the server (until the server has it, it cannot
// report it drawn, and the window cannot paint again).

#include <gtest/gtest.h>

#include "tests/support/TestHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

namespace
{
    // Twenty separate strips of different heights, as a trace's strips are.
    juce::Rectangle<int> strip (int s) { return { s * 20 + 4, 10 + (s % 5) * 12, 9, 100 }; }
    constexpr int stripCount = 20;

    // An opaque window: a background, and the strips in the colour of the moment.
    struct StripsWindow : juce::Component
    {
        StripsWindow() { setOpaque (true); }

        void paint (juce::Graphics& g) override
        {
            ++paints;
            g.fillAll (background);
            g.setColour (colour);

            for (int s = 0; s < stripCount; ++s)
                g.fillRect (strip (s));
        }

        const juce::Colour background { 0xff204060 };
        juce::Colour colour { background };
        int paints = 0;
    };

    // The window's pixels as the X server holds them, read on a connection of our own.
    struct WindowPixels
    {
        explicit WindowPixels (juce::Component& window)
        {
            auto* display = XOpenDisplay (nullptr);

            if (display == nullptr)
                return;

            const auto handle = (::Window) (juce::pointer_sized_uint) window.getWindowHandle();

            if (auto* image = XGetImage (display, handle, 0, 0, (unsigned) window.getWidth(), (unsigned) window.getHeight(),
                                         AllPlanes, ZPixmap))
            {
                width = window.getWidth();
                pixels.resize ((size_t) (width * window.getHeight()));

                for (int y = 0; y < window.getHeight(); ++y)
                    for (int x = 0; x < width; ++x)
                        pixels[(size_t) (y * width + x)] = (juce::uint32) XGetPixel (image, x, y) & 0xffffffu;

                XDestroyImage (image);
            }

            XCloseDisplay (display);
        }

        juce::uint32 at (int x, int y) const { return pixels.empty() ? 0 : pixels[(size_t) (y * width + x)]; }

        int width = 0;
        std::vector<juce::uint32> pixels;
    };

    juce::uint32 rgb (juce::Colour c) { return c.getARGB() & 0xffffffu; }

    void showStripsWindow (StripsWindow& window)
    {
        window.setBounds (1100, 700, 420, 200);   // clear of the other tests' windows
        window.addToDesktop (0);
        window.setVisible (true);
        window.toFront (false);
        ASSERT_TRUE (orlix::test::pumpUntil ([&] { return window.paints > 0; }, 3000));
        orlix::test::pumpMessages (100);
    }

    TEST (WindowRepaint, EveryRectangleOfEachRepaintReachesTheScreen)
    {
        StripsWindow window;
        showStripsWindow (window);

        // The strips repainted in a new colour frame after frame.
        juce::Colour colour;

        for (int frame = 0; frame < 30; ++frame)
        {
            colour = juce::Colour::fromHSV ((float) frame / 30.0f, 0.8f, 0.9f, 1.0f);
            window.colour = colour;
            const auto before = window.paints;

            for (int s = 0; s < stripCount; ++s)
                window.repaint (strip (s));

            ASSERT_TRUE (orlix::test::pumpUntil ([&] { return window.paints > before; }, 2000))
                << "the window stopped repainting at frame " << frame;
            orlix::test::pumpMessages (5);
        }

        orlix::test::pumpMessages (200);
        const WindowPixels screen (window);
        ASSERT_FALSE (screen.pixels.empty());

        for (int s = 0; s < stripCount; ++s)
        {
            const auto area = strip (s);
            EXPECT_EQ (screen.at (area.getCentreX(), area.getY()), rgb (colour)) << "strip " << s << ", top";
            EXPECT_EQ (screen.at (area.getCentreX(), area.getBottom() - 1), rgb (colour)) << "strip " << s << ", bottom";
            EXPECT_NE (screen.at (area.getRight() + 2, area.getCentreY()), rgb (colour)) << "beside strip " << s;
        }

        window.removeFromDesktop();
    }

    // The message loop is run a message at a time until the window has painted
    // the new colour, and then not at all: what reaches the screen after that
    // was sent by the paint itself.
    TEST (WindowRepaint, ARepaintReachesTheScreenWithoutTheWindowDoingAnythingMore)
    {
        StripsWindow window;
        showStripsWindow (window);

        for (const auto colour : { juce::Colour (0xff30c060), juce::Colour (0xffe0a020), juce::Colour (0xff8040d0) })
        {
            window.colour = colour;
            const auto before = window.paints;

            for (int s = 0; s < stripCount; ++s)
                window.repaint (strip (s));

            const auto end = juce::Time::getMillisecondCounterHiRes() + 3000.0;

            while (window.paints == before && juce::Time::getMillisecondCounterHiRes() < end)
                if (! juce::dispatchNextMessageOnSystemQueue (true))
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));

            ASSERT_GT (window.paints, before) << "the window did not repaint";

            // Read on a connection of our own, the message loop still: the
            // server draws what it was sent (a generous second for a busy machine).
            const auto last = strip (stripCount - 1);
            auto shown = false;

            for (int attempt = 0; attempt < 50 && ! shown; ++attempt)
            {
                const WindowPixels screen (window);
                shown = screen.at (last.getCentreX(), last.getCentreY()) == rgb (colour)
                     && screen.at (strip (0).getCentreX(), strip (0).getCentreY()) == rgb (colour);

                if (! shown)
                    std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }

            EXPECT_TRUE (shown) << "the repaint in " << colour.toDisplayString (false)
                                << " stayed with the window instead of going to the screen";

            orlix::test::pumpMessages (50);
        }

        window.removeFromDesktop();
    }
}
