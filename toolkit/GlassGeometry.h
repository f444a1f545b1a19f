#pragma once

// Small geometry helpers shared by the glass and product look-and-feels.
// Angles are in radians, clockwise from 12 o'clock, as the framework's arcs.

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace loom3::glass
{
    inline juce::Point<float> pointOnCircle (juce::Point<float> centre, float radius, float angle) noexcept
    {
        return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
    }

    // The arc of `radius` about `centre` from `from` to `to`, for stroking.
    inline juce::Path arcPath (juce::Point<float> centre, float radius, float from, float to)
    {
        juce::Path arc;
        arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
        return arc;
    }

    // Strokes the arc of `radius` about `centre` from `from` to `to` in `colour`.
    inline void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to,
                           juce::Colour colour, const juce::PathStrokeType& stroke)
    {
        g.setColour (colour);
        g.strokePath (arcPath (centre, radius, from, to), stroke);
    }

    // A stroke with curved joints and rounded caps.
    inline juce::PathStrokeType roundStroke (float width) noexcept
    {
        return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    }

    // A three-point chevron (a combo box arrow).
    inline void strokeChevron (juce::Graphics& g, juce::Point<float> left, juce::Point<float> tip,
                               juce::Point<float> right, const juce::PathStrokeType& stroke)
    {
        juce::Path chevron;
        chevron.startNewSubPath (left);
        chevron.lineTo (tip);
        chevron.lineTo (right);
        g.strokePath (chevron, stroke);
    }
}
