#pragma once

// The strip along the top of the editor: logo, brand, PRESET chip (preset
// menu), Settings chip (options menu), OUT trim with its level meter, the A/B
// snapshot selector, the PRE/POST analyser-tap selector and BYPASS.
//
// Talks to the processor only through its parameter state, its snapshot and
// preset operations and the two output levels the audio thread publishes.
// Message thread only.  The editor owns one, gives it its scale and bounds,
// calls refreshPresetLabel and refreshSlotSelector every 200 ms, and installs
// the three callbacks below.

#include "graph/UiParameterTable.h"
#include "toolkit/OwnedMenu.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class ZentrelAudioProcessor;

namespace zentrel::ui
{
    class EditorDialog;

    class Toolbar : public juce::Component,
                    public juce::Timer
    {
    public:
        //======================================================================
        // The three-dots chip that opens the options menu.
        class MenuChip : public juce::Button
        {
        public:
            MenuChip();
            void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

            float scale = 1.0f;
        };

        // BYPASS: clicking toggles it; lit outline and dot while bypassed.
        class BypassChip : public juce::Button
        {
        public:
            BypassChip();
            void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

            float scale = 1.0f;

            // Called when the user's click has toggled the chip, before the
            // parameter attachment hears of it (not for updates made by the
            // attachment itself).
            std::function<void()> onUserToggle;

        private:
            void clicked() override;

            // The user's clicks arrive through the mouse, or as the command
            // message that a key press or an accessibility client triggers;
            // the attachment sets the toggle state directly.
            void mouseDown (const juce::MouseEvent&) override;
            void mouseUp (const juce::MouseEvent&) override;
            void handleCommandMessage (int commandId) override;
            bool inUserGesture = false;
        };

        // A two-segment selector (A/B, PRE/POST).  Clicks fire onChange;
        // setSelectedIndex without notify does not.
        class Segmented : public juce::Component,
                          public juce::SettableTooltipClient
        {
        public:
            Segmented (const juce::String& leftLabel, const juce::String& rightLabel);

            void mouseMove (const juce::MouseEvent&) override;
            void mouseExit (const juce::MouseEvent&) override;
            void mouseUp (const juce::MouseEvent&) override;
            void paint (juce::Graphics&) override;

            // Clamped to 0..1; nothing happens when it is already selected.
            void setSelectedIndex (int index, bool notify);
            int getSelectedIndex() const noexcept { return selectedIndex; }
            int getHoveredSegment() const noexcept { return hoveredSegment; }

            // 0 for the left half, 1 for the right, -1 outside the component.
            int segmentAt (juce::Point<int> position) const;

            std::function<void (int)> onChange;
            float scale = 1.0f;

        private:
            juce::String labels[2];
            int selectedIndex = 0;
            int hoveredSegment = -1;
        };

        //======================================================================
        // Result ids of the options menu.
        enum OptionsMenuId
        {
            qualityItemBase      = 100,
            curveRangeItemBase   = 200,
            analyzerRangeItemBase = 300,
            analyzerTiltItemBase = 400,
            analyzerSpeedItemBase = 500,
            analyzerResItemBase  = 600,
            propQItem            = 700,
            autoGainItem         = 701,
            monoOnItem           = 702,
            showBothItem         = 703,
            freezeItem           = 704,
            monoOtherItem        = 799,
            monoFrequencyItemBase = 800
        };

        // Result ids of the preset menu.
        enum PresetMenuId
        {
            savePresetItem       = 1,
            showPresetFolderItem = 2,
            factoryPresetItemBase = 100,
            userPresetItemBase   = 500
        };

        Toolbar (ZentrelAudioProcessor& processor,
                 juce::AudioProcessorValueTreeState& parameters,
                 const UiParameterTable& uiParameters);
        ~Toolbar() override;

        //======================================================================
        std::function<void()> onStateReplaced;
        std::function<void()> onDisplaySettingsChanged;
        std::function<void (juce::PopupMenu&)> onBuildOptionsMenu;

        // Opens the user's file browser on a file (its folder opens with the
        // file selected).  One replaceable function, so tests never start a
        // file manager.
        static std::function<void (const juce::File&)> revealInFileBrowser;

        //======================================================================
        void setScale (float newScale);
        float getScale() const noexcept { return scale; }

        void refreshPresetLabel();
        void refreshSlotSelector();

        // While the window cannot be seen the editor pauses the meter: it
        // still follows the levels, but repaints nothing until resumed.
        void setMeterPaused (bool shouldPause);
        void refreshFromState();

        // Switches to the other A/B slot, as a click on it would.
        void toggleSlot();

        // Turns bypass over in its own undo step, as a click on the BYPASS
        // chip does.
        void toggleBypass();

        void switchSlot (int index);
        void setAnalyzerTap (int index);

        //======================================================================
        // Options menu and mono-maker dialog (ToolbarOptionsMenu.cpp).
        void showOptionsMenu();
        juce::PopupMenu buildOptionsMenu();
        void handleOptionsMenuResult (int id);
        void showMonoFrequencyDialog();
        void setMonoFrequency (float hz);
        void setStateProperty (const juce::Identifier& name, const juce::var& value);
        void toggleBoolParameter (const juce::String& parameterId, UiParameterTable::ValuePointer rawValue);

        // Preset menu and dialogs (ToolbarPresetMenu.cpp).
        void showPresetMenu();
        juce::PopupMenu buildPresetMenu (const juce::Array<juce::File>& userFiles);
        void handlePresetMenuResult (int id, const juce::Array<juce::File>& userFiles);
        void showSavePresetDialog();
        void savePresetFromDialog (int result);
        void loadUserPreset (const juce::File& file);

        // Saves `state` as the user preset `name` and names the state after it,
        // or shows why it could not.
        void savePreset (const juce::String& name, const juce::ValueTree& state);

        // The open dialogs, null when none is open.
        juce::AlertWindow* getSavePresetDialog() const noexcept { return savePresetDialog.get(); }
        juce::AlertWindow* getMonoFrequencyDialog() const noexcept { return monoFrequencyDialog.get(); }
        juce::AlertWindow* getMessageBox() const noexcept { return messageBox.get(); }

        //======================================================================
        static juce::String formatOutputGain (double db);
        static float dbToMeterProportion (float db) noexcept;

        // One tick of the output meter (the 33 ms timer).
        void timerCallback() override;

        float getMeterPeakDb() const noexcept { return meterPeakDb; }
        float getMeterRmsDb() const noexcept { return meterRmsDb; }
        float getMeterHoldDb() const noexcept { return meterHoldDb; }
        int getMeterHoldTicks() const noexcept { return meterHoldTicks; }
        juce::Rectangle<int> getMeterArea() const noexcept { return meterArea; }

        // The children, for the editor's tests and layout checks.
        juce::TextButton& getPresetChip() noexcept { return presetChip; }
        MenuChip& getSettingsChip() noexcept { return settingsChip; }
        juce::Slider& getOutSlider() noexcept { return outSlider; }
        juce::Label& getOutReadout() noexcept { return outReadout; }
        juce::Label& getOutLabel() noexcept { return outLabel; }
        juce::Label& getBrandLabel() noexcept { return brandLabel; }
        Segmented& getSlotSelector() noexcept { return slotSelector; }
        Segmented& getTapSelector() noexcept { return tapSelector; }
        BypassChip& getBypassChip() noexcept { return bypassChip; }
        const juce::Image& getLogo() const noexcept { return logo; }

        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        // Keeps an edit made outside any named transaction out of the one the
        // user's previous edit opened: records what is pending, then starts a
        // new undo step.
        void beginOwnUndoStep();

        // Records the values just set while their undo step is still current.
        void recordPendingValues();

        // One change gesture that sets `parameterId` to the real value `value`.
        void setParameterAsGesture (const juce::String& parameterId, float value);

        void showWarning (const juce::String& title, const juce::String& message);

        // A question or warning box (EditorDialog); `onResult` gets 1 for the
        // first button, 0 for the last (Escape), 2.. for those between.
        void showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                          const juce::StringArray& buttons, std::function<void (int)> onResult);


        float rawGlobal (UiGlobalIndex index) const;
        int monoFrequencyRounded() const;

        void saveWithoutAsking (const juce::String& name, const juce::ValueTree& state);

        //======================================================================
        float scale = 1.0f;

        ZentrelAudioProcessor& processor;
        juce::AudioProcessorValueTreeState& parameters;
        const UiParameterTable& uiParameters;

        juce::Image logo;
        juce::Label brandLabel;
        juce::TextButton presetChip;
        juce::Label outLabel;
        juce::Slider outSlider;
        juce::Label outReadout;
        std::unique_ptr<juce::SliderParameterAttachment> outAttachment;
        MenuChip settingsChip;
        Segmented slotSelector { "A", "B" };
        Segmented tapSelector { "PRE", "POST" };
        std::unique_ptr<juce::ParameterAttachment> tapAttachment;
        BypassChip bypassChip;
        bool userToggledBypass = false;   // the chip's current click is the user's
        std::unique_ptr<juce::ButtonParameterAttachment> bypassAttachment;

        juce::Rectangle<int> meterArea;
        float meterPeakDb = -100.0f;
        float meterRmsDb = -100.0f;
        float meterHoldDb = -100.0f;
        int meterHoldTicks = 0;
        bool meterPaused = false;

        // Shows `dialog` modally in `slot`; `onAnswer` gets the result of the
        // button chosen while the toolbar lives and the slot still holds it.
        void openDialog (std::unique_ptr<juce::AlertWindow>& slot, std::unique_ptr<EditorDialog> dialog,
                         std::function<void (int)> onAnswer);

        std::unique_ptr<juce::AlertWindow> savePresetDialog;
        std::unique_ptr<juce::AlertWindow> monoFrequencyDialog;
        std::unique_ptr<juce::AlertWindow> messageBox;

        // The toolbar's menu while one is open: it draws with the toolbar's
        // look-and-feel, so it closes with the toolbar.
        loom3::ui::OwnedMenu ownMenu;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Toolbar)
    };
}
