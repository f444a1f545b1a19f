// The update notice in the editor: what it shows for what the checker knows,
// its two actions, where it sits, and the poll that asks for a check only
// while the window is on screen.  The checker's answers come from the shared
// settings file or from a loopback server; nothing reaches the network.

#include "tests/editor/support/EditorHarness.h"
#include "toolkit/Theme.h"
#include "tests/toolkit/UpdateCheckerTestServer.h"

#include "editor/UpdateNotice.h"
#include "toolkit/SharedSettingsFile.h"

using orlix::test::EditorWindowTest;

namespace
{
    juce::String key (const char* suffix)
    {
        return juce::String ("updates.") + corvell::updates::productIdentifier + "." + suffix;
    }

    void storeUpdateSettings (const juce::String& latest, const juce::String& dismissed = {})
    {
        auto settings = loom3::ui::detail::SharedSettingsFile::getShared();
        ASSERT_TRUE (settings->setValues ({ { key ("latest"), latest }, { key ("dismissed"), dismissed },
                                            { key ("checkedAt"), juce::String (juce::Time::currentTimeMillis()) } }));
    }
}

TEST_F (EditorWindowTest, TheNoticeShowsANewerVersionThatWasNotDismissed)
{
    struct Case { const char* latest; const char* dismissed; const char* shown; };
    const Case cases[] {
        { "", "", nullptr },
        { "1.4.0", "", "UPDATE 1.4.0" },
        { "1.10.0", "", "UPDATE 1.10.0" },
        { "1.3.0", "", nullptr },
        { "1.2.9", "", nullptr },
        { "1.4.0", "1.4.0", nullptr },
        { "1.4.1", "1.4.0", "UPDATE 1.4.1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.latest) + " dismissed " + c.dismissed);
        harness.closeEditor();
        storeUpdateSettings (c.latest, c.dismissed);

        harness.openEditor();
        auto* notice = harness.find<zentrel::ui::UpdateNotice>();
        ASSERT_NE (notice, nullptr);
        harness.pump (50);

        if (c.shown == nullptr)
        {
            EXPECT_FALSE (notice->isVisible());
        }
        else
        {
            EXPECT_TRUE (notice->isVisible());
            EXPECT_EQ (notice->getShownText(), juce::String (c.shown));
        }
    }
}

TEST_F (EditorWindowTest, TheNoticeSitsInTheToolbarRowOffersTheDownloadAndCanBeDismissed)
{
    storeUpdateSettings ("1.4.0");
    auto& editor = harness.openEditor();
    auto* notice = harness.find<zentrel::ui::UpdateNotice>();
    auto* toolbar = harness.find<zentrel::ui::Toolbar>();
    ASSERT_NE (notice, nullptr);
    ASSERT_NE (toolbar, nullptr);
    ASSERT_TRUE (notice->isVisible());

    // In the toolbar row, 9 px left of the right-hand controls (the options
    // chip starts 462 px from the right edge at scale 1), above the toolbar.
    const auto bounds = notice->getBounds();
    EXPECT_TRUE (toolbar->getBounds().contains (bounds)) << bounds.toString();
    EXPECT_EQ (bounds.getRight(), 1200 - 462 - 9);
    EXPECT_GT (editor.getChildren().indexOf (notice), editor.getChildren().indexOf (toolbar));

    // It draws something of its own over the toolbar.
    const auto probe = editor.createComponentSnapshot (bounds).getPixelAt (bounds.getWidth() / 2, 1);
    EXPECT_NE (probe, zentrel::ui::theme::popupBackground);

    // Under the pointer it names its action.
    EXPECT_EQ (notice->getShownText(), "UPDATE 1.4.0");
    harness.mouseMove (bounds.getCentre().withX (bounds.getX() + 12));
    EXPECT_EQ (notice->getShownText(), "Download 1.4.0");
    EXPECT_EQ (notice->getTooltip().upToFirstOccurrenceOf (" (", false, false), "Download 1.4.0");

    // The download action (here recorded instead of opening a browser).
    int downloads = 0;
    notice->onDownload = [&] { ++downloads; };
    harness.click (bounds.getCentre().withX (bounds.getX() + 12));
    EXPECT_EQ (downloads, 1);
    EXPECT_TRUE (notice->isVisible());

    // The cross dismisses this version for good.
    harness.click (notice->getDismissArea().getCentre() + notice->getPosition());
    EXPECT_EQ (downloads, 1);
    EXPECT_FALSE (notice->isVisible());
    EXPECT_EQ (loom3::ui::detail::SharedSettingsFile::getShared()->getString (key ("dismissed")), "1.4.0");

    harness.closeEditor();
    harness.openEditor();
    EXPECT_FALSE (harness.find<zentrel::ui::UpdateNotice>()->isVisible());
}

TEST_F (EditorWindowTest, InANarrowWindowTheNoticeMovesToTheTopOfTheGraph)
{
    storeUpdateSettings ("1.4.0");
    auto& editor = harness.openEditor();
    editor.setSize (760, 420);

    auto* notice = harness.find<zentrel::ui::UpdateNotice>();
    ASSERT_NE (notice, nullptr);
    ASSERT_TRUE (notice->isVisible());

    const auto layout = editor.computeLayout();
    EXPECT_TRUE (layout.content.contains (notice->getBounds())) << notice->getBounds().toString();
    EXPECT_EQ (notice->getRight(), 760 - 12);

    editor.setSize (1400, 800);
    EXPECT_TRUE (editor.computeLayout().toolbar.contains (notice->getBounds())) << notice->getBounds().toString();

    // Wherever it sits, it covers none of the toolbar's controls.
    auto* toolbar = harness.find<zentrel::ui::Toolbar>();
    ASSERT_NE (toolbar, nullptr);
    for (const int width : { 760, 900, 1000, 1100, 1200, 1600, 2400 })
    {
        editor.setSize (width, 720);
        for (auto* control : toolbar->getChildren())
            if (control->isVisible())
                EXPECT_FALSE (notice->getBounds().intersects (control->getBounds() + toolbar->getPosition()))
                    << "at width " << width << ": " << notice->getBounds().toString() << " over " << control->getBounds().toString();
    }
}

TEST_F (EditorWindowTest, TheEditorAsksForACheckOnlyWhileItIsOnScreenAndFollowsTheAnswer)
{
    orlix::test::LoopbackHttpServer server ([] (orlix::test::LoopbackHttpServer::Connection& c,
                                                const orlix::test::RecordedRequest&)
    {
        c.respond (200, R"({"latest":"1.5.0","page":"https://www.corvellaudio.com/orlix-eq"})");
    });
    ASSERT_GT (server.port(), 0);

    // Built but not shown: the checker is configured with the product and
    // the running version.
    harness.createEditor();
    auto checker = corvell::updates::Checker::getShared();
    EXPECT_EQ (checker->getInfo().product, "orlix-eq");
    EXPECT_EQ (checker->getInfo().currentVersion, "1.3.0");

    // Pointed at the loopback server, with checks allowed.
    checker->configure ("orlix-eq", "1.3.0", server.url());
    orlix::test::ScopedEnvironmentVariable allowChecks ("CORVELL_NO_UPDATE_CHECK", std::nullopt);

    harness.pump (800);
    EXPECT_EQ (server.requestCount(), 0u) << "an editor that is not on screen asks for nothing";

    harness.showEditor();
    ASSERT_TRUE (harness.pumpUntil ([&] { return server.requestCount() >= 1; }, 3000));
    EXPECT_TRUE (juce::String (server.requests().front().requestLine).contains ("version=1.3.0"));

    auto* notice = harness.find<zentrel::ui::UpdateNotice>();
    ASSERT_NE (notice, nullptr);
    EXPECT_TRUE (harness.pumpUntil ([&] { return notice->isVisible(); }, 3000));
    EXPECT_EQ (notice->getShownText(), "UPDATE 1.5.0");

    // Once answered, nothing more is due today.
    harness.pump (800);
    EXPECT_EQ (server.requestCount(), 1u);
    checker->waitForWorker();
}
