// The band panel's geometry: where every child sits on each tab (designed on a
// 416 x 128 plate and scaled), the plate's painting and octagonal hit test,
// and dragging the plate by its grip or free area.

#include "editor/ControlBar.h"

#include "graph/EqCurve.h"
#include "toolkit/Fonts.h"
#include "toolkit/Theme.h"

namespace zentrel::ui
{
    namespace
    {
        struct Box { double x, y, w, h; };

        // Children of the header row and the switches, per tab (EQ, DYN).
        constexpr Box onBoxes[]       { { 65, 6, 33, 18 },   { 65, 6, 33, 18 } };
        constexpr Box soloBoxes[]     { { 15, 90, 50, 20 },  { 251, 6, 44, 18 } };
        constexpr Box dynBoxes[]      { { 335, 90, 76, 20 }, { 103, 6, 76, 18 } };
        constexpr Box closeBox        { 393, 5, 18, 18 };
        constexpr Box dynTabBox       { 358, 6, 29, 18 };
        constexpr Box eqTabBox        { 331, 6, 24, 18 };

        constexpr double readOutY = 104.0;
        constexpr double readOutHeight = 22.0;

        const char* const rangeRingTooltip =
            "Dynamic range ring. Drag or wheel to set the permitted boost or cut; Shift is fine. Click the range value below DYN for exact entry.";
    }

    // Each coordinate is rounded on its own, so an edge can land a pixel away from the rounded
    // sum; at scale 1.5 the box x 65, w 33 gives x 98 and w 50, a right edge at 148 where (65 +
    // 33) * 1.5 is 147.
    juce::Rectangle<int> ControlBar::scaled (double x, double y, double w, double h) const
    {
        const auto s = (double) scale;
        return { juce::roundToInt (x * s), juce::roundToInt (y * s), juce::roundToInt (w * s), juce::roundToInt (h * s) };
    }

    // Positions the caption, the knob and the read-out of one column in design units; the fill
    // colour is set again on every layout, so a new band colour shows once the panel is laid out
    // again.
    void ControlBar::placeColumn (KnobColumn& column, double x, double width, double knobY, double knobSize, bool visible)
    {
        column.caption.setVisible (visible);
        column.knob.setVisible (visible);
        column.valueLabel.setVisible (visible);

        // The caption is 12 units tall and ends one unit above the knob's top.
        column.caption.setBounds (scaled (x, knobY - 13.0, width, 12.0));
        // The knob is centred in the column; for FREQ (x 88, width 72, knob 66) it starts at 91.
        column.knob.setBounds (scaled (x + (width - knobSize) / 2.0, knobY, knobSize, knobSize));
        column.knob.setColour (juce::Slider::rotarySliderFillColourId, bandColour());
        // The read-out is 2 units wider than the column on each side and always sits at the same
        // height, whatever the knob's size.
        column.valueLabel.setBounds (scaled (x - 2.0, readOutY, width + 4.0, readOutHeight));
    }

    void ControlBar::resized()
    {
        layoutControls();
    }

    void ControlBar::layoutControls()
    {
        const auto onEqTab = tab == 0;
        const auto t = onEqTab ? 0 : 1;
        const auto place = [this] (juce::Component& c, const Box& b) { c.setBounds (scaled (b.x, b.y, b.w, b.h)); };

        // The header is rebuilt from `ordinal` on each layout, so a new ordinal only appears after
        // layoutControls runs.
        header.setText ("BAND " + juce::String (ordinal + 1), juce::dontSendNotification);
        header.setFont (loom3::ui::makeFont (10.0f * scale, true));
        header.setBounds (scaled (12, 7, 49, 16));

        place (onButton, onBoxes[t]);
        place (soloButton, soloBoxes[t]);
        place (dynButton, dynBoxes[t]);
        place (closeButton, closeBox);
        place (dynTabButton, dynTabBox);
        place (eqTabButton, eqTabBox);

        if (dynTabButton.getButtonText() != "DYN")
            dynTabButton.setButtonText ("DYN");

        // The tab buttons only mirror `tab`, and no click notification is sent.
        eqTabButton.setToggleState (onEqTab, juce::dontSendNotification);
        dynTabButton.setToggleState (! onEqTab, juce::dontSendNotification);

        // The EQ columns show only on the EQ tab and only while a band is selected.
        placeColumn (freqColumn, 88, 72, 37, 66, onEqTab && band >= 0);
        placeColumn (gainColumn, 167, 82, 25, 80, onEqTab && band >= 0);
        // The larger gain knob starts at 25, so placeColumn would put its caption at 12; it is
        // moved up to 10 and made 11 tall.
        gainColumn.caption.setBounds (scaled (167, 10, 82, 11));
        placeColumn (qColumn, 256, 72, 37, 66, onEqTab && band >= 0);

        shapeSelector->setBounds (scaled (12, 38, 61, 44));
        channelSelector->setBounds (scaled (342, 38, 62, 44));
        shapeSelector->setVisible (onEqTab && band >= 0);
        channelSelector->setVisible (onEqTab && band >= 0);

        // `i` steps through the four DYN columns, giving x 20, 121, 222 and 323; the last column
        // ends at 396.
        int i = 0;

        for (auto* column : { &thresholdColumn, &rangeColumn, &attackColumn, &releaseColumn })
        {
            // The ring setup below is undone here first, for the range knob as well, so switching
            // tab or DYN off brings back a plain knob with its read-out's tooltip.
            column->knob.getProperties().set ("orlixRangeRing", false);
            column->knob.setTooltip (column->valueLabel.getTooltip());
            placeColumn (*column, 20.0 + 101.0 * i++, 73, 37, 66, ! onEqTab && band >= 0);

            // The DYN controls follow the DYN switch; further down they also depend on the band's
            // shape.
            for (auto* c : std::initializer_list<juce::Component*> { &column->knob, &column->valueLabel, &column->caption })
                c->setEnabled (dynOn);
        }

        // Without a band there is no band state to read, so the enables that depend on the shape
        // are left as they are.
        if (band < 0)
            return;

        const auto gainShape = isGainShape();

        for (auto* c : std::initializer_list<juce::Component*> { &gainColumn.knob, &gainColumn.valueLabel, &gainColumn.caption })
            c->setEnabled (gainShape);

        if (! onEqTab)
        {
            for (auto* column : { &thresholdColumn, &rangeColumn, &attackColumn, &releaseColumn })
                for (auto* c : std::initializer_list<juce::Component*> { &column->knob, &column->valueLabel, &column->caption })
                    c->setEnabled (dynOn && gainShape);

            return;
        }

        // With DYN on, the EQ tab turns the range knob into a 90-unit ring at (163, 20), whose
        // centre (208, 65) matches the gain knob's (168 + 40, 25 + 40); its read-out moves and its
        // caption is hidden.
        if (dynOn)
        {
            // The range becomes a ring around the gain knob (same centre), its
            // value under the DYN switch.
            auto& ring = rangeColumn.knob;
            ring.getProperties().set ("orlixRangeRing", true);
            ring.setBounds (scaled (163, 20, 90, 90));
            ring.setVisible (gainShape);
            ring.setEnabled (gainShape);
            ring.setTooltip (rangeRingTooltip);
            ring.repaint();

            rangeColumn.valueLabel.setBounds (scaled (335, 108, 78, 18));
            rangeColumn.valueLabel.setVisible (true);
            rangeColumn.valueLabel.setEnabled (gainShape);
            rangeColumn.caption.setVisible (false);
        }
    }

    //==========================================================================
    void ControlBar::paint (juce::Graphics& g)
    {
        // `e` and `b` are the right and bottom stroke lines, inset by 0.75 like the top and left
        // ones so the 0.8 stroke stays inside the bounds; `c` is the 7-unit corner cut.
        const auto s = scale;
        const auto e = juce::jmax ((float) getWidth() - 1.5f, 0.0f) + 0.75f;
        const auto b = juce::jmax ((float) getHeight() - 1.5f, 0.0f) + 0.75f;
        const auto c = 7.0f * s;

        juce::Path plate;
        plate.startNewSubPath (0.75f + c, 0.75f);
        plate.lineTo (e - c, 0.75f);
        plate.lineTo (e, 0.75f + c);
        plate.lineTo (e, b - c);
        plate.lineTo (e - c, b);
        plate.lineTo (0.75f + c, b);
        plate.lineTo (0.75f, b - c);
        plate.lineTo (0.75f, 0.75f + c);
        plate.closeSubPath();

        // The fill runs dark from the top stroke line down to the bottom one.
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff353534), 0.75f, juce::Colour (0xff242628), b));
        g.fillPath (plate);
        g.setColour (juce::Colour (0x73878782));
        g.strokePath (plate, juce::PathStrokeType (0.8f));

        // A faint highlight runs just under the top edge and a shadow just above the bottom, both
        // only between the cut corners.
        g.setColour (juce::Colour (0x40a8a8a0));
        g.drawLine (0.75f + c, 1.75f, e - c, 1.75f, 0.7f);
        g.setColour (juce::Colour (0x4c000000));
        g.drawLine (0.75f + c, b - 1.0f, e - c, b - 1.0f, 1.0f);

        // The grip.
        const auto gripLeft = (float) juce::roundToInt (196.0f * s);
        const auto gripRight = (float) juce::roundToInt (220.0f * s);
        g.setColour (theme::textMuted.withAlpha ((juce::uint8) 199));
        g.drawLine (gripLeft, (float) juce::roundToInt (5.0f * s), gripRight, (float) juce::roundToInt (5.0f * s), 1.0f);
        g.setColour (theme::textMuted.withAlpha ((juce::uint8) 115));
        g.drawLine (gripLeft, (float) juce::roundToInt (8.0f * s), gripRight, (float) juce::roundToInt (8.0f * s), 1.0f);

        // On the EQ tab, two dividers at design x 80 and 335 separate the shape selector (12 to
        // 73) and the channel selector (342 to 404) from the knobs.
        if (tab == 0)
        {
            g.setColour (juce::Colour (0x40000000));
            const auto top = (float) juce::roundToInt (37.0f * s);
            const auto bottom = (float) juce::roundToInt (83.0f * s);

            for (const auto x : { 80.0f, 335.0f })
            {
                const auto px = (float) juce::roundToInt (x * s);
                g.drawLine (px, top, px, bottom, 1.0f);
            }
        }
    }

    // Each corner test cuts off a triangle where the two distances to that corner add up to less
    // than `k`; at scale 1, k is 8, so (3, 4) misses and (4, 4) hits.
    bool ControlBar::hitTest (int x, int y)
    {
        // The rectangle without its four cut-off corners.
        const auto k = juce::roundToInt (8.0f * scale);
        const auto w = getWidth();
        const auto h = getHeight();

        return x >= 0 && x < w && y >= 0 && y < h
            && x + y >= k
            && (w - x) + y >= k
            && x + (h - y) >= k
            && (w - x) + (h - y) >= k;
    }

    //==========================================================================
    namespace
    {
        // A screen position in the coordinates of the panel's parent, through
        // any transform on the way (a host's scale factor on the editor).
        juce::Point<int> toParentSpace (const juce::Component& panel, juce::Point<int> screenPosition)
        {
            // A panel with no parent uses screen positions as they are.
            if (auto* parent = panel.getParentComponent())
                return parent->getLocalPoint (nullptr, screenPosition);

            return screenPosition;
        }
    }

    // Only a left press without the right button pressed starts a plate drag; a press on a child
    // control goes to that child instead.
    void ControlBar::mouseDown (const juce::MouseEvent& e)
    {
        if (! e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
            return;

        // The start positions are kept and every drag step is measured from them, so rounding does
        // not add up across moves.
        plateDragging = true;
        dragStartMouse = toParentSpace (*this, e.getScreenPosition());
        dragStartPlate = getPosition();
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    }

    void ControlBar::mouseDrag (const juce::MouseEvent& e)
    {
        // The panel never moves itself: without onPlateMoved a drag does nothing.
        if (! plateDragging || onPlateMoved == nullptr)
            return;

        // With the press at (100, 50), the plate at (20, 30) and the mouse now at (130, 45), the
        // plate is asked to go to (50, 25).
        onPlateMoved (dragStartPlate + (toParentSpace (*this, e.getScreenPosition()) - dragStartMouse));
    }

    void ControlBar::mouseUp (const juce::MouseEvent&)
    {
        plateDragging = false;
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    }

    void ControlBar::mouseDoubleClick (const juce::MouseEvent& e)
    {
        if (e.mods.isRightButtonDown())
            return;

        // The double-click area is 48 by 17 units from x 184, wider than the painted grip's lines
        // from 196 to 220.
        const auto gripX = juce::roundToInt (184.0f * scale);
        const auto gripWidth = juce::roundToInt (48.0f * scale);
        const auto x = e.getPosition().x;
        const auto y = e.getPosition().y;

        if (x >= gripX && x < gripX + gripWidth && y >= 0 && y < juce::roundToInt (17.0f * scale))
        {
            // The plate drag ends before onPlateUnpinned, so the release that follows starts
            // nothing.
            plateDragging = false;

            if (onPlateUnpinned != nullptr)
                onPlateUnpinned();
        }
    }
}
