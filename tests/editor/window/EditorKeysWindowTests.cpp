// The editor's keys as a user types them into its window: the A/B and bypass
// shortcuts, "?" and the shortcut sheet, keys while a value box is open, and
// the editor's items in the toolbar's options menu.

#include "tests/editor/support/EditorHarness.h"
#include "tests/support/PeerInput.h"
#include "toolkit/Fonts.h"
#include "toolkit/KeyNames.h"

#include <optional>

using orlix::test::EditorWindowTest;

namespace
{
    float gainOfBand0 (ZentrelAudioProcessor& p)
    {
        return p.parameters.getRawParameterValue (makeBandParameterId (0, "gain"))->load();
    }

    void setGainOfBand0 (ZentrelAudioProcessor& p, float db)
    {
        auto* gain = p.parameters.getParameter (makeBandParameterId (0, "gain"));
        gain->beginChangeGesture();
        gain->setValueNotifyingHost (gain->convertTo0to1 (db));
        gain->endChangeGesture();
    }

    bool bypassed (ZentrelAudioProcessor& p)
    {
        return p.parameters.getRawParameterValue (ParameterIds::bypass)->load() > 0.5f;
    }

    const juce::KeyPress questionMark { '/', juce::ModifierKeys::shiftModifier, '?' };
    const juce::KeyPress escape { juce::KeyPress::escapeKey };

    // The menu item with this text, searched through submenus too.
    const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().text == text)
                return &it.getItem();
        return nullptr;
    }
}

TEST_F (EditorWindowTest, KeyRouting)
{
    auto& editor = harness.openEditor();
    auto& p = harness.processor();

    struct Case
    {
        const char* what;
        juce::KeyPress key;
        bool used;
        bool slotAAfter;
        bool bypassedAfter;
    };

    // One sequence: each row starts where the previous one left off.
    const Case cases[] = {
        { "'a' switches to B",                 juce::KeyPress ('a'),                                          true,  false, false },
        { "'a' again comes back to A",         juce::KeyPress ('a'),                                          true,  true,  false },
        { "'A' as the key code also matches",  juce::KeyPress ('A'),                                          true,  false, false },
        { "Shift+A does not match",            juce::KeyPress ('A', juce::ModifierKeys::shiftModifier, 'A'),  false, false, false },
        { "Cmd+A does not match",              juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0),  false, false, false },
        { "'b' turns bypass on",               juce::KeyPress ('b'),                                          true,  false, true  },
        { "'B' turns it off again",            juce::KeyPress ('B', {}, 'B'),                                 true,  false, false },
        { "a key without a shortcut",          juce::KeyPress ('x'),                                          false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (harness.key (c.key), c.used);
        EXPECT_EQ (p.isSlotA(), c.slotAAfter);
        EXPECT_EQ (bypassed (p), c.bypassedAfter);
    }

    // The graph is offered a key before the shortcuts: Tab selects the next band.
    auto* curve = harness.find<zentrel::ui::EqCurve>();
    ASSERT_NE (curve, nullptr);
    const auto selected = curve->getSelectedBand();
    ASSERT_GE (selected, 0);
    EXPECT_TRUE (harness.key (juce::KeyPress (juce::KeyPress::tabKey)));
    EXPECT_NE (curve->getSelectedBand(), selected);

    // Each bypass toggle was one gesture the host saw, and no undo step was named for it.
    EXPECT_EQ (harness.gestures().begins (ParameterIds::bypass), 2);
    EXPECT_EQ (harness.gestures().ends (ParameterIds::bypass), 2);
    EXPECT_EQ (editor.getShortcutSheet(), nullptr) << "no key so far opens the sheet";
}

TEST_F (EditorWindowTest, TwoASwitchesBringBackTheFirstSnapshot)
{
    harness.openEditor();
    auto& p = harness.processor();

    const auto startGain = gainOfBand0 (p);
    setGainOfBand0 (p, startGain + 5.0f);

    ASSERT_TRUE (harness.key (juce::KeyPress ('a')));
    EXPECT_FALSE (p.isSlotA());
    EXPECT_FLOAT_EQ (gainOfBand0 (p), startGain) << "slot B holds the state the processor started with";

    ASSERT_TRUE (harness.key (juce::KeyPress ('a')));
    EXPECT_TRUE (p.isSlotA());
    EXPECT_FLOAT_EQ (gainOfBand0 (p), startGain + 5.0f);
}

TEST_F (EditorWindowTest, QuestionMarkOpensTheSheetWhichTakesEscapeAndNothingElse)
{
    auto& editor = harness.openEditor();
    auto& p = harness.processor();

    ASSERT_TRUE (harness.key (questionMark));
    auto* sheet = editor.getShortcutSheet();
    ASSERT_NE (sheet, nullptr);
    EXPECT_TRUE (sheet->isVisible());
    EXPECT_EQ (sheet->getBounds(), editor.getLocalBounds());
    EXPECT_TRUE (sheet->hasKeyboardFocus (true));
    const auto& children = editor.getChildren();
    EXPECT_GT (children.indexOf (sheet), children.indexOf (harness.find<zentrel::ui::ControlBar>()))
        << "the sheet lies above every view";

    // The sheet shows the whole list, the product's rows last.
    ASSERT_EQ (sheet->list.entries.size(), editor.getShortcuts().entries.size());
    EXPECT_EQ (sheet->list.entries.back().keys, "?");
    EXPECT_EQ (sheet->list.entries.back().section, "ORLIX EQ");

    // While it is open, shortcut keys do nothing, and neither do the graph's.
    auto* curve = harness.find<zentrel::ui::EqCurve>();
    ASSERT_NE (curve, nullptr);
    const auto selected = curve->getSelectedBand();

    for (const auto& key : { juce::KeyPress ('b'), juce::KeyPress ('a'), questionMark })
        EXPECT_FALSE (harness.key (key)) << key.getTextDescription();

    // Tab is held back, so the focus stays on the sheet (left to the window,
    // the second Tab moved it to the graph behind) and Delete cannot reach
    // the graph.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE (harness.key (juce::KeyPress (juce::KeyPress::tabKey)));
        EXPECT_TRUE (sheet->hasKeyboardFocus (true)) << "after Tab " << i + 1;
    }
    harness.key (juce::KeyPress (juce::KeyPress::deleteKey));

    EXPECT_FALSE (bypassed (p));
    EXPECT_TRUE (p.isSlotA());
    EXPECT_EQ (curve->getSelectedBand(), selected);
    EXPECT_GT (p.parameters.getRawParameterValue (makeBandParameterId (selected, "active"))->load(), 0.5f);

    // Escape closes it and goes no further.
    EXPECT_TRUE (harness.key (escape));
    EXPECT_FALSE (sheet->isVisible());

    // The keys work again at once, with the focus back on the editor.
    EXPECT_TRUE (harness.key (juce::KeyPress ('b')));
    EXPECT_TRUE (bypassed (p));

    // The same holds when the editor itself has the focus while the sheet is open.
    ASSERT_TRUE (harness.key (questionMark));
    ASSERT_TRUE (sheet->isVisible());
    editor.grabKeyboardFocus();
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('b')));
    EXPECT_TRUE (bypassed (p));
    EXPECT_TRUE (editor.keyPressed (escape));
    EXPECT_FALSE (sheet->isVisible());

    EXPECT_EQ (editor.getShortcutSheet(), sheet) << "one sheet, reused";
}

TEST_F (EditorWindowTest, KeysTypeIntoAnOpenValueBox)
{
    auto& editor = harness.openEditor();
    auto& p = harness.processor();

    // A value box of a view, being edited.
    juce::TextEditor field;
    editor.addAndMakeVisible (field);
    field.setBounds (100, 100, 120, 24);
    field.grabKeyboardFocus();
    ASSERT_TRUE (field.hasKeyboardFocus (false));

    for (const auto& key : { questionMark, juce::KeyPress ('a', {}, 'a'), juce::KeyPress ('b', {}, 'b') })
        harness.key (key);

    EXPECT_EQ (field.getText(), "?ab");
    EXPECT_EQ (editor.getShortcutSheet(), nullptr);
    EXPECT_TRUE (p.isSlotA());
    EXPECT_FALSE (bypassed (p));

    // A key that reaches the editor while the box has the focus is not used either.
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('b')));
    EXPECT_FALSE (bypassed (p));

    editor.removeChildComponent (&field);
}

TEST_F (EditorWindowTest, TheSheetIsReusedAndCoversAResizedEditor)
{
    auto& editor = harness.openEditor();

    ASSERT_TRUE (harness.key (questionMark));
    auto* sheet = editor.getShortcutSheet();
    ASSERT_NE (sheet, nullptr);
    const auto card = sheet->cardBounds;
    EXPECT_EQ (card.getWidth(), 620);
    EXPECT_EQ (card.getHeight(), 576) << "0.8 of the editor's height; the list scrolls";
    ASSERT_TRUE (harness.key (escape));

    // Reopened after a resize, through the options menu: the same sheet, over the new size.
    editor.setSize (1600, 1000);
    harness.pump (30);

    juce::PopupMenu menu;
    auto* toolbar = harness.find<zentrel::ui::Toolbar>();
    ASSERT_NE (toolbar, nullptr);
    ASSERT_TRUE (toolbar->onBuildOptionsMenu);
    toolbar->onBuildOptionsMenu (menu);

    const auto* item = findItem (menu, juce::String::fromUTF8 ("Keyboard shortcuts\xe2\x80\xa6"));
    ASSERT_NE (item, nullptr);
    ASSERT_TRUE (item->action);
    item->action();

    EXPECT_EQ (editor.getShortcutSheet(), sheet);
    EXPECT_TRUE (sheet->isVisible());
    EXPECT_EQ (sheet->getBounds(), juce::Rectangle<int> (0, 0, 1600, 1000));
    EXPECT_EQ (sheet->cardBounds.getX(), (1600 - 620) / 2) << "the card is centred";

    // Resized while it is open, it follows.
    editor.setSize (1000, 600);
    harness.pump (30);
    EXPECT_EQ (sheet->getBounds(), juce::Rectangle<int> (0, 0, 1000, 600));

    // The card is painted over the dimmed editor.
    const auto shot = editor.createComponentSnapshot (editor.getLocalBounds());
    EXPECT_LT (shot.getPixelAt (10, 300).getBrightness(), 0.1f) << "dimmed outside the card";
    EXPECT_NE (shot.getPixelAt (500, 300), shot.getPixelAt (10, 300));

    // A press outside the card closes it.
    harness.click ({ 10, 300 });
    EXPECT_FALSE (sheet->isVisible());
}

TEST_F (EditorWindowTest, TheOptionsMenuEndsWithTheEditorsItems)
{
    harness.openEditor();
    auto* toolbar = harness.find<zentrel::ui::Toolbar>();
    ASSERT_NE (toolbar, nullptr);

    juce::PopupMenu menu;
    toolbar->onBuildOptionsMenu (menu);

    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().text);

    const juce::StringArray expected { "OPTIONS", "Show tooltips", "Check for updates",
                                       juce::String::fromUTF8 ("Keyboard shortcuts\xe2\x80\xa6") };
    ASSERT_GE (texts.size(), expected.size());
    texts.removeRange (0, texts.size() - expected.size());
    EXPECT_EQ (texts, expected);
}

TEST (EditorShortcuts, KeyMatching)
{
    using juce::KeyPress;
    using juce::ModifierKeys;

    struct Case
    {
        const char* what;
        KeyPress stored, pressed;
        bool matches;
    };

    const Case cases[] = {
        { "same key",                         KeyPress ('a'),                      KeyPress ('a'),                                      true  },
        { "key codes ignore case",            KeyPress ('a'),                      KeyPress ('A'),                                      true  },
        { "a typed character is fine",        KeyPress ('a'),                      KeyPress ('a', {}, 'a'),                             true  },
        { "two characters must agree",        KeyPress ('a', {}, 'a'),             KeyPress ('a', {}, 'q'),                             false },
        { "modifiers must be equal",          KeyPress ('a'),                      KeyPress ('a', ModifierKeys::shiftModifier, 'A'),    false },
        { "extra modifiers do not match",     KeyPress ('b'),                      KeyPress ('b', ModifierKeys::altModifier, 0),        false },
        { "same modifiers match",             KeyPress ('z', ModifierKeys::commandModifier, 0),
                                              KeyPress ('Z', ModifierKeys::commandModifier, 0),                                          true  },
        { "other key",                        KeyPress ('a'),                      KeyPress ('b'),                                      false },
        { "codes above 255 compare exactly",  KeyPress (KeyPress::F1Key),          KeyPress (KeyPress::F1Key),                          true  },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ZentrelAudioProcessorEditor::shortcutKeyMatches (c.stored, c.pressed), c.matches) << c.what;
}

TEST_F (EditorWindowTest, TheShortcutListEndsWithTheProductsRows)
{
    auto& editor = harness.createEditor();
    const auto& entries = editor.getShortcuts().entries;

    struct Row
    {
        const char* keys;
        const char* description;
        bool acts;
    };

    const Row rows[] = {
        { "ALT + double-click empty", "Add a dynamic band",                     false },
        { "CTRL + wheel over node",   "Band gain, 1.0 dB steps; SHIFT = 0.1",   false },
        { "ALT + wheel over node",    "Dynamic range, 1.0 dB steps (dyn on)",   false },
        { "TAB / SHIFT TAB",          "Select next / previous band",            false },
        { "CTRL Z / CTRL SHIFT Z",    "Undo / redo",                            false },
        { "A",                        "Toggle A/B",                             true  },
        { "B",                        "Toggle bypass",                          true  },
        { "?",                        "Open this shortcut sheet",               false },
    };

    constexpr auto productRows = std::size (rows);
    ASSERT_EQ (entries.size(), 7 + 10 + productRows) << "CONTROLS, DISPLAY OBJECTS, then ours";
    EXPECT_EQ (entries.front().section, "CONTROLS");
    EXPECT_EQ (entries[7].section, "DISPLAY OBJECTS");

    for (size_t i = 0; i < productRows; ++i)
    {
        const auto& entry = entries[entries.size() - productRows + i];
        SCOPED_TRACE (rows[i].keys);
        // CTRL on Linux and Windows, CMD on macOS.
        EXPECT_EQ (entry.keys, juce::String (rows[i].keys).replace ("CTRL", loom3::ui::keys::commandCapName()));
        EXPECT_EQ (entry.description, rows[i].description);
        EXPECT_EQ (entry.section, "ORLIX EQ");
        EXPECT_EQ ((bool) entry.action, rows[i].acts);
        EXPECT_EQ (entry.keyPresses.size(), rows[i].acts ? 1 : 0);
    }

    // Only our two rows act, anywhere in the list.
    EXPECT_EQ (std::count_if (entries.begin(), entries.end(), [] (const auto& e) { return (bool) e.action; }), 2);
}

TEST_F (EditorWindowTest, EverySheetRowReadsWholeAtTheEditorsSmallestSize)
{
    auto& editor = harness.openEditor();
    editor.setSize (ZentrelAudioProcessorEditor::minWidth, ZentrelAudioProcessorEditor::minHeight);
    harness.pump (50);

    editor.showShortcutSheet();
    auto* sheet = editor.getShortcutSheet();
    ASSERT_NE (sheet, nullptr);
    ASSERT_EQ (sheet->getBounds(), editor.getLocalBounds());

    // The list's own layout: keys from the left, descriptions from the key
    // column on, both in the fonts the list paints with.
    const auto& list = sheet->list;
    const auto descriptionLeft = list.keyColumnWidth + 14;
    const auto descriptionWidth = list.getWidth() - descriptionLeft;
    const auto descriptionFont = loom3::ui::makeFont (13.0f, false);
    ASSERT_GT (descriptionWidth, 100);

    for (const auto& entry : list.entries)
    {
        SCOPED_TRACE (entry.keys + " | " + entry.description);
        EXPECT_LE (loom3::ui::ShortcutSheet::keysWidth (entry.keys), (float) descriptionLeft)
            << "the keys run into the description";
        EXPECT_LE (descriptionFont.getStringWidthFloat (entry.description), (float) descriptionWidth)
            << "the description is cut off (" << descriptionWidth << " px free)";
    }
}

#if ! JUCE_MAC
TEST_F (EditorWindowTest, NothingTheEditorShowsNamesAMacKeyOnLinuxOrWindows)
{
    auto& editor = harness.openEditor();
    auto* curve = harness.find<zentrel::ui::EqCurve>();
    ASSERT_NE (curve, nullptr);

    const auto macNames = [] (const juce::String& text)
    {
        static const juce::StringArray signs { juce::String::fromUTF8 ("\xe2\x8c\x98"), juce::String::fromUTF8 ("\xe2\x87\xa7"),
                                               juce::String::fromUTF8 ("\xe2\x8c\xab"), juce::String::fromUTF8 ("\xe2\x8c\xa5") };
        for (const auto& sign : signs)
            if (text.contains (sign))
                return true;

        for (const auto& word : juce::StringArray::fromTokens (text, " +-=,;.()/", {}))
            if (word == "Cmd" || word == "CMD")
                return true;

        return false;
    };

    // Every tooltip of every view, with a band shown in the panel.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        if (auto* client = dynamic_cast<juce::TooltipClient*> (&c))
            EXPECT_FALSE (macNames (client->getTooltip())) << client->getTooltip();

        for (auto* child : c.getChildren())
            visit (*child);
    };
    visit (editor);

    // The shortcut sheet's rows, and the graph's menu on a band and on empty space.
    for (const auto& entry : editor.getShortcuts().entries)
        EXPECT_FALSE (macNames (entry.keys + " " + entry.description)) << entry.keys << " | " << entry.description;

    for (const auto band : { 0, -1 })
    {
        const auto menu = curve->createBandMenu (band);
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            EXPECT_FALSE (macNames (it.getItem().text)) << it.getItem().text;
    }
}
#endif

//==============================================================================
namespace
{
    using zentrel::ui::ControlBar;

    struct PanelGain
    {
        int band;
        juce::Point<int> centre;
    };

    // The band the open editor's panel shows and the centre of its GAIN read-out.
    std::optional<PanelGain> panelGain (orlix::test::EditorHarness& harness)
    {
        auto* panel = harness.shownBandPanel();
        if (panel == nullptr)
            return {};

        auto& gain = panel->getColumn (ControlBar::gainIndex).valueLabel;
        return PanelGain { panel->getSelectedBand(),
                           orlix::test::centreIn (*harness.editor(), gain) };
    }

    float bandValue (ZentrelAudioProcessor& p, int band, const char* suffix)
    {
        return p.parameters.getRawParameterValue (makeBandParameterId (band, suffix))->load();
    }

    // The editor open, its band panel showing a band, and the centre of the
    // panel's GAIN read-out (g) to scrub.
    class PanelGainWindowTest : public EditorWindowTest
    {
    protected:
        void SetUp() override
        {
            EditorWindowTest::SetUp();
            harness.openEditor();

            gain = panelGain (harness);
            ASSERT_TRUE (gain.has_value());
            g = gain->centre;
        }

        ZentrelAudioProcessor& p = harness.processor();
        std::optional<PanelGain> gain;
        juce::Point<int> g;
    };
}

TEST_F (PanelGainWindowTest, TheBypassKeyIsAnUndoStepOfItsOwnAndWaitsForAHeldDrag)
{
    // Scrub GAIN 16 px up, pressing 'b' while the button is still down: the
    // key does nothing while the button is held, and the scrub stays one step.
    harness.mouseDown (g);
    harness.mouseDrag (g + juce::Point<int> (0, -4));
    harness.mouseDrag (g + juce::Point<int> (0, -12));
    EXPECT_TRUE (harness.key (juce::KeyPress ('b')));
    harness.mouseDrag (g + juce::Point<int> (0, -20));
    harness.mouseUp (g + juce::Point<int> (0, -20));
    EXPECT_FALSE (bypassed (p));
    EXPECT_NEAR (bandValue (p, gain->band, "gain"), 2.0f, 1.0e-4f);
    EXPECT_EQ (harness.undoHistory().joinIntoString ("|"), "Change gain");

    // Then 'b': a step of its own after the scrub's, as a click on the BYPASS chip makes.
    EXPECT_TRUE (harness.key (juce::KeyPress ('b')));
    EXPECT_TRUE (bypassed (p));
    EXPECT_EQ (harness.undoHistory().size(), 2) << harness.undoHistory().joinIntoString ("|");

    // One undo turns bypass off and leaves the gain; the next takes the scrub back.
    const auto undo = juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0);
    EXPECT_TRUE (harness.key (undo));
    EXPECT_FALSE (bypassed (p));
    EXPECT_NEAR (bandValue (p, gain->band, "gain"), 2.0f, 1.0e-4f);
    EXPECT_TRUE (harness.key (undo));
    EXPECT_NEAR (bandValue (p, gain->band, "gain"), 0.0f, 1.0e-4f);

    // The same while a node of the graph is held: 'b' and 'a' do nothing,
    // and the drag stays one step.
    auto* curve = harness.find<zentrel::ui::EqCurve>();
    ASSERT_NE (curve, nullptr);
    const auto node = harness.editor()->getLocalPoint (curve, curve->getNodeCentre (gain->band).roundToInt());
    harness.mouseDown (node);
    harness.mouseDrag (node + juce::Point<int> (30, 0));
    harness.mouseDrag (node + juce::Point<int> (60, -20));
    EXPECT_TRUE (harness.key (juce::KeyPress ('b')));
    EXPECT_TRUE (harness.key (juce::KeyPress ('a')));
    harness.mouseDrag (node + juce::Point<int> (90, -40));
    harness.mouseUp (node + juce::Point<int> (90, -40));
    EXPECT_FALSE (bypassed (p));
    EXPECT_TRUE (p.isSlotA());
    EXPECT_EQ (harness.undoHistory().joinIntoString ("|"), "Move band");
}

TEST_F (PanelGainWindowTest, UndoDuringABandPanelScrubEndsTheScrubFirst)
{
    const auto gainId = makeBandParameterId (gain->band, "gain");

    harness.mouseDown (g);
    harness.mouseDrag (g + juce::Point<int> (0, -4));
    harness.mouseDrag (g + juce::Point<int> (0, -20));
    ASSERT_NEAR (bandValue (p, gain->band, "gain"), 2.0f, 1.0e-4f);

    // Undo with the button still down: the scrub's gesture ends, its step is
    // undone, and the rest of the drag scrubs nothing.
    EXPECT_TRUE (harness.key (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (harness.gestures().begins (gainId), harness.gestures().ends (gainId));
    EXPECT_NEAR (bandValue (p, gain->band, "gain"), 0.0f, 1.0e-4f);

    harness.mouseDrag (g + juce::Point<int> (0, -40));
    harness.mouseUp (g + juce::Point<int> (0, -40));
    harness.pump (600);
    EXPECT_NEAR (bandValue (p, gain->band, "gain"), 0.0f, 1.0e-4f);
    EXPECT_TRUE (harness.undoHistory().isEmpty());
    EXPECT_EQ (p.undoManager.getRedoDescription(), "Change gain") << "redo is kept, and named";

    EXPECT_TRUE (harness.key (juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_NEAR (bandValue (p, gain->band, "gain"), 2.0f, 1.0e-4f);
    EXPECT_EQ (harness.undoHistory().joinIntoString ("|"), "Change gain");
}
