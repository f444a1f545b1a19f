/*
 * Paints the plug-in's controls in the theme's colours: buttons, toggles, popup menu items, combo
 * boxes, slider text boxes, the corner resizer, alert boxes and rotary knobs. The constructor sets
 * the framework colour ids once. Each draw override then reads boolean component properties
 * (plate, inactive toggle, compact, range ring) to pick a style, and falls back to
 * GlassLookAndFeel's drawing when the flag is absent. Most sizes are multiplied by uiScale. Popup
 * item drawing and popup item measuring share one geometry and one shortcut split, so the measured
 * widths match what is drawn.
 */
#include "toolkit/ZentrelLookAndFeel.h"

#include "toolkit/Fonts.h"
#include "toolkit/GlassGeometry.h"
#include "toolkit/GlassPainters.h"
#include "toolkit/GlassPalette.h"
#include "toolkit/Theme.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zentrel::ui
{
    namespace
    {
        using loom3::glass::arcPath;
        using loom3::glass::pointOnCircle;
        using loom3::glass::strokeArc;

        // Alpha is zero, so the slider text box's outline and background paint nothing.
        const juce::Colour transparent { 0x00000000 };

        // A missing property counts as false, so a component that never sets a flag gets the
        // default style.
        bool hasFlag (const juce::Component& component, const juce::Identifier& name)
        {
            // getVarPointer returns null when the property is absent; the bool cast then only runs
            // on a value that exists.
            const auto* value = component.getProperties().getVarPointer (name);
            return value != nullptr && (bool) *value;
        }

        // The component properties the views set to pick a style.
        struct StyleFlags
        {
            juce::Identifier plate { "orlixPlate" };
            juce::Identifier inactiveToggle { "corvellInactiveToggle" };
            juce::Identifier compact { "orlixCompact" };
            juce::Identifier rangeRing { "orlixRangeRing" };
        };

        // Built once, on the first call, so each paint reuses the same Identifiers instead of
        // making new ones.
        const StyleFlags& styleFlags()
        {
            static const StyleFlags flags;
            return flags;
        }

        // Where a popup menu item puts its tick, text and submenu arrow,
        // measured from its left and right edges.
        struct PopupMenuItemGeometry
        {
            // The tick chevron spans 10 units from tickLeft (11 to 21), which leaves it clear of
            // textLeft at 28.
            float tickLeft = 11.0f;
            float textLeft = 28.0f;
            float textRight = 12.0f;
            // The submenu chevron runs from right − 17 to right − 13, and textRightWithArrow (26)
            // keeps the text short of it.
            float arrowFromRight = 17.0f;
            float textRightWithArrow = 26.0f;
            float shortcutGap = 24.0f;
        };

        // Every caller gets the same default-built values, so drawing and measuring cannot
        // disagree about the geometry.
        constexpr PopupMenuItemGeometry popupMenuItemGeometry() { return {}; }

        // An item text's words and the key written after them, three spaces
        // apart ("Remove band   Delete"); the key is empty when there is none.
        std::pair<juce::String, juce::String> splitPopupMenuShortcut (const juce::String& text)
        {
            // The last run of three spaces is used. For "Undo Move band   Ctrl+Z", at is 14,
            // giving "Undo Move band" and "Ctrl+Z". With four spaces ("a    B") at is 2, and
            // trimEnd and trim strip the extra space.
            const auto at = text.lastIndexOf ("   ");

            if (at < 0)
                return { text, {} };

            return { text.substring (0, at).trimEnd(), text.substring (at + 3).trim() };
        }

        // Thin wrappers that give each style flag a readable predicate for the painters below.
        bool isPlate (const juce::Component& c)          { return hasFlag (c, styleFlags().plate); }
        bool isInactiveToggle (const juce::Component& c) { return hasFlag (c, styleFlags().inactiveToggle); }
        bool isCompact (const juce::Component& c)        { return hasFlag (c, styleFlags().compact); }
        bool hasRangeRing (const juce::Component& c)     { return hasFlag (c, styleFlags().rangeRing); }
    }

    // The accent is set first because several painters below read getAccent and getAccentBright
    // rather than a theme colour.
    ZentrelLookAndFeel::ZentrelLookAndFeel()
    {
        setAccent (theme::accent, theme::accentBright);

        setColour (juce::Slider::textBoxTextColourId, theme::textPrimary);
        setColour (juce::Slider::textBoxOutlineColourId, transparent);
        setColour (juce::Slider::textBoxBackgroundColourId, transparent);
        setColour (juce::Slider::rotarySliderFillColourId, theme::accentFill);
        setColour (juce::Slider::rotarySliderOutlineColourId, theme::controlBackground);
        setColour (juce::ComboBox::backgroundColourId, theme::controlBackground);
        setColour (juce::ComboBox::textColourId, theme::textPrimary);
        setColour (juce::ComboBox::outlineColourId, theme::outline);
        setColour (juce::ComboBox::arrowColourId, theme::textMuted);
        setColour (juce::ComboBox::focusedOutlineColourId, theme::accentFill);
        setColour (juce::PopupMenu::backgroundColourId, theme::popupBackground);
        setColour (juce::PopupMenu::textColourId, theme::textSecondary);
        // Alpha 0x29 (about 16%) gives a faint accent wash; drawPopupMenuItem paints its own
        // highlight with the same alpha.
        setColour (juce::PopupMenu::highlightedBackgroundColourId, theme::accentFill.withAlpha ((juce::uint8) 0x29));
        setColour (juce::PopupMenu::highlightedTextColourId, theme::textPrimary);
        setColour (juce::ToggleButton::textColourId, theme::textMuted);
        setColour (juce::TextButton::textColourOnId, theme::textOnAccent);
        setColour (juce::TextButton::textColourOffId, theme::textMuted);
        setColour (juce::TextButton::buttonColourId, theme::controlBackground);
        setColour (juce::TextButton::buttonOnColourId, theme::accentFill);

        setColour (juce::AlertWindow::backgroundColourId, theme::popupBackground);
        setColour (juce::AlertWindow::textColourId, theme::textPrimary);
        setColour (juce::AlertWindow::outlineColourId, theme::outline);
    }

    //==========================================================================
    void ZentrelLookAndFeel::drawButtonSurface (juce::Graphics& g, juce::Button& button, juce::Rectangle<float> bounds,
                                                bool isOn, bool isHighlighted, bool isDown)
    {
        // The half-unit inset puts one-unit strokes on pixel centres; widths and heights are
        // clamped at zero so tiny bounds never go negative.
        const auto x = bounds.getX() + 0.5f, y = bounds.getY() + 0.5f;
        const auto w = std::max (bounds.getWidth() - 1.0f, 0.0f), h = std::max (bounds.getHeight() - 1.0f, 0.0f);
        // The corner radius is half the height capped at 8 × uiScale. Short buttons become pill
        // shaped; taller ones keep 8-unit corners.
        const auto radius = std::min (bounds.getHeight() * 0.5f, 8.0f * uiScale);

        // The on-state accent surface sits another 1.2 units in on each side (2.4 in all), inside
        // where the off-state glass surface would be.
        if (isOn)
            loom3::glass::paintAccentSurface (g, { x + 1.2f, y + 1.2f, std::max (w - 2.4f, 0.0f), std::max (h - 2.4f, 0.0f) },
                                              getAccent(), getAccentBright(), radius, isDown);
        else
            loom3::glass::paintGlassSurface (g, { x, y, w, h }, radius, isHighlighted, isDown);

        // The focus ring is drawn half a unit further in, with the same radius as the surface.
        if (button.hasKeyboardFocus (false))
        {
            g.setColour (getAccent().withAlpha ((juce::uint8) 0x99));
            g.drawRoundedRectangle (x + 0.5f, y + 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), radius, 1.0f);
        }
    }

    // Buttons without the plate flag get the glass or accent surface, chosen by their toggle
    // state. The colour argument is ignored.
    void ZentrelLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                   bool isHighlighted, bool isDown)
    {
        if (! isPlate (button))
        {
            drawButtonSurface (g, button, button.getLocalBounds().toFloat(), button.getToggleState(), isHighlighted, isDown);
            return;
        }

        // A plate button gets its text colours written onto the button itself. It then draws only
        // an underline when on and a faint wash when hovered or focused.
        button.setColour (juce::TextButton::textColourOnId, theme::textPrimary);
        button.setColour (juce::TextButton::textColourOffId, theme::textMuted);

        if (button.getToggleState())
        {
            g.setColour (getAccent().withAlpha ((juce::uint8) 0xa6));
            // The underline is one unit tall, sitting two units above the bottom edge, across the
            // full width.
            g.fillRect (0.0f, (float) button.getHeight() - 2.0f, (float) button.getWidth(), 1.0f);
        }

        if (isHighlighted || button.hasKeyboardFocus (false))
        {
            g.setColour (theme::textPrimary.withAlpha ((juce::uint8) 0x14));
            g.fillRect (button.getLocalBounds());
        }
    }

    // The base font is scaled by uiScale; a base height of 14 with uiScale 1.5 gives 21.
    juce::Font ZentrelLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
    {
        const auto font = GlassLookAndFeel::getTextButtonFont (button, buttonHeight);
        return font.withHeight (font.getHeight() * uiScale);
    }

    // Plate text uses a fixed bold 9.5 × uiScale face. It is primary when on or hovered, muted
    // otherwise.
    void ZentrelLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool isDown)
    {
        if (! isPlate (button))
        {
            GlassLookAndFeel::drawButtonText (g, button, isHighlighted, isDown);
            return;
        }

        g.setColour (button.getToggleState() || isHighlighted ? theme::textPrimary : theme::textMuted);
        g.setFont (loom3::ui::makeFont (9.5f * uiScale, true));
        g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
    }

    // A toggle flagged inactive draws as off even while its state is on, because lit needs both.
    void ZentrelLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted, bool isDown)
    {
        const auto s = uiScale;
        const auto lit = button.getToggleState() && ! isInactiveToggle (button);
        const auto width = (float) button.getWidth(), height = (float) button.getHeight();

        if (isPlate (button))
        {
            if (isHighlighted || button.hasKeyboardFocus (false))
            {
                g.setColour (theme::textPrimary.withAlpha ((juce::uint8) 0x0f));
                g.fillRect (0.0f, 0.0f, width, height);
            }

            g.setColour (lit ? getAccent() : theme::textMuted.withAlpha ((juce::uint8) 0x8c));
            // The dot's box starts 4 units in and is centred vertically (its
            // top sits half a diameter above the middle).
            const auto dot = 3.2f * s;
            g.fillEllipse (4.0f * s, height * 0.5f - 1.6f * s, dot, dot);

            g.setColour (lit ? theme::textPrimary : theme::textMuted);
            g.setFont (loom3::ui::makeFont (9.5f * s, true));
            // The label starts 10 units in, right of the dot, which spans 4 to 7.2 units.
            g.drawText (button.getButtonText(), juce::Rectangle<float> (10.0f * s, 0.0f, std::max (width - 10.0f * s, 0.0f), height),
                        juce::Justification::centredLeft, true);
            return;
        }

        // A non-plate toggle is painted as a button surface with lit as its on state. Its font is
        // half the height, capped at 12 × uiScale.
        drawButtonSurface (g, button, { 0.0f, 0.0f, width, height }, lit, isHighlighted, isDown);
        g.setColour (lit ? theme::textOnAccent : theme::textMuted);
        g.setFont (loom3::ui::makeFont (std::min (height * 0.5f, 12.0f * s), true));
        g.drawText (button.getButtonText(), juce::Rectangle<float> (0.0f, 0.0f, width, height),
                    juce::Justification::centred, false);
    }

    //==========================================================================
    void ZentrelLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& areaInt,
                                                bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                                bool hasSubMenu, const juce::String& text, const juce::String&,
                                                const juce::Drawable*, const juce::Colour*)
    {
        const auto area = areaInt.toFloat();

        // A separator is a one-unit line at the vertical middle, inset 8 units from each side.
        if (isSeparator)
        {
            g.setColour (theme::outline.withAlpha ((juce::uint8) 0x80));
            g.fillRect (area.getX() + 8.0f, area.getY() + area.getHeight() * 0.5f, std::max (area.getWidth() - 16.0f, 0.0f), 1.0f);
            return;
        }

        juce::Colour textColour;

        // Inactive wins over highlighted, so a disabled item never gets the highlight body.
        if (! isActive)
        {
            textColour = theme::textMuted.withAlpha ((juce::uint8) 0x80);
        }
        else if (isHighlighted)
        {
            // The highlight body is inset 3 units across and 1.5 down, with its radius capped at 8
            // units.
            const juce::Rectangle<float> body (area.getX() + 3.0f, area.getY() + 1.5f,
                                               std::max (area.getWidth() - 6.0f, 0.0f), std::max (area.getHeight() - 3.0f, 0.0f));
            const auto radius = std::min (body.getHeight() * 0.5f, 8.0f);
            g.setColour (theme::accentFill.withAlpha ((juce::uint8) 0x29));
            g.fillRoundedRectangle (body, radius);
            g.setColour (theme::accentFill.withAlpha ((juce::uint8) 0x73));
            g.drawRoundedRectangle (body, radius, 1.0f);
            textColour = theme::textPrimary;
        }
        else
        {
            textColour = isTicked ? theme::textPrimary : theme::textSecondary;
        }

        const auto midY = area.getCentreY();
        const auto geometry = popupMenuItemGeometry();

        // A tick in the column every item leaves free on its left.
        if (isTicked)
        {
            // The chevron runs from x to x + 10, dipping 3.5 units below the middle and ending 4
            // above it.
            const auto x = area.getX() + geometry.tickLeft;
            g.setColour (isActive ? theme::accentFill : textColour);
            loom3::glass::strokeChevron (g, { x, midY }, { x + 3.5f, midY + 3.5f }, { x + 10.0f, midY - 4.0f },
                                         loom3::glass::roundStroke (1.6f));
        }

        // An arrow on the right of every item that opens a submenu.
        if (hasSubMenu)
        {
            const auto x = area.getRight() - geometry.arrowFromRight;
            // Outside the highlight, an active item's arrow is muted; otherwise it follows the
            // item's text colour.
            g.setColour (isActive && ! isHighlighted ? theme::textMuted : textColour);
            loom3::glass::strokeChevron (g, { x, midY - 4.0f }, { x + 4.0f, midY }, { x, midY + 4.0f },
                                         loom3::glass::roundStroke (1.4f));
        }

        const auto textLeft = area.getX() + geometry.textLeft;
        // The right margin widens from 12 to 26 when a submenu arrow occupies the right edge.
        auto textRight = area.getRight() - (hasSubMenu ? geometry.textRightWithArrow : geometry.textRight);

        // A key written after the item's words ("Undo Move band   Ctrl+Z")
        // stands apart on the right, as menus show their shortcuts.
        const auto [label, shortcut] = splitPopupMenuShortcut (text);

        // The shortcut ends at textRight, then textRight moves left by its width plus 24. Example:
        // right edge 200 with no arrow gives textRight 188; a 40-wide shortcut spans 148 to 188,
        // and the label must end by 124.
        if (shortcut.isNotEmpty())
        {
            const auto font = loom3::ui::makeFont (11.0f, false);
            const auto width = font.getStringWidthFloat (shortcut);
            g.setColour (isActive ? (isHighlighted ? theme::textSecondary : theme::textMuted) : textColour);
            g.setFont (font);
            g.drawText (shortcut, juce::Rectangle<float> (textRight - width, area.getY(), width, area.getHeight()),
                        juce::Justification::centredRight, false);
            textRight -= width + geometry.shortcutGap;
        }

        g.setColour (textColour);
        // Ticked items are drawn in bold; getIdealPopupMenuItemSize measures every item in bold so
        // this never overflows.
        g.setFont (loom3::ui::makeFont (12.0f, isTicked));
        g.drawText (label, juce::Rectangle<float> (textLeft, area.getY(), std::max (textRight - textLeft, 0.0f), area.getHeight()),
                    juce::Justification::centredLeft, true);
    }

    // The base size is computed first, and the width is only ever widened, never narrowed.
    void ZentrelLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                        int& idealWidth, int& idealHeight)
    {
        GlassLookAndFeel::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);

        if (isSeparator)
            return;

        // Room for the tick column, the text in its bold (ticked) face and a
        // submenu arrow, whichever item this is.
        const auto geometry = popupMenuItemGeometry();
        const auto [label, shortcut] = splitPopupMenuShortcut (text);
        // Measuring in the bold face keeps the width the same whether or not the item is ticked.
        auto textWidth = loom3::ui::makeFont (12.0f, true).getStringWidthFloat (label);

        if (shortcut.isNotEmpty())
            textWidth += geometry.shortcutGap + loom3::ui::makeFont (11.0f, false).getStringWidthFloat (shortcut);

        // The arrow margin is always reserved. A 100-wide label with no shortcut gives ceil(28 +
        // 100 + 26) = 154.
        idealWidth = std::max (idealWidth, (int) std::ceil (geometry.textLeft + textWidth + geometry.textRightWithArrow));
    }

    //==========================================================================
    juce::Font ZentrelLookAndFeel::getComboBoxFont (juce::ComboBox& box)
    {
        // Half the box height, capped at 12 × uiScale; a 20-high box gets 10, a 40-high box at
        // scale 1 gets 12.
        return loom3::ui::makeFont (std::min ((float) box.getHeight() * 0.5f, 12.0f * uiScale), true);
    }

    void ZentrelLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
    {
        // The label spans from x 8 to width − 16, leaving the right end for the chevron drawn in
        // drawComboBox.
        label.setBounds (8, 0, box.getWidth() - 24, box.getHeight());
        label.setFont (getComboBoxFont (box));

        if (label.getJustificationType() != juce::Justification::centredLeft)
            label.setJustificationType (juce::Justification::centredLeft);

        label.setColour (juce::Label::textColourId, theme::textPrimary);
    }

    void ZentrelLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                           int, int, int, int, juce::ComboBox& box)
    {
        const juce::Rectangle<float> body (0.5f, 0.5f, std::max ((float) width - 1.0f, 0.0f), std::max ((float) height - 1.0f, 0.0f));
        // An open box shows an accent-tinted body and a full accent outline. A closed one shows
        // the glass surface with hover, plus a focus ring when focused.
        const auto open = box.isPopupActive();

        if (open)
        {
            g.setColour (theme::accentFill.withAlpha ((juce::uint8) 0x29));
            g.fillRoundedRectangle (body, 8.0f);
            g.setColour (theme::accentFill);
            g.drawRoundedRectangle (body, 8.0f, 1.0f);
        }
        else
        {
            loom3::glass::paintGlassSurface (g, body, 8.0f, box.isMouseOver (true), false);

            if (box.hasKeyboardFocus (false))
            {
                g.setColour (theme::accentFill.withAlpha ((juce::uint8) 0x99));
                g.drawRoundedRectangle (body, 8.0f, 1.0f);
            }
        }

        // The downward chevron runs across width − 17 to width − 10, with its point 2.5 units
        // below the middle.
        const auto midY = (float) height * 0.5f;
        g.setColour (open ? theme::textPrimary : theme::textMuted);
        loom3::glass::strokeChevron (g, { (float) width - 17.0f, midY - 1.5f }, { (float) width - 13.5f, midY + 2.5f },
                                     { (float) width - 10.0f, midY - 1.5f }, loom3::glass::roundStroke (1.4f));
    }

    juce::Label* ZentrelLookAndFeel::createSliderTextBox (juce::Slider& slider)
    {
        // The base creates the label; only its colours and justification are changed here.
        auto* box = GlassLookAndFeel::createSliderTextBox (slider);

        box->setColour (juce::Label::textColourId, theme::textPrimary);
        box->setColour (juce::Label::backgroundColourId, transparent);
        box->setColour (juce::Label::outlineColourId, transparent);
        box->setColour (juce::TextEditor::highlightColourId, theme::accentFill.withAlpha ((juce::uint8) 0x4c));
        box->setColour (juce::TextEditor::focusedOutlineColourId, theme::accentFill);

        if (box->getJustificationType() != juce::Justification::centred)
            box->setJustificationType (juce::Justification::centred);

        return box;
    }

    // Hover or drag makes the grip lines lighter.
    void ZentrelLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
    {
        g.setColour (isMouseOver || isMouseDragging ? theme::textMuted.withAlpha ((juce::uint8) 0xd9)
                                                    : theme::outline.withAlpha ((juce::uint8) 0xe6));

        const auto width = (float) w, height = (float) h;

        // Three diagonal strokes reach 7, 11 and 15 units from the corner. Each runs from (w −
        // reach, h − 3) to (w − 3, h − reach), so they nest in the bottom-right corner.
        for (int i = 1; i <= 3; ++i)
        {
            const auto reach = 4.0f * (float) i + 3.0f;
            g.drawLine (width - reach, height - 3.0f, width - 3.0f, height - reach, 1.0f);
        }
    }

    //==========================================================================
    void ZentrelLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                           juce::TextLayout& textLayout)
    {
        const auto bounds = alert.getLocalBounds().toFloat();
        // The card is inset half a unit so its one-unit outline stays inside the window.
        const auto card = bounds.reduced (0.5f);

        juce::Path cardPath;
        cardPath.addRoundedRectangle (card, 8.0f);
        loom3::glass::fillCardBody (g, cardPath, card.getY(), card.getBottom());

        // A faint one-unit highlight runs just under the top edge, inset 6 units from each side.
        g.setColour (theme::textPrimary.withAlpha ((juce::uint8) 0x0e));
        g.fillRect (juce::Rectangle<float> (card.getX() + 6.0f, card.getY() + 0.8f, std::max (card.getWidth() - 12.0f, 0.0f), 1.0f));

        g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
        g.strokePath (cardPath, juce::PathStrokeType (1.0f));

        // The framework keeps the left 80 pixels for an icon: a badge there,
        // wholly inside the card.
        auto textLeft = 0.0f;
        const auto type = alert.getAlertType();

        // The badge (34 square at 24, 24) ends at 58, well inside the left 80-unit column. Text
        // moves right only when there is an icon.
        if (type != juce::MessageBoxIconType::NoIcon)
        {
            const auto warning = type == juce::MessageBoxIconType::WarningIcon;
            // Warning uses the accent fill, question uses the spectrum blue, and any other icon
            // type uses the secondary text colour.
            const auto colour = warning ? theme::accentFill
                                        : (type == juce::MessageBoxIconType::QuestionIcon ? theme::spectrumBlue : theme::textSecondary);
            const juce::Rectangle<float> badge (24.0f, 24.0f, 34.0f, 34.0f);

            g.setColour (colour.withAlpha ((juce::uint8) 0x26));
            g.fillEllipse (badge);
            g.setColour (colour.withAlpha ((juce::uint8) 0xcc));
            g.drawEllipse (badge.reduced (0.75f), 1.5f);

            g.setColour (colour);
            g.setFont (loom3::ui::makeFont (19.0f, true));
            g.drawText (warning ? "!" : (type == juce::MessageBoxIconType::QuestionIcon ? "?" : "i"),
                        badge, juce::Justification::centred, false);
            textLeft = 80.0f;
        }

        // Text starts 26 units down and leaves the button height plus 36 below it; a 200-high
        // alert gives 200 − 28 − 36 = 136.
        textLayout.draw (g, juce::Rectangle<float> (textLeft, 26.0f, std::max (bounds.getWidth() - textLeft, 0.0f),
                                                    std::max (bounds.getHeight() - (float) getAlertWindowButtonHeight() - 36.0f, 0.0f)));
    }

    // The same button height sets the bottom reserve in drawAlertBox's text area.
    int ZentrelLookAndFeel::getAlertWindowButtonHeight()    { return 28; }
    juce::Font ZentrelLookAndFeel::getAlertWindowTitleFont()   { return loom3::ui::makeFont (15.0f, true); }
    juce::Font ZentrelLookAndFeel::getAlertWindowMessageFont() { return loom3::ui::makeFont (13.0f, false); }
    juce::Font ZentrelLookAndFeel::getAlertWindowFont()        { return loom3::ui::makeFont (12.0f, false); }

    //==========================================================================
    void ZentrelLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                               float position, float startAngle, float endAngle, juce::Slider& slider)
    {
        // Only sliders flagged compact are painted here; the rest use the base knob.
        if (! isCompact (slider))
        {
            GlassLookAndFeel::drawRotarySlider (g, x, y, width, height, position, startAngle, endAngle, slider);
            return;
        }

        // The saved state is restored on return, undoing any changes made while the slider is
        // painted.
        juce::Graphics::ScopedSaveState state (g);
        loom3::glass::DisabledFade fade (g, slider);

        const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat();
        const auto centre = bounds.getCentre();
        // The angle is linear in position: a start of −2.4, an end of 2.4 and a position of 0.25
        // give −1.2.
        const auto angle = startAngle + position * (endAngle - startAngle);
        // The ring sits 2 × uiScale inside half the smaller side, so strokes stay within the
        // slider's bounds.
        const auto ringRadius = (float) std::min (width, height) * 0.5f - 2.0f * uiScale;

        if (hasRangeRing (slider))
            drawRangeRing (g, slider, centre, ringRadius, startAngle, endAngle, angle);
        else
            drawCompactKnob (g, slider, centre, ringRadius, startAngle, endAngle, angle);
    }

    void ZentrelLookAndFeel::drawRangeRing (juce::Graphics& g, juce::Slider& slider, juce::Point<float> centre, float radius,
                                            float startAngle, float endAngle, float angle)
    {
        const auto s = uiScale;
        const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
        // The value arc runs from the middle of the sweep to the current angle. min and max keep
        // it forward on either side of the middle.
        const auto mid = (startAngle + endAngle) * 0.5f;

        strokeArc (g, centre, radius, startAngle, endAngle, theme::textMuted.withAlpha ((juce::uint8) 0x2e), juce::PathStrokeType (s));

        const auto value = arcPath (centre, radius, std::min (mid, angle), std::max (mid, angle));
        g.setColour (fill.withAlpha ((juce::uint8) 0x29));
        // A wide faint stroke under a thin bright one gives the value arc a glow.
        g.strokePath (value, juce::PathStrokeType (5.0f * s));
        g.setColour (fill.brighter (0.25f).withAlpha ((juce::uint8) 0xcc));
        g.strokePath (value, juce::PathStrokeType (2.0f * s));

        // A 4-unit dot marks the current angle. Focus or hover adds a 6-unit ring around it.
        const auto dot = pointOnCircle (centre, radius, angle);
        g.setColour (fill.brighter (0.35f));
        g.fillEllipse (juce::Rectangle<float> (4.0f * s, 4.0f * s).withCentre (dot));

        if (slider.hasKeyboardFocus (false) || slider.isMouseOverOrDragging())
        {
            g.setColour (theme::textPrimary.withAlpha ((juce::uint8) 0xcc));
            g.drawEllipse (juce::Rectangle<float> (6.0f * s, 6.0f * s).withCentre (dot), 1.0f);
        }
    }

    void ZentrelLookAndFeel::drawCompactKnob (juce::Graphics& g, juce::Slider& slider, juce::Point<float> centre, float radius,
                                              float startAngle, float endAngle, float angle)
    {
        const auto s = uiScale;
        const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
        // The cap sits 6 × uiScale inside the tick radius, leaving room for the ticks.
        const auto capRadius = radius - 6.0f * s;

        const auto scale = pixelScaleOf (g);
        // The knob image is requested at the cap's diameter and the graphics' pixel scale, then
        // drawn centred.
        drawKnobImageCentred (g, getKnobImage (juce::roundToInt (2.0f * capRadius), scale), centre, scale);

        const auto major = loom3::glass::withAlphaFraction (theme::textMuted, 0.62f);
        const auto minor = loom3::glass::withAlphaFraction (theme::textMuted, 0.28f);

        // There are 17 ticks from i = 0 to 16, and every fourth is major. The 5 major ticks fall
        // at the start, the quarters, the middle and the end of the sweep.
        for (int i = 0; i <= 16; ++i)
        {
            const auto isMajor = i % 4 == 0;
            const auto tickAngle = startAngle + (float) i * (endAngle - startAngle) / 16.0f;
            const auto length = (isMajor ? 3.2f : 1.7f) * s;
            g.setColour (isMajor ? major : minor);
            g.drawLine ({ pointOnCircle (centre, radius, tickAngle), pointOnCircle (centre, radius - length, tickAngle) }, 0.8f * s);
        }

        // The track arc sits 0.3 × uiScale outside the tick radius, in a fixed dark colour.
        const auto arcRadius = radius + 0.3f * s;
        strokeArc (g, centre, arcRadius, startAngle, endAngle, juce::Colour (0x99070a0e), juce::PathStrokeType (1.25f * s));

        // A slider whose name contains "gain" (in any case) fills from the middle of the sweep;
        // any other slider fills from the start.
        const auto origin = slider.getName().containsIgnoreCase ("gain") ? (startAngle + endAngle) * 0.5f : startAngle;
        const auto value = arcPath (centre, arcRadius, origin, angle);
        g.setColour (fill.withAlpha ((juce::uint8) 0x24));
        g.strokePath (value, juce::PathStrokeType (4.0f * s));
        g.setColour (fill.withAlpha ((juce::uint8) 0xe6));
        g.strokePath (value, juce::PathStrokeType (1.6f * s));

        g.setColour (theme::textPrimary.withAlpha ((juce::uint8) 0xf2));
        // The pointer runs from 54% to 88% of the cap radius along the current angle.
        g.drawLine ({ pointOnCircle (centre, 0.54f * capRadius, angle), pointOnCircle (centre, 0.88f * capRadius, angle) }, 1.8f * s);

        // Focus or hover outlines the cap in the fill colour.
        if (slider.hasKeyboardFocus (false) || slider.isMouseOverOrDragging())
        {
            g.setColour (fill.withAlpha ((juce::uint8) 0xa6));
            g.drawEllipse (juce::Rectangle<float> (2.0f * capRadius, 2.0f * capRadius).withCentre (centre), 1.0f);
        }
    }
}
