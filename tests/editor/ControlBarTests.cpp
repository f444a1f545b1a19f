// The band panel without a window: bindings, texts, tabs, the refresh tick,
// the layout at two scales, the hit tests and the undo transactions it opens.

#include "graph/EqCurve.h"
#include "tests/editor/BandPanelTestSupport.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using zentrel::ui::ControlBar;
    using orlix::test::BandPanelRig;

    // Mixing in BandPanelRig gives each test the processor, the panel and the set/get/flush
    // helpers directly. tick calls the panel's timer callback by hand, so a refresh happens
    // exactly where a test asks for it, without a running message loop.
    class BandPanel : public testing::Test, public BandPanelRig
    {
    protected:
        ControlBar::KnobColumn& column (int index) { return panel->getColumn (index); }
        juce::String readOut (int index) { return column (index).valueLabel.getText(); }
        void tick() { panel->timerCallback(); }
    };

    //==========================================================================
    TEST_F (BandPanel, ReadOutsHeaderAndSwitchesShowTheBandsValues)
    {
        struct Case { const char* suffix; float value; int column; const char* text; };
        // Frequency switches to kHz from 1000 Hz upward and keeps three significant figures (12.0
        // kHz, 1.50 kHz, 440 Hz, 40.0 Hz). Gain shows a sign and one decimal, but 0.04 rounds to
        // an unsigned 0.0 dB. Q has two decimals, attack one (99.94 gives 99.9), and release 120
        // shows as a whole number.
        const Case cases[] {
            { "freq", 12000.0f, ControlBar::freqIndex, "12.0 kHz" },
            { "freq", 1500.0f, ControlBar::freqIndex, "1.50 kHz" },
            { "freq", 440.0f, ControlBar::freqIndex, "440 Hz" },
            { "freq", 40.0f, ControlBar::freqIndex, "40.0 Hz" },
            { "gain", 3.0f, ControlBar::gainIndex, "+3.0 dB" },
            { "gain", 0.04f, ControlBar::gainIndex, "0.0 dB" },
            { "gain", -6.5f, ControlBar::gainIndex, "-6.5 dB" },
            { "q", 0.707f, ControlBar::qIndex, "0.71" },
            { "dynThresh", -24.0f, ControlBar::thresholdIndex, "-24.0 dB" },
            { "dynRange", 6.0f, ControlBar::rangeIndex, "+6.0 dB" },
            { "dynAttack", 0.5f, ControlBar::attackIndex, "0.5 ms" },
            { "dynAttack", 99.94f, ControlBar::attackIndex, "99.9 ms" },
            { "dynRelease", 120.0f, ControlBar::releaseIndex, "120 ms" },
        };

        panel->setSelectedBand (2);

        for (const auto& c : cases)
        {
            set (2, c.suffix, c.value);
            // No tick separates set from the read-out, so the value labels must follow their
            // parameter at once.
            EXPECT_EQ (readOut (c.column), c.text) << c.suffix << " " << c.value;
        }

        EXPECT_TRUE (panel->isVisible());
        // The header counts active bands (see the next test), so index 2 reading BAND 3 means both
        // bands below it are active in a new processor.
        EXPECT_EQ (panel->getHeader().getText(), "BAND 3");
        EXPECT_EQ (column (ControlBar::qIndex).caption.getText(), "Q");

        set (2, "on", 0.0f);
        // The on switch's text and toggle are checked only after a tick, so this test does not
        // require them to change on the write alone.
        tick();
        EXPECT_EQ (panel->getOnButton().getButtonText(), "OFF");
        EXPECT_FALSE (panel->getOnButton().getToggleState());

        // The slope column names the slope.
        set (2, "type", (float) filterHighPass);
        // With a high-pass shape, a slope value of 2 reads as 48 dB/oct in the third column.
        set (2, "slope", 2.0f);
        tick();
        EXPECT_EQ (column (ControlBar::qIndex).caption.getText(), "SLOPE");
        EXPECT_EQ (readOut (ControlBar::qIndex), "48 dB/oct");
    }

    TEST_F (BandPanel, HeaderCountsActiveBandsBelowItAndFollowsWithinOneTick)
    {
        // Every band is switched off first, so the count depends only on the bands this test turns
        // on.
        for (int b = 0; b < kNumBands; ++b)
            set (b, "active", 0.0f);

        set (7, "active", 1.0f);
        panel->setSelectedBand (7);
        // With only band 7 active, its header reads BAND 1, not its index plus one.
        EXPECT_EQ (panel->getHeader().getText(), "BAND 1");

        set (3, "active", 1.0f);
        tick();
        // Activating band 3, below the selected band 7, raises the count to 2, but only after a
        // tick.
        EXPECT_EQ (panel->getHeader().getText(), "BAND 2");
    }

    TEST_F (BandPanel, NoBandHidesThePanelAndUnbindsEveryReadOut)
    {
        panel->setSelectedBand (1);
        ASSERT_NE (column (ControlBar::gainIndex).valueLabel.parameter, nullptr);

        // -1 selects no band: the panel hides, and each column's value label loses its parameter
        // pointer.
        panel->setSelectedBand (-1);
        EXPECT_FALSE (panel->isVisible());

        for (int i = 0; i < ControlBar::numColumns; ++i)
        {
            EXPECT_EQ (column (i).valueLabel.parameter, nullptr);
            EXPECT_FALSE (column (i).knob.isVisible());
        }

        EXPECT_FALSE (panel->getShapeSelector().isVisible());
        // Checks that the refresh tick runs when no band is bound.
        tick();   // nothing to refresh without a band
    }

    TEST_F (BandPanel, EachBandRemembersItsTab)
    {
        panel->setSelectedBand (2);
        // A band seen for the first time opens on tab 0, the EQ tab.
        EXPECT_EQ (panel->getTab(), 0);
        panel->setTab (1);

        panel->setSelectedBand (5);
        EXPECT_EQ (panel->getTab(), 0) << "EQ the first time";

        panel->setSelectedBand (2);
        EXPECT_EQ (panel->getTab(), 1);

        // With no band selected the panel reports tab 0, yet band 2 still gets tab 1 back
        // afterwards.
        panel->setSelectedBand (-1);
        EXPECT_EQ (panel->getTab(), 0);

        panel->setSelectedBand (5);
        EXPECT_EQ (panel->getTab(), 0);

        panel->setSelectedBand (2);
        EXPECT_EQ (panel->getTab(), 1);
        EXPECT_TRUE (panel->getDynTabButton().getToggleState());
        EXPECT_FALSE (panel->getEqTabButton().getToggleState());
        EXPECT_EQ (panel->getDynTabButton().getButtonText(), "DYN");
    }

    TEST_F (BandPanel, ThirdColumnSwitchesBetweenQAndSlopeWithTheShape)
    {
        set (4, "type", (float) filterHighPass);
        // settle records the type change and empties the undo history, so the later step list
        // holds only what the selector adds.
        settle();
        panel->setSelectedBand (4);

        auto& third = column (ControlBar::qIndex);
        EXPECT_TRUE (panel->showsSlopeColumn());
        EXPECT_EQ (third.caption.getText(), "SLOPE");
        EXPECT_EQ (third.valueLabel.undoName, "Change slope");
        EXPECT_EQ (third.valueLabel.parameter, parameter (4, "slope"));

        // Through the selector: at once, one "Change shape" step.
        panel->getShapeSelector().onChoose (filterBell);
        EXPECT_EQ (get (4, "type"), (float) filterBell);
        EXPECT_EQ (third.caption.getText(), "Q");
        EXPECT_EQ (third.valueLabel.parameter, parameter (4, "q"));
        EXPECT_EQ (undoSteps().joinIntoString ("|"), juce::StringArray ("Change shape").joinIntoString ("|"));

        // Through automation: within one tick.
        set (4, "type", (float) filterLowPass);
        // A type change by automation leaves the column as it was until the next tick rebinds it
        // to the slope.
        EXPECT_EQ (third.caption.getText(), "Q");
        tick();
        EXPECT_EQ (third.caption.getText(), "SLOPE");
        EXPECT_EQ (third.valueLabel.parameter, parameter (4, "slope"));
    }

    TEST_F (BandPanel, ShapeAndPlacementThatAreNotFiniteReadAsTheFirstChoice)
    {
        // A raw value that is not finite (a stray host write, a damaged state)
        // reads as the first choice, as the graph reads it, never through an
        // undefined float-to-int conversion (the sanitizer run catches that).
        panel->setSelectedBand (3);
        for (const auto raw : { NAN, INFINITY, -INFINITY })
        {
            SCOPED_TRACE (raw);
            // The table hands out pointers to const atomics. The casts write the raw value
            // straight into the stored float, bypassing the parameter's range and its
            // normalisation.
            const_cast<std::atomic<float>*> (table.band (3, bandType))->store (raw);
            const_cast<std::atomic<float>*> (table.band (3, bandChannel))->store (raw);
            tick();

            EXPECT_EQ (panel->getShapeSelector().getSelectedIndex(), (int) filterBell);
            EXPECT_EQ (panel->getChannelSelector().getSelectedIndex(), 0);
            EXPECT_FALSE (panel->showsSlopeColumn());
            // Reading the non-finite value as a bell also keeps the gain knob enabled.
            EXPECT_TRUE (column (ControlBar::gainIndex).knob.isEnabled()) << "a bell has a gain";
        }
    }

    TEST_F (BandPanel, DynamicsOnANonGainShapeAreShownAsStored)
    {
        panel->setSelectedBand (2);
        set (2, "dyn", 1.0f);
        set (2, "type", (float) filterNotch);
        tick();

        auto& dyn = panel->getDynButton();
        // Dynamics left on under a notch stay stored: the button reads DYN STORED, carries the
        // inactive-toggle property and gets an explanatory tooltip, the gain knob is disabled, and
        // the range ring is hidden.
        EXPECT_EQ (dyn.getButtonText(), "DYN STORED");
        EXPECT_TRUE ((bool) dyn.getProperties()["corvellInactiveToggle"]);
        EXPECT_TRUE (dyn.getTooltip().startsWith ("Dynamics settings are stored."));
        EXPECT_FALSE (column (ControlBar::gainIndex).knob.isEnabled());
        EXPECT_FALSE (column (ControlBar::rangeIndex).knob.isVisible()) << "no ring on a notch";

        panel->getShapeSelector().onChoose (filterBell);
        tick();
        // Choosing a bell makes the same stored dynamics active again after one tick.
        EXPECT_EQ (dyn.getButtonText(), "DYN ON");
        EXPECT_FALSE ((bool) dyn.getProperties()["corvellInactiveToggle"]);
        EXPECT_TRUE (column (ControlBar::gainIndex).knob.isEnabled());
    }

    TEST_F (BandPanel, SoloReportsItsBandAndFollowsTheListenBand)
    {
        panel->setSelectedBand (3);
        auto& solo = panel->getSoloButton();

        // A synchronous toggle sends the selected band through onSoloChanged, and switching it off
        // sends -1.
        solo.setToggleState (true, juce::sendNotificationSync);
        EXPECT_EQ (processor.listenBand.load(), 3);
        solo.setToggleState (false, juce::sendNotificationSync);
        EXPECT_EQ (processor.listenBand.load(), -1);

        // The button follows listenBand on the next tick. Following it must not call onSoloChanged
        // back, or listenBand would be rewritten with 3 or -1 instead of staying 1.
        processor.listenBand = 3;
        tick();
        EXPECT_TRUE (solo.getToggleState());
        processor.listenBand = 1;
        tick();
        EXPECT_FALSE (solo.getToggleState());
        EXPECT_EQ (processor.listenBand.load(), 1) << "following the listen band reports nothing";
    }

    //==========================================================================
    // Only a user's click opens "Toggle band" / "Toggle dynamic"; the
    // attachments set the switches for every other change.
    TEST_F (BandPanel, OnlyAUsersClickOpensASwitchTransaction)
    {
        panel->setSelectedBand (1);

        // Automation.
        set (1, "on", 0.0f);
        set (1, "dyn", 1.0f);
        EXPECT_FALSE (panel->getOnButton().getToggleState());
        EXPECT_TRUE (panel->getDynButton().getToggleState());
        // Automation writes move the switches, but the pending transaction name is neither toggle
        // name.
        EXPECT_NE (pendingTransactionName(), "Toggle band");
        EXPECT_NE (pendingTransactionName(), "Toggle dynamic");

        // Rebinding to a band whose switches differ.
        panel->setSelectedBand (2);
        // Rebinding to band 1 shows its stored off state, again without opening a toggle
        // transaction.
        panel->setSelectedBand (1);
        EXPECT_FALSE (panel->getOnButton().getToggleState());

        // A factory preset.
        processor.loadFactoryPreset (0);
        EXPECT_TRUE (panel->getOnButton().getToggleState());
        EXPECT_FALSE (undoSteps().contains ("Toggle band"));
        EXPECT_FALSE (undoSteps().contains ("Toggle dynamic"));
        // Cleared after the preset checks, so the step lists below begin with the user's clicks.
        processor.undoManager.clearUndoHistory();

        // The user's clicks (keyboard presses arrive as triggered clicks).
        panel->getOnButton().triggerClick();
        // Messages are pumped until the parameter actually flips, so the test does not require the
        // click's write to land synchronously.
        orlix::test::pumpUntil ([&] { return get (1, "on") < 0.5f; });
        EXPECT_EQ (undoSteps().joinIntoString ("|"), juce::StringArray ("Toggle band").joinIntoString ("|"));

        panel->getDynButton().triggerClick();
        orlix::test::pumpUntil ([&] { return get (1, "dyn") > 0.5f; });
        EXPECT_EQ (undoSteps().joinIntoString ("|"), juce::StringArray ("Toggle band", "Toggle dynamic").joinIntoString ("|"));
        EXPECT_TRUE (panel->getDynButton().getToggleState());

        // Undo sets the switch back without opening another transaction.
        processor.undoManager.undo();
        // Undo removes the Toggle dynamic step and the switch follows the restored value.
        EXPECT_FALSE (panel->getDynButton().getToggleState());
        set (1, "gain", 4.0f);
        // The automated gain write is recorded by flush as a step with an empty name, which is not
        // another toggle.
        EXPECT_EQ (undoSteps().joinIntoString ("|"), juce::StringArray ("Toggle band", "").joinIntoString ("|")) << "the automated gain is no toggle";
    }

    //==========================================================================
    // A knob and its read-out reset to the same value: the parameter's own
    // default (band 0's frequency is not 1000 Hz).
    TEST_F (BandPanel, KnobAndReadOutResetFrequencyToTheParametersDefault)
    {
        panel->setSelectedBand (0);
        auto* freq = parameter (0, "freq");
        // The normalised default is converted back to Hz. The assertion keeps the test from
        // passing merely because both resets happen to use 1000 Hz.
        const auto bandDefault = freq->convertFrom0to1 (freq->getDefaultValue());
        ASSERT_NE (bandDefault, 1000.0f);

        auto& column0 = column (ControlBar::freqIndex);
        // The knob's double-click value and the read-out's own reset value must both equal that
        // default.
        EXPECT_DOUBLE_EQ (column0.knob.getDoubleClickReturnValue(), (double) bandDefault);
        EXPECT_DOUBLE_EQ (column0.valueLabel.feel.defaultValue, (double) bandDefault);
    }

    //==========================================================================
    TEST_F (BandPanel, DynTabPlacesItsKnobsWithTiesToEven)
    {
        panel->setSelectedBand (2);
        panel->setTab (1);

        // At scale 1, 23.5, 124.5, 225.5 and 326.5 round to even: 24, 124, 226, 326. At scale 1.5
        // they become 35.25, 186.75, 338.25 and 489.75, which give 35, 187, 338 and 490. For y, 37
        // x 1.5 = 55.5 gives 56, and the size is 66 x 1.5 = 99.
        struct Case { float scale; int x[4]; int y; int size; };
        const Case cases[] {
            // x = 20 + 101 i + 3.5: 23.5, 124.5, 225.5, 326.5
            { 1.0f, { 24, 124, 226, 326 }, 37, 66 },
            { 1.5f, { 35, 187, 338, 490 }, 56, 99 },
        };

        for (const auto& c : cases)
        {
            panel->setScale (c.scale);
            // The bounds are resized to the preferred size for each scale, so the layout is
            // checked at the size a host would give it.
            panel->setBounds (0, 0, ControlBar::preferredWidth (c.scale), ControlBar::preferredHeight (c.scale));

            for (int i = 0; i < 4; ++i)
            {
                auto& knob = column (ControlBar::thresholdIndex + i).knob;
                EXPECT_TRUE (knob.isVisible());
                EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (c.x[i], c.y, c.size, c.size)) << c.scale << " " << i;
            }

            for (int i = ControlBar::freqIndex; i <= ControlBar::qIndex; ++i)
                EXPECT_FALSE (column (i).knob.isVisible());

            EXPECT_FALSE (panel->getShapeSelector().isVisible());
            EXPECT_FALSE (panel->getChannelSelector().isVisible());
            // scaled maps unscaled coordinates through the current scale, so these two checks hold
            // at both scales.
            EXPECT_EQ (panel->getDynButton().getBounds(), panel->scaled (103, 6, 76, 18));
            EXPECT_EQ (panel->getSoloButton().getBounds(), panel->scaled (251, 6, 44, 18));
        }

        // Both preferred sizes are the scale-1 size of 416 x 128 times 1.5.
        EXPECT_EQ (ControlBar::preferredWidth (1.5f), 624);
        EXPECT_EQ (ControlBar::preferredHeight (1.5f), 192);
    }

    TEST_F (BandPanel, EqTabPlacesFrequencyAndTheRangeRing)
    {
        panel->setSelectedBand (1);
        panel->setScale (1.5f);
        // 88 + 3 = 91; 91 x 1.5 = 136.5 and 37 x 1.5 = 55.5 round to even.
        EXPECT_EQ (column (ControlBar::freqIndex).knob.getBounds(), juce::Rectangle<int> (136, 56, 99, 99));
        EXPECT_EQ (column (ControlBar::gainIndex).caption.getBounds(), panel->scaled (167, 10, 82, 11));

        panel->setScale (1.0f);
        auto& range = column (ControlBar::rangeIndex);
        EXPECT_FALSE (range.knob.isVisible());

        // The range ring appears only with dynamics on, and only after the tick that follows.
        set (1, "dyn", 1.0f);
        tick();
        EXPECT_TRUE (range.knob.isVisible());
        EXPECT_TRUE ((bool) range.knob.getProperties()["orlixRangeRing"]);
        // At scale 1 the 90 x 90 ring shares its centre with the gain knob. Its value shows in its
        // own label, while its caption stays hidden.
        EXPECT_EQ (range.knob.getBounds(), juce::Rectangle<int> (163, 20, 90, 90));
        EXPECT_EQ (range.knob.getBounds().getCentre(), column (ControlBar::gainIndex).knob.getBounds().getCentre());
        EXPECT_EQ (range.valueLabel.getBounds(), juce::Rectangle<int> (335, 108, 78, 18));
        EXPECT_TRUE (range.valueLabel.isVisible());
        EXPECT_FALSE (range.caption.isVisible());

        // The ring takes hits only on itself, not in its hole or open bottom.
        auto& ring = range.knob;
        // These points are local to the 90 x 90 ring. A hit requires a point on the band of the
        // ring, so the hollow centre and the open lower quarter both miss.
        EXPECT_TRUE (ring.hitTest (45, 2));       // top of the ring
        EXPECT_TRUE (ring.hitTest (2, 45));       // left edge
        EXPECT_FALSE (ring.hitTest (45, 45));     // centre
        EXPECT_FALSE (ring.hitTest (45, 88));     // lower quarter

        // On the DYN tab it is a plain knob again.
        panel->setTab (1);
        // On the DYN tab the ring property is cleared and the knob takes hits like any other.
        EXPECT_FALSE ((bool) ring.getProperties()["orlixRangeRing"]);
        EXPECT_TRUE (ring.hitTest (33, 33));

        panel->setTab (0);
        set (1, "type", (float) filterNotch);
        tick();
        // A notch hides the ring again and also disables the gain's value label, as it has no
        // gain.
        EXPECT_FALSE (range.knob.isVisible());
        EXPECT_FALSE (column (ControlBar::gainIndex).valueLabel.isEnabled());
    }

    TEST_F (BandPanel, DynamicColumnsAreEnabledOnlyWithDynamicsOnAGainShape)
    {
        panel->setSelectedBand (2);
        panel->setTab (1);
        // With dynamics off, even a bell's dynamic columns stay disabled.
        EXPECT_FALSE (column (ControlBar::thresholdIndex).knob.isEnabled());

        set (2, "dyn", 1.0f);
        tick();
        EXPECT_TRUE (column (ControlBar::thresholdIndex).knob.isEnabled());
        EXPECT_TRUE (column (ControlBar::releaseIndex).valueLabel.isEnabled());

        // A low-pass shape has no gain, so the dynamic columns are disabled again even with
        // dynamics on.
        set (2, "type", (float) filterLowPass);
        tick();
        EXPECT_FALSE (column (ControlBar::attackIndex).knob.isEnabled());
    }

    TEST_F (BandPanel, PlateHitTestCutsItsCornersAndScaleHasAFloor)
    {
        panel->setSelectedBand (0);

        struct Case { int x, y; bool hit; };
        // The plate is 416 x 128 with its corners cut. (4,3) misses while (4,4) and (411,3) hit,
        // and (3,124) and (413,124) miss while (412,124) hits. (416,64) and (208,-1) lie outside
        // the bounds.
        const Case cases[] { { 4, 3, false }, { 4, 4, true }, { 412, 3, false }, { 411, 3, true }, { 0, 64, true },
                             { 3, 124, false }, { 413, 124, false }, { 412, 124, true }, { 208, 64, true },
                             { 416, 64, false }, { 208, -1, false } };

        for (const auto& c : cases)
            EXPECT_EQ (panel->hitTest (c.x, c.y), c.hit) << c.x << "," << c.y;

        // Scales below 0.05 clamp to 0.05, and 0.05 itself is kept unchanged.
        panel->setScale (0.01f);
        EXPECT_FLOAT_EQ (panel->getScale(), 0.05f);
        panel->setScale (0.05f);
        EXPECT_FLOAT_EQ (panel->getScale(), 0.05f);
    }

    TEST_F (BandPanel, SelectorsChooseTheBandsShapeAndPlacement)
    {
        panel->setSelectedBand (3);
        auto& shape = panel->getShapeSelector();
        auto& placement = panel->getChannelSelector();

        EXPECT_EQ (shape.getName(), "Filter shape");
        EXPECT_EQ (placement.getName(), "Band placement");
        EXPECT_EQ (shape.getBandIndex(), 3);
        // The shape selector carries its band's index and that band's colour from the palette.
        EXPECT_EQ (shape.getAccentColour(), zentrel::ui::bandPalette[3]);

        placement.onChoose (channelSide);
        EXPECT_EQ (placement.getSelectedIndex(), channelSide);
        // Flushing between the two choices records the placement change first, so the history
        // holds two separate steps in order.
        flush();
        shape.onChoose (filterLowShelf);
        EXPECT_EQ (shape.getSelectedIndex(), filterLowShelf);
        EXPECT_EQ (undoSteps().joinIntoString ("|"), juce::StringArray ("Change placement", "Change shape").joinIntoString ("|"));
    }

    TEST (ParseTime, MillisecondsOrSecondsAboveZero)
    {
        struct Case { const char* text; double expected; };
        // A bare number or one ending in ms, in either case, is read as milliseconds, and an s
        // suffix as seconds times 1000, with surrounding spaces ignored. Zero, negatives, text, a
        // unit alone, exponent notation and an empty string all return the fallback.
        const Case cases[] {
            { "250", 250.0 }, { "250ms", 250.0 }, { "250 MS", 250.0 }, { "0.25 s", 250.0 }, { " 1.5s ", 1500.0 },
            { "0", -7.0 }, { "-5", -7.0 }, { "abc", -7.0 }, { "ms", -7.0 }, { "1e3", -7.0 }, { "", -7.0 },
        };

        for (const auto& c : cases)
            EXPECT_DOUBLE_EQ (zentrel::ui::parseTime (c.text, -7.0), c.expected) << c.text;

        // A NaN fallback comes back unchanged for text that cannot be read.
        EXPECT_TRUE (std::isnan (zentrel::ui::parseTime ("x", std::nan (""))));
    }
}
