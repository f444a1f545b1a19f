/*
 * Implements a toolbar chip that shows an update notice's short text and switches to its action
 * text while the pointer is over it but not over the cross. A release inside the chip runs either
 * the dismiss or the download callback. setNotice stores the notice and refreshes the tooltip,
 * accessibility title and description, and visibility. setScale resizes the font, padding and
 * cross. The mouse callbacks keep hovered and overDismiss, which paint and getShownText read, so
 * the text and highlight follow the pointer.
 */
#include "editor/UpdateNotice.h"

#include "toolkit/Fonts.h"
#include "toolkit/GlassPainters.h"
#include "toolkit/JuceCompat.h"
#include "toolkit/Theme.h"

namespace zentrel::ui
{
    UpdateNotice::UpdateNotice()
    {
        setVisible (false);
        setRepaintsOnMouseActivity (true);
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    bool UpdateNotice::setNotice (const corvell::updates::UpdateNotice& notice)
    {
        // Only key and visibility are compared, so a notice whose texts alone differ is ignored
        // and false is returned.
        if (notice.key == current.key && notice.visible == current.visible)
            return false;

        current = notice;
        // A hidden notice clears the tooltip and description, so nothing about it is offered while
        // it is invisible.
        setTooltip (current.visible ? current.actionText + " (opens the release page)" : juce::String());
        setTitle (current.shortText);
        setDescription (current.visible ? current.actionText + "; the cross dismisses this version" : juce::String());
        setVisible (current.visible);
        repaint();
        return true;
    }

    juce::String UpdateNotice::getShownText() const
    {
        // Over the cross the short text stays, because a click there dismisses rather than
        // downloads.
        return hovered && ! overDismiss ? current.actionText : current.shortText;
    }

    void UpdateNotice::setScale (float s)
    {
        // The floor keeps every scaled size positive; the approximate comparison skips repaints
        // when the scale only jitters.
        s = juce::jmax (s, 0.05f);

        if (! loom3::compat::approximatelyEqual (s, scale))
        {
            scale = s;
            repaint();
        }
    }

    juce::Font UpdateNotice::makeTextFont() const
    {
        auto font = loom3::ui::makeFont (10.0f * scale, true);
        font.setExtraKerningFactor (0.08f);
        return font;
    }

    int UpdateNotice::getPreferredWidth() const
    {
        const auto font = makeTextFont();
        const auto text = juce::jmax (font.getStringWidthFloat (current.shortText),
                                      font.getStringWidthFloat (current.actionText));
        // The result is the text, plus 14*scale for the 10*scale left inset and a gap, plus the
        // 22*scale cross strip. At scale 1 with texts of 60 and 80 px: 80 + 14 + 22 = 116.
        return juce::roundToInt (text) + juce::roundToInt (14 * scale) + juce::roundToInt (22 * scale);
    }

    juce::Rectangle<int> UpdateNotice::getDismissArea() const
    {
        const auto w = juce::roundToInt (22 * scale);
        // The cross width is capped at the component's width.
        return getLocalBounds().removeFromRight (juce::jmin (w, getWidth()));
    }

    void UpdateNotice::paint (juce::Graphics& g)
    {
        const auto bounds = getLocalBounds().toFloat().reduced (0.5f);
        // Half the height gives pill ends, capped at 8*scale for taller chips.
        const auto radius = juce::jmin (bounds.getHeight() * 0.5f, 8.0f * scale);

        loom3::glass::paintGlassSurface (g, bounds, radius, hovered && ! overDismiss,
                                         hovered && ! overDismiss && isMouseButtonDown());

        // An accent rim marks the notice as news rather than a control.
        g.setColour (theme::accent.withAlpha (hovered ? 0.9f : 0.6f));
        g.drawRoundedRectangle (bounds, radius, 1.0f);

        auto area = getLocalBounds();
        const auto cross = getDismissArea().toFloat();
        // The text area excludes the cross strip on the right and an inset on the left.
        area.removeFromRight (cross.toNearestInt().getWidth());
        area.removeFromLeft (juce::roundToInt (10 * scale));

        g.setColour (hovered && ! overDismiss ? theme::accentBright : theme::textPrimary);
        g.setFont (makeTextFont());
        g.drawText (getShownText(), area, juce::Justification::centredLeft, false);

        // The dismiss cross.
        const auto c = cross.getCentre();
        // Each arm reaches d from the centre, so at scale 1 the cross spans 6 by 6 px.
        const auto d = 3.0f * scale;
        g.setColour (overDismiss ? theme::textPrimary : theme::textMuted);
        g.drawLine (c.x - d, c.y - d, c.x + d, c.y + d, 1.4f * scale);
        g.drawLine (c.x - d, c.y + d, c.x + d, c.y - d, 1.4f * scale);
    }

    void UpdateNotice::mouseEnter (const juce::MouseEvent& e) { mouseMove (e); }

    void UpdateNotice::mouseMove (const juce::MouseEvent& e)
    {
        const auto nowOverDismiss = getDismissArea().contains (e.getPosition());

        // A repaint happens only on entering, or when the pointer crosses into or out of the cross
        // strip.
        if (! hovered || nowOverDismiss != overDismiss)
        {
            hovered = true;
            overDismiss = nowOverDismiss;
            repaint();
        }
    }

    void UpdateNotice::mouseExit (const juce::MouseEvent&)
    {
        hovered = false;
        overDismiss = false;
        repaint();
    }

    void UpdateNotice::mouseUp (const juce::MouseEvent& e)
    {
        // A popup-menu click, or a release dragged off the chip, does nothing.
        if (e.mods.isPopupMenu() || ! getLocalBounds().contains (e.getPosition()))
            return;

        // The action may rebuild or hide this notice; nothing here is touched after it.
        if (getDismissArea().contains (e.getPosition()))
        {
            // The cross strip takes priority over the rest of the chip; an unset callback leaves
            // the click with no effect.
            if (onDismiss)
                onDismiss();
        }
        else if (onDownload)
        {
            onDownload();
        }
    }
}
