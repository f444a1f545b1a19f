/*
 * Draws and drives the drop-down selector. A timer polls the owner's index getter and repaints
 * only when the index moves; paint draws a glyph, the item name and an arrow, all in units
 * multiplied by `scale`. Clicks, Return and Space open an asynchronous popup through the owned
 * menu, and arrow keys call onChoose directly. The popup callback passes on the zero-based index
 * only if the selector still exists, an item was picked and the band shown is the one it opened
 * on. The destructor stops the timer before clearing the callbacks.
 */
#include "editor/CompactChoice.h"

#include "toolkit/Fonts.h"
#include "toolkit/Theme.h"

#include <cmath>

namespace zentrel::ui
{
    namespace
    {
        // The index lives with the owner, so a change made elsewhere only reaches the drawing
        // through this poll, about fifteen times a second.
        constexpr int pollIntervalMs = 66;

        // Height (in glyph units, +1 up) of the filter shape `type` at c = 0..1.
        float shapeHeight (int type, float c)
        {
            const auto d = c - 0.5f;

            // Case 1 is a falling step centred at c = 0.5: at c = 0, exp(13 × −0.5) ≈ 0.0015 gives
            // about 1.0, and at c = 0.5 it gives 0.5. Case 2 mirrors it, rising. Cases 3 to 5 lie
            // below zero: a dip at the middle, a curve from −1 up to 0, and one from 0 down to −1.
            // The default is a bump of height 1 at the middle.
            switch (type)
            {
                case 1:  return 1.0f / (std::exp (13.0f * d) + 1.0f);
                case 2:  return 1.0f / (std::exp (13.0f * (0.5f - c)) + 1.0f);
                case 3:  return -std::exp (-(5.0f * d) * (5.0f * d));
                case 4:  return -std::pow (1.0f - c, 3.0f);
                case 5:  return -(c * c * c);
                default: return std::exp (-(5.0f * d) * (5.0f * d));
            }
        }
    }

    CompactChoice::CompactChoice (const juce::String& componentName, juce::StringArray itemNames)
        : items (std::move (itemNames))
    {
        setName (componentName);
        setWantsKeyboardFocus (true);

        // The hover tint follows the pointer.
        setRepaintsOnMouseActivity (true);
        startTimer (pollIntervalMs);
    }

    CompactChoice::~CompactChoice()
    {
        // The timer stops first so no poll calls a getter while the selector is being torn down.
        stopTimer();
        items.clear();
        onChoose = nullptr;
        getSelectedIndex = nullptr;
        getBandIndex = nullptr;
        getAccentColour = nullptr;
    }

    int CompactChoice::getDisplayIndex() const
    {
        // With no getter this is 0, or −1 when there are no items, which paint then draws as no
        // text.
        if (getSelectedIndex == nullptr)
            return juce::jmin (items.size() - 1, 0);

        // Example: five items and a getter answering 7 draw item 4.
        return juce::jlimit (0, juce::jmax (0, items.size() - 1), getSelectedIndex());
    }

    void CompactChoice::timerCallback()
    {
        // lastPolledIndex starts at −1, so the first tick always repaints.
        const auto index = getSelectedIndex != nullptr ? getSelectedIndex() : 0;

        if (index != lastPolledIndex)
        {
            lastPolledIndex = index;
            repaint();
        }
    }

    void CompactChoice::mouseDown (const juce::MouseEvent& e)
    {
        // Only a plain left press opens the menu; one with the right button also held is ignored.
        if (! e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
            return;

        // Grabbing focus can run focus-change code that deletes this selector, so the popup opens
        // only if it still exists.
        juce::Component::SafePointer<CompactChoice> self (this);

        if (isShowing())
            grabKeyboardFocus();

        if (self != nullptr)
            showChoicePopup();
    }

    bool CompactChoice::keyPressed (const juce::KeyPress& key)
    {
        const auto mods = key.getModifiers();

        // Tab is handled before the modifier check so Shift-Tab can move focus backward.
        if (key.isKeyCode (juce::KeyPress::tabKey))
        {
            moveKeyboardFocusToSibling (! mods.isShiftDown());
            return true;
        }

        // Modified keys are left unconsumed so shortcuts reach the parents.
        if (mods.isCtrlDown() || mods.isCommandDown() || mods.isAltDown())
            return false;

        if (key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::spaceKey))
        {
            showChoicePopup();
            return true;
        }

        int delta = 0;

        if (key.isKeyCode (juce::KeyPress::leftKey) || key.isKeyCode (juce::KeyPress::downKey))
            delta = -1;
        else if (key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::rightKey))
            delta = 1;
        else
            return false;

        // Without both callbacks the arrows go unconsumed.
        if (getSelectedIndex == nullptr || onChoose == nullptr)
            return false;

        // No wrap-around; at either end the same index is chosen again.
        const auto chosen = juce::jlimit (0, juce::jmax (0, items.size() - 1), getSelectedIndex() + delta);
        juce::Component::SafePointer<CompactChoice> self (this);
        // The copy keeps the function object alive while it runs, even if the call replaces
        // onChoose or deletes the selector; the SafePointer then guards the repaint.
        const auto choose = onChoose;
        choose (chosen);

        if (self != nullptr)
            repaint();

        return true;
    }

    void CompactChoice::showChoicePopup()
    {
        // Item ids are index + 1 because a popup result of 0 means it closed without a choice.
        const auto current = getSelectedIndex != nullptr ? getSelectedIndex() : 0;

        juce::PopupMenu choices;

        for (int i = 0; i < items.size(); ++i)
            choices.addItem (i + 1, items[i], true, i == current);

        // Captured now and compared in the callback.
        const auto bandAtOpen = getBandIndex != nullptr ? getBandIndex() : 0;

        // The menu opens inside the top-level window, whose own look may be
        // the framework's (the standalone program's window): it draws in the
        // product's look, like every menu of the editor.
        choices.setLookAndFeel (&getLookAndFeel());

        // The deletion check closes the menu if the selector is deleted while it is open.
        auto options = juce::PopupMenu::Options()
                           .withTargetComponent (this)
                           .withParentComponent (getTopLevelComponent())
                           .withDeletionCheck (*this);

        juce::Component::SafePointer<CompactChoice> self (this);

        menu.show (choices, options, [self, bandAtOpen] (int result)
        {
            if (self == nullptr || result == 0)
                return;

            // The panel moved to another band while the menu was open.
            if (self->getBandIndex != nullptr && self->getBandIndex() != bandAtOpen)
                return;

            if (self->onChoose != nullptr)
            {
                const auto choose = self->onChoose;
                choose (result - 1);
            }
        });
    }

    void CompactChoice::paint (juce::Graphics& g)
    {
        // Every length below is in units of s: with s = 2, a 15-unit margin is 30 pixels.
        const auto s = scale;
        const auto w = (float) getWidth();
        const auto h = (float) getHeight();
        const auto accent = getAccentColour != nullptr ? getAccentColour() : theme::accentFill;
        const auto selected = getDisplayIndex();

        // A faint tint, alpha 18 of 255.
        if (isMouseOver (true) || hasKeyboardFocus (true))
        {
            g.setColour (accent.withAlpha ((juce::uint8) 0x12));
            g.fillAll();
        }

        // The underline, inset 3 units at each side and 1 pixel high on the bottom edge, is drawn
        // only when that leaves it any length.
        if (3.0f * s < w - 3.0f * s)
        {
            g.setColour (theme::textMuted.withAlpha ((juce::uint8) 0x4c));
            g.fillRect (juce::Rectangle<float> (3.0f * s, h - 1.0f, w - 6.0f * s, 1.0f));
        }

        // Glyph of the subject, in a box 20 units high below a 3-unit margin.
        const auto x0 = 15.0f * s;
        // The glyph spans the width less 15 units each side, centred 13 units down; a height of +1
        // puts a point 1 unit from the top, −1 puts it 25 units down.
        const auto gw = juce::jmax (w - 30.0f * s, 0.0f);
        const auto centreY = 13.0f * s;

        if (getName() == "Filter shape")
        {
            juce::Path shape;

            // 33 points, at c = 0, 1/32, … 1.
            for (int i = 0; i <= 32; ++i)
            {
                const auto c = (float) i / 32.0f;
                const juce::Point<float> p (x0 + c * gw, centreY - 12.0f * s * shapeHeight (selected, c));

                if (i == 0)
                    shape.startNewSubPath (p);
                else
                    shape.lineTo (p);
            }

            g.setColour (accent.withAlpha ((juce::uint8) 0xd9));
            g.strokePath (shape, juce::PathStrokeType (1.2f * s));
        }
        else
        {
            g.setColour (theme::textSecondary.withAlpha ((juce::uint8) 0xa6));
            const auto diameter = 12.0f * s;

            // Two circles of diameter 12 units whose centres are 8 units apart, so they overlap.
            for (const auto dx : { -4.0f * s, 4.0f * s })
                g.drawEllipse (juce::Rectangle<float> (diameter, diameter)
                                   .withCentre ({ x0 + gw * 0.5f + dx, centreY }), s);
        }

        g.setColour (theme::textSecondary);
        g.setFont (loom3::ui::makeFont (10.5f * s, true));
        // The name sits in the strip from 27 units down, stopping 7 units short of the right edge,
        // which leaves room for the arrow.
        g.drawText (juce::isPositiveAndBelow (selected, items.size()) ? items[selected] : juce::String(),
                    juce::Rectangle<float> (0.0f, 27.0f * s, juce::jmax (w - 7.0f * s, 0.0f), juce::jmax (h - 27.0f * s, 0.0f)),
                    juce::Justification::centred, true);

        juce::Path arrow;
        // A downward chevron 4 units wide and 2 high, 2 units from the right edge and 8 up from
        // the bottom; its 1-pixel stroke does not scale.
        arrow.startNewSubPath (w - 6.0f * s, h - 10.0f * s);
        arrow.lineTo (w - 4.0f * s, h - 8.0f * s);
        arrow.lineTo (w - 2.0f * s, h - 10.0f * s);
        g.setColour (theme::textMuted);
        g.strokePath (arrow, juce::PathStrokeType (1.0f));
    }
}
