/*
 * Builds the plug-in window: it creates the toolbar, analyser, EQ graph and band panel, wires
 * their callbacks to each other and to the processor, and restores the window size and the band
 * panel's placement from a copy of the processor's state. One interface scale from computeLayout
 * drives every layout step, and each change of size or placement is written back through
 * setEditorViewProperties. A 200 ms housekeeping timer keeps the selected band, the listened band,
 * the sample rates and the display options in line with the parameters, and also watches whether
 * the window can be seen. A separate poll object drives the update notice shown in the toolbar
 * row.
 */
#include "editor/PluginEditor.h"

#include "toolkit/ComponentImageCache.h"
#include "toolkit/SharedSettingsFile.h"
#include "toolkit/Theme.h"
#include "toolkit/WindowVisibility.h"

#include <cmath>

namespace
{
    // Clamp that lets the lower bound win when the range is empty.
    int clampLowerWins (int value, int lower, int upper) noexcept
    {
        // jmin runs first and jmax last, so an empty range returns the lower bound instead of
        // failing. For example, value 50 with lower 12 and upper 0 gives jmin(0, 50) = 0, then
        // jmax(12, 0) = 12.
        return juce::jmax (lower, juce::jmin (upper, value));
    }

    // The running version as the build names it.
   #ifdef JucePlugin_VersionString
    constexpr const char* runningVersion = JucePlugin_VersionString;
   #else
    // Used only when the build defines no version string macro.
    constexpr const char* runningVersion = "1.3.0";
   #endif
}

//==============================================================================
ZentrelAudioProcessorEditor::ZentrelAudioProcessorEditor (ZentrelAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p),
      parameterTable (buildUiParameterTable (p.parameters)),
      initialSampleRate (p.getInternalSampleRate() > 0.0 ? p.getInternalSampleRate() : 44100.0),
      toolbar (p, p.parameters, parameterTable),
      analyzer (&p.postAnalyserFifo, &p.preAnalyserFifo, p.getSampleRate() > 0.0 ? p.getSampleRate() : 44100.0),
      curve (p.parameters, parameterTable, p.undoManager, initialSampleRate),
      bandPanel (p.parameters, parameterTable, &p.undoManager)
{
    // Tooltips follow the user's setting (on when the setting or the file is absent).
    uiOptions.owner = this;
    uiOptions.tooltipDelayMs = 700;
    uiOptions.settings = loom3::ui::detail::SharedSettingsFile::getShared();
    // Tooltips are on when there is no shared settings file, or when the file asks for them.
    uiOptions.setTooltipsEnabled (uiOptions.settings == nullptr || uiOptions.settings->getShowTooltips());

    // Each vertical-blank callback advances the entrance animation with the frame timestamp.
    vblank = loom3::compat::VBlankAttachment (this, [this] (double t) { advanceEntranceAnimation (t); });

    // Every pixel is painted (the backdrop or the window background under
    // everything), so nothing behind the editor need be drawn or cleared.
    setOpaque (true);

    // The look-and-feel is set only if it is not already ours; the destructor resets it only while
    // it is still ours.
    if (&getLookAndFeel() != &lookAndFeel)
        setLookAndFeel (&lookAndFeel);

    // The state's properties, copied once under the processor's lock (a host
    // may load a state on another thread at any time).
    const auto stateProperties = audioProcessor.copyStateProperties();

    // Stored size.  A state written before the marker existed with a size no
    // larger than the old compact view opens once at the default size.
    auto width = zentrel::ui::getStateInt (stateProperties, ViewPropertyIds::uiWidth, defaultWidth);
    auto height = zentrel::ui::getStateInt (stateProperties, ViewPropertyIds::uiHeight, defaultHeight);

    // A missing or zero marker together with a size within 960x560 marks a state from the old
    // compact view. For example, a stored 900x500 with no marker opens at 1200x720, while the same
    // size with marker 1 is kept.
    if (zentrel::ui::getStateInt (stateProperties, ViewPropertyIds::compactViewRevision, 0) <= 0 && width <= 960 && height <= 560)
    {
        width = defaultWidth;
        height = defaultHeight;
    }

    // Writing the marker straight away means the compact-size reset happens at most once for a
    // given state.
    audioProcessor.setEditorViewProperties (this, { { ViewPropertyIds::compactViewRevision, 1 } });

    addAndMakeVisible (toolbar);
    addAndMakeVisible (analyzer);
    addAndMakeVisible (curve);
    addAndMakeVisible (bandPanel);

    curve.onBandSelected = [this] (int band) { handleBandSelected (band); };
    bandPanel.onSoloChanged = [this] (int band) { handleSoloChanged (band); };
    bandPanel.getSoloBand = [this] { return getSoloBand(); };
    bandPanel.onLayoutChanged = [this] { handleBandPanelLayoutChanged(); };
    bandPanel.onRelayoutRequest = [this] { handleBandPanelRelayout(); };

    // The plate's placement.
    panelPlacement.pinned = zentrel::ui::getStateBool (stateProperties, ViewPropertyIds::panelPinned);
    // A void property gives the fallback, a non-finite value gives the fallback, and anything else
    // is clamped to 0..1. For example, a stored 1.4 reads as 1.0 and a NaN reads as the fallback.
    const auto readFraction = [&stateProperties] (const juce::Identifier& name, float fallback)
    {
        const auto& stored = stateProperties.getProperty (name);
        const auto value = stored.isVoid() ? (double) fallback : (double) stored;
        return std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, (float) value) : fallback;
    };

    panelPlacement.fractionX = readFraction (ViewPropertyIds::panelX, 0.5f);
    // The defaults centre the plate horizontally and put it at the bottom of the free area.
    // handlePlateMoved uses the same values when a span is zero.
    panelPlacement.fractionY = readFraction (ViewPropertyIds::panelY, 1.0f);

    // From here on the state describes this window's plate, also after a
    // snapshot, preset or project replaces it.
    audioProcessor.setEditorViewProperties (this, { { ViewPropertyIds::panelPinned, panelPlacement.pinned },
                                                    { ViewPropertyIds::panelX, (double) panelPlacement.fractionX },
                                                    { ViewPropertyIds::panelY, (double) panelPlacement.fractionY } });

    bandPanel.onPlateMoved = [this] (juce::Point<int> wanted) { handlePlateMoved (wanted); };
    bandPanel.onPlateUnpinned = [this] { handlePlateUnpinned(); };
    bandPanel.onCloseRequested = [this] { handleBandPanelClosed(); };
    curve.onBandRemoved = [this] (int band) { handleBandRemoved (band); };
    toolbar.onStateReplaced = [this] { handleStateReplaced(); };
    toolbar.onDisplaySettingsChanged = [this] { handleDisplaySettingsChanged(); };
    toolbar.onBuildOptionsMenu = [this] (juce::PopupMenu& menu) { extendOptionsMenu (menu); };

    fillShortcuts();
    setWantsKeyboardFocus (true);

    curve.dynamicGainForBand = [this] (int band) { return getBandDynamicGain (band); };
    // Undo and redo act on finished edits: a scrub, knob drag or wheel run
    // still open in the band panel ends first.
    curve.beforeUndoOrRedo = [this] { bandPanel.cancelInteractions(); };
    // Undo history is guarded by the processor's state lock, which is the same lock that
    // copyStateProperties reads under.
    curve.setUndoHistoryLock (p.getStateLock());

    // The band selection and display options are set before the timer starts, so the first tick
    // finds consistent state.
    selectFirstActiveBand();
    applyDisplaySettings();
    startTimer (housekeepingIntervalMs);

    if (auto* tap = audioProcessor.parameters.getParameter (ParameterIds::analyzerPrePost))
    {
        analyzerTapAttachment = std::make_unique<juce::ParameterAttachment> (
            *tap, [this] (float value) { handleAnalyzerTapChanged (value); }, nullptr);
        // Pushes the parameter's current value at once, so the analyser's main tap matches it
        // before any change arrives.
        analyzerTapAttachment->sendInitialUpdate();
    }

    // The band panel is shown from an image for the editor's whole life: it
    // lies over the graph, whose strips are repainted under it many times a
    // second, and its knobs and text then cost only a blend of their pixels.
    bandPanel.setCachedComponentImage (new loom3::ui::ComponentImageCache (bandPanel));

    // The three groups start transparent and low, before the first frame.
    entrance.arm (3);
    // Applies the armed state right away, so the three groups start hidden and low.
    updateEntranceAnimation();

    // The update notice: the process-wide checker is told what to ask for
    // before the first poll; the notice sits above the toolbar.
    updateChecker = corvell::updates::Checker::getShared();
    // The checker is configured before the first refreshUpdateNotice and before the poll starts,
    // so both query a configured checker.
    updateChecker->configure (corvell::updates::productIdentifier, runningVersion, corvell::updates::serviceEndpoint);
    updateNotice.onDownload = [this] { downloadUpdate(); };
    updateNotice.onDismiss = [this] { dismissUpdate(); };
    addChildComponent (updateNotice);
    refreshUpdateNotice();
    updatePoll.start();

    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    // setSize comes last because it triggers resized, which lays out every view and writes the
    // size back, clamped. For example, a stored 3000x300 becomes 2400x420.
    setSize (juce::jlimit (minWidth, maxWidth, width), juce::jlimit (minHeight, maxHeight, height));
}

ZentrelAudioProcessorEditor::~ZentrelAudioProcessorEditor()
{
    // Both timers stop first, so no tick reaches members while they are being taken down.
    stopTimer();
    updatePoll.stop();

    // Whatever a view still holds open (a drag, an edit) is ended while the
    // views are all still here, so no parameter gesture outlives the window.
    curve.cancelInteraction();
    // Ending interactions here, while both views still exist, closes any open parameter gesture.
    bandPanel.cancelInteractions();

    audioProcessor.releaseEditorView (this);

    if (&getLookAndFeel() == &lookAndFeel)
        setLookAndFeel (nullptr);

    // These members are cleared explicitly in this order, before the automatic reverse-order
    // destruction runs.
    vblank = {};
    backdropCache = {};
    shortcutSheet.reset();
    shortcuts.entries.clear();
    analyzerTapAttachment.reset();
    // The members go in reverse order: the update poll, the notice and the
    // checker first, then the tooltip options, the four views, the renderer
    // choice and the look-and-feel.
}

//==============================================================================
ZentrelAudioProcessorEditor::Layout ZentrelAudioProcessorEditor::computeLayout() const
{
    const auto width = getWidth();
    const auto height = getHeight();

    // The scale is the smaller of the two axis ratios against 1200x720, clamped to 1..1.75. For
    // example, 1800x1080 gives 1.5 and a 66 px toolbar. At 760x420 the ratio 0.58 rises to 1.0 and
    // the toolbar is 44 px. At 2400x1400 the ratio 1.94 is capped at 1.75 and the toolbar is 77
    // px.
    auto s = juce::jmin ((float) height / (float) defaultHeight, (float) width / (float) defaultWidth);
    s = juce::jlimit (1.0f, 1.75f, s);

    // The toolbar never exceeds the editor's height, so the content height cannot go negative.
    const auto toolbarHeight = juce::jmin (height, juce::roundToInt (44.0f * s));

    Layout layout;
    layout.toolbar = { 0, 0, width, toolbarHeight };
    layout.content = { 0, toolbarHeight, width, height - toolbarHeight };
    layout.scale = s;
    return layout;
}

void ZentrelAudioProcessorEditor::resized()
{
    const auto layout = computeLayout();
    // computeLayout already returns at least 1; this floor keeps the scale passed on positive
    // anyway.
    const auto s = juce::jmax (layout.scale, 0.05f);

    lookAndFeel.uiScale = s;
    toolbar.setScale (s);
    bandPanel.setScale (s);

    // Scales are set before bounds, so each child lays out at the new scale. The band panel comes
    // after the graph because it reads the graph's node positions. The notice comes after the
    // toolbar because it reads the toolbar's chip positions.
    toolbar.setBounds (layout.toolbar);
    analyzer.setBounds (layout.content);
    curve.setBounds (layout.content);

    layoutBandPanel();
    layoutUpdateNotice (layout);
    storeEditorSize();
}

void ZentrelAudioProcessorEditor::layoutBandPanel()
{
    const auto band = bandPanel.getSelectedBand();

    if (band < 0)
    {
        bandPanel.setVisible (false);
        return;
    }

    const auto layout = computeLayout();
    const auto c = layout.content;

    // When the content is under 100 px on either side, the panel keeps its previous bounds and
    // visibility.
    if (c.getWidth() < 100 || c.getHeight() < 100)
        return;

    bandPanel.setVisible (true);

    // The plate does not move under the user's hands.
    if (bandPanel.isInteracting() && c.contains (bandPanel.getBounds()))
        return;

    // At scale 1 with 1200x676 content at y 44, this gives m = 12, freeX = 12, freeY = 56, freeW =
    // 1176, freeH = 652 - 18 = 634, pw = 416 and ph = 128. The 18 px reserves a strip at the
    // bottom of the content.
    const auto s = layout.scale;
    const auto m = juce::roundToInt (12.0f * s);
    const auto freeX = c.getX() + m;
    const auto freeY = c.getY() + m;
    const auto freeW = juce::jmax (0, c.getWidth() - 2 * m);
    const auto freeH = juce::jmax (0, juce::jmax (0, c.getHeight() - 2 * m) - juce::roundToInt (18.0f * s));
    const auto pw = juce::jmin (juce::roundToInt (416.0f * s), c.getWidth() - 2 * m);
    const auto ph = juce::roundToInt (128.0f * s);

    int x, y;

    if (panelPlacement.pinned)
    {
        // A pinned plate is placed by its stored fractions of the free span. In the example above,
        // 0.5 and 1.0 give x = 12 + 380 = 392 and y = 56 + 506 = 562.
        x = freeX + juce::roundToInt ((float) juce::jmax (0, freeW - pw) * panelPlacement.fractionX);
        y = freeY + juce::roundToInt ((float) juce::jmax (0, freeH - ph) * panelPlacement.fractionY);
    }
    else
    {
        // The same band in the same content keeps its current x, clamped into the free width.
        if (band == panelPlacement.lastBand && c == panelPlacement.lastContent)
        {
            x = clampLowerWins (bandPanel.getX(), freeX, freeX + freeW - pw);
        }
        else
        {
            // Otherwise the plate is centred under the selected node. A node at x 100 gives 100 -
            // 208 = -108, which is clamped to 12.
            const auto nodeX = curve.getSelectedBand() >= 0 ? curve.getNodePosition (curve.getSelectedBand()).x : 0.0f;
            x = clampLowerWins (juce::roundToInt ((float) curve.getX() + nodeX - (float) pw / 2.0f),
                                freeX, freeX + freeW - pw);
        }

        // An unpinned plate always sits on the bottom edge of the free area.
        y = freeY + freeH - ph;
    }

    // Remembering the band and the content lets the next call keep x instead of re-centring.
    panelPlacement.lastBand = band;
    panelPlacement.lastContent = c;
    bandPanel.setBounds (x, y, pw, ph);
}

void ZentrelAudioProcessorEditor::handlePlateMoved (juce::Point<int> wanted)
{
    const auto layout = computeLayout();
    const auto c = layout.content;
    const auto s = layout.scale;
    const auto m = juce::roundToInt (12.0f * s);
    const auto freeX = c.getX() + m;
    const auto freeY = c.getY() + m;

    // The spans are the free width and height minus the plate's current size, never below zero,
    // computed the same way as in layoutBandPanel.
    const auto spanX = juce::jmax (0, juce::jmax (0, c.getWidth() - 2 * m) - bandPanel.getWidth());
    const auto spanY = juce::jmax (0, juce::jmax (0, juce::jmax (0, c.getHeight() - 2 * m) - juce::roundToInt (18.0f * s))
                                          - bandPanel.getHeight());

    const auto x = juce::jlimit (freeX, freeX + spanX, wanted.x);
    const auto y = juce::jlimit (freeY, freeY + spanY, wanted.y);

    panelPlacement.pinned = true;
    // Fractions are stored instead of pixels, so the plate keeps its relative place across
    // resizes. For example, spanX 760 with a clamped x of 400 gives (400 - 12) / 760 ≈ 0.51.
    panelPlacement.fractionX = spanX > 0 ? (float) (x - freeX) / (float) spanX : 0.5f;
    panelPlacement.fractionY = spanY > 0 ? (float) (y - freeY) / (float) spanY : 1.0f;

    audioProcessor.setEditorViewProperties (this, { { ViewPropertyIds::panelPinned, true },
                                                    { ViewPropertyIds::panelX, (double) panelPlacement.fractionX },
                                                    { ViewPropertyIds::panelY, (double) panelPlacement.fractionY } });

    bandPanel.setBounds (x, y, bandPanel.getWidth(), bandPanel.getHeight());
}

void ZentrelAudioProcessorEditor::handlePlateUnpinned()
{
    panelPlacement.pinned = false;
    // Clearing lastBand forces the next layout to re-centre the plate under the node.
    panelPlacement.lastBand = -1;
    audioProcessor.setEditorViewProperties (this, { { ViewPropertyIds::panelPinned, false } });
    layoutBandPanel();
}

void ZentrelAudioProcessorEditor::selectFirstActiveBand()
{
    int first = -1;

    // The loop stops at the first active band; if none is active, -1 clears the selection in both
    // views.
    for (int band = 0; band < kNumBands && first < 0; ++band)
        if (isBandActiveInState (band))
            first = band;

    selectedBand = first;
    // Clearing the flag lets the timer auto-select again later.
    userClearedSelection = false;
    curve.setSelectedBand (first);
    bandPanel.setSelectedBand (first);
}

void ZentrelAudioProcessorEditor::applyDisplaySettings()
{
    // The options, read under the processor's lock (a host may be loading a
    // state on another thread meanwhile) and applied after it: this runs on
    // every housekeeping tick, so nothing is copied.
    struct Options { int curveRange, range, tilt, speed, resolution; bool showBoth, frozen; };
    // The lambda runs under the processor's lock and returns the options by value. Pushing them
    // into the views happens after the lock is released.
    const auto options = audioProcessor.readStateProperties ([] (const juce::ValueTree& state)
    {
        using zentrel::ui::getStateInt, zentrel::ui::getStateBool;
        return Options { getStateInt (state, ViewPropertyIds::dispRangeDb, 3),
                         getStateInt (state, ViewPropertyIds::anaRangeDb, 1),
                         getStateInt (state, ViewPropertyIds::anaTilt, 2),
                         getStateInt (state, ViewPropertyIds::anaSpeed, 1),
                         getStateInt (state, ViewPropertyIds::anaRes, 1),
                         getStateBool (state, ViewPropertyIds::anaShowBoth),
                         getStateBool (state, ViewPropertyIds::anaFreeze) };
    });

    // Out-of-range indices are clamped to the ends of the range table.
    const auto rangeIndex = juce::jlimit (0, (int) zentrel::ui::curveRangeOptionsDb.size() - 1, options.curveRange);
    const auto range = zentrel::ui::curveRangeOptionsDb[(size_t) rangeIndex];
    // Comparison happens before the set, so only a real change of range triggers the backdrop
    // repaint below.
    const auto rangeChanged = ! loom3::compat::approximatelyEqual (range, curve.getDisplayRange());
    curve.setDisplayRange (range);

    analyzer.setRange (juce::jlimit (0, 2, options.range));
    analyzer.setTilt (juce::jlimit (0, 3, options.tilt));
    analyzer.setSpeed (juce::jlimit (0, 2, options.speed));
    analyzer.setResolution (juce::jlimit (0, 2, options.resolution));
    analyzer.setShowBoth (options.showBoth);
    analyzer.setFrozen (options.frozen);

    // The backdrop's grid follows the range.
    if (rangeChanged)
        repaint (computeLayout().content.getIntersection (getLocalBounds()));
}

void ZentrelAudioProcessorEditor::storeEditorSize()
{
    // Zero sizes are skipped, so an editor that has not been sized yet does not overwrite the
    // stored size.
    if (getWidth() >= 1 && getHeight() >= 1)
        audioProcessor.setEditorViewProperties (this, { { ViewPropertyIds::uiWidth, getWidth() },
                                                        { ViewPropertyIds::uiHeight, getHeight() } });
}

//==============================================================================
void ZentrelAudioProcessorEditor::timerCallback()
{
    // A selected band that has become inactive moves the selection to the first active band. With
    // no selection, a band turning active is selected only if the user had not cleared the
    // selection on purpose.
    if (selectedBand >= 0 && ! isBandActiveInState (selectedBand))
    {
        selectFirstActiveBand();
    }
    else if (selectedBand < 0 && ! userClearedSelection)
    {
        for (int band = 0; band < kNumBands; ++band)
        {
            if (isBandActiveInState (band))
            {
                selectFirstActiveBand();
                break;
            }
        }
    }

    auto listened = audioProcessor.listenBand.load();

    // The compare-exchange clears the listened band only if it is still that inactive band, so a
    // newer choice made meanwhile survives.
    if (listened >= 0 && ! isBandActiveInState (listened))
        audioProcessor.listenBand.compare_exchange_strong (listened, -1);

    const auto engineRate = audioProcessor.getInternalSampleRate();

    // Only positive, changed rates are passed on. The graph follows the engine's internal rate and
    // the analyser follows the host rate.
    if (engineRate > 0.0 && ! loom3::compat::exactlyEqual (engineRate, lastEngineSampleRate))
    {
        lastEngineSampleRate = engineRate;
        curve.setSampleRate (engineRate);
    }

    const auto hostRate = audioProcessor.getSampleRate();

    if (hostRate > 0.0 && ! loom3::compat::exactlyEqual (hostRate, lastHostSampleRate))
    {
        lastHostSampleRate = hostRate;
        analyzer.sampleRate = hostRate;
    }

    toolbar.refreshPresetLabel();
    toolbar.refreshSlotSelector();

    applyDisplaySettings();

    // A running entrance that gets no frames is finished here, judged against the high-resolution
    // millisecond counter.
    finishStalledEntrance (juce::Time::getMillisecondCounterHiRes());
    updateViewability();
}

void ZentrelAudioProcessorEditor::updateViewability()
{
    // Any viewability check that was posted is satisfied by this call.
    viewabilityCheckPosted = false;
    const auto paused = ! loom3::ui::isOnScreen (*this);

    // Only a change between visible and hidden pauses or resumes the views.
    if (paused == viewsPaused)
        return;

    viewsPaused = paused;
    analyzer.setPaused (paused);
    curve.setPaused (paused);
    toolbar.setMeterPaused (paused);

    // Paused views painted nothing, so resuming repaints the whole editor.
    if (! paused)
        repaint();
}

void ZentrelAudioProcessorEditor::visibilityChanged()
{
    rendererChoice.applyOnce (*this);
    updateViewability();

    if (isVisible())
        return;

    // When hidden, any open drag or edit is ended so that no parameter gesture stays open.
    curve.cancelInteraction();

    const juce::Component::SafePointer<zentrel::ui::ControlBar> panel (&bandPanel);

    if (panel != nullptr)
        panel->cancelInteractions();
}

void ZentrelAudioProcessorEditor::parentHierarchyChanged()
{
    rendererChoice.applyOnce (*this);
    updateViewability();
}

//==============================================================================
bool ZentrelAudioProcessorEditor::isBandActiveInState (int band) const
{
    if (band < 0 || band >= kNumBands)
        return false;

    // A band counts as active when its active parameter reads above 0.5.
    return readUiValue (parameterTable.band (band, bandActive)) > 0.5f;
}

//==============================================================================
void ZentrelAudioProcessorEditor::handleBandSelected (int band)
{
    selectedBand = band;
    // A negative band from the graph means the user cleared the selection, which stops the timer
    // from choosing one.
    userClearedSelection = band < 0;
    bandPanel.setSelectedBand (band);
}

void ZentrelAudioProcessorEditor::handleBandRemoved (int band)
{
    auto expected = band;
    // Listening is cleared only when the removed band is the one being listened to.
    audioProcessor.listenBand.compare_exchange_strong (expected, -1);
}

float ZentrelAudioProcessorEditor::getBandDynamicGain (int band) const
{
    // Out-of-range bands read as 0.
    if (band < 0 || band >= kNumBands)
        return 0.0f;

    return audioProcessor.engine.bandDynamicGainDb[(size_t) band].load (std::memory_order_relaxed);
}

void ZentrelAudioProcessorEditor::handleSoloChanged (int band)
{
    // Any out-of-range band turns solo off (-1).
    audioProcessor.listenBand.exchange (band >= 0 && band < kNumBands ? band : -1);
}

int ZentrelAudioProcessorEditor::getSoloBand() const
{
    return audioProcessor.listenBand.load();
}

void ZentrelAudioProcessorEditor::handleBandPanelLayoutChanged()
{
    layoutBandPanel();
    // Unlike handleBandPanelRelayout, this also repaints the whole editor.
    repaint();
}

void ZentrelAudioProcessorEditor::handleBandPanelRelayout()
{
    layoutBandPanel();
}

void ZentrelAudioProcessorEditor::handleBandPanelClosed()
{
    selectedBand = -1;
    // Setting the flag keeps the timer from selecting a band again after the panel is closed.
    userClearedSelection = true;
    curve.setSelectedBand (-1);
    bandPanel.setSelectedBand (-1);
}

void ZentrelAudioProcessorEditor::handleStateReplaced()
{
    selectFirstActiveBand();
    applyDisplaySettings();
}

void ZentrelAudioProcessorEditor::handleDisplaySettingsChanged()
{
    applyDisplaySettings();
}

void ZentrelAudioProcessorEditor::handleAnalyzerTapChanged (float value)
{
    // Values below 0.5 make the analyser's main trace the pre-EQ tap.
    analyzer.setMainTapIsPre (value < 0.5f);
}

//==============================================================================
void ZentrelAudioProcessorEditor::refreshUpdateNotice()
{
    if (updateChecker == nullptr)
        return;

    // The notice is laid out again only when setNotice reports a change.
    if (updateNotice.setNotice (corvell::updates::computeNotice (*updateChecker)))
        layoutUpdateNotice (computeLayout());
}

void ZentrelAudioProcessorEditor::layoutUpdateNotice (const Layout& layout)
{
    const auto s = layout.scale;
    const auto R = [s] (float v) { return juce::roundToInt (v * s); };
    const auto bar = layout.toolbar;

    updateNotice.setScale (s);

    const auto width = updateNotice.getPreferredWidth();
    const auto height = juce::jmin (R (22.0f), bar.getHeight());

    // Between the preset chip and the options chip, 9 px (scaled) from the
    // options chip, as the toolbar's own controls are spaced.
    const auto toolbarOrigin = toolbar.getPosition();
    const auto optionsX = toolbarOrigin.x + toolbar.getSettingsChip().getX();
    const auto leftGroupEnd = toolbarOrigin.x + toolbar.getPresetChip().getRight() + R (9.0f);
    // At scale 1 the notice ends 9 px left of the options chip. If that would cross 9 px past the
    // preset chip, it moves to the graph's top right corner instead, 12 px from the right edge and
    // 10 px down.
    const auto noticeX = optionsX - R (9.0f) - width;

    if (noticeX >= leftGroupEnd)
    {
        updateNotice.setBounds (noticeX, bar.getCentreY() - height / 2, width, height);
    }
    else
    {
        // No room in a narrow toolbar: the notice sits at the top right of the graph.
        const auto content = layout.content;
        updateNotice.setBounds (content.getRight() - R (12.0f) - width, content.getY() + R (10.0f), width, height);
    }
}

void ZentrelAudioProcessorEditor::downloadUpdate()
{
    if (updateChecker != nullptr)
        corvell::updates::openDownloadPage (updateChecker->getInfo());
}

void ZentrelAudioProcessorEditor::dismissUpdate()
{
    if (updateChecker != nullptr)
        updateChecker->dismissLatest();

    refreshUpdateNotice();
}

void ZentrelAudioProcessorEditor::UpdatePoll::start()
{
    // The listening flag prevents a second registration; the timer is restarted either way.
    if (editor.updateChecker != nullptr && ! listening)
    {
        editor.updateChecker->addChangeListener (this);
        listening = true;
    }

    startTimer (updatePollIntervalMs);
}

void ZentrelAudioProcessorEditor::UpdatePoll::stop()
{
    // The timer stops before the listener is removed, so no tick arrives mid-teardown.
    stopTimer();

    if (listening && editor.updateChecker != nullptr)
        editor.updateChecker->removeChangeListener (this);

    listening = false;
}

void ZentrelAudioProcessorEditor::UpdatePoll::timerCallback()
{
    // The notice is refreshed on every tick, but the checker is asked to check only while the
    // editor is showing.
    editor.refreshUpdateNotice();

    if (editor.isShowing() && editor.updateChecker != nullptr)
        editor.updateChecker->checkIfDue();
}

void ZentrelAudioProcessorEditor::UpdatePoll::changeListenerCallback (juce::ChangeBroadcaster*)
{
    editor.refreshUpdateNotice();
}
