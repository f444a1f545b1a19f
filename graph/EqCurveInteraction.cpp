#include "graph/EqCurve.h"

#include "graph/BandValueBubble.h"

namespace zentrel::ui
{
    EqCurve::~EqCurve()
    {
        stopTimer();
    }

    void EqCurve::cancelInteraction() {}

    void EqCurve::openValueBubble (int) {}
    void EqCurve::beginNodeDrag (int) {}
    void EqCurve::endNodeDrag() {}

    void EqCurve::mouseMove (const juce::MouseEvent&) {}
    void EqCurve::mouseExit (const juce::MouseEvent&) {}
    void EqCurve::mouseDown (const juce::MouseEvent&) {}
    void EqCurve::mouseDrag (const juce::MouseEvent&) {}
    void EqCurve::mouseUp (const juce::MouseEvent&) {}
    void EqCurve::mouseDoubleClick (const juce::MouseEvent&) {}
    void EqCurve::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) {}
    bool EqCurve::keyPressed (const juce::KeyPress&) { return false; }
}
