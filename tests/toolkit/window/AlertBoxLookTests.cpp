// Dialogs in the product's look: the card, and an icon badge that lies wholly
// inside the dialog (the framework's own look draws its icon partly outside,
// where the window cuts it off).  An alert window is a window of its own,
// hence the virtual display.

#include <gtest/gtest.h>

#include "toolkit/Theme.h"
#include "toolkit/ZentrelLookAndFeel.h"
#include "tests/support/TestHelpers.h"
#include "tests/toolkit/support/RecordingContext.h"

namespace
{
    using orlix::test::RecordingContext;
    using Op = RecordingContext::Op;
    namespace theme = zentrel::ui::theme;

    // Opens a real alert window for each icon kind, paints it into a recording context, and checks
    // every recorded fill and every glyph position against the alert's own local bounds, whatever
    // size the framework lays it out at.
    TEST (AlertBoxLook, EveryIconAndTheTextAreDrawnInsideTheDialog)
    {
        zentrel::ui::ZentrelLookAndFeel laf;

        for (const auto icon : { juce::MessageBoxIconType::WarningIcon, juce::MessageBoxIconType::QuestionIcon,
                                 juce::MessageBoxIconType::InfoIcon, juce::MessageBoxIconType::NoIcon })
        {
            // Tags any failure with the icon's enum value, so the failing icon can be told apart.
            SCOPED_TRACE ((int) icon);
            juce::AlertWindow alert ("Could not save preset", "A preset needs a name.", icon);
            alert.setLookAndFeel (&laf);
            alert.addButton ("OK", 0);

            const auto bounds = alert.getLocalBounds().toFloat();
            ASSERT_FALSE (bounds.isEmpty());

            RecordingContext context (alert.getWidth(), alert.getHeight());
            juce::Graphics& g = context.graphics();
            // Paints into the recorder rather than onto the screen, so the recorded operations are
            // in the alert's local coordinates and can be compared directly with `bounds`.
            alert.paintEntireComponent (g, true);

            const auto fills = context.select ([] (const Op& op) { return op.isFill(); });
            ASSERT_FALSE (fills.empty());

            // Half a pixel of slack lets antialiased edges that lie on the border still count as
            // inside.
            for (const auto& op : fills)
                EXPECT_TRUE (bounds.expanded (0.5f).contains (op.bounds))
                    << "drawn at " << op.bounds.toString() << " outside " << bounds.toString();

            // Only where each letter is placed is checked: the translation of its transform, not
            // the extent of its outline.
            for (const auto& op : context.select ([] (const Op& op) { return op.kind == RecordingContext::Kind::drawGlyph; }))
                EXPECT_TRUE (bounds.contains (op.transform.getTranslationX(), op.transform.getTranslationY()))
                    << "a letter at " << op.transform.getTranslationX() << ", " << op.transform.getTranslationY();

            // The warning's badge is the product's accent.
            const auto accentFills = context.fillsOfColour (theme::accentFill.withAlpha ((juce::uint8) 0x26));
            // The badge is found by its exact colour and alpha alone: exactly one such fill for
            // the warning icon, none for the others.
            EXPECT_EQ (accentFills.size(), icon == juce::MessageBoxIconType::WarningIcon ? 1u : 0u);

            // Clears the alert's pointer to `laf` before the alert is destroyed at the end of each
            // iteration.
            alert.setLookAndFeel (nullptr);
        }
    }

    // Reads colours and fonts straight from the look-and-feel; no window is needed for this.
    TEST (AlertBoxLook, DialogsUseTheProductsColoursAndFonts)
    {
        zentrel::ui::ZentrelLookAndFeel laf;
        EXPECT_EQ (laf.findColour (juce::AlertWindow::backgroundColourId), theme::popupBackground);
        EXPECT_EQ (laf.findColour (juce::AlertWindow::textColourId), theme::textPrimary);
        EXPECT_EQ (laf.findColour (juce::AlertWindow::outlineColourId), theme::outline);
        EXPECT_FLOAT_EQ (laf.getAlertWindowTitleFont().getHeight(), 15.0f);
        EXPECT_TRUE (laf.getAlertWindowTitleFont().isBold());
        EXPECT_FLOAT_EQ (laf.getAlertWindowMessageFont().getHeight(), 13.0f);
    }
}
