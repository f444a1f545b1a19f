/*
 * Tests the keyboard-shortcut sheet in three layers. First, how rows are built into a Section: key
 * text, section title and action. Second, how key text is split into word tokens and key-cap
 * tokens and measured. Third, how ListComponent and the ShortcutSheet overlay lay out, paint, and
 * answer mouse presses and keys. The layout tests assert exact pixel rectangles derived from the
 * editor size and the row count, so any change to margins or row heights must update these numbers
 * together. Painting is checked through RecordingContext by counting fills of given palette
 * colours, and ShortcutSheetTest rebuilds a parent and a sheet for each test.
 */
#include <gtest/gtest.h>

#include "toolkit/Fonts.h"
#include "toolkit/GlassPalette.h"
#include "toolkit/HostConventions.h"
#include "toolkit/KeyNames.h"
#include "toolkit/ShortcutSheet.h"
#include "tests/toolkit/support/MouseEvents.h"
#include "tests/toolkit/support/RecordingContext.h"

#include <cmath>

namespace
{
    using loom3::ui::ShortcutSheet;
    using orlix::test::RecordingContext;
    namespace palette = loom3::glass::palette;

    using Entry = ShortcutSheet::Entry;
    using Section = ShortcutSheet::Section;

    // commandModifier is expected to print as CTRL in the key-text table below.
    constexpr auto ctrl = juce::ModifierKeys::commandModifier;
    constexpr auto alt = juce::ModifierKeys::altModifier;
    constexpr auto shift = juce::ModifierKeys::shiftModifier;

    // The rows an editor would show: the two generic sections and a product
    // section of eight rows.
    std::vector<Entry> editorRows()
    {
        // Both generic builders append to the same section, and setting the title afterwards
        // labels only rows added later. The result is 7 + 10 + 8 rows in three titled groups, the
        // figures the content-height test adds up.
        Section section;
        ShortcutSheet::makeControlsSection (section);
        ShortcutSheet::makeDisplayObjectsSection (section);
        section.title = "ORLIX EQ";

        // The key text "CMD Z" is given as text only, with no KeyPress objects behind it.
        for (int i = 0; i < 8; ++i)
            section.add ({}, "CMD Z", "Row " + juce::String (i), {});

        return section.entries;
    }

    // One titled section with a row for each key text, used wherever only the key column matters.
    std::vector<Entry> rowsWithKeys (std::initializer_list<const char*> keys)
    {
        Section section;
        section.title = "KEYS";

        for (auto* k : keys)
            section.add ({}, k, "does something", {});

        return section.entries;
    }

    //==========================================================================
    TEST (ShortcutSheetRows, KeyPressTextNamesModifiersThenTheKey)
    {
        struct Case { juce::KeyPress key; const char* text; };
        // Text is upper case with the modifiers first, as CTRL, ALT, SHIFT, whatever order they
        // were combined in. A key with a text character shows that character, so '/' with SHIFT
        // and text '?' shows "SHIFT ?". Backspace and delete both show "DELETE".
        const Case cases[] = {
            { juce::KeyPress ('z', ctrl | shift, 0),                       "CTRL SHIFT Z" },
            { juce::KeyPress ('1', ctrl | alt | shift, 0),                 "CTRL ALT SHIFT 1" },
            { juce::KeyPress ('a', 0, 0),                                  "A" },
            { juce::KeyPress ('b', 0, 'b'),                                "B" },
            { juce::KeyPress ('/', shift, '?'),                            "SHIFT ?" },
            { juce::KeyPress (juce::KeyPress::backspaceKey),               "DELETE" },
            { juce::KeyPress (juce::KeyPress::deleteKey),                  "DELETE" },
            { juce::KeyPress (juce::KeyPress::tabKey, shift, 0),           "SHIFT TAB" },
            { juce::KeyPress (juce::KeyPress::returnKey),                  "ENTER" },
            { juce::KeyPress (juce::KeyPress::escapeKey),                  "ESC" },
            { juce::KeyPress (juce::KeyPress::spaceKey, 0, ' '),           "SPACE" },
            { juce::KeyPress (juce::KeyPress::leftKey),                    "LEFT" },
            { juce::KeyPress (juce::KeyPress::upKey, alt, 0),              "ALT UP" },
            { juce::KeyPress (juce::KeyPress::rightKey),                   "RIGHT" },
            { juce::KeyPress (juce::KeyPress::downKey),                    "DOWN" },
            // Named by the framework, and named once: the modifiers are not repeated.
            { juce::KeyPress (juce::KeyPress::F1Key, ctrl, 0),             "CTRL F1" },
            { juce::KeyPress (juce::KeyPress::homeKey),                    "HOME" },
        };

        for (const auto& c : cases)
        {
            Section section;
            section.title = "T";
            int runs = 0;
            // addKeyPress keeps the KeyPress itself as well as its text, so the row can both be
            // shown and matched against a key.
            section.addKeyPress (c.key, "what it does", [&runs] { ++runs; });

            ASSERT_EQ (section.entries.size(), 1u);
            const auto& row = section.entries.front();
            EXPECT_EQ (row.keys, c.text) << c.key.getTextDescription();
            EXPECT_EQ (row.description, "what it does");
            EXPECT_EQ (row.section, "T");
            ASSERT_EQ (row.keyPresses.size(), 1);
            EXPECT_EQ (row.keyPresses[0], c.key);

            // The action is kept as given, and running it once bumps the counter once.
            ASSERT_TRUE (row.action != nullptr);
            row.action();
            EXPECT_EQ (runs, 1);
        }
    }

    TEST (ShortcutSheetRows, TheRunningTitleGroupsRowsAndRowsCopyWithTheirActions)
    {
        Section section;
        section.title = "FIRST";
        // add records the title current at the call, so changing title between calls gives each
        // row its own section name.
        section.add ({ juce::KeyPress ('x'), juce::KeyPress ('y') }, "X / Y", "one", {});
        section.title = "SECOND";
        int runs = 0;
        section.add ({}, "?", "two", [&runs] { ++runs; });

        ASSERT_EQ (section.entries.size(), 2u);
        EXPECT_EQ (section.entries[0].section, "FIRST");
        EXPECT_EQ (section.entries[0].keyPresses.size(), 2);
        EXPECT_EQ (section.entries[1].section, "SECOND");

        // The copy is taken and the originals cleared before the action runs. That shows each
        // Entry holds its own function and key list rather than referring back into the section.
        const auto copy = section.entries;
        section.entries.clear();
        copy[1].action();
        EXPECT_EQ (runs, 1);
        EXPECT_TRUE (copy[0].keyPresses.contains (juce::KeyPress ('y')));
    }

    TEST (ShortcutSheetRows, GenericSectionsHoldTheirTextsAndNoActions)
    {
        // Fixes the host convention to the false case, where fine drag uses SHIFT and reset uses
        // the command key plus click, so the expected texts below hold.
        loom3::ui::detail::ScopedHostConventionForTests elsewhere (false);

        Section section;
        ShortcutSheet::makeControlsSection (section);
        EXPECT_EQ (section.title, "CONTROLS");
        ShortcutSheet::makeDisplayObjectsSection (section);
        EXPECT_EQ (section.title, "DISPLAY OBJECTS");

        // Linux and Windows name the command modifier CTRL; macOS, CMD.
        const auto command = loom3::ui::keys::commandCapName();
        // Expected texts are written with CTRL and swapped to the platform's name for the command
        // key, so one table serves every platform.
        const auto withCommand = [&] (const char* keys) { return juce::String (keys).replace ("CTRL", command); };

        // The first seven rows belong to CONTROLS and the remaining ten to DISPLAY OBJECTS. The
        // null description is checked separately below.
        const std::vector<std::pair<const char*, const char*>> expected = {
            { "Drag", "Adjust" },
            { "SHIFT + drag", "Fine adjust, 10x finer" },
            { "Wheel", "Step on the parameter grid" },
            { "SHIFT + wheel", "Fine steps" },
            { "Double-click", "Reset to default; value box: type an exact value" },
            { "CTRL + click", "Reset to default" },
            { "ARROWS", "Nudge one grid step; SHIFT = fine" },
            { "Double-click empty", "Create object; hold to keep dragging it" },
            { "Drag object", "Adjust both axes, anchored under the pointer" },
            { "SHIFT + drag", nullptr },
            { "ALT SHIFT + drag", "Lock frequency: vertical only" },
            { "CTRL + drag", "Fine adjust, 0.25x" },
            { "Wheel over object", "Q / width / lane axis, grid steps; SHIFT = fine" },
            { "ALT + click", "Toggle object bypass" },
            { "Double-click object", "Type exact values" },
            { "DELETE", "Remove selected object" },
            { "ARROWS", "Nudge selected object; SHIFT = fine" },
        };

        ASSERT_EQ (section.entries.size(), expected.size());

        for (size_t i = 0; i < expected.size(); ++i)
        {
            const auto& row = section.entries[i];
            EXPECT_EQ (row.keys, withCommand (expected[i].first)) << i;

            if (expected[i].second != nullptr)
                EXPECT_EQ (row.description, expected[i].second) << i;

            EXPECT_EQ (row.section, i < 7 ? "CONTROLS" : "DISPLAY OBJECTS") << i;
            // Generic rows only describe gestures. They carry no key presses and no action, so
            // nothing can be triggered from them.
            EXPECT_TRUE (row.keyPresses.isEmpty()) << i;
            EXPECT_TRUE (row.action == nullptr) << i;
        }

        // The gain lock's row says that fine adjustment lives on the command
        // modifier, named as the platform names it.
        const auto& gainLock = section.entries[9].description;
        // Row 9 is the display-object "SHIFT + drag" row whose description the table skipped. It
        // must mention gain and the command key as the platform names it.
        EXPECT_TRUE (gainLock.containsIgnoreCase ("gain"));
        EXPECT_TRUE (gainLock.contains (command));
       #if ! JUCE_MAC
        // On Linux and Windows the text must not use the macOS name.
        EXPECT_FALSE (gainLock.contains ("CMD"));
       #endif
    }

    TEST (ShortcutSheetRows, ControlsFollowTheHostsModifierConvention)
    {
        for (const auto proTools : { true, false })
        {
            loom3::ui::detail::ScopedHostConventionForTests host (proTools);

            Section section;
            ShortcutSheet::makeControlsSection (section);

            const auto command = loom3::ui::keys::commandCapName();
            // Row 1 is fine adjust and row 5 is reset by click. With proTools true, fine drag
            // moves to the command key and reset to ALT + click. With false they are SHIFT + drag
            // and command + click.
            EXPECT_EQ (section.entries[1].keys, proTools ? command + " + drag" : "SHIFT + drag");
            EXPECT_EQ (section.entries[5].keys, proTools ? "ALT + click" : command + " + click");
        }
    }

    //==========================================================================
    TEST (ShortcutSheetTokens, WordsAndKeyCaps)
    {
        struct Case { const char* token; bool word; };
        // Empty text, "+" and anything with a lower-case letter are words. Capitals, digits and
        // symbols such as "?" and "/" are key caps.
        const Case cases[] = {
            { "", true }, { "+", true }, { "drag", true }, { "Double-click", true }, { "Wheel", true },
            { "SHIFT", false }, { "CMD", false }, { "ARROWS", false }, { "Z", false }, { "1", false },
            { "?", false }, { "/", false }, { "F1", false },
        };

        for (const auto& c : cases)
            EXPECT_EQ (ShortcutSheet::isWordToken (c.token), c.word) << '"' << c.token << '"';

        EXPECT_EQ (ShortcutSheet::tokensOf ("ALT SHIFT + drag"), juce::StringArray ("ALT", "SHIFT", "+", "drag"));
        // Splitting is on single spaces, so a double space leaves an empty token between. Empty
        // text gives no tokens at all.
        EXPECT_EQ (ShortcutSheet::tokensOf ("A  B"), juce::StringArray ("A", "", "B"));
        EXPECT_TRUE (ShortcutSheet::tokensOf ({}).isEmpty());
    }

    TEST (ShortcutSheetTokens, WidthsOfWordsAndKeyCaps)
    {
        // The expected widths rebuild the fonts the sheet is expected to use. Caps are size 9.5
        // with the flag true, 0.08 extra kerning and 12 pixels of padding. Words are size 11.5
        // with the flag false and no padding.
        auto capFont = loom3::ui::makeFont (9.5f, true);
        capFont.setExtraKerningFactor (0.08f);
        const auto wordFont = loom3::ui::makeFont (11.5f, false);

        EXPECT_FLOAT_EQ (ShortcutSheet::tokenWidth ("SHIFT"), capFont.getStringWidthFloat ("SHIFT") + 12.0f);
        EXPECT_FLOAT_EQ (ShortcutSheet::tokenWidth ("drag"), wordFont.getStringWidthFloat ("drag"));
        EXPECT_FLOAT_EQ (ShortcutSheet::tokenWidth (""), 0.0f);

        // keysWidth sums the token widths and adds 4 for each token. ALT, SHIFT, "+" and "drag"
        // are four tokens, so 16 is added. Empty text has no tokens and is 0 wide.
        const auto expected = ShortcutSheet::tokenWidth ("ALT") + ShortcutSheet::tokenWidth ("SHIFT")
                            + ShortcutSheet::tokenWidth ("+") + ShortcutSheet::tokenWidth ("drag") + 4 * 4.0f;
        EXPECT_FLOAT_EQ (ShortcutSheet::keysWidth ("ALT SHIFT + drag"), expected);
        EXPECT_FLOAT_EQ (ShortcutSheet::keysWidth (""), 0.0f);
    }

    //==========================================================================
    TEST (ShortcutSheetList, ContentHeightCountsHeadersGapsAndRows)
    {
        ShortcutSheet::ListComponent list;
        // An empty list is only the 4-pixel bottom margin. The first header adds 24, each later
        // header 34 including its gap, and each row 25: one row gives 24 + 25 + 4 = 53.
        EXPECT_EQ (list.getContentHeight(), 4);

        list.entries = rowsWithKeys ({ "A" });
        EXPECT_EQ (list.getContentHeight(), 24 + 25 + 4);

        Section section;
        ShortcutSheet::makeControlsSection (section);
        list.entries = section.entries;
        // Seven control rows under one header: 24 + 175 + 4 = 203.
        EXPECT_EQ (list.getContentHeight(), 24 + 7 * 25 + 4);

        list.entries = editorRows();
        // 24 + 175 + 34 + 250 + 34 + 200 + 4 = 721, taller than any viewport in the overlay tests.
        EXPECT_EQ (list.getContentHeight(), 24 + 7 * 25 + 34 + 10 * 25 + 34 + 8 * 25 + 4);

        // A title that comes back after another counts as a new header.
        Section again;
        // A header is counted wherever the title changes from the row before, not once for each
        // distinct title. A, B, A gives three headers: 24 + 25 + 2 × (34 + 25) + 4 = 171.
        for (auto* title : { "A", "B", "A" })
        {
            again.title = title;
            again.add ({}, "X", "x", {});
        }
        list.entries = again.entries;
        EXPECT_EQ (list.getContentHeight(), 24 + 25 + 2 * (34 + 25) + 4);
    }

    TEST (ShortcutSheetList, KeyCapsAndWordsAreDrawnApart)
    {
        // caps is the number of key-cap tokens in the text. For example, "CMD Z / CMD SHIFT Z" has
        // CMD, Z, /, CMD, SHIFT and Z, six in all. Each cap is drawn as one control-coloured body
        // and one outline-coloured fill, so both counts must match.
        struct Case { const char* keys; size_t caps; };
        const Case cases[] = {
            { "ALT SHIFT + drag", 2 },
            { "Double-click empty", 0 },
            { "CMD Z / CMD SHIFT Z", 6 },    // "/" has no lower-case letter: a cap
            { "?", 1 },
        };

        for (const auto& c : cases)
        {
            ShortcutSheet::ListComponent list;
            list.entries = rowsWithKeys ({ c.keys });
            // Sized to its content height so the single row is painted in full.
            list.setSize (500, list.getContentHeight());

            RecordingContext context (500, list.getHeight());
            list.paint (context.graphics());

            const auto bodies = context.fillsOfColour (palette::control);
            EXPECT_EQ (bodies.size(), c.caps) << c.keys;
            EXPECT_EQ (context.fillsOfColour (palette::outline).size(), c.caps) << c.keys;

            // Caps sit in the row below the header, 17 high, side by side.
            float previousRight = -1.0f;
            for (const auto& body : bodies)
            {
                // Each cap's top is 3.5 below the row's top at 24, the height of the header above
                // it.
                EXPECT_NEAR (body.bounds.getY(), 24.0f + 3.5f, 0.01f) << c.keys;
                EXPECT_NEAR (body.bounds.getHeight(), 17.0f, 0.01f) << c.keys;
                // Each cap starts right of where the one before ended, so caps never overlap.
                EXPECT_GT (body.bounds.getX(), previousRight) << c.keys;
                previousRight = body.bounds.getRight();
            }

            // One header rule right of the header text.
            const auto rules = context.fillsOfColour (juce::Colour (0xff1a1e25));
            ASSERT_EQ (rules.size(), 1u) << c.keys;
            // The rule sits at 11.5, near the middle of the 24-pixel header, and runs to the
            // list's right edge at 500.
            EXPECT_NEAR (rules[0].bounds.getY(), 11.5f, 0.01f);
            EXPECT_NEAR (rules[0].bounds.getRight(), 500.0f, 0.01f);
        }
    }

    //==========================================================================
    class ShortcutSheetTest : public testing::Test
    {
    protected:
        ShortcutSheetTest()
        {
            editor.setSize (1200, 720);
            // addChildComponent adds the sheet hidden; only show() makes it visible.
            editor.addChildComponent (sheet);
            // Counting calls lets a test tell a real close from a plain hide.
            sheet.onClose = [this] { ++closed; };
        }

        // What the editor does to show the sheet.
        void show (std::vector<Entry> rows)
        {
            // show() sets the bounds and rows and then calls resized itself. setBounds with an
            // unchanged size does not call resized, and the card size and key column depend on the
            // rows just set.
            sheet.setBounds (editor.getLocalBounds());
            sheet.list.entries = std::move (rows);
            sheet.resized();
            sheet.setVisible (true);
        }

        void press (juce::Point<float> position)
        {
            // Sends a left-button press straight to mouseDown, at a position in the sheet's own
            // coordinates.
            sheet.mouseDown (orlix::test::mouseEvent (sheet, position, juce::ModifierKeys::leftButtonModifier));
        }

        juce::Component editor;
        ShortcutSheet sheet;
        int closed = 0;
    };

    TEST_F (ShortcutSheetTest, IsSetUpAsAnAccessibleFocusableOverlayWithAVerticalScrollBar)
    {
        EXPECT_EQ (sheet.getTitle(), "Keyboard shortcuts");
        EXPECT_EQ (sheet.getDescription(), "The plugin's shortcut and gesture guide");
        EXPECT_EQ (sheet.getTooltip(), juce::String (juce::CharPointer_UTF8 (
                       "KEYBOARD SHORTCUTS \xe2\x80\x94 gesture and key guide; Esc or click outside closes")));
        // Wanting keyboard focus is what lets Escape reach keyPressed.
        EXPECT_TRUE (sheet.getWantsKeyboardFocus());

        // The list is the viewport's viewed component and the viewport is a child of the sheet.
        // Only vertical scrolling is shown, dragging never scrolls, and the 8-pixel bar is
        // subtracted from the list width below.
        EXPECT_EQ (sheet.viewport.getViewedComponent(), &sheet.list);
        EXPECT_EQ (sheet.viewport.getParentComponent(), &sheet);
        EXPECT_TRUE (sheet.viewport.isVisible());
        EXPECT_TRUE (sheet.viewport.isVerticalScrollBarShown());
        EXPECT_FALSE (sheet.viewport.isHorizontalScrollBarShown());
        EXPECT_EQ (sheet.viewport.getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::never);
        EXPECT_EQ (sheet.viewport.getScrollBarThickness(), 8);
        EXPECT_EQ (sheet.viewport.getVerticalScrollBar().findColour (juce::ScrollBar::thumbColourId), palette::textFaint);
        EXPECT_TRUE (sheet.viewport.getVerticalScrollBar().findColour (juce::ScrollBar::trackColourId).isTransparent());
        // Before any rows are shown, the key column starts at 150.
        EXPECT_EQ (sheet.list.keyColumnWidth, 150);
    }

    TEST_F (ShortcutSheetTest, FullEditorCardIsCappedAndTheListScrolls)
    {
        show (editorRows());
        const auto content = sheet.list.getContentHeight();

        // In a 1200 × 720 editor, the card is 620 × 576, centred at (290, 72). The viewport is
        // inset 22 at each side, 40 at the top and 32 at the bottom, which gives 576 × 504.
        EXPECT_EQ (sheet.cardBounds, juce::Rectangle<int> (290, 72, 620, 576));
        EXPECT_EQ (sheet.viewport.getBounds(), juce::Rectangle<int> (312, 112, 576, 504));
        // The list is the viewport width less the 8-pixel bar and 2 more: 576 − 8 − 2 = 566.
        EXPECT_EQ (sheet.list.getWidth(), 576 - 8 - 2);
        EXPECT_EQ (sheet.list.getHeight(), content);
        EXPECT_GT (content, sheet.viewport.getHeight());

        // The list scrolls vertically only.
        EXPECT_TRUE (sheet.viewport.canScrollVertically());
        EXPECT_FALSE (sheet.viewport.canScrollHorizontally());
        // A far position clamps to the last full view, the content height less the viewport
        // height: 721 − 504 = 217.
        sheet.viewport.setViewPosition (0, 100000);
        EXPECT_EQ (sheet.viewport.getViewPositionY(), content - sheet.viewport.getHeight());
    }

    TEST_F (ShortcutSheetTest, CardSizesForSmallAndEmptySheets)
    {
        struct Case { int width, height; std::vector<Entry> rows; juce::Rectangle<int> card; const char* what; };
        // With no rows the content is 4 and the card keeps its least height of 97, centred at (720
        // − 97) / 2 = 311. Width never falls below 280, so a 200-wide window gives x = −40. Two
        // rows give content 24 + 50 + 4 = 78 and a card 78 + 72 = 150 high, at (600 − 150) / 2 =
        // 225.
        const Case cases[] = {
            { 1200, 720, {},             { 290, 311, 620, 97 },  "no rows: content 4, card at its least height" },
            { 300, 400,  editorRows(),   { 10, 40, 280, 320 },   "narrow window: at least 280 wide" },
            { 200, 400,  editorRows(),   { -40, 40, 280, 320 },  "narrower than the card: centred, overhanging" },
            { 800, 40,   editorRows(),   { 90, -28, 620, 97 },   "40 high: at least 97 high" },
            { 800, 600,  rowsWithKeys ({ "A", "B" }), { 90, 225, 620, 150 }, "short list: card fits it" },
        };

        for (const auto& c : cases)
        {
            editor.setSize (c.width, c.height);
            show (c.rows);

            EXPECT_EQ (sheet.cardBounds, c.card) << c.what;
            EXPECT_EQ (sheet.viewport.getBounds(),
                       juce::Rectangle<int> (c.card.getX() + 22, c.card.getY() + 40, c.card.getWidth() - 44, c.card.getHeight() - 72))
                << c.what;
            // The list is the viewport width less 10, but never under 50.
            EXPECT_EQ (sheet.list.getWidth(), std::max (c.card.getWidth() - 44 - 10, 50)) << c.what;
        }
    }

    TEST_F (ShortcutSheetTest, KeyColumnWidthIsTheWidestKeysClampedTo110To240)
    {
        show (rowsWithKeys ({ "A" }));
        // One short key gives the least width of 110, and an over-long one the most of 240.
        // Between the two, the column is the widest keysWidth rounded up.
        EXPECT_EQ (sheet.list.keyColumnWidth, 110);

        show (rowsWithKeys ({ "A", "CMD ALT SHIFT + wheel over the whole display while dragging" }));
        EXPECT_EQ (sheet.list.keyColumnWidth, 240);

        show (rowsWithKeys ({ "A", "ALT SHIFT + drag", "Wheel", "CMD + click + wheel + drag" }));
        const auto widest = std::ceil (std::max (ShortcutSheet::keysWidth ("ALT SHIFT + drag"),
                                                 ShortcutSheet::keysWidth ("CMD + click + wheel + drag")));
        ASSERT_GT (widest, 110.0f);
        ASSERT_LT (widest, 240.0f);
        EXPECT_EQ (sheet.list.keyColumnWidth, (int) widest);

        // Showing no rows brings the column back to 110 rather than keeping the last width.
        show ({});
        EXPECT_EQ (sheet.list.keyColumnWidth, 110);
    }

    TEST_F (ShortcutSheetTest, PressOutsideTheCardClosesAndInsideDoesNot)
    {
        show (editorRows());
        const auto card = sheet.cardBounds.toFloat();

        // Inside the card: title, footer, corners of the card.
        for (const auto p : { card.getTopLeft().translated (30.0f, 20.0f), card.getBottomLeft().translated (30.0f, -10.0f),
                              card.getTopLeft(), card.getBottomRight().translated (-1.0f, -1.0f), card.getCentre() })
        {
            // The card's top-left corner and the point one pixel in from its bottom-right both
            // count as inside.
            press (p);
            EXPECT_TRUE (sheet.isVisible()) << p.toString();
        }
        EXPECT_EQ (closed, 0);

        press (card.getTopLeft().translated (-5.0f, 0.0f));
        EXPECT_FALSE (sheet.isVisible());
        EXPECT_EQ (closed, 1);

        // setVisible alone reopens the sheet. The next outside press must close it and call
        // onClose again.
        sheet.setVisible (true);
        // The exact bottom-right corner lies outside, since a rectangle's right and bottom edges
        // are not part of it.
        press (card.getBottomRight());
        EXPECT_FALSE (sheet.isVisible());
        EXPECT_EQ (closed, 2);
    }

    TEST_F (ShortcutSheetTest, EscapeWithoutModifiersClosesAndNothingElseIsTaken)
    {
        show (editorRows());

        struct Case { juce::KeyPress key; bool closes; };
        // Escape closes only without modifiers. Every other key, Escape with SHIFT or the command
        // key included, returns false so it can go on to the editor.
        const Case cases[] = {
            { juce::KeyPress (juce::KeyPress::escapeKey, shift, 0), false },
            { juce::KeyPress (juce::KeyPress::escapeKey, ctrl, 0), false },
            { juce::KeyPress ('b', 0, 'b'), false },
            { juce::KeyPress (juce::KeyPress::returnKey), false },
            { juce::KeyPress (juce::KeyPress::escapeKey), true },
        };

        for (const auto& c : cases)
        {
            sheet.setVisible (true);
            const auto before = closed;
            EXPECT_EQ (sheet.keyPressed (c.key), c.closes) << c.key.getTextDescription();
            EXPECT_EQ (sheet.isVisible(), ! c.closes) << c.key.getTextDescription();
            EXPECT_EQ (closed - before, c.closes ? 1 : 0) << c.key.getTextDescription();
        }

        // dismiss() closes the same way; without onClose it only hides.
        sheet.setVisible (true);
        sheet.dismiss();
        EXPECT_FALSE (sheet.isVisible());
        // With onClose cleared, dismiss still hides the sheet and calls nothing.
        sheet.onClose = nullptr;
        sheet.setVisible (true);
        sheet.dismiss();
        EXPECT_FALSE (sheet.isVisible());
    }

    TEST_F (ShortcutSheetTest, CoversItsParentWhenTheParentResizes)
    {
        show (editorRows());
        // Resizing the parent alone must re-cover it, without another show(). A 900 × 600 parent
        // gives a card 620 × 480 centred at (140, 60).
        editor.setSize (900, 600);

        EXPECT_EQ (sheet.getBounds(), juce::Rectangle<int> (0, 0, 900, 600));
        EXPECT_EQ (sheet.cardBounds, juce::Rectangle<int> (140, 60, 620, 480));
    }

    TEST_F (ShortcutSheetTest, PaintsTheDimmingThenTheCard)
    {
        show (editorRows());

        RecordingContext context (1200, 720);
        sheet.paint (context.graphics());

        // The dimming is one fill over the whole sheet, in black at alpha 0x8c.
        const auto dimming = context.fillsOfColour (palette::black.withAlpha ((juce::uint8) 0x8c));
        ASSERT_EQ (dimming.size(), 1u);
        EXPECT_EQ (dimming[0].bounds, juce::Rectangle<float> (0.0f, 0.0f, 1200.0f, 720.0f));

        // The card body is found as the only gradient-filled path. It must cover cardBounds
        // exactly, and its first colour is a slightly brightened popup colour at alpha 0xfb.
        const auto bodies = context.select ([] (const auto& op)
        {
            return op.kind == RecordingContext::Kind::fillPath && op.fill.isGradient();
        });
        ASSERT_EQ (bodies.size(), 1u);
        EXPECT_EQ (bodies[0].bounds, sheet.cardBounds.toFloat());
        EXPECT_EQ (bodies[0].fill.gradient->getColour (0), palette::popup.brighter (0.05f).withAlpha ((juce::uint8) 0xfb));

        // Exactly one outline-coloured fill and one text-primary fill at alpha 0x0e are expected
        // from the card itself.
        EXPECT_EQ (context.fillsOfColour (palette::outline).size(), 1u);
        EXPECT_EQ (context.fillsOfColour (palette::textPrimary.withAlpha ((juce::uint8) 0x0e)).size(), 1u);
        EXPECT_GT (context.glyphCount(), 20) << "title and footer";

        // Before it is laid out the sheet only dims.
        ShortcutSheet fresh;
        RecordingContext unlaid (100, 100);
        fresh.paint (unlaid.graphics());
        // Only the count of fills and glyphs is checked; a fresh sheet has no size of its own.
        EXPECT_EQ (unlaid.select ([] (const auto& op) { return op.isFill(); }).size(), 1u);
        EXPECT_EQ (unlaid.glyphCount(), 0);
    }
}
