/*
 * Tests the user preset store against a temporary application-data folder. Saving turns a typed
 * name into a legal file name in the presets folder and keeps the typed name inside the file.
 * Listing returns only .olx files, sorted by stem without regard to case, and display names fall
 * back to the file stem. Loading through the processor replaces the whole state, takes the stored
 * name and leaves nothing to undo. Unreadable files leave the processor as it was, and non-finite
 * values fall back to defaults. Save results are message strings, where an empty string means
 * success.
 */
#include "core/UserPresets.h"
#include "tests/core/StateTestHelpers.h"
#include "tests/support/TestHelpers.h"

using namespace orlix::test;

namespace
{
    // Points the application-data folder at a fresh temporary folder.
    struct UserPresetFixture : ::testing::Test
    {
        juce::File base = orlix::test::createUniqueTemporaryFolder ("orlix-presets-test");

        void SetUp() override
        {
            ASSERT_TRUE (base.isDirectory());
            // The preset paths checked below are expected under base because of this override.
            overridePlatformApplicationDataFolder (base);
        }

        void TearDown() override
        {
            // The override is cleared before deleting, so a later test that installs none sees the
            // platform folder again.
            overridePlatformApplicationDataFolder ({});
            base.deleteRecursively();
        }

        juce::File folder() const { return base.getChildFile ("Corvell/Orlix EQ/Presets"); }

        juce::File writePreset (const juce::String& fileName, const juce::String& content)
        {
            // The folder is made only on demand, because several tests first check that listing or
            // a rejected save never creates it.
            folder().createDirectory();
            const auto f = folder().getChildFile (fileName);
            EXPECT_TRUE (f.replaceWithText (content));
            return f;
        }

        static juce::StringArray names (const juce::Array<juce::File>& files)
        {
            juce::StringArray result;
            for (const auto& f : files)
                result.add (f.getFileName());
            return result;
        }
    };
}

TEST (UserPresetFolder, UnderTheUsersApplicationData)
{
    overridePlatformApplicationDataFolder ({});
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    EXPECT_EQ (getPlatformApplicationDataFolder(), appData);
    EXPECT_EQ (getUserPresetFolder(), appData.getChildFile ("Corvell").getChildFile ("Orlix EQ").getChildFile ("Presets"));
    // With no override the real folder is used. The ~/.config check applies only when
    // XDG_CONFIG_HOME is unset.
    if (std::getenv ("XDG_CONFIG_HOME") == nullptr)
        EXPECT_EQ (appData, juce::File ("~/.config"));
}

TEST_F (UserPresetFixture, SaveTrimsTheNameAndMakesItLegal)
{
    ZentrelAudioProcessor p;
    setParameter (p, bandId (0, bandGain), 4.0f);
    // A non-parameter property, to show that the file carries the whole tree and not only
    // parameter values.
    p.parameters.state.setProperty ("anaTilt", 2, nullptr);
    const auto state = p.parameters.copyState();

    // The name is trimmed and ':' and '?' are removed from the file name, giving 'Kick Tight.olx'.
    // The stored attribute keeps the trimmed text 'Kick: Tight?'.
    EXPECT_EQ (saveUserPreset (" Kick: Tight? ", state), "");
    EXPECT_FALSE (getUserPresetFolder().getParentDirectory().getParentDirectory().getParentDirectory() != base);

    const auto file = folder().getChildFile ("Kick Tight.olx");
    ASSERT_TRUE (file.existsAsFile());
    const auto text = file.loadFileAsString();
    // The file opens with a UTF-8 XML declaration and uses CRLF before the root element.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text.substring (0, 60);
    EXPECT_TRUE (text.contains ("\r\n<PARAMETERS"));

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("orlixPresetName"), "Kick: Tight?");
    EXPECT_EQ (readUserPresetName (file), "Kick: Tight?");

    auto stored = juce::ValueTree::fromXml (*xml);
    stored.removeProperty ("orlixPresetName", nullptr);
    EXPECT_TRUE (stored.isEquivalentTo (state));

    // The same name again replaces the file.
    setParameter (p, bandId (0, bandGain), -2.0f);
    // Without its outer spaces the name maps to the same file, which is overwritten rather than
    // joined by a second one.
    EXPECT_EQ (saveUserPreset ("Kick: Tight?", p.parameters.copyState()), "");
    EXPECT_EQ (listUserPresets().size(), 1);
    EXPECT_FLOAT_EQ ((float) paramChild (readUserPresetState (file), bandId (0, bandGain))["value"], -2.0f);
}

TEST_F (UserPresetFixture, NamesThatLookLikePathsStayInTheFolder)
{
    ZentrelAudioProcessor p;
    for (auto name : { "~evil", "../up", "a/b\\c", ".." })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (saveUserPreset (name, p.parameters.copyState()), "");
    }

    // Slashes and backslashes are dropped while dots and '~' stay: '../up' becomes '..up.olx' and
    // '..' becomes '...olx'.
    EXPECT_EQ (names (listUserPresets()), juce::StringArray ({ "...olx", "..up.olx", "abc.olx", "~evil.olx" }));
    EXPECT_EQ (base.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1);   // only "Corvell"
}

TEST_F (UserPresetFixture, PresetFileIsTheOneSavingWrites)
{
    ZentrelAudioProcessor p;

    struct Case { const char* name; const char* fileName; };
    for (const auto& c : { Case { "  Kick  ", "Kick.olx" }, Case { "Kick?", "Kick.olx" }, Case { "~evil", "~evil.olx" },
                           Case { "a/b", "ab.olx" } })
    {
        SCOPED_TRACE (c.name);
        // 'Kick' and 'Kick?' differ only in an illegal character, so both map to Kick.olx, the
        // file the save then writes.
        const auto file = getUserPresetFile (c.name);
        // Not getChildFile, which reads a leading '~' as the home folder.
        EXPECT_EQ (file.getFullPathName(), folder().getFullPathName() + "/" + c.fileName);
        EXPECT_EQ (saveUserPreset (c.name, p.parameters.copyState()), "");
        EXPECT_TRUE (file.existsAsFile());
    }

    for (auto name : { "", "  ", "???" })
        EXPECT_EQ (getUserPresetFile (name), juce::File()) << "'" << name << "'";
}

TEST_F (UserPresetFixture, SaveErrors)
{
    ZentrelAudioProcessor p;
    const auto state = p.parameters.copyState();

    for (auto name : { "", "   ", "\t\n", "???", " \"*:? ", "/" })
        EXPECT_EQ (saveUserPreset (name, state), "A preset needs a name.") << "'" << name << "'";
    EXPECT_FALSE (folder().exists()) << "a rejected name creates nothing";

    EXPECT_EQ (saveUserPreset ("Nothing", juce::ValueTree()), "Could not serialise the current state.");

    // A folder where the preset file must go: writing fails, whoever runs the test
    // (the folder holds a file, so it cannot be swapped for the preset).
    ASSERT_TRUE (folder().getChildFile ("Blocked.olx/keep").create().wasOk());
    EXPECT_EQ (saveUserPreset ("Blocked", state), "Could not write " + folder().getChildFile ("Blocked.olx").getFullPathName());

    // A file where a folder must go: the presets folder cannot be made.
    ASSERT_TRUE (folder().deleteRecursively());
    ASSERT_TRUE (folder().replaceWithText ("not a folder"));
    // The presets folder path is now a file, so creating the folder fails. The next case puts the
    // file two levels higher instead.
    EXPECT_EQ (saveUserPreset ("Mine", state), "Could not create the presets folder.");

    ASSERT_TRUE (base.getChildFile ("Corvell").deleteRecursively());
    ASSERT_TRUE (base.getChildFile ("Corvell").replaceWithText ("not a folder"));
    EXPECT_EQ (saveUserPreset ("Mine", state), "Could not create the presets folder.");
}

TEST_F (UserPresetFixture, ListingSortsByNameIgnoringCase)
{
    EXPECT_TRUE (listUserPresets().isEmpty());
    EXPECT_FALSE (folder().exists()) << "listing never creates the folder";

    for (auto name : { "beta.olx", "gamma.olx", "Alpha.olx", "notes.txt", "Alpha.olx.bak" })
        writePreset (name, "<PARAMETERS/>");
    folder().getChildFile ("Sub").createDirectory();
    folder().getChildFile ("Sub/inner.olx").replaceWithText ("<PARAMETERS/>");
    // A text file, a backup with an extra extension, a file in a subfolder and a folder ending in
    // .olx must all stay out of the list.
    folder().getChildFile ("folder.olx").createDirectory();

    EXPECT_EQ (names (listUserPresets()), juce::StringArray ({ "Alpha.olx", "beta.olx", "gamma.olx" }));
}

TEST (UserPresetOrder, StemsCompareIgnoringCase)
{
    // Only paths are built and no file is created, so the order comes from the names alone.
    const juce::File dir ("/tmp/x");
    struct Case { const char* a; const char* b; bool less; };
    for (auto [a, b, less] : { Case { "Alpha.olx", "beta.olx", true },
                               Case { "beta.olx", "Alpha.olx", false },
                               Case { "alpha.olx", "ALPHA.olx", false },
                               Case { "a.b.olx", "a.olx", false },      // stem "a.b" after "a"
                               Case { "Z.olx", "_.olx", true },         // upper case first, then by code point
                               Case { ".olx", "a.olx", true } })        // a name that is only an extension is its own stem
    {
        EXPECT_EQ (userPresetStemLess (dir.getChildFile (a), dir.getChildFile (b)), less) << a << " < " << b;
    }
}

TEST_F (UserPresetFixture, DisplayNames)
{
    struct Case { const char* file; const char* content; const char* shown; };
    for (auto [file, content, shown] : {
             // A non-empty stored attribute is shown. A blank attribute, unparsable or empty text,
             // a missing file and a folder all fall back to the name without its extension.
             Case { "Named.olx", "<PARAMETERS orlixPresetName=\"Big Drums\"/>", "Big Drums" },
             Case { "Unnamed.olx", "<PARAMETERS/>", "Unnamed" },
             Case { "Blank.olx", "<PARAMETERS orlixPresetName=\"\"/>", "Blank" },
             Case { "Garbage.olx", "not xml at all", "Garbage" },
             Case { "Empty.olx", "", "Empty" } })
    {
        EXPECT_EQ (readUserPresetName (writePreset (file, content)), shown) << file;
    }

    EXPECT_EQ (readUserPresetName (folder().getChildFile ("Missing.olx")), "Missing");
    EXPECT_EQ (readUserPresetName (folder()), "Presets");
}

TEST_F (UserPresetFixture, LoadReplacesTheStateAndNamesIt)
{
    ZentrelAudioProcessor source;
    setParameter (source, bandId (4, bandGain), -3.0f);
    setParameter (source, bandId (7, bandActive), 1.0f);
    source.parameters.state.setProperty ("dispRangeDb", 3, nullptr);
    ASSERT_EQ (saveUserPreset ("  Bright  ", source.parameters.copyState()), "");

    ZentrelAudioProcessor p;
    // A recorded edit before loading. nothingToUndo afterwards shows the load leaves not even this
    // edit to undo.
    p.undoManager.beginNewTransaction();
    setParameter (p, bandId (0, bandGain), 1.0f);
    // copyState flushes the pending change into the tree, so the undo manager records it now
    // rather than on the timer.
    p.parameters.copyState();

    // The preset saved as '  Bright  ' is found under its trimmed file name.
    ASSERT_TRUE (p.loadUserPreset (folder().getChildFile ("Bright.olx")));
    EXPECT_EQ (allValues (p), allValues (source));
    EXPECT_EQ ((int) p.parameters.state["dispRangeDb"], 3);
    EXPECT_EQ (p.getPresetName(), "Bright");
    EXPECT_TRUE (nothingToUndo (p));
}

TEST_F (UserPresetFixture, UnreadablePresetsChangeNothing)
{
    ZentrelAudioProcessor p;
    setParameter (p, bandId (0, bandGain), 1.0f);
    p.setPresetName ("Mine");
    const auto before = allValues (p);

    const juce::File candidates[] {
        // A wrong root tag, a root tag in the wrong case, an unclosed element, raw bytes, a
        // missing file, a folder and a default File must each fail.
        writePreset ("Other.olx", "<ORLIXEQ><PARAMETERS/></ORLIXEQ>"),
        writePreset ("Lower.olx", "<parameters/>"),
        writePreset ("Broken.olx", "<PARAMETERS><PARAM id=\"band0_gain\" value=\"3\"></PARAMETERS>"),
        writePreset ("Binary.olx", {}),
        folder().getChildFile ("Missing.olx"),
        folder(),
        juce::File(),
    };

    // Seven bytes, including a zero byte, replace the empty text that writePreset stored.
    ASSERT_TRUE (folder().getChildFile ("Binary.olx").replaceWithData ("\xff\xfe<\0P\xc3(", 7));

    for (const auto& f : candidates)
    {
        EXPECT_FALSE (p.loadUserPreset (f)) << f.getFullPathName();
        // The lower-level reader agrees and returns an invalid tree for each one.
        EXPECT_FALSE (readUserPresetState (f).isValid());
    }

    EXPECT_EQ (allValues (p), before);
    EXPECT_EQ (p.getPresetName(), "Mine");
}

TEST_F (UserPresetFixture, PoisonedPresetLoadsWithDefaults)
{
    writePreset ("Poison.olx", "<PARAMETERS orlixPresetName=\"Poison\">"
                               "<PARAM id=\"band0_gain\" value=\"nan\"/><PARAM id=\"output\" value=\"-inf\"/>"
                               "<PARAM id=\"band2_q\" value=\"2\"/></PARAMETERS>");
    ZentrelAudioProcessor p;
    // Set to 9 first, so reading 0 afterwards shows the load put the default in place rather than
    // leaving the old value.
    setParameter (p, bandId (0, bandGain), 9.0f);
    ASSERT_TRUE (p.loadUserPreset (folder().getChildFile ("Poison.olx")));
    expectFiniteState (p);
    // The nan gain and -inf output both come back as 0, while the finite Q of 2 is kept as stored.
    EXPECT_FLOAT_EQ (rawValue (p, bandId (0, bandGain)), 0.0f);
    EXPECT_FLOAT_EQ (rawValue (p, ParameterIds::output), 0.0f);
    EXPECT_FLOAT_EQ (rawValue (p, bandId (2, bandQ)), 2.0f);
    EXPECT_EQ (p.getPresetName(), "Poison");
}
