// The compact selector's keys, display index and tolerance of unset callbacks.

#include "editor/CompactChoice.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    using zentrel::ui::CompactChoice;

    // The fixture wires the choice to its own `selected` field, so each case sets the starting
    // item by assigning it, and every index passed to onChoose is appended to `chosen` and also
    // becomes the new selection.
    struct SixItems : testing::Test
    {
        SixItems()
        {
            choice.getSelectedIndex = [this] { return selected; };
            choice.onChoose = [this] (int index) { chosen.push_back (index); selected = index; };
        }

        CompactChoice choice { "Filter shape", { "Bell", "Low Shelf", "High Shelf", "Notch", "High Pass", "Low Pass" } };
        int selected = 0;
        std::vector<int> chosen;
    };

    TEST_F (SixItems, ArrowKeysStepWithoutWrappingAndChooseAgainAtTheEnds)
    {
        using K = juce::KeyPress;
        struct Case { int start; K key; bool handled; std::vector<int> chosen; };
        // Left and down step back one item, right and up step forward one. At either end the same
        // index is chosen again rather than wrapping: 0 with left gives {0}, and 5 with right
        // gives {5}. Shift still steps. Ctrl, alt and a plain letter are not handled and choose
        // nothing.
        const Case cases[] {
            { 0, K (K::leftKey), true, { 0 } },
            { 0, K (K::downKey), true, { 0 } },
            { 0, K (K::rightKey), true, { 1 } },
            { 2, K (K::upKey), true, { 3 } },
            { 5, K (K::rightKey), true, { 5 } },
            { 2, K (K::leftKey, juce::ModifierKeys::shiftModifier, 0), true, { 1 } },
            { 2, K (K::leftKey, juce::ModifierKeys::ctrlModifier, 0), false, {} },
            { 2, K (K::leftKey, juce::ModifierKeys::altModifier, 0), false, {} },
            { 2, K ('a'), false, {} },
        };

        for (const auto& c : cases)
        {
            selected = c.start;
            // Cleared for every case so that one case's choices never count toward the next.
            chosen.clear();
            EXPECT_EQ (choice.keyPressed (c.key), c.handled) << c.key.getTextDescription();
            EXPECT_EQ (chosen, c.chosen) << c.key.getTextDescription();
        }
    }

    TEST_F (SixItems, DisplayIndexIsClampedAndUnsetCallbacksAreTolerated)
    {
        // The display index clamps the reported selection into 0..5, the six items: 7 shows as 5
        // and -3 shows as 0.
        selected = 7;
        EXPECT_EQ (choice.getDisplayIndex(), 5);
        selected = -3;
        EXPECT_EQ (choice.getDisplayIndex(), 0);

        // With both callbacks empty, the display index falls back to 0 and an arrow key is
        // reported as unhandled, so neither empty std::function is called.
        choice.getSelectedIndex = nullptr;
        choice.onChoose = nullptr;
        EXPECT_EQ (choice.getDisplayIndex(), 0);
        EXPECT_FALSE (choice.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));

        // Painting falls back to the theme accent and the first item.
        choice.setSize (62, 44);
        // The image matches the component's 62 x 44 size; the check is only that paint returns
        // with no callbacks set.
        juce::Image image (juce::Image::ARGB, 62, 44, true);
        juce::Graphics g (image);
        choice.paint (g);
    }
}
