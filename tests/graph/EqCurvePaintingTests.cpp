// What the graph paints, checked through facts that hold on any font engine:
// which fills and colours are drawn, where glyphs land, which pixels stay
// empty, and the texts it builds.

#include "GraphFixture.h"
#include "tests/toolkit/support/RecordingContext.h"
#include "toolkit/Theme.h"

#include <gtest/gtest.h>

using orlix::test::BandValues;
using orlix::test::GraphFixture;
using orlix::test::largestChannelDifference;
using orlix::test::RecordingContext;
using zentrel::ui::EqCurve;
using zentrel::ui::EqCurveTestAccess;

namespace
{
    // Compares only red, green and blue, so a colour drawn at any alpha still matches its opaque
    // theme or palette entry.
    bool sameRgb (juce::Colour a, juce::Colour b)
    {
        return a.getRed() == b.getRed() && a.getGreen() == b.getGreen() && a.getBlue() == b.getBlue();
    }

    // True when the colour's RGB equals any entry of bandPalette, whatever its alpha.
    bool isPaletteColour (juce::Colour c)
    {
        for (auto p : zentrel::ui::bandPalette)
            if (sameRgb (c, p))
                return true;
        return false;
    }

    // Paints the whole graph once into a new transparent ARGB image the size of the component; the
    // repaint tests call it several times to compare successive paints.
    juce::Image render (EqCurve& curve)
    {
        juce::Image image (juce::Image::ARGB, curve.getWidth(), curve.getHeight(), true);
        juce::Graphics g (image);
        curve.paint (g);
        return image;
    }
}

// Each case checks both texts for one frequency: the axis text rounds to three significant figures
// and picks Hz or kHz from the rounded value, so 9999.96 shows as 10.0 kHz, and the note text
// gives the nearest note with a signed offset in cents, omitted when it rounds to zero (440 Hz
// gives plain A4).
TEST (EqCurveText, AxisFrequencyAndNoteNames)
{
    struct Case { double hz; const char* axis; const char* note; };
    const Case cases[] {
        { 13000.0, "13.0 kHz", "" },          // above G9 (note 127): no note
        { 12345.0, "12.3 kHz", "G9 -28" },
        { 12000.0, "12.0 kHz", "F#9 +23" },
        { 10000.0, "10.0 kHz", "D#9 +8" },
        { 9999.96, "10.0 kHz", "D#9 +8" },    // the unit follows the value as shown
        { 1234.0, "1.23 kHz", "D#6 -15" },
        { 1000.0, "1.00 kHz", "B5 +21" },
        { 999.9996, "1.00 kHz", "B5 +21" },
        { 440.0, "440 Hz", "A4" },
        { 99.96, "100 Hz", "G2 +34" },
        { 55.2, "55.2 Hz", "A1 +6" },
        { 8.1758, "8.2 Hz", "C-1" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (EqCurve::formatAxisFrequency (c.hz), c.axis) << c.hz;
        EXPECT_EQ (EqCurve::formatNoteName (c.hz), c.note) << c.hz;
    }

    // Indices 0 and 5 both give an empty badge, only 1 and 4 are checked to give letters.
    EXPECT_EQ (EqCurve::getPlacementBadgeText (0), "");
    EXPECT_EQ (EqCurve::getPlacementBadgeText (1), "L");
    EXPECT_EQ (EqCurve::getPlacementBadgeText (4), "S");
    EXPECT_EQ (EqCurve::getPlacementBadgeText (5), "");
}

TEST (EqCurveText, GridLabelsShowTheRealValueOfEveryLine)
{
    struct Case { float range; std::vector<const char*> labels; };
    const Case cases[] {
        { 3.0f,  { "+2.0", "+1.0", "0.0", "-1.0", "-2.0" } },
        { 6.0f,  { "+4.0", "+2.0", "0.0", "-2.0", "-4.0" } },
        { 7.0f,  { "+7", "+3.5", "0", "-3.5", "-7" } },
        { 12.0f, { "+12", "+6", "0", "-6", "-12" } },
        { 18.0f, { "+12", "+6", "0", "-6", "-12" } },
        { 30.0f, { "+20", "+10", "0", "-10", "-20" } },
        { 25.0f, { "+16.7", "+8.3", "0", "-8.3", "-16.7" } },
    };

    for (const auto& c : cases)
    {
        GraphFixture f;
        f.curve->setDisplayRange (c.range);
        // Step between grid lines: a third of the range up to 6 dB and above 12 dB, half of it in
        // between. For 7 dB that is 3.5, so the labels run +7, +3.5, 0, -3.5, -7; for 25 dB it is
        // 8.33, shown to one decimal as 16.7.
        const auto step = (c.range <= 6.0f || c.range > 12.0f) ? c.range / 3.0f : c.range / 2.0f;

        // n runs from +2 down to -2 while i indexes the expected labels in the same order, top
        // line first.
        for (int n = 2, i = 0; n >= -2; --n, ++i)
            EXPECT_EQ (EqCurveTestAccess::gridLabel (*f.curve, (float) n * step), c.labels[(size_t) i]) << c.range << " " << n;
    }
}

TEST (EqCurveText, HoverReadoutShowsThePointerOrTheHoveredBand)
{
    // A 1200 x 600 graph with no bands, so the first readout shows the pointer's own position.
    GraphFixture f (1200, 600);
    f.clearBands();
    const auto area = f.curve->getLocalBounds().toFloat();
    const auto x440 = EqCurve::frequencyToX (440.0, area);

    // Band index -1 puts the pointer over no band, so the text is the frequency and gain under the
    // pointer.
    EqCurveTestAccess::setPointer (*f.curve, { x440, f.curve->gainToY (-3.0f, area) }, -1);
    auto readout = f.curve->getHoverReadout (area);
    EXPECT_EQ (readout.text, "440 Hz   -3.0 dB");
    EXPECT_EQ (readout.note, "A4");
    EXPECT_FLOAT_EQ (readout.box.getX(), x440 + 14.0f);
    EXPECT_FLOAT_EQ (readout.box.getHeight(), 18.0f);

    // Over a bell: its own frequency, gain with its live dynamic part, and Q;
    // the note stays the pointer's.
    f.setBand (3, { filterBell, 1000.0, 2.0f, 1.5f, 0, channelStereo, true });
    // The hovered bell stores 2.0 dB and its dynamic part returns -6.5 dB, so the readout shows
    // their sum, -4.5 dB.
    f.curve->dynamicGainForBand = [] (int) { return -6.5f; };
    EqCurveTestAccess::setPointer (*f.curve, { x440, 300.0f }, 3);
    readout = f.curve->getHoverReadout (area);
    EXPECT_EQ (readout.text, "1.00 kHz   -4.5 dB   Q 1.50");   // stored as 999.9999 Hz
    EXPECT_EQ (readout.note, "A4");

    // Although dynamicGainForBand still returns -6.5, this band shows its stored +0.0 dB; the live
    // part is only added for the band set dynamic above, and zero is printed with a plus sign.
    f.setBand (3, { filterBell, 1000.0, 0.0f, 1.5f });
    EXPECT_EQ (f.curve->getHoverReadout (area).text, "1.00 kHz   +0.0 dB   Q 1.50");

    // A pass shape has no gain.
    f.setBand (3, { filterHighPass, 120.0, 5.0f, 0.71f });
    EXPECT_EQ (f.curve->getHoverReadout (area).text, "120 Hz   Q 0.71");

    // Near the right and top edges the card flips left and stays inside.
    EqCurveTestAccess::setPointer (*f.curve, { 1195.0f, 2.0f }, -1);
    readout = f.curve->getHoverReadout (area);
    EXPECT_LT (readout.box.getRight(), 1195.0f);
    EXPECT_FLOAT_EQ (readout.box.getY(), 4.0f);
    EXPECT_EQ (readout.note, "");   // 30 kHz has no MIDI note

    // Painting touches no pixel outside the area reported for the card.
    f.clearBands();
    EqCurveTestAccess::setPointer (*f.curve, { 500.0f, 300.0f }, -1);
    // RecordingContext keeps both the list of drawing calls and the rasterised image, so every
    // pixel outside the reported card can be checked for zero alpha.
    RecordingContext context (1200, 600);
    f.curve->paintHoverReadout (context.graphics(), area);
    const auto reported = f.curve->getHoverReadoutArea();
    ASSERT_FALSE (reported.isEmpty());
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 1200; ++x)
            if (! reported.contains (x, y))
                ASSERT_EQ (context.image().getPixelAt (x, y).getAlpha(), 0) << x << " " << y;

    // Below full opacity the card is not drawn, so the area reported for it becomes empty.
    f.curve->setCurveOpacity (0.5f);
    EXPECT_TRUE (f.curve->getHoverReadoutArea().isEmpty());
}

TEST (EqCurvePainting, NothingAtZeroOpacityOrWithoutRoomAndNoReadoutBelowFullOpacity)
{
    GraphFixture f;
    EqCurveTestAccess::setPointer (*f.curve, { 300.0f, 200.0f }, -1);

    // At zero opacity paint records no call at all, not even a fill of the background.
    f.curve->setCurveOpacity (0.0f);
    RecordingContext hidden (960, 540);
    f.curve->paint (hidden.graphics());
    EXPECT_TRUE (hidden.ops().empty());

    f.curve->setCurveOpacity (1.0f);
    // A graph one pixel wide also draws nothing, which the test checks with the opacity back at 1.
    f.curve->setSize (1, 540);
    RecordingContext narrow (960, 540);
    f.curve->paint (narrow.graphics());
    EXPECT_TRUE (narrow.ops().empty());

    // The read-out card (popup background) shows only at full opacity.
    f.curve->setSize (960, 540);
    // Counts fills in the popup background colour, the read-out card; the pointer set above stays
    // over the graph in both paints.
    const auto cardFills = [&] (float opacity)
    {
        f.curve->setCurveOpacity (opacity);
        RecordingContext context (960, 540);
        f.curve->paint (context.graphics());
        return context.select ([] (const RecordingContext::Op& op)
                               { return op.hasColour() && sameRgb (op.colour(), zentrel::ui::theme::popupBackground); }).size();
    };
    EXPECT_EQ (cardFills (1.0f), 1u);
    // Even 0.98 opacity hides the card entirely.
    EXPECT_EQ (cardFills (0.98f), 0u);
}

TEST (EqCurvePainting, BypassDrawsOnlyAGreySummedLineAndNoBandColour)
{
    GraphFixture f;
    f.fillAllBands();
    // A live dynamic gain of -5 dB is set so that bypass is seen to drop it along with the band
    // colours.
    f.curve->dynamicGainForBand = [] (int) { return -5.0f; };
    f.setParameter ("bypass", 1.0f);

    RecordingContext context (960, 540);
    f.curve->paintResponseCurves (context.graphics(), f.curve->getLocalBounds().toFloat());

    const auto fills = context.select ([] (const RecordingContext::Op& op) { return op.isFill(); });
    // Under bypass the whole response is one fill: the summed line, in the secondary text colour.
    ASSERT_EQ (fills.size(), 1u);
    EXPECT_TRUE (sameRgb (fills[0].colour(), zentrel::ui::theme::textSecondary));
    // The expected alpha is built through a Colour with alpha 0.5 so that it rounds to the same
    // 8-bit value the painter's colour does.
    EXPECT_EQ (fills[0].colour().getAlpha(), juce::Colours::black.withAlpha (0.5f).getAlpha());

    // Without bypass the same bands draw in their colours.
    f.setParameter ("bypass", 0.0f);
    RecordingContext live (960, 540);
    f.curve->paintResponseCurves (live.graphics(), f.curve->getLocalBounds().toFloat());
    // The same bands without bypass must draw at least one call in a palette colour.
    EXPECT_FALSE (live.select ([] (const RecordingContext::Op& op) { return op.hasColour() && isPaletteColour (op.colour()); }).empty());
}

TEST (EqCurvePainting, ACutOnlySettingFillsNothingAboveZeroDecibelsWhileABoostDoes)
{
    // Builds a fresh 960 x 540 graph with a bell and a low shelf at the given gain plus a high
    // pass at 0 dB, paints only the response curves, and counts non-transparent pixels above the
    // zero line.
    const auto pixelsAboveZero = [] (float gain)
    {
        GraphFixture f (960, 540);
        f.clearBands();
        f.setBand (2, { filterBell, 300.0, gain, 1.0f });
        f.setBand (5, { filterLowShelf, 80.0, gain, 0.7f });
        f.setBand (8, { filterHighPass, 40.0, 0.0f, 0.7f, 3 });

        RecordingContext context (960, 540);
        const auto area = f.curve->getLocalBounds().toFloat();
        f.curve->paintResponseCurves (context.graphics(), area);

        // Strokes reach 4.5 px above the line (the widest glow); above that
        // nothing may be drawn.
        int count = 0;
        // With a 540 px area the centre is at 270, so rows 0 to 263 are scanned, leaving 6 px
        // above the line for the strokes.
        for (int y = 0; y < (int) area.getCentreY() - 6; ++y)
            for (int x = 0; x < 960; ++x)
                if (context.image().getPixelAt (x, y).getAlpha() != 0)
                    ++count;
        return count;
    };

    // Cuts of -9 dB leave every scanned pixel empty, while boosts of +9 dB fill more than a
    // thousand of them.
    EXPECT_EQ (pixelsAboveZero (-9.0f), 0);
    EXPECT_GT (pixelsAboveZero (9.0f), 1000);
}

TEST (EqCurvePainting, TheHintShowsOnlyWhenNoBandIsInUse)
{
    // Counts glyphs whose placement, the translation part of the glyph transform, lies within 20
    // px of the vertical centre 270 and between x 300 and 660.
    const auto glyphsNearTheCentre = [] (bool anyBand)
    {
        GraphFixture f (960, 540);
        f.clearBands();
        if (anyBand)
            f.setBand (0, { filterBell, 50.0, 12.0f });

        RecordingContext context (960, 540);
        f.curve->paint (context.graphics());

        return context.select ([] (const RecordingContext::Op& op)
        {
            // mat12 is the vertical and mat02 the horizontal translation of the glyph's transform.
            return op.kind == RecordingContext::Kind::drawGlyph
                && std::abs (op.transform.mat12 - 270.0f) < 20.0f
                && op.transform.mat02 > 300.0f && op.transform.mat02 < 660.0f;
        }).size();
    };

    EXPECT_GE (glyphsNearTheCentre (false), 20u);   // "Double-click to add a band"
    // A single bell in use is enough to remove every glyph from that central area.
    EXPECT_EQ (glyphsNearTheCentre (true), 0u);
}

TEST (EqCurvePainting, BandColoursAndNumbersFollowThePositionAmongTheBandsInUse)
{
    // Bands 0, 3 and 7 are used, at 200, 800 and 1600 Hz, so the nodes sit apart.
    GraphFixture f (960, 540);
    f.clearBands();
    for (int band : { 0, 3, 7 })
        f.setBand (band, { filterBell, 200.0 * (band + 1), 3.0f });

    const auto bodyColour = [&] (int band)
    {
        RecordingContext context (960, 540);
        f.curve->paintNodes (context.graphics(), band);
        // The body is the first fill of a fully opaque palette colour.
        for (const auto& op : context.ops())
            if (op.hasColour() && op.colour().getAlpha() == 255)
                return op.colour();
        return juce::Colour();
    };

    // Colours follow the order among bands in use, not the band index: bands 0, 3 and 7 take
    // palette entries 0, 1 and 2.
    EXPECT_EQ (bodyColour (0), zentrel::ui::bandPalette[0]);
    EXPECT_EQ (bodyColour (3), zentrel::ui::bandPalette[1]);
    EXPECT_EQ (bodyColour (7), zentrel::ui::bandPalette[2]);

    // Once band 3 is no longer active, band 7 becomes the second band in use and takes palette
    // entry 1.
    f.set (3, "active", 0.0f);
    EXPECT_EQ (bodyColour (7), zentrel::ui::bandPalette[1]);

    // A band that is off has no body fill, only an outline and a dimmed number.
    f.set (7, "on", 0.0f);
    RecordingContext off (960, 540);
    f.curve->paintNodes (off.graphics(), 7);
    EXPECT_TRUE (off.select ([] (const RecordingContext::Op& op) { return op.hasColour() && op.colour().getAlpha() == 255; }).empty());
    // The number is still drawn as glyphs, so a dimmed number leaves glyphs in the recording.
    EXPECT_GT (off.glyphCount(), 0);
}

TEST (EqCurvePainting, DrawnResponsesUseProportionalQAndTheLiveDynamicGain)
{
    GraphFixture f (960, 540);
    f.clearBands();
    f.setBand (0, { filterBell, 1000.0, 6.0f, 1.0f });
    f.setBand (1, { filterNotch, 3000.0, 6.0f, 2.0f });
    f.setBand (2, { filterBell, 200.0, -3.0f, 1.0f, 0, channelStereo, true });
    float live = -4.0f;
    // Only band 2, the dynamic bell, has a live part; the lambda reads the local live by
    // reference, so later changes to live apply on the next paint.
    f.curve->dynamicGainForBand = [&] (int band) { return band == 2 ? live : 0.0f; };

    // Paints the response curves and counts calls in band 2's palette colour at alpha 0.3, the
    // thin static curve of the dynamic bell.
    const auto paintCurves = [&]
    {
        RecordingContext context (960, 540);
        f.curve->paintResponseCurves (context.graphics(), f.curve->getLocalBounds().toFloat());
        return context.select ([] (const RecordingContext::Op& op)
                               { return op.hasColour() && sameRgb (op.colour(), zentrel::ui::bandPalette[2])
                                        && op.colour().getAlpha() == juce::Colours::black.withAlpha (0.3f).getAlpha(); }).size();
    };

    f.setParameter ("propQ", 1.0f);
    // The responses are read after a paint with the new propQ setting.
    paintCurves();
    // (Stored values pass through the parameters' normalised ranges, so they
    // come back within a few ulps of what was set.)
    EXPECT_NEAR (f.curve->getLiveResponse (0).q, 1.1998f, 1.0e-5f);
    EXPECT_NEAR (f.curve->getLiveResponse (1).q, 2.0f, 1.0e-5f);                 // a notch is never widened
    // Band 2's live gain is -3 + -4 = -7 dB, so its live Q widens by seven steps, while its static
    // curve at -3 dB widens by three.
    EXPECT_NEAR (f.curve->getLiveResponse (2).q, 1.0f + 0.0333f * 7.0f, 1.0e-5f); // widened by its live gain
    EXPECT_NEAR (f.curve->getStaticResponse (2).q, 1.0f + 0.0333f * 3.0f, 1.0e-5f);

    f.setParameter ("propQ", 0.0f);
    const auto staticStrokes = paintCurves();
    // With propQ off the stored Q comes back unchanged.
    EXPECT_NEAR (f.curve->getLiveResponse (0).q, 1.0f, 1.0e-5f);

    // The dynamic bell is drawn at -7 dB, its static curve (thin, alpha 0.3) at -3 dB.
    EXPECT_NEAR (f.curve->getLiveResponse (2).gain, -7.0f, 1.0e-5f);
    EXPECT_NEAR (f.curve->getStaticResponse (2).gain, -3.0f, 1.0e-5f);
    const auto& columns = f.curve->getColumnFrequencies();
    // db holds one value per pixel column, so the column of 200 Hz indexes the bell's centre; the
    // frequency of that column is printed on failure.
    const auto at200 = (size_t) juce::roundToInt (EqCurve::frequencyToX (200.0, f.curve->getLocalBounds().toFloat()));
    EXPECT_NEAR (f.curve->getLiveResponse (2).db[at200], -7.0f, 0.05f) << columns[at200];
    EXPECT_NEAR (f.curve->getStaticResponse (2).db[at200], -3.0f, 0.05f);
    // Exactly one static curve is drawn, for the only dynamic band.
    EXPECT_EQ (staticStrokes, 1u);

    // A dynamic gain of 0.1 dB draws no static curve.
    live = 0.1f;
    EXPECT_EQ (paintCurves(), 0u);
}

TEST (EqCurvePainting, ABandAboveTheCeilingPeaksAtTheCeiling)
{
    // At 44100 Hz sampling the Nyquist frequency is 22050 Hz, below the bell's 28 kHz.
    GraphFixture f (1200, 500, 44100.0);
    f.clearBands();
    f.setBand (0, { filterBell, 28000.0, 12.0f, 4.0f });

    RecordingContext context (1200, 500);
    f.curve->paintResponseCurves (context.graphics(), f.curve->getLocalBounds().toFloat());

    const auto& db = f.curve->getLiveResponse (0).db;
    const auto peak = std::max_element (db.begin(), db.end()) - db.begin();
    // The highest column must lie within a pixel of 20947.5 Hz and still exceed 10 dB of the
    // band's 12.
    EXPECT_NEAR ((float) peak, EqCurve::frequencyToX (20947.5, f.curve->getLocalBounds().toFloat()), 1.0f);
    EXPECT_GT (db[(size_t) peak], 10.0f);
}

namespace
{
    // Draws a recording again with every fill over the whole image and no
    // clip at all: the picture without any of the clipping the painter does
    // to save work.
    juce::Image replayWithoutClipping (const RecordingContext& recording)
    {
        // Replays onto a new software image of the recorded size, so both images come from the
        // same software renderer.
        const auto& recorded = recording.image();
        juce::Image image (juce::Image::ARGB, recorded.getWidth(), recorded.getHeight(), true,
                           juce::SoftwareImageType());
        juce::Graphics g (image);
        // The recorded ops are low-level context calls, so they are replayed on the internal
        // context rather than through Graphics.
        auto& context = g.getInternalContext();

        for (const auto& op : recording.ops())
        {
            using Kind = RecordingContext::Kind;

            switch (op.kind)
            {
                // Each fill sets its own fill type first, since with saves and restores skipped no
                // earlier state may carry over.
                case Kind::fillRect:  context.setFill (op.fill); context.fillRect (op.bounds); break;
                case Kind::fillPath:  context.setFill (op.fill); context.fillPath (op.path, op.transform); break;
                case Kind::drawGlyph: context.setFill (op.fill); context.setFont (op.font);
                                      context.drawGlyph (op.glyph, op.transform); break;
                // Any of these calls fails the test, so the direct drawing must use only fills,
                // glyphs and clip or state calls.
                case Kind::drawImage: case Kind::drawLine: case Kind::beginLayer: case Kind::endLayer:
                case Kind::setOrigin: case Kind::addTransform:
                    ADD_FAILURE() << "the graph's direct drawing does not use this call";
                    break;
                // Clips and saved states are dropped, so every shape is drawn over the whole
                // image.
                case Kind::saveState: case Kind::restoreState: case Kind::clipToPath: case Kind::clipToRectangle:
                    break;
            }
        }

        return image;
    }
}

// Every curve, node and card is drawn inside a clip reduced to its own bounds
// (the rasteriser then sets up only the rows it covers): not one pixel may
// differ from the same shapes drawn without that clip.
TEST (EqCurvePainting, DrawingEachShapeWithinItsOwnBoundsChangesNoPixel)
{
    struct Case { const char* name; bool bypass; bool hover; int offBand; float opacity; };
    const Case cases[] {
        { "24 bands, 8 of them dynamic and moved", false, true, -1, 1.0f },
        { "a band off, dimmed curves", false, false, 7, 0.6f },
        { "bypass", true, true, -1, 1.0f },
    };

    for (const auto& c : cases)
    {
        // SCOPED_TRACE adds the case name to every failure inside the loop.
        SCOPED_TRACE (c.name);
        GraphFixture f (1200, 676);
        f.fillAllBands();
        // Even bands ride at -4.5 dB and odd bands at +2 dB, so live and static curves differ for
        // every dynamic band.
        f.curve->dynamicGainForBand = [] (int band) { return band % 2 == 0 ? -4.5f : 2.0f; };
        f.curve->setSelectedBand (5);
        f.curve->setCurveOpacity (c.opacity);
        f.setParameter ("bypass", c.bypass ? 1.0f : 0.0f);

        if (c.offBand >= 0)
            f.set (c.offBand, "on", 0.0f);

        if (c.hover)
            EqCurveTestAccess::setPointer (*f.curve, { 700.0f, 200.0f }, -1);

        // The band states are refreshed after every setting above and before the paint.
        f.curve->refreshBandStates();

        RecordingContext recording (1200, 676);
        f.curve->paint (recording.graphics());
        // More than three fill paths per band are required, so the comparison covers many shapes
        // and not an empty picture.
        ASSERT_GT (recording.count (RecordingContext::Kind::fillPath), 24 * 3);

        // sameImages compares the clipped paint with the unclipped replay pixel by pixel.
        EXPECT_TRUE (orlix::test::sameImages (recording.image(), replayWithoutClipping (recording)));
    }
}

TEST (EqCurvePainting, RepeatedPaintsShowWhatDirectDrawingShowsAndFollowChanges)
{
    GraphFixture f (960, 540);
    f.fillAllBands();
    float live = -3.0f;
    f.curve->dynamicGainForBand = [&] (int) { return live; };

    // Paints the grid labels, the response curves and every node straight into a new image,
    // without going through paint, as the reference for each paint.
    const auto direct = [&]
    {
        juce::Image image (juce::Image::ARGB, 960, 540, true);
        juce::Graphics g (image);
        const auto area = f.curve->getLocalBounds().toFloat();
        f.curve->paintGridLabels (g, area);
        f.curve->paintResponseCurves (g, area);
        for (int band = 0; band < kNumBands; ++band)
            f.curve->paintNodes (g, band);
        return image;
    };

    // The first paint of a new state and the ones after it, which reuse the
    // curve shapes it made, all look like direct drawing and like each other.
    const auto first = render (*f.curve);
    const auto second = render (*f.curve);
    // Up to 2 levels per channel may differ from direct drawing, but a repeated paint of an
    // unchanged state must match the one before exactly.
    EXPECT_LE (largestChannelDifference (first, direct()), 2);
    EXPECT_LE (largestChannelDifference (second, direct()), 2);
    EXPECT_LE (largestChannelDifference (render (*f.curve), second), 0);

    // A moving dynamic band, then a band edit: each shows on the next paint,
    // and stays on the paints after it.
    live = -6.0f;
    const auto moved = render (*f.curve);
    EXPECT_GT (largestChannelDifference (moved, second), 20);
    EXPECT_LE (largestChannelDifference (moved, direct()), 2);
    EXPECT_LE (largestChannelDifference (render (*f.curve), moved), 2);

    // The first paint after the edit is discarded, so edited is the second paint of the new state.
    f.set (10, "gain", 12.0f);
    render (*f.curve);
    const auto edited = render (*f.curve);
    EXPECT_GT (largestChannelDifference (edited, moved), 20);
    EXPECT_LE (largestChannelDifference (edited, direct()), 2);
}

TEST (EqCurvePainting, TheBackdropGridHasALineForEveryStepInRangeAndEveryGridFrequency)
{
    struct Case { float range; int horizontal; };
    for (const auto& c : { Case { 18.0f, 7 }, Case { 12.0f, 5 }, Case { 3.0f, 7 }, Case { 7.0f, 5 } })
    {
        GraphFixture f (960, 540);
        f.curve->setDisplayRange (c.range);
        f.curve->setCurveOpacity (0.0f);   // the grid ignores the graph's opacity

        RecordingContext context (960, 540);
        f.curve->paintGrid (context.graphics(), { 0.0f, 0.0f, 960.0f, 540.0f });

        const auto lines = context.select ([] (const RecordingContext::Op& op) { return op.hasColour(); });
        int horizontal = 0, vertical = 0, zeroLines = 0;
        for (const auto& op : lines)
        {
            EXPECT_TRUE (sameRgb (op.colour(), zentrel::ui::theme::outlineBright));
            if (op.bounds.getHeight() <= 1.0f)
            {
                ++horizontal;
                if (op.bounds.getY() == 270.0f)
                {
                    ++zeroLines;
                    EXPECT_EQ (op.colour().getAlpha(), juce::Colours::black.withAlpha (0.26f).getAlpha());
                }
            }
            else
            {
                ++vertical;
            }
        }

        EXPECT_EQ (horizontal, c.horizontal) << c.range;
        EXPECT_EQ (zeroLines, 1) << c.range;
        EXPECT_EQ (vertical, 11) << c.range;
    }
}

// Bands whose response did not change keep their lines, shapes and
// rasterisations from the frame before; a graph that has gone through a run
// of changes must draw each state exactly as a graph drawing it for the
// first time.
TEST (EqCurvePainting, BandsKeptFromEarlierFramesDrawWhatAFreshGraphDraws)
{
    struct Look { const char* name; float dynamicGain, bandGain; int selected; bool bypass; int width; };
    // Each look is applied to the same graph in order, so every step starts from the state the
    // look before left behind.
    const Look looks[] {
        { "first frame",                   -3.0f,  4.0f,  5, false, 1200 },
        { "the same again",                -3.0f,  4.0f,  5, false, 1200 },
        { "dynamic bands moved",           -6.5f,  4.0f,  5, false, 1200 },
        { "one band edited",               -6.5f,  9.0f,  5, false, 1200 },
        { "another band selected",         -6.5f,  9.0f, 10, false, 1200 },
        { "edited and moved under bypass",  2.0f, -5.0f, 10, true,  1200 },
        { "bypass off again",               2.0f, -5.0f, 10, false, 1200 },
        { "narrower",                       2.0f, -5.0f, 10, false,  900 },
    };

    // Wraps a fixture filled with all bands whose dynamic bands ride at dynamicGain on even bands
    // and its negative on odd ones.
    struct Graph
    {
        GraphFixture f;
        float dynamicGain = 0.0f;

        explicit Graph (int width) : f (width, 676)
        {
            f.fillAllBands();
            // The lambda captures this and reads dynamicGain at each paint, so draw only has to
            // set the member before painting.
            f.curve->dynamicGainForBand = [this] (int band) { return band % 2 == 0 ? dynamicGain : -dynamicGain; };
        }

        juce::Image draw (const Look& look)
        {
            dynamicGain = look.dynamicGain;
            f.set (10, "gain", look.bandGain);
            f.curve->setSelectedBand (look.selected);
            f.setParameter ("bypass", look.bypass ? 1.0f : 0.0f);
            // The size is set last, after every band and parameter change, so the look before
            // decides nothing about the width painted.
            f.curve->setSize (look.width, 676);

            juce::Image image (juce::Image::ARGB, look.width, 676, true, juce::SoftwareImageType());
            juce::Graphics g (image);
            f.curve->paintResponseCurves (g, f.curve->getLocalBounds().toFloat());
            return image;
        }
    };

    // One graph goes through all the looks, while each look is also drawn by a new Graph that has
    // never painted.
    Graph kept (1200);
    juce::Image previous;

    for (const auto& look : looks)
    {
        SCOPED_TRACE (look.name);
        const auto image = kept.draw (look);
        // Every frame of the kept graph must equal, pixel for pixel, the first frame of a new
        // graph in the same state.
        EXPECT_TRUE (orlix::test::sameImages (image, Graph (look.width).draw (look)));

        // Frames of the same size must differ from the frame before, except "the same again"; the
        // width check skips the narrower frame, whose bounds differ.
        if (previous.isValid() && previous.getBounds() == image.getBounds() && std::string (look.name) != "the same again")
            EXPECT_FALSE (orlix::test::sameImages (image, previous));

        previous = image;
    }
}
