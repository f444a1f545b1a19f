/*
 * Lays out, sizes, places and draws tooltips as rounded glass cards. Text before a short " — "
 * heading separator is drawn bold in the primary colour, and the rest in secondary text.
 * getTooltipBounds and drawTooltip both build the text through layoutTooltipText, so the measured
 * size and the drawn wrapping agree. placeTooltip puts the card on the side of the pointer away
 * from the parent's centre and keeps it inside the parent. GlassTooltipWindow installs its own
 * look-and-feel member and detaches it before destruction.
 */
#include "toolkit/TooltipWindow.h"

#include "toolkit/Fonts.h"
#include "toolkit/GlassPainters.h"
#include "toolkit/GlassPalette.h"

#include <algorithm>
#include <cmath>

namespace loom3::ui
{
    namespace
    {
        namespace palette = glass::palette;

        // Space, em dash, space: what splits a heading from the rest of a tip.
        const juce::String headingSeparator = juce::String::fromUTF8 (" \xe2\x80\x94 ");

        // The longest heading, in characters, that is still drawn bold.
        constexpr int maxHeadingLength = 47;

        // Padding around the text in the card, counted across both sides.
        constexpr float textHeight = 13.0f;
        constexpr int horizontalPadding = 24;   // 12 each side
        constexpr int verticalPadding = 18;     // 9 each side
        constexpr float cornerRadius = 7.0f;
    }

    juce::TextLayout layoutTooltipText (const juce::String& text, float maxWidth)
    {
        juce::AttributedString attributed;
        attributed.setLineSpacing (2.0f);
        attributed.setJustification (juce::Justification::topLeft);
        attributed.setWordWrap (juce::AttributedString::byWord);

        // A heading needs at least one character before the separator and at most
        // maxHeadingLength. In "Gain — sets the level" the separator is at index 4, so "Gain" is
        // bold.
        const auto separator = text.indexOf (headingSeparator);
        const auto regular = makeFont (textHeight, false);

        if (separator >= 1 && separator <= maxHeadingLength)
        {
            attributed.append (text.substring (0, separator), makeFont (textHeight, true), palette::textPrimary);
            // The separator itself starts the regular run.
            attributed.append (text.substring (separator), regular, glass::secondaryText);
        }
        else
        {
            attributed.append (text, regular, glass::secondaryText);
        }

        juce::TextLayout layout;
        // The height limit is large enough that the layout is bounded only by width.
        layout.createLayout (attributed, maxWidth, 1.0e7f);
        return layout;
    }

    juce::Rectangle<int> placeTooltip (juce::Point<int> size, juce::Point<int> pointer,
                                       juce::Rectangle<int> parentArea)
    {
        const auto w = size.x, h = size.y;

        // A pointer right of the parent's centre puts the card 12 pixels to its left, otherwise 18
        // pixels to its right. For a parent 0 to 800 wide, pointer x 600 and width 200, x is 388.
        const auto x = pointer.x > parentArea.getX() + parentArea.getWidth() / 2 ? pointer.x - w - 12
                                                                                  : pointer.x + 18;
        // Likewise vertically: 8 pixels above when below the centre, else 22 below.
        const auto y = pointer.y > parentArea.getY() + parentArea.getHeight() / 2 ? pointer.y - h - 8
                                                                                   : pointer.y + 22;

        // The position is clamped into the parent, and a card larger than the parent is cut to the
        // parent's size.
        return { juce::jlimit (parentArea.getX(), parentArea.getX() + std::max (0, parentArea.getWidth() - w), x),
                 juce::jlimit (parentArea.getY(), parentArea.getY() + std::max (0, parentArea.getHeight() - h), y),
                 std::min (w, parentArea.getWidth()),
                 std::min (h, parentArea.getHeight()) };
    }

    juce::Rectangle<int> GlassTooltipLookAndFeel::getTooltipBounds (const juce::String& text, juce::Point<int> screenPos,
                                                                    juce::Rectangle<int> parentArea)
    {
        const auto layout = layoutTooltipText (text, maxTextWidth);
        const juce::Point<int> size { (int) std::ceil (layout.getWidth()) + horizontalPadding,
                                      (int) std::ceil (layout.getHeight()) + verticalPadding };

        return placeTooltip (size, screenPos, parentArea);
    }

    void GlassTooltipLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
    {
        // Inset by half a pixel so the 1-pixel outline falls on whole pixels.
        const auto cardWidth = (float) std::max (0, width - 1);
        const auto cardHeight = (float) std::max (0, height - 1);

        juce::Path card;
        card.addRoundedRectangle (0.5f, 0.5f, cardWidth, cardHeight, cornerRadius);
        glass::fillCardBody (g, card, 0.5f, 0.5f + cardHeight);

        // A faint highlight line just under the top edge, kept clear of the rounded corners.
        g.setColour (palette::textPrimary.withAlpha ((juce::uint8) 0x0e));
        g.fillRect (juce::Rectangle<float> (4.7f, 1.3f, (float) (width - 1) - 8.4f, 1.0f));

        g.setColour (palette::outline);
        g.drawRoundedRectangle (0.5f, 0.5f, cardWidth, cardHeight, cornerRadius, 1.0f);

        // Laid out one pixel wider than the text area: the card was sized from
        // the text's width rounded up, so the area is up to a pixel narrower
        // than the text measured, and a layout at the area's width would wrap
        // the widest line again and push its last word below the card.
        const auto textWidth = (float) std::max (0, width - horizontalPadding);
        const auto layout = layoutTooltipText (text, textWidth);
        // The text starts inside the padding, offset by the same half-pixel inset as the card.
        layout.draw (g, { 12.5f, 9.5f,
                          (float) std::max (0, width - 1 - horizontalPadding),
                          (float) std::max (0, height - 1 - verticalPadding) });
    }

    GlassTooltipWindow::GlassTooltipWindow (juce::Component* parent, int delayMs)
        : juce::TooltipWindow (parent, delayMs)
    {
        setName ("tooltip");
        // The rounded corners leave transparent pixels.
        setOpaque (false);
        setLookAndFeel (&look);
    }

    GlassTooltipWindow::~GlassTooltipWindow()
    {
        // Detaches the member look-and-feel before it is destroyed, so the window never holds a
        // pointer to a freed look-and-feel.
        setLookAndFeel (nullptr);
    }
}
