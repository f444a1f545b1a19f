#pragma once

// The plug-in's window: the toolbar across the top and, below it in one
// rectangle, the spectrum analyser, the EQ graph above it and the floating
// band panel above both.  The editor wires the views to each other and to the
// processor, lays them out by one interface scale, keeps its size and the
// band panel's placement in the parameter state, keeps the selected and the
// listened band in line with the parameters on a 200 ms timer, pushes the
// display options into the graph and the analyser, and shows the update
// notice.  Message thread.

#include "core/PluginProcessor.h"
#include "editor/ControlBar.h"
#include "editor/DisplaySettings.h"
#include "editor/Toolbar.h"
#include "editor/UiParameterTable.h"
#include "editor/UpdateNotice.h"
#include "editor/ViewProperties.h"
#include "graph/EqCurve.h"
#include "graph/SpectrumAnalyzer.h"
#include "toolkit/JuceCompat.h"
#include "toolkit/RendererChoice.h"
#include "toolkit/ShortcutSheet.h"
#include "toolkit/UiOptions.h"
#include "toolkit/UpdateChecker.h"
#include "toolkit/ZentrelLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ZentrelAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    private juce::Timer
{
public:
    static constexpr int defaultWidth = 1200, defaultHeight = 720;
    static constexpr int minWidth = 760, minHeight = 420;
    static constexpr int maxWidth = 2400, maxHeight = 1400;
    static constexpr int housekeepingIntervalMs = 200;
    static constexpr int updatePollIntervalMs = 333;

    explicit ZentrelAudioProcessorEditor (ZentrelAudioProcessor&);
    ~ZentrelAudioProcessorEditor() override;

    struct Layout
    {
        juce::Rectangle<int> toolbar;
        juce::Rectangle<int> content;
        float scale = 1.0f;
    };

    struct BandPanelPlacement
    {
        int lastBand = -1;
        bool pinned = false;
        float fractionX = 0.5f;
        float fractionY = 1.0f;
        juce::Rectangle<int> lastContent;
    };

    // The interface scale clamp(min(h / 720, w / 1200), 1, 1.75) and the
    // toolbar and content rectangles at the current size.
    Layout computeLayout() const;

    // Places the band panel (or hides it when it shows no band).
    void layoutBandPanel();

    // Selects the lowest active band, or none.
    void selectFirstActiveBand();

    // Reads the seven display properties and pushes them into the graph and
    // the analyser.
    void applyDisplaySettings();

    // Writes "uiWidth" and "uiHeight" when the editor has a non-empty size.
    void storeEditorSize();

    const BandPanelPlacement& getPanelPlacement() const noexcept { return panelPlacement; }

    //==========================================================================
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    // The backdrop's cached image (painted by the backdrop painter).
    struct BackdropCache
    {
        juce::Image image;
        juce::Rectangle<int> bounds;
        float rangeDb = 0.0f;
    };

    // The entrance animation's timing; armed only once it has something to animate.
    struct EntranceAnimation
    {
        float staggerMs = 40.0f;
        float durationMs = 280.0f;
        float risePx = 8.0f;
        int state = 0;
        int elementCount = 1;
        double elapsedMs = 0.0;
        double lastFrameSeconds = -1.0;
    };

    // Polls the update checker every 333 ms and follows its change messages.
    struct UpdatePoll : juce::Timer,
                        juce::ChangeListener
    {
        explicit UpdatePoll (ZentrelAudioProcessorEditor& e) : editor (e) {}
        ~UpdatePoll() override { stop(); }

        void start();
        void stop();
        void timerCallback() override;
        void changeListenerCallback (juce::ChangeBroadcaster*) override;

        ZentrelAudioProcessorEditor& editor;
        bool listening = false;
    };

    void timerCallback() override;

    bool isBandActiveInState (int band) const;
    bool getStateBool (const juce::Identifier& name) const;
    int getStateInt (const juce::Identifier& name, int fallback) const;

    // Cross-view handlers.
    void handleBandSelected (int band);
    void handleBandRemoved (int band);
    float getBandDynamicGain (int band) const;
    void handleSoloChanged (int band);
    int getSoloBand() const;
    void handleBandPanelLayoutChanged();
    void handleBandPanelRelayout();
    void handlePlateMoved (juce::Point<int> wantedTopLeft);
    void handlePlateUnpinned();
    void handleBandPanelClosed();
    void handleStateReplaced();
    void handleDisplaySettingsChanged();
    void extendOptionsMenu (juce::PopupMenu&);
    void handleAnalyzerTapChanged (float value);

    void advanceEntranceAnimation (double timestampSeconds);

    // The update notice.
    void refreshUpdateNotice();
    void layoutUpdateNotice (const Layout&);
    void downloadUpdate();
    void dismissUpdate();

    //==========================================================================
    ZentrelAudioProcessor& audioProcessor;
    zentrel::ui::ZentrelLookAndFeel lookAndFeel;
    loom3::ui::RendererChoice rendererChoice;
    BandPanelPlacement panelPlacement;
    UiParameterTable parameterTable;
    double initialSampleRate;
    zentrel::ui::Toolbar toolbar;
    zentrel::ui::SpectrumAnalyzer analyzer;
    zentrel::ui::EqCurve curve;
    zentrel::ui::ControlBar bandPanel;
    loom3::ui::UiOptions uiOptions;
    std::unique_ptr<juce::ParameterAttachment> analyzerTapAttachment;
    int selectedBand = -1;
    bool userClearedSelection = false;
    double lastEngineSampleRate = 0.0;
    double lastHostSampleRate = 0.0;
    loom3::ui::ShortcutSheet::Section shortcuts;
    std::unique_ptr<loom3::ui::ShortcutSheet> shortcutSheet;
    BackdropCache backdropCache;
    EntranceAnimation entrance;
    loom3::compat::VBlankAttachment vblank;

    // The update notice: the process-wide checker, the notice in the toolbar
    // row, and its poll.  The poll goes first (it stops its timer and stops
    // listening to the checker), then the notice, then this editor's hold on
    // the checker.
    std::shared_ptr<corvell::updates::Checker> updateChecker;
    zentrel::ui::UpdateNotice updateNotice;
    UpdatePoll updatePoll { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZentrelAudioProcessorEditor)
};
