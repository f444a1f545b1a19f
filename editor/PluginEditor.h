#pragma once

// The plug-in's window: the toolbar across the top and, below it in one
// rectangle, the spectrum analyser, the EQ graph above it and the floating
// band panel above both.  The editor wires the views to each other and to the
// processor, lays them out by one interface scale, keeps its size and the
// band panel's placement in the parameter state, keeps the selected and the
// listened band in line with the parameters on a 200 ms timer, pushes the
// display options into the graph and the analyser, and shows the update
// notice.  Its keys and shortcut sheet are in EditorKeys.cpp; its backdrop
// and entrance animation in EditorBackdrop.cpp.  Message thread.

#include "core/PluginProcessor.h"
#include "editor/ControlBar.h"
#include "editor/DisplaySettings.h"
#include "editor/Toolbar.h"
#include "graph/UiParameterTable.h"
#include "editor/UpdateNotice.h"
#include "editor/ViewProperties.h"
#include "graph/EqCurve.h"
#include "graph/FftTraces.h"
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
    // Keys and the shortcut sheet.

    // Whether a stored shortcut key press matches a pressed one: the same
    // modifiers; the same text character when both have one; and the same key
    // code, letters (and other codes below 256) compared ignoring case.
    static bool shortcutKeyMatches (const juce::KeyPress& stored, const juce::KeyPress& pressed);

    // The editor's shortcut list: the toolkit's general rows, then the
    // product's own (two of which act: 'a' toggles A/B, 'b' toggles bypass).
    const loom3::ui::ShortcutSheet::Section& getShortcuts() const noexcept { return shortcuts; }

    // Creates the sheet on first use, fills it with the shortcut list and
    // shows it over the whole editor with the keyboard focus.
    void showShortcutSheet();

    // The sheet, null until it was first opened; hidden between uses.
    loom3::ui::ShortcutSheet* getShortcutSheet() const noexcept { return shortcutSheet.get(); }

    // The editor's items at the end of the toolbar's options menu.
    void extendOptionsMenu (juce::PopupMenu&);

    //==========================================================================
    // The entrance: the three groups (toolbar; analyser with graph; band
    // panel) fade in and rise into place one after the other, once after the
    // editor is made.  Frames come from the display's vertical blank.
    struct EntranceAnimation
    {
        enum State { done = 0, armed = 1, running = 2 };

        float staggerMs = 40.0f;
        float durationMs = 280.0f;
        float risePx = 8.0f;
        int state = done;
        int elementCount = 1;
        float elapsedMs = 0.0f;
        double lastFrameSeconds = -1.0;

        // Armed: everything transparent and low until the first frame.
        void arm (int groups);

        // One frame at `timestampSeconds` while the editor shows: the first
        // starts the clock, later ones advance it by the time since the
        // previous frame, clamped to 50 ms so a stall cannot skip the
        // animation.  Ends it once the last group has arrived.
        void advanceFrame (double timestampSeconds);

        // The editor is not showing: the next frame counts as a first one.
        void pause() noexcept { lastFrameSeconds = -1.0; }

        void finish() noexcept { state = done; }

        // When the animation ends, in ms of accumulated frame time.
        float endMs() const noexcept;

        // Group k's progress 0..1 and how far below its place it sits.
        float groupProgress (int group) const noexcept;
        float groupOffset (int group) const noexcept { return (1.0f - groupProgress (group)) * risePx; }

        // The backdrop's opacity: it fades in over the later part of the run.
        float backdropOpacity() const noexcept;
    };

    const EntranceAnimation& getEntrance() const noexcept { return entrance; }

    // The vertical-blank callback: advances the entrance while the editor shows.
    void advanceEntranceAnimation (double timestampSeconds);

    // Applies the entrance's current state to the animated views.
    void updateEntranceAnimation();

    // Finishes an entrance whose frames stopped coming: once the editor has
    // been showing for stallLimitMs (at `nowMs`, the high-resolution
    // millisecond counter) without a frame advancing it, the views are shown
    // in place.  Some hosts (and virtual displays) deliver no vertical blank
    // at all; without this the editor would stay blank.  Returns whether it
    // finished the entrance.  Called by the housekeeping timer.
    bool finishStalledEntrance (double nowMs);
    static constexpr double entranceStallLimitMs = 1000.0;

    //==========================================================================
    // The backdrop behind the analyser and the graph, rendered once per
    // content rectangle, pixel scale and graph range into an image at
    // physical resolution; every other paint only draws that image.

    // Draws one backdrop into `g`, whose origin is the content's top-left.
    void renderBackdrop (juce::Graphics& g, int width, int height) const;

    // Renders the cached image for content rectangle `content` at pixel
    // scale `scale`, or drops it when the rectangle is empty.
    void updateBackdropCache (juce::Rectangle<int> content, float scale);

    const juce::Image& getBackdropImage() const noexcept { return backdropCache.image; }
    float getBackdropScale() const noexcept { return backdropCache.scale; }
    int getBackdropRenderCount() const noexcept { return backdropCache.renders; }

    // How many times the editor has been painted (once for each of the
    // window's repaints, whatever the number of its rectangles).
    int getWindowPaintCount() const noexcept { return windowPaints; }

    //==========================================================================
    // While the window cannot be seen (a host that closes it by unmapping its
    // own window, a minimised window) the views that paint on their own timers
    // are paused: the analyser keeps draining its taps but analyses and paints
    // nothing, the graph and the output meter repaint nothing.  Checked every
    // housekeeping tick, when the editor is shown, hidden or moved to another
    // window, and when a paint arrives while paused (the window exposed again).
    bool areViewsPaused() const noexcept { return viewsPaused; }
    void updateViewability();

    // A resize does not render the backdrop on every step: paints stretch the
    // previous image until the content area has held still this long, then
    // it is rendered once for the new size.  (At the largest size on a 2x
    // display one render takes the better part of a second.)
    static constexpr double backdropResizeSettleMs = 100.0;

    //==========================================================================
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    // The backdrop's cached image and what it was rendered for.
    struct BackdropCache
    {
        juce::Image image;
        juce::Point<int> contentOrigin;
        int contentWidth = 0, contentHeight = 0;
        float scale = 1.0f;
        float curveRange = 0.0f;

        juce::Rectangle<int> lastSeenContent;  // the area the last paint saw
        double lastAreaChangeMs = 0.0;         // when that area last changed
        bool rebuildPending = false;           // a repaint to render it is on its way
        int renders = 0;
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
    void handleAnalyzerTapChanged (float value);

    void fillShortcuts();
    void scheduleBackdropRebuild (double afterMs);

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
    int windowPaints = 0;
    bool viewsPaused = false;
    bool viewabilityCheckPosted = false;
    EntranceAnimation entrance;
    double entranceWatchMs = -1.0;  // last frame, or when first seen showing; -1 while hidden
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
