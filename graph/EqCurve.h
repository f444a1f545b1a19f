#pragma once

// The EQ graph: every band in use drawn as its response curve and a node over
// a logarithmic frequency axis (10 Hz to 30 kHz) and a linear gain axis
// (-range..+range dB), with the summed response, the hover read-out and the
// node editing gestures.  It reads band values through the editor's table of
// raw parameter pointers and polls them on a 16 ms timer; it writes them only
// through its gestures and band commands.  Message thread only.

#include "graph/UiParameterTable.h"
#include "graph/BandCommands.h"
#include "graph/BandResponseCache.h"
#include "toolkit/FeelStepping.h"
#include "toolkit/GestureCoalescer.h"
#include "toolkit/OwnedMenu.h"
#include "toolkit/DirtyStrips.h"
#include "toolkit/CurveRaster.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zentrel::ui
{
    class BandValueBubble;

    //==========================================================================
    // Read-only helpers over the parameter table (band clamped to 0..23; a
    // missing pointer reads as 0).
    bool isBandActive (const UiParameterTable& table, int band) noexcept;
    bool isBandDynamic (const UiParameterTable& table, int band) noexcept;
    int getBandType (const UiParameterTable& table, int band) noexcept;     // 0..5
    int getBandChannel (const UiParameterTable& table, int band) noexcept;  // 0..4
    // Active bands among 0..n-1: the band's ordinal (shown as ordinal + 1).
    int countActiveBandsBefore (const UiParameterTable& table, int n) noexcept;
    // First band not in use, or -1 when all 24 are.
    int findFreeBandSlot (const UiParameterTable& table) noexcept;

    // A raw value read as a whole number (a shape, slope or placement index),
    // truncated toward zero; a value that is not finite reads as 0.
    int truncateRawValue (float value) noexcept;

    // The six band colours; a band takes entry (ordinal mod 6).
    extern const std::array<juce::Colour, 6> bandPalette;

    struct CurveGridFrequency  { double hz; bool major; };
    struct CurveFrequencyLabel { double hz; const char* text; };

    extern const std::array<CurveGridFrequency, 11> curveGridFrequencies;
    extern const std::array<CurveFrequencyLabel, 10> curveFrequencyLabels;
    extern const std::array<const char*, 12> noteNames;

    //==========================================================================
    class EqCurve : public juce::Component,
                    public juce::SettableTooltipClient,
                    public juce::Timer
    {
    public:
        EqCurve (juce::AudioProcessorValueTreeState& state, const UiParameterTable& table,
                 juce::UndoManager& undo, double sampleRate);
        ~EqCurve() override;

        // What the timer last saw of one band.
        struct BandDisplayState
        {
            bool active = false;
            bool on = true;
            int type = 0;
            double freq = 1000.0;
            float gain = 0.0f;
            float q = 0.707f;
            int slope = 0;
            int channel = 0;
            bool dynamic = false;
            float dynamicGain = 0.0f;

            bool operator== (const BandDisplayState& other) const noexcept;
            bool operator!= (const BandDisplayState& other) const noexcept { return ! (*this == other); }
        };

        // Fired when the graph itself changes the selection (-1 = none).
        std::function<void (int band)> onBandSelected;
        // Fired after a band was removed.
        std::function<void (int band)> onBandRemoved;
        // The band's live dynamic gain change in dB.
        std::function<float (int band)> dynamicGainForBand;
        // Called before the graph undoes or redoes (its keys, its menu), once
        // its own gestures are ended: the owner ends those of other views, so
        // that nothing goes on writing after the history moved.
        std::function<void()> beforeUndoOrRedo;

        //======================================================================
        // Editor controls.

        // The lock under which the processor replaces its state and clears
        // the undo history (it may do so on a host's thread): the graph's
        // undo, redo and menu read the history under it.
        void setUndoHistoryLock (const juce::CriticalSection& lock) noexcept { commands.setHistoryLock (lock); }
        void setCurveOpacity (float opacity);
        void setDisplayRange (float rangeDb);
        void setSampleRate (double newSampleRate);
        void setSelectedBand (int band);
        void cancelInteraction();

        // While the graph cannot be seen (its window unmapped or minimised)
        // the editor pauses it: the timer still follows the bands, but
        // repaints nothing; resuming repaints the whole graph.
        void setPaused (bool shouldPause);
        bool isPaused() const noexcept { return paused; }

        float getCurveOpacity() const noexcept   { return curveOpacity; }
        float getDisplayRange() const noexcept   { return displayRangeDb; }
        double getSampleRate() const noexcept    { return sampleRate; }
        int getSelectedBand() const noexcept     { return selectedBand; }
        int getHoveredBand() const noexcept      { return hoveredBand; }

        //======================================================================
        // Model.
        BandDisplayState readBandState (int band) const;
        double getBandFrequency (int band) const;
        float gainToY (float gainDb, juce::Rectangle<float> area) const noexcept;
        float yToGain (float y, juce::Rectangle<float> area) const noexcept;
        // Frequency axis over `area` (no clamping).
        static float frequencyToX (double hz, juce::Rectangle<float> area) noexcept;
        static double xToFrequency (float x, juce::Rectangle<float> area) noexcept;
        // clamp(width / 960, 1, 1.75).
        float getInterfaceScale() const noexcept;
        float getNodeRadius (int band) const noexcept;

        juce::Point<float> getNodeCentre (int band) const;
        juce::Point<float> getStaticNodeCentre (int band) const;
        juce::Point<float> getNodePosition (int band) const;
        juce::Rectangle<float> getNodeBadgeBounds (int band) const;
        juce::Rectangle<float> getNodeLabelBounds (int band) const;
        int hitTestNode (juce::Point<float> p) const;
        bool refreshBandStates();

        //======================================================================
        // Painting.
        void paint (juce::Graphics& g) override;
        void paintGrid (juce::Graphics& g, juce::Rectangle<float> area) const;
        void paintGridLabels (juce::Graphics& g, juce::Rectangle<float> area) const;
        void paintResponseCurves (juce::Graphics& g, juce::Rectangle<float> area);
        void paintNodes (juce::Graphics& g, int band) const;
        void paintHoverReadout (juce::Graphics& g, juce::Rectangle<float> area) const;
        void paintEmptyHint (juce::Graphics& g, juce::Rectangle<float> area) const;
        static juce::String formatAxisFrequency (double hz);
        static juce::String getPlacementBadgeText (int channel);
        // "A4", "A4 +12", "C#5 -7"; empty outside MIDI notes 0..127.
        static juce::String formatNoteName (double hz);

        // The hover read-out's texts and card, for the pointer as it is now.
        struct HoverReadout
        {
            juce::String text, note;
            float textWidth = 0.0f, noteWidth = 0.0f;
            juce::Rectangle<float> box;
        };

        HoverReadout getHoverReadout (juce::Rectangle<float> area) const;

        // The pixels the read-out covers now (empty when it is hidden): a
        // pointer move that changes nothing else need repaint only this area
        // before and after the move.
        juce::Rectangle<int> getHoverReadoutArea() const;

        // The strips the last tick asked to repaint (for tests); the whole
        // graph when it asked for everything.
        const loom3::ui::DirtyStrips& getLastRepaint() const noexcept { return changes; }

        // The responses the graph shows for a band: with its live dynamic
        // gain, and without it (dynamic bands only).
        const BandResponseCache& getLiveResponse (int band) const   { return liveResponses[(size_t) juce::jlimit (0, kNumBands - 1, band)]; }
        const BandResponseCache& getStaticResponse (int band) const { return staticResponses[(size_t) juce::jlimit (0, kNumBands - 1, band)]; }
        const std::vector<double>& getColumnFrequencies() const noexcept { return frequencies; }

        //======================================================================
        // Editing.
        void openValueBubble (int band);
        void beginNodeDrag (int band);
        void endNodeDrag();

        // A node is held: pressed (armed or dragging) and the button still down.
        bool isDraggingNode() const;

        void mouseMove (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
        bool keyPressed (const juce::KeyPress& key) override;
        void resized() override;
        void timerCallback() override;

        //======================================================================
        // Band commands: each opens its named undo transaction (see
        // BandCommands) and keeps the selection in step.
        juce::RangedAudioParameter* getBandParameter (int band, const char* suffix) const;
        void setBandParameterValue (int band, const char* suffix, float value);
        void setBandParameterFlag (int band, const char* suffix, bool on);
        void beginUndoTransaction (const juce::String& name);
        void selectBand (int band);
        void selectNextActiveBand (int direction);
        int addBandAt (juce::Point<float> position, bool dynamic);
        void removeBand (int band);
        void toggleBand (int band);
        void nudgeSelectedBand (int frequencySteps, int gainSteps, juce::ModifierKeys mods);

        // The context menu for `band` (-1: empty space), as shown on a right
        // press; showBandMenu opens it asynchronously at `position`, and the
        // chosen item reaches handleMenuResult for that band and position.
        juce::PopupMenu createBandMenu (int band);
        void showBandMenu (int band, juce::Point<float> position);
        void handleMenuResult (int itemId);

        BandValueBubble* getValueBubble() const noexcept { return valueBubble.get(); }

    private:

        // The parameters that drags and the wheel set directly.
        struct BandParameterSet
        {
            juce::RangedAudioParameter* freq = nullptr;
            juce::RangedAudioParameter* gain = nullptr;
            juce::RangedAudioParameter* q = nullptr;
            juce::RangedAudioParameter* dynRange = nullptr;
        };

        juce::AudioProcessorValueTreeState& parameterState;
        const UiParameterTable& parameterTable;
        juce::UndoManager& undoManager;
        double sampleRate = 48000.0;
        float displayRangeDb = 18.0f;
        int selectedBand = -1;
        int draggedBand = -1;
        int hoveredBand = -1;
        int gestureBand = -1;
        bool gesturesOpen = false;
        float curveOpacity = 1.0f;
        juce::Point<float> grabOffset;
        juce::Point<float> virtualPointer;
        juce::Point<float> lastDragPointer;
        bool dragStarted = false;
        bool dragNeedsTransaction = false;
        loom3::ui::WheelAccumulator wheelAccumulator {};
        loom3::ui::GestureCoalescer wheelCoalescer;
        const char* pendingTransactionName = "";
        std::array<BandParameterSet, kNumBands> bandParameters {};
        std::unique_ptr<BandValueBubble> valueBubble;
        juce::Point<float> pointerPosition;
        bool pointerInside = false;
        std::array<BandDisplayState, kNumBands> bandStates {};
        int lastSelectionSeen = -2;
        bool lastBypassSeen = false;
        float lastWidth = -1.0f;
        std::vector<double> frequencies;
        std::array<BandResponseCache, kNumBands> liveResponses {};
        std::array<BandResponseCache, kNumBands> staticResponses {};
        std::vector<float> summedDb;

        //======================================================================
        // Each band parameter's default, read in place of a value that is not
        // finite; then those of bypass and propQ.
        std::array<std::array<float, kNumBandParameters>, kNumBands> parameterDefaults {};
        float bypassDefault = 0.0f, propQDefault = 0.0f;

        float readBandValue (int band, BandParameterIndex index) const noexcept;
        bool readGlobalFlag (UiGlobalIndex index, float fallback) const noexcept;

        //======================================================================
        // What the graph shows.
        //
        // The graph draws a scene: the band states, bypass, proportional Q,
        // the selection and the geometry it was last shown with.  A paint
        // that redraws the whole graph first takes the values as they are
        // now; the 16 ms timer moves the shown values on and repaints only
        // the strips where the picture changed (a moving dynamic band, a
        // knob turned in the band panel).  A paint of some parts of the
        // graph (the analyser beneath repainting its strips) draws the scene
        // the rest of the screen shows, so nothing is left half moved.
        struct Scene
        {
            std::array<BandDisplayState, kNumBands> bands {};
            bool bypass = false, propQ = false;
            int selected = -1, width = 0, height = 0;
            float range = 0.0f, opacity = 0.0f;
            double rate = 0.0;

            bool operator== (const Scene& other) const noexcept;
            bool operator!= (const Scene& other) const noexcept { return ! (*this == other); }

            // Whether the two differ in more than the bands' frequencies,
            // gains, Qs and dynamic gains: a change that the timer repaints
            // as a whole.
            bool differsBeyondBandValues (const Scene& other) const noexcept;

            // Whether anything but the bands differs.
            bool differsBeyondBands (const Scene& other) const noexcept;
        };

        // The scene of these band states and bypass with the view's own
        // settings (size, range, opacity, selection, rate, proportional Q).
        Scene sceneOf (const std::array<BandDisplayState, kNumBands>& bands, bool bypass) const;
        Scene readScene() const;

        // Shows `next`: brings the responses, the drawn lines and the summed
        // curve up to it, and, given `marks`, marks there every strip whose
        // pixels differ between the scene shown before and `next` (only for
        // scenes that differ in band values alone).
        void showScene (const Scene& next, loom3::ui::DirtyStrips* marks);

        // The scene as shown: the curves from the response caches and the
        // nodes, guide line and read-out from its band states.
        void drawResponseCurves (juce::Graphics& g, juce::Rectangle<float> area);
        void drawNode (juce::Graphics& g, int band, const BandDisplayState& state, int ordinal, int selectedIndex) const;
        int ordinalInScene (int band) const noexcept;

        // Node geometry for a band in a given state with the given band
        // selected (the public getters give it for the values as they are now).
        juce::Point<float> nodeCentreFor (const BandDisplayState& state) const;
        static float nodeRadiusOf (bool selected, float interfaceScale) noexcept { return (selected ? 7.5f : 5.5f) * interfaceScale; }
        // A stored frequency where the axis shows it: from its lowest frequency
        // up to 95 % of Nyquist.
        double axisFrequency (double hz) const noexcept;
        juce::Point<float> nodePositionFor (int band, const BandDisplayState& state, int selectedIndex) const;
        juce::Rectangle<float> badgeBoundsFor (int band, const BandDisplayState& state, int selectedIndex) const;
        juce::Rectangle<float> labelBoundsFor (int band, const BandDisplayState& state, int selectedIndex) const;
        // Everything a node draws: glow, body, number, badge and label.
        juce::Rectangle<float> nodeAreaFor (int band, const BandDisplayState& state, int selectedIndex) const;
        HoverReadout hoverReadoutFor (juce::Rectangle<float> area, const BandDisplayState* hovered) const;
        void drawHoverReadout (juce::Graphics& g, const HoverReadout& readout) const;

        Scene shown;
        bool hasShownScene = false;
        bool paused = false;
        loom3::ui::DirtyStrips changes;    // the strips the last tick repainted

        // The context menu while open: it draws with the editor's look-and-
        // feel, so it closes with the graph.
        loom3::ui::OwnedMenu ownMenu;

        //======================================================================
        // Painting's own caches.
        ColumnTrigonometry columnTrig;

        // The Q a band is drawn with: widened with its gain under proportional Q
        // for bells and shelves.
        static float displayQ (const BandDisplayState& state, float gainDb, bool propQ) noexcept;
        // The points a curve's line runs through: one per column of `db`,
        // leaving out those within a quarter pixel of the line.
        void reduceCurve (const std::vector<float>& db, juce::Rectangle<float> area,
                          std::vector<juce::Point<float>>& points) const;

        // Marks the strips where a line through `before` and one through
        // `after` differ, with `pad` pixels around them; with `fillTo`, every
        // strip either line reaches, down (or up) to that level.
        void markCurveChange (const std::vector<juce::Point<float>>& before, const std::vector<juce::Point<float>>& after,
                              float pad, const float* fillTo, loom3::ui::DirtyStrips& marks) const;
        juce::String formatGridLabel (float value) const;

        // Each band's drawn lines (the points they run through) and the
        // shapes made from them with their rasterisations, kept while the band's response and the drawing's
        // geometry stay the same, so that while some bands move (a dynamic
        // band, a drag) the others are not traced and rasterised again every
        // frame.  They are still drawn in band order, so every overlap blends
        // as before.
        struct BandShapes
        {
            std::vector<juce::Point<float>> livePoints, staticPoints;   // empty: not drawn
            loom3::ui::CurveRaster fillShape, lineShape, staticShape;
            bool selected = false;
        };

        std::array<BandShapes, kNumBands> bandShapes;
        static void shapeBandLine (BandShapes&, float y0);
        void shapeSummedCurve (float y0);
        std::vector<juce::Point<float>> summedPoints, previousPoints;
        loom3::ui::CurveRaster summedFillShape, summedGlowShape, summedHaloShape, summedLineShape;
        juce::Rectangle<float> shapeArea;   // the area the lines were traced for
        float shapeRange = 0.0f;

        //======================================================================
        // Editing's own state: the band commands, the band and press position
        // the open menu belongs to, and whether the current press already did
        // its work (added or dragged a band, closed the bubble), so that the
        // double-click the framework reports after its release does nothing.
        BandCommands commands { parameterState, parameterTable, undoManager };
        int menuBand = -1;
        juce::Point<float> menuPosition;
        bool suppressDoubleClick = false;

        void armNodeDrag (int band, juce::Point<float> pointer, juce::Point<float> offset);

        // Ends an open wheel run and any node drag; the rest of the drag
        // moves nothing.
        void endGestures();

        // Undo or redo, with every gesture of the graph ended first.
        void undoOrRedo (bool redo);
        void setDraggedValue (juce::RangedAudioParameter* parameter, float value);

        friend struct EqCurveTestAccess;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqCurve)
    };
}
