/*
 * Builds a full-size overlay that dims its parent and shows a centred card listing shortcuts and
 * gestures grouped under section headers. Section::add records rows, each tagged with the section
 * title it had when added; makeControlsSection and makeDisplayObjectsSection fill two fixed
 * sections. ListComponent measures and paints the rows, splitting each keys text into tokens drawn
 * either as plain words or as key caps, and keysWidth measures them the same way.
 * ShortcutSheet::resized sizes the card, its scrolling viewport and the keys column, and paint
 * draws the card, title and footer around them. Escape or a click outside the card hides it and
 * calls onClose.
 */
#include "toolkit/ShortcutSheet.h"

#include "toolkit/Fonts.h"
#include "toolkit/GlassPainters.h"
#include "toolkit/GlassPalette.h"
#include "toolkit/HostConventions.h"
#include "toolkit/KeyNames.h"

#include <algorithm>
#include <cmath>

namespace loom3::ui
{
    namespace
    {
        namespace palette = glass::palette;

        constexpr int rowHeight = 25;
        constexpr int headerHeight = 24;
        constexpr int headerGap = 10;
        constexpr int listEndPadding = 4;
        constexpr float tokenGap = 4.0f;
        constexpr float keyCapPadding = 12.0f;

        constexpr int maxCardWidth = 620;
        constexpr int minCardWidth = 280;
        constexpr int minCardHeight = 97;
        constexpr int cardMargins = 60;
        constexpr int cardInset = 22;
        constexpr int listTop = 40;
        // listTop (40) above the list plus the 32-pixel footer band paint reserves below it, so
        // the viewport ends where the footer begins.
        constexpr int cardChrome = 72;      // title above the list, footer below it
        constexpr int scrollBarThickness = 8;

        // The keys column is the widest keys text rounded up, clamped to this range.
        constexpr int minKeyColumnWidth = 110;
        constexpr int maxKeyColumnWidth = 240;

        const juce::Colour headerRuleColour { 0xff1a1e25 };

        // Takes the font by value, so the caller gets a kerned copy.
        juce::Font withKerning (juce::Font font, float kerning)
        {
            font.setExtraKerningFactor (kerning);
            return font;
        }

        juce::Font wordFont()        { return makeFont (11.5f, false); }
        juce::Font keyCapFont()      { return withKerning (makeFont (9.5f, true), 0.08f); }
        juce::Font headerFont()      { return withKerning (makeFont (9.5f, true), 0.18f); }
        juce::Font descriptionFont() { return makeFont (13.0f, false); }
        juce::Font titleFont()       { return withKerning (makeFont (11.0f, true), 0.22f); }
        juce::Font footerFont()      { return withKerning (makeFont (9.5f, true), 0.1f); }

        // The fonts of the keys column, made once per measurement or paint.
        struct KeyFonts
        {
            juce::Font word = wordFont();
            juce::Font keyCap = keyCapFont();

            // Word tokens are measured as plain text; any other token gets the cap padding added,
            // so cap text 20 wide takes 32.
            float widthOf (const juce::String& token) const
            {
                if (ShortcutSheet::isWordToken (token))
                    return word.getStringWidthFloat (token);

                return keyCap.getStringWidthFloat (token) + keyCapPadding;
            }
        };

        // The name of the key of a key press, without its modifiers.
        juce::String keyName (const juce::KeyPress& key)
        {
            // Named keys come first, and both backspace and delete show as "DELETE". Then any
            // character from 33 upward is shown uppercased, so 'a' gives "A".
            const auto code = key.getKeyCode();

            struct Named { int code; const char* name; };
            static const Named named[] = {
                { juce::KeyPress::backspaceKey, "DELETE" },
                { juce::KeyPress::deleteKey,    "DELETE" },
                { juce::KeyPress::tabKey,       "TAB" },
                { juce::KeyPress::returnKey,    "ENTER" },
                { juce::KeyPress::escapeKey,    "ESC" },
                { juce::KeyPress::spaceKey,     "SPACE" },
                { juce::KeyPress::leftKey,      "LEFT" },
                { juce::KeyPress::upKey,        "UP" },
                { juce::KeyPress::rightKey,     "RIGHT" },
                { juce::KeyPress::downKey,      "DOWN" },
            };

            for (const auto& n : named)
                if (code == n.code)
                    return n.name;

            const auto character = key.getTextCharacter();

            // Space and control characters fall through; space is already named above.
            if (character >= 33)
                return juce::String::charToString (character).toUpperCase();

            // The framework's name of the bare key: the modifiers are already
            // in the text, and its description of the whole key press would
            // name them a second time.
            if (code <= 32 || code > 126)
                return juce::KeyPress (code).getTextDescription().toUpperCase();

            // A code from 33 to 126 with no text character is shown as that character, so code 65
            // gives "A".
            return juce::String::charToString ((juce::juce_wchar) code).toUpperCase();
        }
    }

    //==========================================================================
    void ShortcutSheet::Section::add (juce::Array<juce::KeyPress>&& keyPresses, const juce::String& keys,
                                      const juce::String& description, std::function<void()> action)
    {
        // The row takes the section's title as it is now, so the title must be set before rows are
        // added.
        entries.push_back ({ keys, description, title, std::move (keyPresses), std::move (action) });
    }

    void ShortcutSheet::Section::addKeyPress (const juce::KeyPress& key, const juce::String& description,
                                              std::function<void()> action)
    {
        // The row holds this one key press, and its keys text is built from it.
        add ({ key }, keysTextFor (key), description, std::move (action));
    }

    // Display-only rows: no key presses and no action; the modifier names follow the host's
    // convention.
    void ShortcutSheet::makeControlsSection (Section& section)
    {
        const auto convention = hostModifierConvention();

        section.title = "CONTROLS";
        section.add ({}, "Drag", "Adjust", {});
        section.add ({}, keys::modifierCapNames (convention.fineModifiers) + " + drag", "Fine adjust, 10x finer", {});
        section.add ({}, "Wheel", "Step on the parameter grid", {});
        section.add ({}, "SHIFT + wheel", "Fine steps", {});
        section.add ({}, "Double-click", "Reset to default; value box: type an exact value", {});
        section.add ({}, keys::modifierCapNames (convention.resetModifiers) + " + click", "Reset to default", {});
        section.add ({}, "ARROWS", "Nudge one grid step; SHIFT = fine", {});
    }

    void ShortcutSheet::makeDisplayObjectsSection (Section& section)
    {
        const auto command = keys::commandCapName();

        section.title = "DISPLAY OBJECTS";
        section.add ({}, "Double-click empty", "Create object; hold to keep dragging it", {});
        section.add ({}, "Drag object", "Adjust both axes, anchored under the pointer", {});
        // Short enough to read whole beside the widest keys of the editor's rows.
        section.add ({}, "SHIFT + drag", "Lock gain, horizontal only; fine is " + command + ", unlike some EQs", {});
        section.add ({}, "ALT SHIFT + drag", "Lock frequency: vertical only", {});
        section.add ({}, command + " + drag", "Fine adjust, 0.25x", {});
        section.add ({}, "Wheel over object", "Q / width / lane axis, grid steps; SHIFT = fine", {});
        section.add ({}, "ALT + click", "Toggle object bypass", {});
        section.add ({}, "Double-click object", "Type exact values", {});
        section.add ({}, "DELETE", "Remove selected object", {});
        section.add ({}, "ARROWS", "Nudge selected object; SHIFT = fine", {});
    }

    // Modifier names, a space, then the key name; with no modifiers, the key name alone.
    juce::String ShortcutSheet::keysTextFor (const juce::KeyPress& key)
    {
        const auto mods = keys::modifierCapNames (key.getModifiers().getRawFlags());
        return mods.isEmpty() ? keyName (key) : mods + " " + keyName (key);
    }

    juce::StringArray ShortcutSheet::tokensOf (const juce::String& keys)
    {
        // Split at every single space, so doubled spaces give empty tokens.
        return juce::StringArray::fromTokens (keys, " ", {});
    }

    bool ShortcutSheet::isWordToken (const juce::String& token)
    {
        // Tokens with any lowercase letter ("Drag", "Double-click") are words; all-capitals tokens
        // such as "SHIFT" or "ESC" become key caps. An empty token from doubled spaces counts as a
        // word of width zero.
        return token.isEmpty() || token == "+" || token.containsAnyOf ("abcdefghijklmnopqrstuvwxyz");
    }

    float ShortcutSheet::tokenWidth (const juce::String& token)
    {
        return KeyFonts{}.widthOf (token);
    }

    // Each token adds its width plus the 4-pixel gap, the last one included, exactly as paint
    // advances x.
    float ShortcutSheet::keysWidth (const juce::String& keys)
    {
        const KeyFonts fonts;
        float width = 0.0f;

        for (const auto& token : tokensOf (keys))
            width += fonts.widthOf (token) + tokenGap;

        return width;
    }

    //==========================================================================
    ShortcutSheet::ListComponent::~ListComponent() = default;

    // Must match paint's walk. The first header adds 24, later ones 34 with the gap, each row 25,
    // then 4 at the end: sections of 7 and 10 rows give 24 + 175 + 34 + 250 + 4 = 487. A header
    // starts wherever the title differs from the previous row's, so leading rows with an empty
    // title get none, and a title that comes back later gets a second header.
    int ShortcutSheet::ListComponent::getContentHeight() const
    {
        int height = 0;
        juce::String previousSection;

        for (const auto& entry : entries)
        {
            if (entry.section != previousSection)
            {
                height += height == 0 ? headerHeight : headerHeight + headerGap;
                previousSection = entry.section;
            }

            height += rowHeight;
        }

        return height + listEndPadding;
    }

    void ShortcutSheet::ListComponent::paint (juce::Graphics& g)
    {
        const auto listWidth = (float) getWidth();
        const KeyFonts keyFonts;
        const auto header = headerFont();
        const auto description = descriptionFont();
        float y = 0.0f;
        juce::String previousSection;

        for (const auto& entry : entries)
        {
            if (entry.section != previousSection)
            {
                previousSection = entry.section;

                // Same rule as height == 0 in getContentHeight: no gap above the first header.
                if (y > 0.0f)
                    y += (float) headerGap;

                const auto title = entry.section.toUpperCase();
                // The header is at most the list's width, with 2 pixels of slack so the text is
                // not cut.
                const auto headerWidth = std::min (listWidth, header.getStringWidthFloat (title) + 2.0f);

                g.setFont (header);
                g.setColour (palette::textMuted);
                g.drawText (title, juce::Rectangle<float> (0.0f, y, headerWidth, (float) headerHeight),
                            juce::Justification::centredLeft, true);

                // The rule fills what is left after an 8-pixel gap: in a list 500 wide with a
                // header 80 wide, it is 412 wide, drawn only when more than one pixel remains.
                auto rest = listWidth - headerWidth;
                const auto gap = std::min (rest, 8.0f);
                rest -= gap;

                if (rest > 1.0f)
                {
                    g.setColour (headerRuleColour);
                    g.fillRect (juce::Rectangle<float> (headerWidth + gap, y + 11.5f, rest, 1.0f));
                }

                y += (float) headerHeight;
            }

            float x = 0.0f;

            for (const auto& token : tokensOf (entry.keys))
            {
                const auto width = keyFonts.widthOf (token);

                if (isWordToken (token))
                {
                    g.setFont (keyFonts.word);
                    g.setColour (palette::textMuted);
                    g.drawText (token, juce::Rectangle<float> (x, y, width + 2.0f, (float) rowHeight),
                                juce::Justification::centredLeft, false);
                }
                else
                {
                    // The cap is 17 tall from 3.5 below the row top; its 1-pixel outline is inset
                    // half a pixel so the stroke covers 3.5 to 20.5, the fill's own edges.
                    const juce::Rectangle<float> cap (x, y + 3.5f, width, 17.0f);

                    g.setColour (palette::control);
                    g.fillRoundedRectangle (cap, 4.0f);
                    g.setColour (palette::outline);
                    g.drawRoundedRectangle (x + 0.5f, y + 4.0f, std::max (0.0f, width - 1.0f), 16.0f, 4.0f, 1.0f);

                    g.setFont (keyFonts.keyCap);
                    g.setColour (glass::secondaryText);
                    g.drawText (token, cap, juce::Justification::centred, false);
                }

                x += width + tokenGap;
            }

            // The description column starts 14 pixels after keyColumnWidth, which resized sets
            // from the widest keys text.
            const auto descriptionX = (float) (keyColumnWidth + 14);
            g.setFont (description);
            g.setColour (glass::secondaryText);
            g.drawText (entry.description,
                        juce::Rectangle<float> (descriptionX, y, std::max (0.0f, listWidth - descriptionX), (float) rowHeight),
                        juce::Justification::centredLeft, true);

            y += (float) rowHeight;
        }
    }

    //==========================================================================
    ShortcutSheet::ShortcutSheet()
    {
        setTitle ("Keyboard shortcuts");
        setDescription ("The plugin's shortcut and gesture guide");
        setTooltip (juce::String::fromUTF8 ("KEYBOARD SHORTCUTS \xe2\x80\x94 gesture and key guide; Esc or click outside closes"));
        // Needed so keyPressed receives Escape.
        setWantsKeyboardFocus (true);

        addAndMakeVisible (viewport);
        // The viewport does not own the list; the list is a member of this object.
        viewport.setViewedComponent (&list, false);
        // Vertical scrolling only.
        viewport.setScrollBarsShown (true, false);
        viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
        viewport.setScrollBarThickness (scrollBarThickness);

        auto& scrollBar = viewport.getVerticalScrollBar();
        scrollBar.setColour (juce::ScrollBar::thumbColourId, palette::textFaint);
        scrollBar.setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
        scrollBar.setColour (juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack);
    }

    ShortcutSheet::~ShortcutSheet()
    {
        // The viewport keeps a pointer to the list without owning it; it is cleared here before
        // the members are destroyed.
        viewport.setViewedComponent (nullptr, false);
    }

    void ShortcutSheet::dismiss()
    {
        // Hidden first, so onClose sees the sheet already hidden.
        setVisible (false);

        if (onClose)
            onClose();
    }

    void ShortcutSheet::mouseDown (const juce::MouseEvent& e)
    {
        // Converted to this component's coordinates before the test; clicks inside the card do
        // nothing.
        if (! cardBounds.contains (e.getEventRelativeTo (this).getPosition()))
            dismiss();
    }

    bool ShortcutSheet::keyPressed (const juce::KeyPress& key)
    {
        // Only a bare Escape closes; held mouse buttons are ignored, and any other key returns
        // false so it can reach other handlers.
        if (key.getKeyCode() == juce::KeyPress::escapeKey
            && key.getModifiers().withoutMouseButtons().getRawFlags() == 0)
        {
            dismiss();
            return true;
        }

        return false;
    }

    void ShortcutSheet::resized()
    {
        const auto width = getWidth();
        const auto height = getHeight();
        const auto contentHeight = list.getContentHeight();

        // Width minus 60, at most 620, then at least 280: width 1000 gives 620, width 300 gives
        // 280, wider than the space left by the margins.
        const auto cardWidth = std::max (std::min (width - cardMargins, maxCardWidth), minCardWidth);
        const auto listWidth = cardWidth - 2 * cardInset;
        // 80% of the height or the content plus 72, whichever is smaller, but at least 97: height
        // 600 with content 487 gives min(480, 559) = 480, a 408-pixel viewport that scrolls.
        const auto cardHeight = std::max (std::min ((int) (height * 0.8), contentHeight + cardChrome), minCardHeight);

        cardBounds = { (width - cardWidth) / 2, (height - cardHeight) / 2, cardWidth, cardHeight };
        viewport.setBounds (cardBounds.getX() + cardInset, cardBounds.getY() + listTop, listWidth, cardHeight - cardChrome);

        float widestKeys = 0.0f;

        for (const auto& entry : list.entries)
            widestKeys = std::max (widestKeys, keysWidth (entry.keys));

        // The longest keys text among all rows sets the column, rounded up, so descriptions line
        // up across sections.
        list.keyColumnWidth = juce::jlimit (minKeyColumnWidth, maxKeyColumnWidth, (int) std::ceil (widestKeys));
        // Leaves room for the scroll bar plus 2 pixels, never under 50 wide; the full content
        // height lets the viewport scroll.
        list.setSize (std::max (listWidth - viewport.getScrollBarThickness() - 2, 50), contentHeight);
        list.repaint();
    }

    void ShortcutSheet::parentSizeChanged()
    {
        // The sheet always covers its whole parent.
        if (auto* parent = getParentComponent())
            setBounds (0, 0, parent->getWidth(), parent->getHeight());
    }

    void ShortcutSheet::paint (juce::Graphics& g)
    {
        // Translucent scrim over the whole parent, drawn even before layout.
        g.fillAll (palette::black.withAlpha ((juce::uint8) 0x8c));

        if (cardBounds.isEmpty())
            return;   // not laid out yet

        const auto card = cardBounds.toFloat();
        const auto listWidth = (float) (cardBounds.getWidth() - 2 * cardInset);
        const auto cardHeight = cardBounds.getHeight();

        juce::Path cardPath;
        cardPath.addRoundedRectangle (card, 10.0f);
        // The shadow is drawn before the body so the body covers its inner part.
        juce::DropShadow (palette::black.withAlpha ((juce::uint8) 0x80), 22, { 0, 8 }).drawForPath (g, cardPath);

        glass::fillCardBody (g, cardPath, card.getY(), card.getBottom());

        g.setColour (palette::textPrimary.withAlpha ((juce::uint8) 0x0e));
        // A faint one-pixel highlight just inside the card's top edge, inset 6 pixels from each
        // side.
        g.fillRect (juce::Rectangle<float> (card.getX() + 6.0f, card.getY() + 0.8f, card.getWidth() - 12.0f, 1.0f));

        g.setColour (palette::outline);
        g.strokePath (cardPath, juce::PathStrokeType (1.0f));

        const auto textX = card.getX() + (float) cardInset;

        g.setFont (titleFont());
        g.setColour (palette::textMuted);
        // The title sits in the band from 14 to 40 below the card top, shrinking when the card is
        // shorter than 40.
        g.drawText ("KEYBOARD SHORTCUTS",
                    juce::Rectangle<float> (textX, card.getY() + 14.0f, listWidth,
                                            (float) std::max (0, std::min (cardHeight, 40) - 14)),
                    juce::Justification::centredLeft, true);

        // The footer takes the card's bottom 32 pixels, its text in the top 18 of them, above the
        // 14-pixel margin.
        const auto footerSpace = std::min (cardHeight, 32);
        g.setFont (footerFont());
        g.setColour (palette::textFaint);
        g.drawText ("ESC OR CLICK OUTSIDE TO CLOSE",
                    juce::Rectangle<float> (textX, card.getY() + (float) (cardHeight - footerSpace), listWidth,
                                            (float) std::max (0, footerSpace - 14)),
                    juce::Justification::centredLeft, false);
    }
}
