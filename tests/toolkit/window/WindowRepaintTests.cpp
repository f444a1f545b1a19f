// A window that repaints many separate rectangles at once (the analyser's and
// the graph's strips) shows every one of them on the screen, frame after
// frame: the window's image goes to the X server one rectangle at a time, and
// the next repaint waits only until the server has drawn the last of them.

#include <gtest/gtest.h>

#include "tests/support/TestHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

    TEST (WindowRepaint, EveryRectangleOfEachRepaintReachesTheScreen)
    {
        StripsWindow window;
        window.setBounds (1100, 700, 420, 200);   // clear of the other tests' windows
        window.addToDesktop (0);
        window.setVisible (true);
        window.toFront (false);
        ASSERT_TRUE (orlix::test::pumpUntil ([&] { return window.paints > 0; }, 3000));
        orlix::test::pumpMessages (100);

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
}
