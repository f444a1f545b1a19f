#pragma once

// The keyboard-shortcut sheet: an overlay that dims its whole parent and shows
// a card titled "KEYBOARD SHORTCUTS" with a scrolled list of rows, each a set of
// keys (drawn as key caps and words) and what they do, grouped under section
// headers.  The rows are data: the owner keeps its shortcut list as a Section,
// matches typed keys against its rows, and copies the rows into the sheet's
// list to show them.  Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace loom3::ui
{
    class ShortcutSheet : public juce::Component,
                          public juce::SettableTooltipClient
    {
    public:
        // One row.
        struct Entry
        {
            // Tokens separated by single spaces, e.g. "SHIFT + wheel".
            juce::String keys;
            juce::String description;

            // Title of the section the row belongs to.
            juce::String section;

            // The key presses that run `action`; both empty for rows that only
            // describe a gesture.
            juce::Array<juce::KeyPress> keyPresses;
            std::function<void()> action;
        };

        // A list of rows.  `title` is a running value: each row added takes
        // the current title as its section, so one Section can hold several
        // consecutive sections by changing the title between additions.
        struct Section
        {
            juce::String title;
            std::vector<Entry> entries;

            void add (juce::Array<juce::KeyPress>&& keyPresses, const juce::String& keys,
                      const juce::String& description, std::function<void()> action);

            // A row for one key press, its keys text made by keysTextFor().
            void addKeyPress (const juce::KeyPress& key, const juce::String& description,
                              std::function<void()> action);
        };

        // The scrolled list of rows inside the card.
        class ListComponent : public juce::Component
        {
        public:
            ListComponent() = default;
            ~ListComponent() override;

            // Headers (24, and 10 more above every header but the first), 25
            // per row, and 4 at the end.
            int getContentHeight() const;

            void paint (juce::Graphics&) override;

            std::vector<Entry> entries;

            // Where the descriptions start; set when the sheet is laid out.
            int keyColumnWidth = 150;
        };

        // "CONTROLS": the generic rows on adjusting a control.  The fine-drag and
        // reset-click keys follow the host's modifier convention.
        static void makeControlsSection (Section&);

        // "DISPLAY OBJECTS": the generic rows on editing objects of a display.
        static void makeDisplayObjectsSection (Section&);

        // The keys text of a key press: the command modifier's cap ("CTRL", or
        // "CMD" on macOS), "ALT", "SHIFT" for its modifiers,
        // then the key's name, upper case, separated by single spaces.
        static juce::String keysTextFor (const juce::KeyPress&);

        // A token of a keys text is a word (drawn as text) when it is empty, is
        // "+", or holds a lower-case letter; any other token is a key cap.
        static bool isWordToken (const juce::String& token);

        // The drawn width of a token: text width of a word, or of a key cap's
        // label plus its padding.  Each token advances by its width plus 4.
        static float tokenWidth (const juce::String& token);

        // Sum of the token advances of a keys text.
        static float keysWidth (const juce::String& keys);

        static juce::StringArray tokensOf (const juce::String& keys);

        ShortcutSheet();
        ~ShortcutSheet() override;

        // Hides the sheet, then calls onClose.
        void dismiss();

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        bool keyPressed (const juce::KeyPress&) override;
        void resized() override;
        void parentSizeChanged() override;

        // Called after the sheet closed (Escape, a press outside the card, or
        // dismiss()); empty by default.
        std::function<void()> onClose;

        // The card, in the sheet's coordinates; empty until laid out.
        juce::Rectangle<int> cardBounds;

        juce::Viewport viewport;

        // Viewed by `viewport`, owned here.  The owner fills `list.entries`
        // and lays the sheet out again (resized()) before showing it.
        ListComponent list;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShortcutSheet)
    };
}
