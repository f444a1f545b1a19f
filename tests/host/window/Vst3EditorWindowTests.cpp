// A host opens the plug-in's editor through VST3 on the virtual display: it
// gets our editor at its default size, resizes it, and a new instance
// restored from the saved state opens at the size the window had.

#include "tests/host/Vst3TestHost.h"
#include "tests/host/window/IgnoreXErrors.h"
#include "tests/support/TestHelpers.h"

#include <cstdlib>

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
