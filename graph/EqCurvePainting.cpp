#include "graph/EqCurve.h"

#include "graph/ValueText.h"

#include "toolkit/Fonts.h"
#include "toolkit/JuceCompat.h"
#include "toolkit/Theme.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zentrel::ui
{
    const std::array<juce::Colour, 6> bandPalette {
        juce::Colour (0xffe5533a), juce::Colour (0xfff0883c), juce::Colour (0xffe8c24a),
        juce::Colour (0xff5bc48e), juce::Colour (0xff43a6e0), juce::Colour (0xff9b8cff)
    };

    const std::array<CurveGridFrequency, 11> curveGridFrequencies { {
        { 10.0, true }, { 20.0, false }, { 50.0, false }, { 100.0, true }, { 200.0, false },
        { 500.0, false }, { 1000.0, true }, { 2000.0, false }, { 5000.0, false },
        { 10000.0, true }, { 30000.0, true }
    } };

    const std::array<CurveFrequencyLabel, 10> curveFrequencyLabels { {
        { 20.0, "20" }, { 50.0, "50" }, { 100.0, "100" }, { 200.0, "200" }, { 500.0, "500" },
        { 1000.0, "1k" }, { 2000.0, "2k" }, { 5000.0, "5k" }, { 10000.0, "10k" }, { 20000.0, "20k" }
    } };

    const std::array<const char*, 12> noteNames {
        "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"
    };

    //==========================================================================
    namespace
    {
        constexpr double minAxisHz = 10.0;
        constexpr double maxAxisHz = 30000.0;

        // Vertical tolerance within which points of a curve may be dropped.
        constexpr float collinearTolerance = 0.25f;

        float gridStep (float range) noexcept
        {
            return (range <= 6.0f || range > 12.0f) ? range / 3.0f : range / 2.0f;
        }

        bool nothingToDraw (const juce::Graphics& g, const juce::Path& path)
        {
            return path.isEmpty() || g.getClipBounds().isEmpty();
        }

        // The framework's rasteriser gives every filled shape an edge table
        // with a row for every row of the clip, however small the shape: a
        // node or a curve a few rows high then costs nearly as much to set up
        // (allocate, clear, grow, tidy and walk 1000 rows) as a fill of the
        // whole view.  Drawing inside a clip reduced to the shape's own
        // bounds (a pixel to spare) gives it a table of its own height; the
        // pixels come out the same.
        template <typename Draw>
        void drawWithin (juce::Graphics& g, juce::Rectangle<float> bounds, Draw&& draw)
        {
            const auto box = bounds.getSmallestIntegerContainer().expanded (1);

            if (! g.clipRegionIntersects (box))
                return;

            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (box);
            draw();
        }

        void strokeWithin (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type)
        {
            // Curved joints and butt or rounded ends stay within half the
            // thickness of the path.
            drawWithin (g, path.getBounds().expanded (type.getStrokeThickness()), [&] { g.strokePath (path, type); });
        }

        void fillWithin (juce::Graphics& g, const juce::Path& path)
        {
            drawWithin (g, path.getBounds(), [&] { g.fillPath (path); });
        }

        void strokeIfVisible (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float thickness,
                              juce::PathStrokeType::EndCapStyle ends)
        {
            if (nothingToDraw (g, path))
                return;

            g.setColour (colour);
            strokeWithin (g, path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, ends));
        }
    }

    //==========================================================================
    void EqCurve::buildCurvePaths (const std::vector<float>& db, juce::Rectangle<float> area,
                                   juce::Path& line, juce::Path* fill) const
    {
        line.clear();

        if (fill != nullptr)
            fill->clear();

        const auto count = db.size();

        if (count == 0)
            return;

        const auto left = area.getX();
        const auto top = area.getY() - 4.0f;
        const auto bottom = area.getBottom() + 4.0f;
        const auto y0 = area.getCentreY();

        const auto yAt = [&] (size_t i)
        {
            return juce::jlimit (top, bottom, gainToY (db[i], area));
        };

        // Keeps a point only where the run since the last kept point stops
        // fitting one straight segment within the tolerance: every dropped
        // point lies within a quarter pixel (vertically) of the drawn line.
        const auto emit = [&] (float x, float y, bool first)
        {
            if (first)
            {
                line.startNewSubPath (x, y);

                if (fill != nullptr)
                {
                    fill->startNewSubPath (left, y0);
                    fill->lineTo (x, y);
                }
            }
            else
            {
                line.lineTo (x, y);

                if (fill != nullptr)
                    fill->lineTo (x, y);
            }
        };

        auto anchorIndex = (size_t) 0;
        auto anchorY = yAt (0);
        emit (left, anchorY, true);

        auto lowSlope = -std::numeric_limits<float>::infinity();
        auto highSlope = std::numeric_limits<float>::infinity();
        auto previousY = anchorY;

        for (size_t i = 1; i < count; ++i)
        {
            const auto y = yAt (i);
            const auto dx = (float) (i - anchorIndex);
            const auto slope = (y - anchorY) / dx;

            if (slope < lowSlope || slope > highSlope)
            {
                // Point i - 1 becomes the new anchor.
                anchorIndex = i - 1;
                anchorY = previousY;
                emit (left + (float) anchorIndex, anchorY, false);
                lowSlope = -std::numeric_limits<float>::infinity();
                highSlope = std::numeric_limits<float>::infinity();
            }

            const auto d = (float) (i - anchorIndex);
            lowSlope = juce::jmax (lowSlope, (y - collinearTolerance - anchorY) / d);
            highSlope = juce::jmin (highSlope, (y + collinearTolerance - anchorY) / d);
            previousY = y;
        }

        if (count > 1)
            emit (left + (float) (count - 1), previousY, false);

        if (fill != nullptr)
        {
            fill->lineTo (left + std::ceil (area.getWidth()), y0);
            fill->closeSubPath();
        }
    }

    //==========================================================================
    void EqCurve::paint (juce::Graphics& g)
    {
        if (getWidth() <= 1 || getHeight() <= 1 || curveOpacity <= 0.0f)
            return;

        const auto area = getLocalBounds().toFloat();
        paintGridLabels (g, area);

        if (countActiveBandsBefore (parameterTable, kNumBands) > 0)
        {
            paintCachedResponseCurves (g, area);

            if (selectedBand >= 0 && isBandActive (parameterTable, selectedBand))
            {
                const auto x = juce::jlimit (0.0f, area.getWidth(), getNodeCentre (selectedBand).x);
                g.setColour (juce::Colours::white.withAlpha (0.07f * curveOpacity));
                g.fillRect (juce::Rectangle<float> ((float) juce::roundToInt (x) - 0.5f, 0.0f, 1.0f, area.getHeight()));
            }

            for (int band = 0; band < kNumBands; ++band)
                if (band != selectedBand && isBandActive (parameterTable, band))
                    paintNodes (g, band);

            if (selectedBand >= 0 && isBandActive (parameterTable, selectedBand))
                paintNodes (g, selectedBand);
        }
        else
        {
            paintEmptyHint (g, area);
        }

        paintHoverReadout (g, area);
    }

    //==========================================================================
    bool EqCurve::CurveLayerKey::operator== (const CurveLayerKey& other) const noexcept
    {
        using loom3::compat::exactlyEqual;
        return bands == other.bands && bypass == other.bypass && propQ == other.propQ
            && selected == other.selected && width == other.width && height == other.height
            && exactlyEqual (range, other.range) && exactlyEqual (opacity, other.opacity)
            && exactlyEqual (pixelScale, other.pixelScale) && exactlyEqual (rate, other.rate);
    }

    void EqCurve::fillCurveLayerKey (CurveLayerKey& key, float pixelScale) const
    {
        for (int band = 0; band < kNumBands; ++band)
            key.bands[(size_t) band] = readBandState (band);

        key.bypass = readGlobalFlag (uiGlobalBypass, bypassDefault);
        key.propQ = readGlobalFlag (uiGlobalPropQ, propQDefault);
        key.selected = selectedBand;
        key.width = getWidth();
        key.height = getHeight();
        key.range = displayRangeDb;
        key.opacity = curveOpacity;
        key.pixelScale = pixelScale;
        key.rate = sampleRate;
    }

    void EqCurve::paintCachedResponseCurves (juce::Graphics& g, juce::Rectangle<float> area)
    {
        const auto pixelScale = juce::jlimit (0.25f, 8.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
        const auto imageWidth = juce::roundToInt ((float) getWidth() * pixelScale);
        const auto imageHeight = juce::roundToInt ((float) getHeight() * pixelScale);

        if (imageWidth <= 0 || imageHeight <= 0)
            return;

        fillCurveLayerKey (candidateLayerKey, pixelScale);
        const auto unchanged = curveLayerKeySeen && candidateLayerKey == curveLayerKey;

        if (! unchanged)
        {
            // While the curves keep changing (a dynamic band moving with the
            // audio, a drag) a layer would be redrawn every frame: draw them
            // straight away and build the layer once they hold still.
            curveLayerKey = candidateLayerKey;
            curveLayerKeySeen = true;
            curveLayerValid = false;
            paintResponseCurves (g, area);
            return;
        }

        if (! curveLayerValid || curveLayer.getWidth() != imageWidth || curveLayer.getHeight() != imageHeight)
        {
            if (curveLayer.getWidth() != imageWidth || curveLayer.getHeight() != imageHeight)
                curveLayer = juce::Image (juce::Image::ARGB, imageWidth, imageHeight, true, juce::SoftwareImageType());
            else
                curveLayer.clear (curveLayer.getBounds());

            juce::Graphics layer (curveLayer);
            layer.addTransform (juce::AffineTransform::scale (pixelScale));
            paintResponseCurves (layer, area);

            curveLayerValid = true;
            findCurveLayerContent();
        }

        // Images are drawn at the opacity of the colour in force.
        g.setOpacity (1.0f);

        if (! loom3::compat::exactlyEqual (pixelScale, 1.0f))
        {
            g.drawImageTransformed (curveLayer, juce::AffineTransform::scale (1.0f / pixelScale));
            return;
        }

        for (const auto& r : curveLayerContent)
            if (g.clipRegionIntersects (r))
                g.drawImage (curveLayer, r.getX(), r.getY(), r.getWidth(), r.getHeight(),
                             r.getX(), r.getY(), r.getWidth(), r.getHeight());
    }

    void EqCurve::findCurveLayerContent()
    {
        constexpr int tileWidth = 64, tileHeight = 16;

        curveLayerContent.clear();
        const juce::Image::BitmapData pixels (curveLayer, juce::Image::BitmapData::readOnly);
        const auto width = pixels.width, height = pixels.height;
        const auto columns = (width + tileWidth - 1) / tileWidth;
        std::vector<bool> used ((size_t) columns);

        for (int top = 0; top < height; top += tileHeight)
        {
            std::fill (used.begin(), used.end(), false);
            const auto bottom = juce::jmin (height, top + tileHeight);

            for (int y = top; y < bottom; ++y)
            {
                const auto* row = pixels.getLinePointer (y);

                for (int column = 0; column < columns; ++column)
                {
                    if (used[(size_t) column])
                        continue;

                    const auto start = column * tileWidth;
                    const auto end = juce::jmin (width, start + tileWidth);

                    for (int x = start; x < end; ++x)
                    {
                        // Premultiplied ARGB: a pixel with alpha 0 draws nothing.
                        if (reinterpret_cast<const juce::PixelARGB*> (row + (size_t) x * (size_t) pixels.pixelStride)->getAlpha() != 0)
                        {
                            used[(size_t) column] = true;
                            break;
                        }
                    }
                }
            }

            for (int column = 0; column < columns;)
            {
                if (! used[(size_t) column])
                {
                    ++column;
                    continue;
                }

                auto last = column;
                while (last + 1 < columns && used[(size_t) (last + 1)])
                    ++last;

                const auto x = column * tileWidth;
                curveLayerContent.emplace_back (x, top, juce::jmin (width, (last + 1) * tileWidth) - x, bottom - top);
                column = last + 1;
            }
        }
    }

    //==========================================================================
    void EqCurve::paintGrid (juce::Graphics& g, juce::Rectangle<float> area) const
    {
        const auto range = displayRangeDb;
        const auto step = gridStep (range);

        for (int k = -3; k <= 3; ++k)
        {
            const auto v = (float) k * step;

            if (std::abs (v) > range + 0.01f)
                continue;

            const auto y = (float) juce::roundToInt (gainToY (v, area));
            g.setColour (theme::outlineBright.withAlpha (k == 0 ? 0.26f : 0.1f));
            g.fillRect (juce::Rectangle<float> (area.getX(), y, area.getWidth(), 1.0f));
        }

        for (const auto& entry : curveGridFrequencies)
        {
            const auto x = (float) juce::roundToInt (frequencyToX (entry.hz, area));
            g.setColour (theme::outlineBright.withAlpha (entry.major ? 0.2f : 0.11f));
            g.fillRect (juce::Rectangle<float> (x, area.getY(), 1.0f, area.getHeight()));
        }
    }

    juce::String EqCurve::formatGridLabel (float value) const
    {
        // Ranges up to 6 dB always show one decimal; wider ones show whole
        // steps as integers and the others with one decimal, so no line is
        // labelled with a value it does not have.
        const auto tenths = std::round ((double) value * 10.0) / 10.0;
        const auto whole = loom3::compat::exactlyEqual (tenths, std::round (tenths));
        auto text = (displayRangeDb <= 6.0f || ! whole) ? formatOneDecimal (value)
                                                        : juce::String ((int) std::round (tenths));

        return value > 0.0f ? "+" + text : text;
    }

    void EqCurve::paintGridLabels (juce::Graphics& g, juce::Rectangle<float> area) const
    {
        const auto s = getInterfaceScale();
        const auto range = displayRangeDb;
        const auto step = gridStep (range);

        g.setFont (loom3::ui::makeFont (10.5f * s, false));

        for (int n = 2; n >= -2; --n)
        {
            const auto v = (float) n * step;

            if (std::abs (v) > range + 0.01f)
                continue;

            const auto y = (float) juce::roundToInt (gainToY (v, area));
            g.setColour (n == 0 ? theme::textSecondary.withAlpha (0.85f * curveOpacity)
                                : theme::textMuted.withAlpha (0.7f * curveOpacity));
            g.drawText (formatGridLabel (v),
                        juce::Rectangle<float> (area.getRight() - 50.0f * s, y - 11.0f * s, 34.0f * s, 22.0f * s),
                        juce::Justification::centredRight, false);
        }

        const auto labelColour = theme::textMuted.withAlpha (0.9f * curveOpacity);
        g.setColour (labelColour);
        g.setFont (loom3::ui::makeFont (10.5f * s, false).withExtraKerningFactor (0.04f));

        for (const auto& entry : curveFrequencyLabels)
        {
            const auto x = (float) juce::roundToInt (frequencyToX (entry.hz, area));
            g.drawText (entry.text,
                        juce::Rectangle<float> (x - 23.0f * s, area.getBottom() - 21.0f * s, 46.0f * s, 16.0f * s),
                        juce::Justification::centred, false);
        }

        g.setFont (loom3::ui::makeFont (9.0f * s, false).withExtraKerningFactor (0.06f));
        g.drawText ("Hz",
                    juce::Rectangle<float> (area.getX(), area.getBottom() - 21.0f * s,
                                            juce::jmin (area.getWidth(), 28.0f * s), 16.0f * s),
                    juce::Justification::centred, false);
    }

    //==========================================================================
    float EqCurve::displayQ (const BandDisplayState& state, float gainDb, bool propQ) noexcept
    {
        if (propQ && state.type >= 0 && state.type <= 2)
            return state.q * (1.0f + 0.0333f * std::abs (gainDb));

        return state.q;
    }

    bool EqCurve::ShapeGeometry::operator!= (const ShapeGeometry& other) const noexcept
    {
        using loom3::compat::exactlyEqual;
        return area != other.area || ! exactlyEqual (range, other.range) || ! exactlyEqual (pixelScale, other.pixelScale);
    }

    void EqCurve::paintResponseCurves (juce::Graphics& g, juce::Rectangle<float> area)
    {
        const auto count = (size_t) std::ceil (area.getWidth()) + 1;

        if (frequencies.size() != count || summedDb.size() != count)
            return;

        const auto bypass = readGlobalFlag (uiGlobalBypass, bypassDefault);
        const auto propQ = readGlobalFlag (uiGlobalPropQ, propQDefault);
        const auto y0 = area.getCentreY();
        const auto opacity = curveOpacity;

        columnTrig.prepare (frequencies, sampleRate);
        std::fill (summedDb.begin(), summedDb.end(), 0.0f);

        // A band's kept paths hold while the area, range and pixel scale do.
        const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const ShapeGeometry geometry { area, displayRangeDb, pixelScale };

        if (geometry != shapeGeometry)
        {
            shapeGeometry = geometry;

            for (auto& shapes : bandShapes)
                shapes.current = shapes.staticCurrent = false;
        }

        for (int k = 0; k < kNumBands; ++k)
        {
            const auto state = readBandState (k);

            if (! state.active || ! state.on)
                continue;

            const auto liveGain = state.gain + (state.dynamic ? state.dynamicGain : 0.0f);
            auto& live = liveResponses[(size_t) k];
            const auto responseChanged = live.update (frequencies, columnTrig, state.type, state.freq, liveGain,
                         displayQ (state, liveGain, propQ), state.slope, sampleRate);

            if (live.db.size() != count)
                continue;

            for (size_t i = 0; i < count; ++i)
                summedDb[i] += live.db[i];

            auto& shapes = bandShapes[(size_t) k];

            if (responseChanged)
                shapes.current = false;

            if (bypass)
                continue;

            const auto colour = bandPalette[(size_t) (countActiveBandsBefore (parameterTable, k) % 6)];
            const auto selected = (k == selectedBand);

            if (! shapes.current || shapes.selected != selected)
            {
                buildCurvePaths (live.db, area, shapes.line, &shapes.fill);
                juce::PathStrokeType (selected ? 1.7f : 1.35f, juce::PathStrokeType::curved, juce::PathStrokeType::butt)
                    .createStrokedPath (shapes.outline, shapes.line, {}, pixelScale);
                shapes.fillShape.pathChanged();
                shapes.lineShape.pathChanged();
                shapes.current = true;
                shapes.selected = selected;
            }

            auto fillAlpha = state.type <= 2 ? juce::jlimit (0.0f, 10.0f, std::abs (liveGain)) * 0.024f : 0.11f;
            fillAlpha *= (selected ? 1.3f : 1.0f) * opacity;

            if (fillAlpha > 0.006f && ! nothingToDraw (g, shapes.fill))
            {
                g.setColour (colour.withAlpha (fillAlpha));
                shapes.fillShape.fill (g, shapes.fill);
            }

            // The stroke as strokePath makes it: its outline, filled.
            if (! nothingToDraw (g, shapes.line))
            {
                g.setColour (colour.withAlpha ((selected ? 0.85f : 0.55f) * opacity));
                shapes.lineShape.fill (g, shapes.outline);
            }

            if (state.dynamic && std::abs (state.dynamicGain) > 0.15f)
            {
                auto& fixed = staticResponses[(size_t) k];
                const auto staticChanged = fixed.update (frequencies, columnTrig, state.type, state.freq, state.gain,
                                                         displayQ (state, state.gain, propQ), state.slope, sampleRate);

                if (fixed.db.size() == count)
                {
                    if (staticChanged || ! shapes.staticCurrent)
                    {
                        buildCurvePaths (fixed.db, area, shapes.staticLine, nullptr);
                        juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt)
                            .createStrokedPath (shapes.staticOutline, shapes.staticLine, {}, pixelScale);
                        shapes.staticShape.pathChanged();
                        shapes.staticCurrent = true;
                    }

                    if (! nothingToDraw (g, shapes.staticLine))
                    {
                        g.setColour (colour.withAlpha (0.3f * opacity));
                        shapes.staticShape.fill (g, shapes.staticOutline);
                    }
                }
            }
        }

        buildCurvePaths (summedDb, area, summedLine, &summedFill);

        if (bypass)
        {
            strokeIfVisible (g, summedLine, theme::textSecondary.withAlpha (0.5f * opacity), 1.8f,
                             juce::PathStrokeType::rounded);
            return;
        }

        if (! nothingToDraw (g, summedFill))
        {
            // Below 0 dB the gradient is transparent: only the part above is filled.
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (juce::Rectangle<float> (area.getX(), area.getY() - 4.0f, area.getWidth(),
                                                        y0 - area.getY() + 5.0f).getSmallestIntegerContainer());
            g.setGradientFill (juce::ColourGradient (theme::accent.withAlpha (0.18f * opacity), 0.0f, area.getY(),
                                                     theme::accent.withAlpha (0.0f), 0.0f, y0, false));
            fillWithin (g, summedFill);
        }

        strokeIfVisible (g, summedLine, theme::accent.withAlpha (0.06f * opacity), 9.0f, juce::PathStrokeType::rounded);
        strokeIfVisible (g, summedLine, theme::accent.withAlpha (0.18f * opacity), 5.0f, juce::PathStrokeType::rounded);
        strokeIfVisible (g, summedLine, theme::accent.withAlpha (1.0f * opacity), 1.8f, juce::PathStrokeType::rounded);
    }

    //==========================================================================
    void EqCurve::paintNodes (juce::Graphics& g, int band) const
    {
        const auto state = readBandState (band);
        const auto s = getInterfaceScale();
        const auto ordinal = countActiveBandsBefore (parameterTable, band);
        const auto colour = bandPalette[(size_t) (ordinal % 6)];
        const auto opacity = curveOpacity;
        const auto selected = (band == selectedBand);
        const auto hovered = (band == hoveredBand);
        const auto nodeAlpha = state.on ? 1.0f : 0.42f;
        const auto r = getNodeRadius (band);
        const auto p = getNodePosition (band);

        if (state.on || selected || hovered)
        {
            const auto glowRadius = (selected ? 16.0f : hovered ? 12.5f : 10.5f) * s;
            const auto strength = selected ? 0.34f : hovered ? 0.24f : 0.16f;

            const auto glow = juce::Rectangle<float> (2.0f * glowRadius, 2.0f * glowRadius).withCentre (p);
            g.setGradientFill (juce::ColourGradient (colour.withAlpha (strength * opacity), p,
                                                     colour.withAlpha (0.0f), p.translated (glowRadius, 0.0f), true));
            drawWithin (g, glow, [&] { g.fillEllipse (glow); });
        }

        const auto body = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (p);
        const auto outlineThickness = (state.on && selected ? 1.5f : 1.25f) * s;

        drawWithin (g, body.expanded (outlineThickness), [&]
        {
            if (state.on)
            {
                g.setColour (colour.withAlpha (colour.getFloatAlpha() * opacity));
                g.fillEllipse (body);
                g.setColour (selected ? juce::Colours::white.withAlpha (0.92f * opacity)
                                      : colour.darker (0.4f).withAlpha (0.6f * opacity));
            }
            else
            {
                g.setColour (colour.withMultipliedBrightness (0.5f).withAlpha (0.55f * opacity));
            }

            g.drawEllipse (body, outlineThickness);
        });

        g.setFont (loom3::ui::makeFont (8.0f * s, true));
        g.setColour ((state.on ? theme::textOnAccent : colour).withAlpha (nodeAlpha * opacity));
        g.drawText (juce::String (ordinal + 1), body, juce::Justification::centred, false);

        auto badge = getPlacementBadgeText (state.channel);

        if (state.dynamic)
            badge << (state.type <= 2 ? "D" : "d");

        if (badge.isNotEmpty())
        {
            g.setFont (loom3::ui::makeFont (7.5f * s, true));
            g.setColour (colour.withAlpha ((state.type <= 2 ? 0.85f : 0.45f) * nodeAlpha * opacity));
            g.drawText (badge, getNodeBadgeBounds (band), juce::Justification::centred, false);
        }

        if (selected)
        {
            g.setFont (loom3::ui::makeFont (9.5f * s, true).withExtraKerningFactor (0.06f));
            g.setColour (theme::accentGlow.withAlpha (0.95f * opacity));
            g.drawText ("BAND " + juce::String (ordinal + 1), getNodeLabelBounds (band),
                        juce::Justification::centred, false);
        }
    }

    //==========================================================================
    juce::String EqCurve::formatNoteName (double hz)
    {
        if (! (hz > 0.0))
            return {};

        const auto m = 12.0 * std::log2 (hz / 440.0) + 69.0;
        const auto n = std::round (m);

        if (n < 0.0 || n > 127.0)
            return {};

        const auto note = (int) n;
        const auto cents = (int) std::round ((m - n) * 100.0);
        auto text = juce::String (noteNames[(size_t) (note % 12)]) + juce::String (note / 12 - 1);

        if (cents != 0)
            text << " " << (cents > 0 ? "+" : "") << cents;

        return text;
    }

    EqCurve::HoverReadout EqCurve::getHoverReadout (juce::Rectangle<float> area) const
    {
        HoverReadout readout;

        const auto f = juce::jlimit (minAxisHz, maxAxisHz, xToFrequency (pointerPosition.x, area));
        readout.note = formatNoteName (f);

        if (hoveredBand >= 0 && isBandActive (parameterTable, hoveredBand))
        {
            const auto state = readBandState (hoveredBand);
            readout.text = formatAxisFrequency (getBandFrequency (hoveredBand));

            if (state.type <= 2)
            {
                const auto gain = state.gain + (state.dynamic ? state.dynamicGain : 0.0f);
                const auto shown = formatOneDecimal (gain);
                readout.text << "   " << (shown.startsWithChar ('-') ? "" : "+") << shown << " dB";
            }

            readout.text << "   Q " << formatTwoDecimals (state.q);
        }
        else
        {
            readout.text = formatAxisFrequency (f) + "   " + formatOneDecimal (yToGain (pointerPosition.y, area)) + " dB";
        }

        const auto textFont = loom3::ui::makeFont (10.0f, true);
        const auto noteFont = loom3::ui::makeFont (9.0f, false);
        readout.textWidth = textFont.getStringWidthFloat (readout.text);
        readout.noteWidth = readout.note.isEmpty() ? 0.0f : noteFont.getStringWidthFloat (readout.note) + 8.0f;

        const auto bw = readout.textWidth + readout.noteWidth + 16.0f;
        auto x = pointerPosition.x + 14.0f;

        if (x + bw > area.getRight() - 4.0f)
            x = pointerPosition.x - bw - 14.0f;

        x = juce::jmax (area.getX() + 4.0f, juce::jmin (x, area.getRight() - bw - 4.0f));
        const auto y = juce::jmax (area.getY() + 4.0f, juce::jmin (pointerPosition.y - 30.0f, area.getBottom() - 22.0f));

        readout.box = { x, y, bw, 18.0f };
        return readout;
    }

    juce::Rectangle<int> EqCurve::getHoverReadoutArea() const
    {
        if (! pointerInside || curveOpacity < 0.99f || getWidth() <= 1 || getHeight() <= 1)
            return {};

        // The outline is stroked half a pixel outside the card.
        return getHoverReadout (getLocalBounds().toFloat()).box.expanded (1.0f).getSmallestIntegerContainer();
    }

    void EqCurve::paintHoverReadout (juce::Graphics& g, juce::Rectangle<float> area) const
    {
        if (! pointerInside || curveOpacity < 0.99f)
            return;

        const auto readout = getHoverReadout (area);
        const auto box = readout.box;

        drawWithin (g, box.expanded (1.0f), [&]
        {
            g.setColour (theme::popupBackground.withAlpha (0.86f));
            g.fillRoundedRectangle (box, 4.0f);
            g.setColour (theme::outline.withAlpha (0.8f));
            g.drawRoundedRectangle (box, 4.0f, 1.0f);
        });

        g.setFont (loom3::ui::makeFont (10.0f, true));
        g.setColour (theme::textPrimary);
        g.drawText (readout.text, juce::Rectangle<float> (box.getX() + 8.0f, box.getY(), readout.textWidth, 18.0f),
                    juce::Justification::centredLeft, false);

        if (readout.note.isNotEmpty())
        {
            g.setFont (loom3::ui::makeFont (9.0f, false));
            g.setColour (theme::textMuted);
            g.drawText (readout.note,
                        juce::Rectangle<float> (box.getX() + readout.textWidth + 16.0f, box.getY(),
                                                readout.noteWidth - 8.0f, 18.0f),
                        juce::Justification::centredLeft, false);
        }
    }

    void EqCurve::paintEmptyHint (juce::Graphics& g, juce::Rectangle<float> area) const
    {
        const auto s = getInterfaceScale();
        g.setFont (loom3::ui::makeFont (14.0f * s, false).withExtraKerningFactor (0.03f));
        g.setColour (theme::textMuted.withAlpha (0.9f * curveOpacity));
        g.drawText ("Double-click to add a band", area, juce::Justification::centred, false);
    }

    //==========================================================================
    juce::String EqCurve::formatAxisFrequency (double hz)
    {
        // Each unit is chosen by the value as it will be shown, so 999.9996 Hz
        // reads "1.00 kHz" rather than "1000 Hz", and 99.96 Hz "100 Hz".
        if (hz >= 9999.95)
            return juce::String (hz / 1000.0, 1) + " kHz";

        if (hz >= 999.995)
            return juce::String (hz / 1000.0, 2) + " kHz";

        if (hz >= 99.95)
            return juce::String (juce::roundToInt (hz)) + " Hz";

        return juce::String (hz, 1) + " Hz";
    }

    juce::String EqCurve::getPlacementBadgeText (int channel)
    {
        switch (channel)
        {
            case 1: return "L";
            case 2: return "R";
            case 3: return "M";
            case 4: return "S";
            default: return {};
        }
    }
}
