#pragma once

// The update notice in the toolbar row: a small chip that reads
// "UPDATE x.y.z" and, under the pointer, its action "Download x.y.z"; a click
// on it runs the download action, a click on its cross dismisses that
// version.  It shows only what it is given (corvell::updates::computeNotice);
// the editor polls the checker and wires the two actions.  Message thread.

#include "toolkit/UpdateChecker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zentrel::ui
{
    class UpdateNotice : public juce::Component,
                         public juce::SettableTooltipClient
    {
    public:
        UpdateNotice();

        std::function<void()> onDownload;
        std::function<void()> onDismiss;

        // Takes the notice to show; rebuilds (texts, visibility, size) only
        // when its key changed.  Returns true when it did.
        bool setNotice (const corvell::updates::UpdateNotice& notice);

        const corvell::updates::UpdateNotice& getNotice() const noexcept { return current; }

        // The text drawn now: the action under the pointer, else the short form.
        juce::String getShownText() const;

        void setScale (float s);

        // Width that fits the longer of the two texts and the cross at the scale.
        int getPreferredWidth() const;

        // The cross's area, in local coordinates.
        juce::Rectangle<int> getDismissArea() const;

        void paint (juce::Graphics&) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

    private:
        juce::Font makeTextFont() const;

        corvell::updates::UpdateNotice current;
        float scale = 1.0f;
        bool hovered = false;
        bool overDismiss = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateNotice)
    };
}
