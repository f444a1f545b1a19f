// The graph's model: band helpers, the display state the timer compares, the
// axes, node geometry, hit testing and the column grid.

#include "GraphFixture.h"
#include "graph/BandCommands.h"

#include <gtest/gtest.h>

#include <cmath>

using orlix::test::BandValues;
using orlix::test::GraphFixture;
using zentrel::ui::EqCurve;

// The band helpers are checked against a table where only bands 0, 3 and 7 are active, so each
// count and free slot below follows from those three indices.
TEST (EqCurveBandHelpers, ReadTheTableAndTreatMissingPointersAsZero)
{
    GraphFixture f;
    // Clearing first matters: any band the fixture starts with would shift the counts and the
    // first free slot.
    f.clearBands();

    for (int band : { 0, 3, 7 })
        f.setBand (band, {});

    // Only band 3 gets the dynamic flag and only band 7 gets a type and channel, so each helper is
    // read from one slot with the other slots left at their setBand values.
    f.set (3, "dyn", 1.0f);
    f.set (7, "type", (float) filterLowPass);
    f.set (7, "channel", (float) channelSide);

    EXPECT_TRUE (zentrel::ui::isBandActive (f.table, 3));
    EXPECT_FALSE (zentrel::ui::isBandActive (f.table, 4));
    EXPECT_TRUE (zentrel::ui::isBandDynamic (f.table, 3));
    EXPECT_EQ (zentrel::ui::getBandType (f.table, 7), filterLowPass);
    EXPECT_EQ (zentrel::ui::getBandChannel (f.table, 7), channelSide);
    // Band 0 has nothing before it, band 7 has bands 0 and 3 before it, and index 24 counts all
    // three active bands.
    EXPECT_EQ (zentrel::ui::countActiveBandsBefore (f.table, 0), 0);
    EXPECT_EQ (zentrel::ui::countActiveBandsBefore (f.table, 7), 2);
    EXPECT_EQ (zentrel::ui::countActiveBandsBefore (f.table, 24), 3);
    // Slot 0 is taken, so the lowest inactive index, 1, is returned.
    EXPECT_EQ (zentrel::ui::findFreeBandSlot (f.table), 1);
    // Index 99 lies past the bands this test sets, and it must read the same as band 23, which is
    // also left inactive.
    EXPECT_TRUE (zentrel::ui::isBandActive (f.table, 99) == zentrel::ui::isBandActive (f.table, 23));

    // With every band active there is no free slot, and the helper reports that as -1.
    for (int band = 0; band < kNumBands; ++band)
        f.set (band, "active", 1.0f);
    EXPECT_EQ (zentrel::ui::findFreeBandSlot (f.table), -1);

    // A table without pointers: nothing is active, every slot is free.
    const UiParameterTable empty;
    EXPECT_FALSE (zentrel::ui::isBandActive (empty, 0));
    // Type reads as 0 when the table has no pointers to follow.
    EXPECT_EQ (zentrel::ui::getBandType (empty, 0), 0);
    EXPECT_EQ (zentrel::ui::findFreeBandSlot (empty), 0);
}

TEST (EqCurveBandState, DynamicGainIsRoundedToTwentiethsOfADecibelOnlyForDynamicBands)
{
    GraphFixture f;
    f.setBand (0, { filterBell, 1000.0, -3.0f });
    float provided = 0.0f;
    // The callback reads `provided` by reference, so each case below only rewrites that variable.
    f.curve->dynamicGainForBand = [&] (int) { return provided; };

    struct Case { float provided; float shown; };
    // Shown values are multiples of 0.05. Worked: 1.024 × 20 = 20.48 → 20 → 1.0; 1.026 × 20 =
    // 20.52 → 21 → 1.05; -0.074 × 20 = -1.48 → -1 → -0.05. Halves such as ±0.025 go away from
    // zero, and NaN shows as 0.
    const Case cases[] { { 1.024f, 1.0f }, { 1.026f, 1.05f }, { -4.0f, -4.0f }, { -0.074f, -0.05f },
                         { 0.025f, 0.05f }, { -0.025f, -0.05f }, { NAN, 0.0f } };

    // The dynamic flag is set once before the loop because the rounding only applies to dynamic
    // bands.
    f.set (0, "dyn", 1.0f);
    for (const auto& c : cases)
    {
        provided = c.provided;
        EXPECT_FLOAT_EQ (f.curve->readBandState (0).dynamicGain, c.shown) << c.provided;
    }

    // The moving node sits at static plus dynamic gain, -3 + -4 = -7 dB. The static node stays at
    // the stored -3 dB.
    provided = -4.0f;
    EXPECT_FLOAT_EQ (f.curve->getNodeCentre (0).y,
                     f.curve->gainToY (-7.0f, f.curve->getLocalBounds().toFloat()));
    EXPECT_FLOAT_EQ (f.curve->getStaticNodeCentre (0).y,
                     f.curve->gainToY (-3.0f, f.curve->getLocalBounds().toFloat()));

    // With the flag off, the dynamic gain is exactly zero even though the callback still returns
    // -4.
    f.set (0, "dyn", 0.0f);
    EXPECT_EQ (f.curve->readBandState (0).dynamicGain, 0.0f);

    f.set (0, "dyn", 1.0f);
    // A dynamic band with no callback also reads zero.
    f.curve->dynamicGainForBand = nullptr;
    EXPECT_EQ (f.curve->readBandState (0).dynamicGain, 0.0f);
}

TEST (EqCurveBandState, AValueThatIsNotFiniteReadsAsTheParametersDefaultAndStopsLookingLikeAChange)
{
    GraphFixture f;
    f.setBand (2, { filterBell, 2500.0, 4.0f, 2.0f });
    // The default is stored normalised, so convertFrom0to1 turns it into the plain value that
    // readBandState returns.
    const auto defaults = [&] (const char* suffix)
    {
        auto* p = f.processor.parameters.getParameter (makeBandParameterId (2, suffix));
        return p->convertFrom0to1 (p->getDefaultValue());
    };

    // poke writes raw values straight into the table, so these non-finite numbers reach the reader
    // unchanged.
    f.poke (2, bandGain, NAN);
    f.poke (2, bandFreq, INFINITY);
    f.poke (2, bandQ, -INFINITY);
    f.poke (2, bandType, NAN);

    const auto state = f.curve->readBandState (2);
    EXPECT_EQ (state.gain, defaults ("gain"));
    EXPECT_EQ (state.freq, (double) defaults ("freq"));
    EXPECT_EQ (state.q, defaults ("q"));
    EXPECT_EQ (state.type, (int) defaults ("type"));
    EXPECT_TRUE (std::isfinite (f.curve->getNodeCentre (2).x));
    EXPECT_TRUE (std::isfinite (f.curve->getNodeCentre (2).y));

    // The first refresh takes in the poked band. The second must see no change: a stored NaN would
    // compare unequal to itself and look like a change on every tick.
    f.curve->refreshBandStates();
    EXPECT_FALSE (f.curve->refreshBandStates());
}

TEST (EqCurveAxes, MapFrequencyAndGainOverTheArea)
{
    GraphFixture f (1000, 400);
    const auto area = f.curve->getLocalBounds().toFloat();

    // At 400 px the default ±18 dB range gives 200 px per 18 dB, so -9 dB lands 100 px below the
    // 200 px centre line.
    EXPECT_FLOAT_EQ (f.curve->gainToY (18.0f, area), 0.0f);
    EXPECT_FLOAT_EQ (f.curve->gainToY (0.0f, area), 200.0f);
    EXPECT_FLOAT_EQ (f.curve->gainToY (-9.0f, area), 300.0f);
    EXPECT_FLOAT_EQ (f.curve->yToGain (300.0f, area), -9.0f);

    f.curve->setDisplayRange (6.0f);
    EXPECT_FLOAT_EQ (f.curve->gainToY (6.0f, area), 0.0f);
    // A range of 100 is held at 60.
    f.curve->setDisplayRange (100.0f);
    EXPECT_FLOAT_EQ (f.curve->getDisplayRange(), 60.0f);

    // Frequency is logarithmic from 10 Hz at the left edge to 30 kHz at the right edge.
    EXPECT_NEAR (EqCurve::frequencyToX (10.0, area), 0.0f, 1.0e-3f);
    EXPECT_NEAR (EqCurve::frequencyToX (30000.0, area), 1000.0f, 1.0e-3f);
    EXPECT_NEAR (EqCurve::xToFrequency (EqCurve::frequencyToX (440.0, area), area), 440.0, 1.0e-3);
}

TEST (EqCurveGeometry, InterfaceScaleAndNodeRadiusFollowTheWidth)
{
    struct Case { int width; float scale; };
    // Widths up to 960 keep scale 1. The scale grows to 1.25 at 1200 and stops at 1.75, shown by
    // 1680 and 2400 having the same value.
    for (const auto& c : { Case { 600, 1.0f }, Case { 960, 1.0f }, Case { 1200, 1.25f }, Case { 1680, 1.75f }, Case { 2400, 1.75f } })
    {
        GraphFixture f (c.width, 500);
        EXPECT_FLOAT_EQ (f.curve->getInterfaceScale(), c.scale) << c.width;
        f.curve->setSelectedBand (1);
        // The selected node is drawn larger: 7.5 × scale against 5.5 × scale, so 9.375 px against
        // 6.875 px at width 1200.
        EXPECT_FLOAT_EQ (f.curve->getNodeRadius (1), 7.5f * c.scale);
        EXPECT_FLOAT_EQ (f.curve->getNodeRadius (0), 5.5f * c.scale);
    }
}

TEST (EqCurveGeometry, BandFrequencyIsDrawnBetweenTenHertzAndTheCeiling)
{
    GraphFixture f (960, 540, 44100.0);

    struct Case { double stored; double drawn; };
    // 20947.5 Hz equals 0.95 × 22050, the Nyquist of 44.1 kHz. Stored values above it are drawn
    // there, and 5 Hz is raised to the 10 Hz floor.
    for (const auto& c : { Case { 25000.0, 20947.5 }, Case { 5.0, 10.0 }, Case { 440.0, 440.0 } })
    {
        f.setBand (0, { filterBell, c.stored });
        EXPECT_NEAR (f.curve->getBandFrequency (0), c.drawn, 0.01) << c.stored;
        // The node's x follows the drawn frequency, not the stored one.
        EXPECT_NEAR (f.curve->getNodeCentre (0).x, EqCurve::frequencyToX (c.drawn, f.curve->getLocalBounds().toFloat()), 1.0e-3f);
    }
}

TEST (EqCurveGeometry, NodePositionStaysInsideAndBadgeAndLabelMoveAwayFromTheEdges)
{
    GraphFixture f (960, 540);
    f.clearBands();
    // At width 960 the interface scale is 1, so s only marks which offsets scale.
    const auto s = 1.0f;

    // Far top left: the node is pulled in by radius + 3 s.
    f.setBand (0, { filterBell, 10.0, 30.0f, 1.0f, 0, channelLeft });
    auto p = f.curve->getNodePosition (0);
    // Radius 5.5 for an unselected band at scale 1, plus 3, gives 8.5 px from each edge.
    EXPECT_FLOAT_EQ (p.x, 5.5f + 3.0f);
    EXPECT_FLOAT_EQ (p.y, 5.5f + 3.0f);

    // A left-only band has a badge below its node, the label above unless it
    // would leave the top, in which case it goes below the badge.
    auto badge = f.curve->getNodeBadgeBounds (0);
    EXPECT_FLOAT_EQ (badge.getX(), 2.0f);
    EXPECT_FLOAT_EQ (badge.getY(), p.y + 5.5f + 3.5f * s);
    EXPECT_FLOAT_EQ (badge.getWidth(), 24.0f);
    EXPECT_FLOAT_EQ (badge.getHeight(), 9.0f);
    auto label = f.curve->getNodeLabelBounds (0);
    EXPECT_FLOAT_EQ (label.getY(), p.y + (15.0f + 7.5f) * s);
    EXPECT_FLOAT_EQ (label.getX(), 2.0f);

    // Near the bottom the badge goes above the node, and the label above it.
    f.setBand (0, { filterBell, 1000.0, -30.0f, 1.0f, 0, channelMid });
    p = f.curve->getNodePosition (0);
    // 540 - 8.5 = 531.5: the same inset applies at the bottom.
    EXPECT_FLOAT_EQ (p.y, 540.0f - 8.5f);
    badge = f.curve->getNodeBadgeBounds (0);
    // The badge sits radius 5.5 plus 12.5 above the node centre.
    EXPECT_FLOAT_EQ (badge.getY(), p.y - 5.5f - 12.5f);
    label = f.curve->getNodeLabelBounds (0);
    EXPECT_FLOAT_EQ (label.getY(), p.y - (27.0f + 7.5f));
    EXPECT_FLOAT_EQ (label.getWidth(), 96.0f);

    // A stereo band that is not dynamic has no badge; its label sits 16 s up.
    f.setBand (0, { filterBell, 1000.0, 0.0f });
    EXPECT_TRUE (f.curve->getNodeBadgeBounds (0).isEmpty());
    // 0 dB lies at half of 540 px, 270, and the label top is 16 + 7.5 = 23.5 px above it.
    EXPECT_FLOAT_EQ (f.curve->getNodeLabelBounds (0).getY(), 270.0f - (16.0f + 7.5f));

    // At the right edge the label keeps 2 px clear.
    f.setBand (0, { filterBell, 22000.0, 0.0f });
    // 960 - 2 = 958: the label is shifted left rather than clipped.
    EXPECT_FLOAT_EQ (f.curve->getNodeLabelBounds (0).getRight(), 958.0f);
}

TEST (EqCurveHitTest, NearestNodeWinsTiesGoToTheLowerBandAndTheSelectedBandIsSticky)
{
    GraphFixture f (960, 540);
    f.clearBands();
    f.setBand (4, { filterBell, 1000.0, 0.0f });
    f.setBand (9, { filterBell, 1000.0, 0.0f });
    const auto a = f.curve->getNodePosition (4);

    // Nodes on top of each other: the lower index.
    EXPECT_EQ (f.curve->hitTestNode (a), 4);
    // 40 px to the side is outside the reach of either node.
    EXPECT_EQ (f.curve->hitTestNode (a + juce::Point<float> (40.0f, 0.0f)), -1);

    // Two nodes 10 px either side of the pointer.
    f.set (4, "freq", (float) EqCurve::xToFrequency (a.x - 10.0f, f.curve->getLocalBounds().toFloat()));
    f.set (9, "freq", (float) EqCurve::xToFrequency (a.x + 10.0f, f.curve->getLocalBounds().toFloat()));
    const auto left = f.curve->getNodePosition (4), right = f.curve->getNodePosition (9);
    const auto middle = (left + right) / 2.0f;
    // The pointer is equally far from both nodes, and the lower index wins.
    EXPECT_EQ (f.curve->hitTestNode (middle), 4);

    f.curve->setSelectedBand (9);
    EXPECT_EQ (f.curve->hitTestNode (middle), 9);                                   // selected wins the tie
    EXPECT_EQ (f.curve->hitTestNode (middle - juce::Point<float> (2.0f, 0.0f)), 4); // strictly nearer beats it

    // The selected node keeps the pointer up to sqrt(1.6) x 16 px away.
    f.set (4, "active", 0.0f);
    // sqrt(1.6) × 16 ≈ 20.24 px, so 20 px is inside the selected node's reach and 20.5 px is
    // outside it.
    EXPECT_EQ (f.curve->hitTestNode (right + juce::Point<float> (0.0f, 20.0f)), 9);
    EXPECT_EQ (f.curve->hitTestNode (right + juce::Point<float> (0.0f, 20.5f)), -1);
    f.curve->setSelectedBand (-1);
    // Once deselected, the same node no longer reaches 17 px.
    EXPECT_EQ (f.curve->hitTestNode (right + juce::Point<float> (0.0f, 17.0f)), -1);

    // An inactive selected band is not hit.
    f.curve->setSelectedBand (4);
    // Band 4 was deactivated above, so selecting it does not make it hittable.
    EXPECT_EQ (f.curve->hitTestNode (left), -1);
}

TEST (EqCurveTimer, RefreshSeesBandBypassAndSelectionChangesButNotHoverOrRoundedDynamicJitter)
{
    GraphFixture f;
    float live = -2.0f;
    f.curve->dynamicGainForBand = [&] (int) { return live; };
    f.setBand (1, { filterBell, 1000.0, 0.0f, 1.0f, 0, channelStereo, true });

    // The band set up above gives one change, and the second call with nothing new reports none.
    EXPECT_TRUE (f.curve->refreshBandStates());
    EXPECT_FALSE (f.curve->refreshBandStates());

    // An edit to another band's parameter also counts as a change.
    f.set (5, "gain", 3.0f);
    EXPECT_TRUE (f.curve->refreshBandStates());
    EXPECT_FALSE (f.curve->refreshBandStates());

    f.setParameter ("bypass", 1.0f);
    EXPECT_TRUE (f.curve->refreshBandStates());

    f.curve->setSelectedBand (1);
    EXPECT_TRUE (f.curve->refreshBandStates());
    EXPECT_FALSE (f.curve->refreshBandStates());

    // Worked: -2.02 × 20 = -40.4 → -40 → -2.0, the same as before. -2.04 × 20 = -40.8 → -41 →
    // -2.05, a new value.
    live = -2.02f;   // still -2.0 after rounding
    EXPECT_FALSE (f.curve->refreshBandStates());
    live = -2.04f;
    EXPECT_TRUE (f.curve->refreshBandStates());

    // Moving the hover pointer alone is not a change this refresh reports.
    zentrel::ui::EqCurveTestAccess::setPointer (*f.curve, { 10.0f, 10.0f }, 1);
    EXPECT_FALSE (f.curve->refreshBandStates());
}

TEST (EqCurveColumns, FollowTheWidthAndAResizeToTheSameWidthKeepsTheResponses)
{
    GraphFixture f (800, 400);
    const auto& columns = f.curve->getColumnFrequencies();
    // The grid has width + 1 columns, from 10 Hz to 30 kHz.
    ASSERT_EQ (columns.size(), 801u);
    EXPECT_NEAR (columns.front(), 10.0, 1.0e-9);
    EXPECT_NEAR (columns.back(), 30000.0, 1.0e-6);
    EXPECT_EQ (zentrel::ui::EqCurveTestAccess::summedColumns (*f.curve), 801u);

    // Painting fills the live responses, and the asserts after it depend on that.
    juce::Image image (juce::Image::ARGB, 800, 400, true);
    {
        juce::Graphics g (image);
        f.curve->paint (g);
    }
    ASSERT_TRUE (f.curve->getLiveResponse (0).valid);

    // Only the height changes, so the column grid stays as it is and the cached responses remain
    // valid.
    f.curve->setSize (800, 300);
    EXPECT_TRUE (f.curve->getLiveResponse (0).valid);

    // A new width rebuilds the grid to 802 columns and resizes each response, which clears its
    // valid flag.
    f.curve->setSize (801, 300);
    EXPECT_FALSE (f.curve->getLiveResponse (0).valid);
    EXPECT_EQ (f.curve->getLiveResponse (0).db.size(), 802u);

    // A width of 1 leaves no columns at all, rather than two.
    f.curve->setSize (1, 300);
    EXPECT_TRUE (f.curve->getColumnFrequencies().empty());
    EXPECT_TRUE (f.curve->getLiveResponse (0).db.empty());
}

TEST (EqCurveBandHelpers, RawIndicesThatAreNotFiniteOrOutOfRangeAreTruncatedSafelyEverywhere)
{
    struct Case { float raw; int index; };
    // Raw values are truncated toward zero. Non-finite values give 0, and huge magnitudes are held
    // at ±1000000.
    for (const auto& c : { Case { 2.9f, 2 }, Case { -2.7f, -2 }, Case { NAN, 0 }, Case { INFINITY, 0 },
                           Case { -INFINITY, 0 }, Case { 1.0e10f, 1000000 }, Case { -1.0e10f, -1000000 } })
        EXPECT_EQ (zentrel::ui::truncateRawValue (c.raw), c.index) << c.raw;

    GraphFixture f;
    f.clearBands();
    f.setBand (2, { filterHighPass, 500.0, 0.0f, 0.707f, 3 });

    // The context menu's slope tick reads a stray value as the graph draws it: slope 0.
    f.poke (2, bandSlope, NAN);
    // The menu is built for band 2, whose stored slope is now NaN.
    const auto menu = zentrel::ui::buildBandMenu ({ f.table, f.processor.undoManager, 2, false });
    std::vector<int> ticked;
    // The true argument makes the iterator search submenus too, so slope items are found wherever
    // they sit.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().isTicked && it.getItem().itemID >= zentrel::ui::bandMenuIds::slopeBase
            && it.getItem().itemID < zentrel::ui::bandMenuIds::slopeBase + 50)
            ticked.push_back (it.getItem().itemID);
    // Exactly one slope item is ticked, slope 0, matching the truncation of NaN to 0.
    EXPECT_EQ (ticked, std::vector<int> { zentrel::ui::bandMenuIds::slopeBase });
}
