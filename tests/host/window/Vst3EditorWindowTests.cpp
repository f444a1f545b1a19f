// A host opens the plug-in's editor through VST3 on the virtual display: it
// gets our editor at its default size, resizes it, and a new instance
// restored from the saved state opens at the size the window had.

#include "tests/host/Vst3TestHost.h"
#include "tests/host/window/IgnoreXErrors.h"
#include "tests/support/TestHelpers.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <set>

using orlix::test::Vst3Host;

namespace
{
    // A temporary HOME and no update check for the plug-in, set before it loads.
    struct QuietHome
    {
        QuietHome()
            : folder (orlix::test::createUniqueTemporaryFolder ("orlix-host-home"))
        {
            if (const char* old = std::getenv ("HOME"))
                previousHome = old;
            ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
            ::setenv ("CORVELL_NO_UPDATE_CHECK", "1", 1);
        }

        ~QuietHome()
        {
            ::setenv ("HOME", previousHome.toRawUTF8(), 1);
            ::unsetenv ("CORVELL_NO_UPDATE_CHECK");
            folder.deleteRecursively();
        }

        juce::File folder;
        juce::String previousHome;
    };

    // The host's editor window for an instance, shown on the display.
    struct HostWindow
    {
        explicit HostWindow (juce::AudioPluginInstance& p) : instance (p)
        {
            editor = p.createEditorIfNeeded();

            if (editor != nullptr)
            {
                orlix::test::ignoreXErrors();
                editor->setTopLeftPosition (0, 0);
                editor->addToDesktop (0);
                editor->setVisible (true);
                orlix::test::pumpMessages (300);
                orlix::test::ignoreXErrors();
            }
        }

        ~HostWindow()
        {
            if (editor == nullptr)
                return;

            editor->removeFromDesktop();
            instance.editorBeingDeleted (editor);
            delete editor;
            orlix::test::pumpMessages (50);
        }

        juce::AudioPluginInstance& instance;
        juce::AudioProcessorEditor* editor = nullptr;
    };

    // What the screen shows in an area, read back from the X server (the
    // plug-in draws into a window of its own inside the host's).
    struct ScreenArea
    {
        ScreenArea (int x, int y, int w, int h)
        {
            auto* display = XOpenDisplay (nullptr);
            if (display == nullptr)
                return;

            if (auto* image = XGetImage (display, DefaultRootWindow (display), x, y, (unsigned) w, (unsigned) h,
                                         AllPlanes, ZPixmap))
            {
                for (int py = 0; py < h; py += 2)
                    for (int px = 0; px < w; px += 2)
                        pixels.push_back ((juce::uint32) XGetPixel (image, px, py) & 0xffffffu);
                XDestroyImage (image);
            }

            XCloseDisplay (display);
        }

        juce::Colour mean() const
        {
            double r = 0, g = 0, b = 0;
            for (auto p : pixels)
            {
                r += (p >> 16) & 0xff;
                g += (p >> 8) & 0xff;
                b += p & 0xff;
            }
            const auto n = (double) juce::jmax<size_t> (1, pixels.size());
            return juce::Colour ((juce::uint8) (r / n), (juce::uint8) (g / n), (juce::uint8) (b / n));
        }

        size_t distinctColours() const { return std::set<juce::uint32> (pixels.begin(), pixels.end()).size(); }

        std::vector<juce::uint32> pixels;
    };
}

TEST_F (Vst3Host, OurEditorDrawsInTheHostsWindow)
{
    QuietHome home;
    auto p = load();
    ASSERT_NE (p, nullptr);
    orlix::test::ignoreXErrors();

    HostWindow window (*p);
    ASSERT_NE (window.editor, nullptr);

    // Past the entrance, whether the host's window gives it frames or not.
    orlix::test::pumpMessages (1800);

    const ScreenArea toolbar (0, 0, 1200, 44);
    const ScreenArea content (0, 44, 1200, 676);
    ASSERT_FALSE (content.pixels.empty()) << "the screen could not be read";

    // The backdrop: dark, warm, and a gradient rather than one flat fill.
    const auto backdrop = content.mean();
    EXPECT_GT (backdrop.getBrightness(), 0.02f) << backdrop.toDisplayString (false);
    EXPECT_LT (backdrop.getBrightness(), 0.4f) << backdrop.toDisplayString (false);
    EXPECT_GE (backdrop.getRed(), backdrop.getBlue()) << backdrop.toDisplayString (false);
    EXPECT_GT (content.distinctColours(), 20u);

    // The toolbar strip is drawn over it, in a colour of its own.
    EXPECT_NE (toolbar.mean(), backdrop);
    EXPECT_GT (toolbar.mean().getBrightness(), 0.02f);
}

TEST_F (Vst3Host, OpensOurEditorAndReopensItAtTheSizeItWasLeftAt)
{
    QuietHome home;

    juce::MemoryBlock state;
    {
        auto p = load();
        ASSERT_NE (p, nullptr);
        orlix::test::ignoreXErrors();

        HostWindow window (*p);
        ASSERT_NE (window.editor, nullptr);
        EXPECT_EQ (window.editor->getWidth(), 1200);
        EXPECT_EQ (window.editor->getHeight(), 720);

        window.editor->setSize (1000, 600);
        orlix::test::pumpMessages (300);

        p->getStateInformation (state);
    }

    auto restored = load();
    ASSERT_NE (restored, nullptr);
    orlix::test::ignoreXErrors();
    restored->setStateInformation (state.getData(), (int) state.getSize());

    HostWindow window (*restored);
    ASSERT_NE (window.editor, nullptr);
    EXPECT_EQ (window.editor->getWidth(), 1000);
    EXPECT_EQ (window.editor->getHeight(), 600);
}
