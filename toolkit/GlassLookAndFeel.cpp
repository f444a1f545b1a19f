/*
 * Draws buttons, combo boxes, slider value boxes and linear and rotary sliders in the glass style,
 * keeping the default drawing for other labels and slider styles. The constructor sets the fixed
 * colour ids and then calls setAccent. setAccent stores the accent pair and the quantised accent
 * key that the knob-cap cache matches on, and sets the colour ids that follow the accent. Most
 * draw methods save the graphics state and fade disabled components. Slider caps come from
 * getKnobImage at the context's physical pixel scale and are blitted back at logical size by
 * drawKnobImageCentred.
 */
#include "toolkit/GlassLookAndFeel.h"

#include "toolkit/Fonts.h"
#include "toolkit/GlassGeometry.h"
#include "toolkit/GlassPainters.h"
#include "toolkit/GlassPalette.h"

#include <algorithm>
#include <cmath>

namespace loom3::glass
{
    namespace
    {
        const juce::Colour transparent { 0x00000000 };
        const juce::Colour textOnAccent { 0xff0b0d11 };

        // Any label whose direct parent is a Slider is treated as that slider's value box.
        juce::Slider* sliderOwningValueBox (juce::Label& label)
        {
            return dynamic_cast<juce::Slider*> (label.getParentComponent());
        }

        void fillCircle (juce::Graphics& g, juce::Point<float> centre, float diameter)
        {
            g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre));
        }
    }

    GlassLookAndFeel::GlassLookAndFeel()
    {
        setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xff050608));
        setColour (juce::Label::textColourId, secondaryText);
        setColour (juce::Label::textWhenEditingColourId, palette::textPrimary);
        setColour (juce::Slider::textBoxBackgroundColourId, transparent);
        setColour (juce::Slider::textBoxOutlineColourId, transparent);
        setColour (juce::Slider::textBoxTextColourId, palette::textPrimary);
        setColour (juce::TextEditor::backgroundColourId, palette::control);
        setColour (juce::TextEditor::outlineColourId, transparent);
        setColour (juce::TextEditor::focusedOutlineColourId, transparent);
        setColour (juce::TextEditor::textColourId, palette::textPrimary);
        setColour (juce::ComboBox::backgroundColourId, palette::control);
        setColour (juce::ComboBox::outlineColourId, transparent);
        setColour (juce::ComboBox::textColourId, secondaryText);
        setColour (juce::ComboBox::arrowColourId, palette::textMuted);
        setColour (juce::PopupMenu::backgroundColourId, palette::control);
        setColour (juce::PopupMenu::textColourId, secondaryText);

        // Called last, so the accent-dependent colour ids and accentKey are set before the first
        // paint.
        setAccent (juce::Colour (0xffff4a2b), juce::Colour (0xffff7861));
    }

    // The cached cap images go with the members, before the base class.
    GlassLookAndFeel::~GlassLookAndFeel() = default;

    void GlassLookAndFeel::setAccent (juce::Colour newAccent, juce::Colour newAccentBright)
    {
        accent = newAccent;
        accentBright = newAccentBright;
        // A new accent forces new caps only when its quantised key differs.
        accentKey = quantisedColourKey (accent);

        setColour (juce::PopupMenu::highlightedBackgroundColourId, accent.withAlpha ((juce::uint8) 0xe6));
        setColour (juce::PopupMenu::highlightedTextColourId, textOnAccent);
        setColour (juce::TextEditor::highlightColourId, accent.withAlpha ((juce::uint8) 0x59));
        setColour (juce::CaretComponent::caretColourId, accent);
    }

    float GlassLookAndFeel::getValueBoxFontHeight (juce::Slider& slider)
    {
        // Built once; a true value of this slider property selects the smaller value-box font.
        static const juce::Identifier tightValue ("l3TightValue");
        return (bool) slider.getProperties().getWithDefault (tightValue, false) ? 10.5f : 13.5f;
    }

    float GlassLookAndFeel::pixelScaleOf (juce::Graphics& g)
    {
        // Never below 1, so caps are never rendered at less than one pixel per logical unit.
        return std::max (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
    }

    void GlassLookAndFeel::drawKnobImageCentred (juce::Graphics& g, const juce::Image& image,
                                                 juce::Point<float> centre, float scale)
    {
        if (! image.isValid() || g.isClipEmpty())
            return;

        // The image holds `scale` pixels per unit, so shrinking by 1/scale restores its logical
        // size, and the offset puts its middle on `centre`. Example: a 128-pixel image at scale 2
        // covers 64 units, with its top-left 32 units up and left of the centre. The scale must be
        // the one the image was rendered at.
        const auto inverse = 1.0f / scale;
        g.drawImageTransformed (image, juce::AffineTransform::scale (inverse)
                                           .translated (centre.x - 0.5f * (float) image.getWidth() * inverse,
                                                        centre.y - 0.5f * (float) image.getHeight() * inverse));
    }

    //==========================================================================
    void GlassLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                 bool isHighlighted, bool isDown)
    {
        juce::Graphics::ScopedSaveState state (g);
        DisabledFade fade (g, button);

        // The surface is inset 2 pixels on each side and rounded into a pill, with half its height
        // as the radius.
        const auto w = std::max ((float) button.getWidth() - 4.0f, 0.0f);
        const auto h = std::max ((float) button.getHeight() - 4.0f, 0.0f);
        const auto radius = h * 0.5f;

        // A toggled button gets the accent surface, inset a further 0.6 pixels. Other buttons get
        // the glass surface, which reacts to hover and press.
        if (button.getToggleState())
            paintAccentSurface (g, { 2.6f, 2.6f, std::max (w - 1.2f, 0.0f), std::max (h - 1.2f, 0.0f) },
                                accent, accentBright, radius, isDown);
        else
            paintGlassSurface (g, { 2.0f, 2.0f, w, h }, radius, isHighlighted, isDown);

        if (button.hasKeyboardFocus (false))
        {
            g.setColour (accent.withAlpha ((juce::uint8) 0xa6));
            // The focus ring lies 1.4 pixels outside the surface on every side, with a radius 1.4
            // larger.
            g.drawRoundedRectangle (0.6f, 0.6f, std::max (w + 2.8f, 0.0f), std::max (h + 2.8f, 0.0f), radius + 1.4f, 1.2f);
        }
    }

    juce::Font GlassLookAndFeel::getTextButtonFont (juce::TextButton&, int)
    {
        return ui::makeFont (10.5f, true).withExtraKerningFactor (0.08f);
    }

    void GlassLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool)
    {
        juce::Graphics::ScopedSaveState state (g);
        DisabledFade fade (g, button);

        g.setFont (getTextButtonFont (button, button.getHeight()));

        // Leaves 4 pixels of padding on each side of the text.
        const auto width = std::max (button.getWidth() - 8, 0);
        const auto height = button.getHeight();
        const auto& text = button.getButtonText();

        if (button.getToggleState())
        {
            // Toggled text first gets a dark accent copy one pixel lower as a shadow, then is
            // drawn in the colour meant for the accent surface.
            g.setColour (accent.darker (0.55f).withAlpha ((juce::uint8) 0x8c));
            g.drawFittedText (text, 4, 1, width, height, juce::Justification::centred, 1);
            g.setColour (textOnAccent);
        }
        else
        {
            g.setColour (isHighlighted ? palette::textPrimary : secondaryText);
        }

        g.drawFittedText (text, 4, 0, width, height, juce::Justification::centred, 1);
    }

    juce::Font GlassLookAndFeel::getPopupMenuFont()
    {
        return ui::makeFont (13.0f, false);
    }

    void GlassLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                         int, int, int, int, juce::ComboBox& box)
    {
        juce::Graphics::ScopedSaveState state (g);
        DisabledFade fade (g, box);

        // Inset 0.8 pixels on each side; hover also counts when the mouse is over the box's
        // children.
        const auto w = std::max ((float) width - 1.6f, 0.0f);
        const auto h = std::max ((float) height - 1.6f, 0.0f);

        paintGlassSurface (g, { 0.8f, 0.8f, w, h }, 8.0f, box.isMouseOver (true), isButtonDown);

        if (box.hasKeyboardFocus (true))
        {
            g.setColour (accent.withAlpha ((juce::uint8) 0xa6));
            g.drawRoundedRectangle (0.8f, 0.8f, w, h, 8.0f, 1.0f);
        }

        const auto midY = (float) height * 0.5f;
        g.setColour (palette::textMuted);
        // The chevron spans 18.8 to 10.8 pixels from the right edge, with its tip 4.5 pixels below
        // its ends.
        strokeChevron (g, { (float) width - 18.8f, midY - 1.5f }, { (float) width - 14.8f, midY + 3.0f },
                       { (float) width - 10.8f, midY - 1.5f }, roundStroke (1.6f));
    }

    juce::Font GlassLookAndFeel::getComboBoxFont (juce::ComboBox&)
    {
        return ui::makeFont (10.5f, true).withExtraKerningFactor (0.06f);
    }

    void GlassLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
    {
        auto* slider = sliderOwningValueBox (label);

        if (slider == nullptr)
        {
            // Ordinary labels keep the default drawing.
            LookAndFeel_V4::drawLabel (g, label);
            return;
        }

        // While editing, the text editor shows the text, so nothing is drawn under it.
        if (label.isBeingEdited())
            return;

        g.setColour (palette::textPrimary.withAlpha ((juce::uint8) (label.isEnabled() ? 0xff : 0x66)));
        // The same font that getLabelFont returns, so the drawn text and its editor match.
        g.setFont (ui::makeFont (getValueBoxFontHeight (*slider), true));
        g.drawFittedText (label.getText(), 0, 0, label.getWidth(), label.getHeight(),
                          label.getJustificationType(), 1);
    }

    juce::Font GlassLookAndFeel::getLabelFont (juce::Label& label)
    {
        if (auto* slider = sliderOwningValueBox (label))
            return ui::makeFont (getValueBoxFontHeight (*slider), true);

        return label.getFont();
    }

    juce::Label* GlassLookAndFeel::createSliderTextBox (juce::Slider& slider)
    {
        auto* box = LookAndFeel_V4::createSliderTextBox (slider);

        if (box->getJustificationType() != juce::Justification::centred)
            box->setJustificationType (juce::Justification::centred);

        // Value boxes are transparent until edited, then take the control fill and a faint accent
        // outline.
        box->setColour (juce::Label::textColourId, palette::textPrimary);
        box->setColour (juce::Label::backgroundColourId, transparent);
        box->setColour (juce::Label::outlineColourId, transparent);
        box->setColour (juce::Label::backgroundWhenEditingColourId, palette::control);
        box->setColour (juce::Label::outlineWhenEditingColourId, accent.withAlpha ((juce::uint8) 0x99));
        return box;
    }

    //==========================================================================
    void GlassLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float position, float startAngle, float endAngle, juce::Slider& slider)
    {
        juce::Graphics::ScopedSaveState state (g);
        DisabledFade fade (g, slider);

        const auto area = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (6.0f);
        const auto side = std::min (area.getWidth(), area.getHeight());
        const auto centre = area.getCentre();
        const auto angle = startAngle + position * (endAngle - startAngle);
        // Example: an 80 x 80 knob leaves a 68-pixel area, so arcRadius is 29.5, capRadius is
        // about 19.5 and the cap is 39 pixels wide.
        const auto arcRadius = side * 0.5f - 4.5f;
        const auto capRadius = 0.66f * arcRadius;

        // Cap.
        const auto scale = pixelScaleOf (g);
        // Caps are at least 10 pixels wide, and the cap is fetched and blitted at the same pixel
        // scale.
        drawKnobImageCentred (g, getKnobImage (std::max (10, juce::roundToInt (2.0f * capRadius)), scale), centre, scale);

        // Focus or hover ring.
        const auto focused = slider.hasKeyboardFocus (true);
        if (focused || slider.isMouseOverOrDragging())
        {
            g.setColour (withAlphaFraction (palette::textPrimary, focused ? 0.65f : 0.25f));
            // A focused knob gets a brighter, thicker ring than a hovered one.
            g.drawEllipse (juce::Rectangle<float> (side + 2.0f, side + 2.0f).withCentre (centre), focused ? 1.3f : 0.8f);
        }

        // Ticks, on knobs with room between the cap and the arc.
        if (arcRadius - capRadius >= 10.5f)
        {
            // Ticks appear only when the gap, 0.34 times arcRadius, reaches 10.5, which takes an
            // arcRadius of about 30.9; the 80-pixel example, at 29.5, has none. Ticks start just
            // outside the cap and reach at most 5.8 beyond it.
            const auto inner = capRadius + 2.5f;
            const auto outer = std::min (arcRadius - 5.0f, capRadius + 5.8f);
            const auto major = withAlphaFraction (palette::textFaint, 0.55f);
            const auto minor = withAlphaFraction (palette::textFaint, 0.32f);

            for (int i = 0; i <= 20; ++i)
            {
                const auto tickAngle = startAngle + (float) i * (endAngle - startAngle) / 20.0f;
                // 21 ticks split the sweep into 20 parts, and every fifth one (0, 5, 10, 15, 20)
                // is major.
                g.setColour (i % 5 == 0 ? major : minor);
                g.drawLine ({ pointOnCircle (centre, inner, tickAngle), pointOnCircle (centre, outer, tickAngle) }, 1.0f);
            }
        }

        // Track.
        strokeArc (g, centre, arcRadius, startAngle, endAngle, palette::outline.withAlpha ((juce::uint8) 0xe6), roundStroke (1.6f));

        // Value arc with its glow.
        if (position > 0.004f)
        {
            // Skipped for positions at the very start. A faint wide stroke gives the glow, then a
            // narrow stroke blends from the accent at lower left to the bright accent at upper
            // right.
            const auto arc = arcPath (centre, arcRadius, startAngle, angle);
            g.setColour (accent.withAlpha ((juce::uint8) 0x29));
            g.strokePath (arc, roundStroke (9.0f));
            g.setGradientFill (juce::ColourGradient (accent, centre.x - arcRadius, centre.y + arcRadius,
                                                     accentBright, centre.x + arcRadius, centre.y - arcRadius, false));
            g.strokePath (arc, roundStroke (3.0f));
        }

        // Pointer.
        g.setColour (palette::textPrimary.withAlpha ((juce::uint8) 0xeb));
        // The pointer runs from 45% to 88% of the cap radius.
        g.drawLine ({ pointOnCircle (centre, 0.45f * capRadius, angle), pointOnCircle (centre, 0.88f * capRadius, angle) }, 2.0f);

        // Thumb on the arc.
        const auto thumb = pointOnCircle (centre, arcRadius, angle);
        g.setColour (accentBright.withAlpha ((juce::uint8) 0x59));
        // The thumb is a faint 9-pixel halo under a solid 4.2-pixel dot.
        fillCircle (g, thumb, 9.0f);
        g.setColour (accentBright);
        fillCircle (g, thumb, 4.2f);
    }

    void GlassLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPos, float minSliderPos, float maxSliderPos,
                                             const juce::Slider::SliderStyle style, juce::Slider& slider)
    {
        const auto vertical = style == juce::Slider::LinearVertical;

        // Only the plain horizontal and vertical styles are drawn here; every other style falls
        // back to the default.
        if (! vertical && style != juce::Slider::LinearHorizontal)
        {
            LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
            return;
        }

        juce::Graphics::ScopedSaveState state (g);
        DisabledFade fade (g, slider);

        const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat();
        // A 5-pixel track, 8 pixels shorter than the component along its length but never shorter
        // than 8.
        const auto trackSize = vertical ? juce::Point<float> (5.0f, std::max ((float) height - 8.0f, 8.0f))
                                        : juce::Point<float> (std::max ((float) width - 8.0f, 8.0f), 5.0f);
        const auto track = juce::Rectangle<float> (trackSize.x, trackSize.y).withCentre (bounds.getCentre());
        const auto tx = track.getX(), ty = track.getY(), tw = track.getWidth(), th = track.getHeight();

        g.setColour (juce::Colour (0xff10141a));
        g.fillRoundedRectangle (track, 2.5f);

        // A dark line along the left or top inner edge, and a faint light line just outside the
        // right or bottom edge, give the groove its depth.
        g.setColour (palette::black.withAlpha ((juce::uint8) 0x73));
        if (vertical)
            g.fillRect (tx, ty + 1.5f, 1.2f, std::max (th - 3.0f, 0.0f));
        else
            g.fillRect (tx + 1.5f, ty, std::max (tw - 3.0f, 0.0f), 1.2f);

        g.setColour (palette::white.withAlpha ((juce::uint8) 0x0f));
        if (vertical)
            g.fillRect (tx + tw + 0.4f, ty + 1.5f, 1.0f, th - 3.0f);
        else
            g.fillRect (tx + 1.5f, ty + th + 0.4f, tw - 3.0f, 1.0f);

        // The position is clamped to the track. The fill runs from it down to the bottom on
        // vertical sliders, and from the left end up to it on horizontal ones.
        const auto position = vertical ? std::clamp (sliderPos, ty, ty + th) : std::clamp (sliderPos, tx, tx + tw);
        const auto valueFill = vertical ? juce::Rectangle<float> (tx, position, tw, ty + th - position)
                                        : juce::Rectangle<float> (tx, ty, position - tx, th);
        const auto fillLength = vertical ? valueFill.getHeight() : valueFill.getWidth();

        // A fill of one pixel or less is not drawn.
        if (fillLength > 1.0f)
        {
            g.setColour (accent.withAlpha ((juce::uint8) 0x33));
            g.fillRoundedRectangle (valueFill.expanded (2.0f), 4.5f);
            g.setGradientFill (juce::ColourGradient (accent, valueFill.getBottomLeft(),
                                                     accentBright, valueFill.getTopRight(), false));
            g.fillRoundedRectangle (valueFill, 2.5f);
        }

        const auto thickness = (float) (vertical ? width : height);
        // The thumb size follows the slider's thickness: 30 gives 20 (the cap), 18 gives 14, and
        // anything under 16 gives 12.
        const auto diameter = thickness >= 16.0f ? std::min (thickness - 4.0f, 20.0f) : 12.0f;
        const auto thumb = vertical ? juce::Point<float> (track.getCentreX(), position)
                                    : juce::Point<float> (position, track.getCentreY());
        const auto scale = pixelScaleOf (g);
        // The diameter is truncated to whole pixels for the cap cache.
        drawKnobImageCentred (g, getKnobImage ((int) diameter, scale), thumb, scale);

        if (slider.hasKeyboardFocus (true))
        {
            g.setColour (palette::textPrimary.withAlpha ((juce::uint8) 0xa6));
            g.drawRoundedRectangle ((float) x + 1.0f, (float) y + 1.0f, std::max ((float) width - 2.0f, 0.0f),
                                    std::max ((float) height - 2.0f, 0.0f), 4.0f, 1.2f);
        }

        // A mark across the thumb at right angles to the track, 0.42 times the thumb's diameter
        // long.
        const auto halfMark = 0.21f * diameter;
        g.setColour (palette::textPrimary.withAlpha ((juce::uint8) 0xeb));
        if (vertical)
            g.drawLine (thumb.x - halfMark, thumb.y, thumb.x + halfMark, thumb.y, 1.6f);
        else
            g.drawLine (thumb.x, thumb.y - halfMark, thumb.x, thumb.y + halfMark, 1.6f);
    }
}
