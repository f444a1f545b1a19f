#include "graph/EqCurve.h"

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

    void EqCurve::paint (juce::Graphics&) {}
    void EqCurve::paintGrid (juce::Graphics&, juce::Rectangle<float>) const {}
    void EqCurve::paintGridLabels (juce::Graphics&, juce::Rectangle<float>) const {}
    void EqCurve::paintResponseCurves (juce::Graphics&, juce::Rectangle<float>) {}
    void EqCurve::paintNodes (juce::Graphics&, int) const {}
    void EqCurve::paintHoverReadout (juce::Graphics&, juce::Rectangle<float>) const {}
    void EqCurve::paintEmptyHint (juce::Graphics&, juce::Rectangle<float>) const {}
    juce::String EqCurve::formatAxisFrequency (double) { return {}; }
    juce::String EqCurve::getPlacementBadgeText (int) { return {}; }
}
