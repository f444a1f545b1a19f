#pragma once

// The band edits the EQ graph makes (add, remove, toggle, nudge, reset, set one
// value, undo and redo), each inside a named undo transaction, and the graph's
// right-click menu that offers them.  Every parameter write is one change
// gesture, notifying the host.  Message thread only.

#include "graph/UiParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace zentrel::ui
{
    // Names of the undo transactions that the graph, the value bubble and the
    // band panel open; the menu's undo and redo items show them.
    namespace transactionNames
    {
        inline constexpr const char* addBand = "Add band";
        inline constexpr const char* removeBand = "Remove band";
        inline constexpr const char* moveBand = "Move band";
        inline constexpr const char* nudgeBand = "Nudge band";
        inline constexpr const char* toggleBand = "Toggle band";
        inline constexpr const char* toggleDynamic = "Toggle dynamic";
        inline constexpr const char* changeShape = "Change shape";
        inline constexpr const char* changeSlope = "Change slope";
        inline constexpr const char* changePlacement = "Change placement";
        inline constexpr const char* changeDynamicSource = "Change dynamic source";
        inline constexpr const char* resetBand = "Reset band";
        inline constexpr const char* changeGain = "Change gain";
        inline constexpr const char* changeQ = "Change Q";
        inline constexpr const char* changeDynamicRange = "Change dynamic range";
        inline constexpr const char* changeFrequency = "Change frequency";
        inline constexpr const char* changeThreshold = "Change threshold";
        inline constexpr const char* changeRange = "Change range";
        inline constexpr const char* changeAttack = "Change attack";
        inline constexpr const char* changeRelease = "Change release";
        inline constexpr const char* editBandValues = "Edit band values";
    }

    // Item IDs of the graph's context menu.
    namespace bandMenuIds
    {
        constexpr int shapeBase = 100;           // + shape index, sub-menu "Shape"
        constexpr int slopeBase = 200;           // + slope index, sub-menu "Slope"
        constexpr int placementBase = 300;       // + channel mode, sub-menu "Stereo placement"
        constexpr int toggleBand = 400;          // "Bypass band" / "Enable band"
        constexpr int toggleDynamic = 401;       // "Dynamic"
        constexpr int removeBand = 402;
        constexpr int resetBand = 403;
        constexpr int addBand = 404;             // "Add band here"
        constexpr int undo = 405;
        constexpr int redo = 406;
        constexpr int dynamicSourceBase = 500;   // 500 internal, 501 external sidechain
    }

    // `hz` kept between 10 Hz and 0.95 of the Nyquist frequency at
    // `sampleRate`: the range every dragged, nudged, added or typed frequency
    // stays in, so that the node and the filter always agree.
    double clampEditFrequency (double hz, double sampleRate) noexcept;

    // The active band nearest to `band`, trying band - d before band + d for
    // d = 1..23; -1 when no other band is active.
    int findNearestActiveBand (const UiParameterTable& table, int band) noexcept;

    // The active band `direction` places after `selected` among the active
    // bands in index order, wrapping both ways; a selection that is not among
    // them counts as the first.  -1 when no band is active.
    int stepActiveBand (const UiParameterTable& table, int selected, int direction) noexcept;

    // What the graph's band commands write.  Holds the three things every edit
    // needs; the graph keeps the selection and fires its callbacks around it.
    class BandCommands
    {
    public:
        BandCommands (juce::AudioProcessorValueTreeState& state, const UiParameterTable& table, juce::UndoManager& undo);

        // The band's parameter with the ID suffix `suffix`, or null.
        juce::RangedAudioParameter* getBandParameter (int band, const char* suffix) const;

        // One change gesture setting the parameter to `value` (in its own
        // units; a choice takes its index), clamped to its range.  Opens no
        // transaction.  A missing parameter is skipped.
        void setBandParameterValue (int band, const char* suffix, float value);

        // One change gesture setting a switch on or off.
        void setBandParameterFlag (int band, const char* suffix, bool on);

        // Records the values still pending in the parameter state under the
        // transaction they were made in, then opens the transaction `name`.
        void beginUndoTransaction (const juce::String& name);

        // Writes parameter values not yet copied into the state tree, so that
        // the undo history holds them before anything reads or moves it.
        void flushParameterState();

        // "Add band": the first free slot at `frequency` (clamped by the caller)
        // and `gain`, Q 0.707, bell, 12 dB/oct, stereo, dynamic or not, internal
        // detector, switched on; "active" is written last so the band appears
        // complete.  The slot keeps its old threshold, range and times.  Returns
        // the slot, or -1 without a transaction when all 24 are in use.
        int addBand (double frequency, float gain, bool dynamic);

        // "Remove band": switches the band's slot free; its other values stay.
        void removeBand (int band);

        // "Toggle band": flips "on".  False (and nothing) for an inactive band.
        bool toggleBand (int band);

        // "Nudge band": moves the gain by gainSteps (0.1 dB with Shift, 3 dB
        // with Cmd, else 0.5 dB), then the frequency by frequencySteps factors
        // (1.0005 with Shift, a semitone 1.0595 with Cmd, else 1.0059), clamped
        // to the edit range at `sampleRate`.  False (and nothing) when the band
        // is not active.
        bool nudgeBand (int band, int frequencySteps, int gainSteps, juce::ModifierKeys mods, double sampleRate);

        // "Reset band": gain 0, Q 0.707, stereo, not dynamic, internal
        // detector, on.  Shape, slope, frequency and the dynamic settings stay.
        void resetBand (int band);

        // "Toggle dynamic": flips "dyn".
        void toggleDynamic (int band);

        // Opens `name`, then sets one value with setBandParameterValue.
        void changeValue (const char* name, int band, const char* suffix, float value);

        // Undo or redo one transaction, with the pending values recorded first.
        bool undo();
        bool redo();

        // The lock under which the processor replaces its state tree and
        // clears the undo history.  A host may load a state on another thread
        // while the user presses undo here, and undo and redo change that
        // tree and read and move the history: they hold this lock.  Until one
        // is given the commands hold a lock of their own.
        void setHistoryLock (const juce::CriticalSection& lock) noexcept { historyLock = &lock; }
        const juce::CriticalSection& getHistoryLock() const noexcept      { return *historyLock; }

    private:
        juce::AudioProcessorValueTreeState& state;
        const UiParameterTable& table;
        juce::UndoManager& undoManager;
        const juce::CriticalSection ownHistoryLock;
        const juce::CriticalSection* historyLock = &ownHistoryLock;
    };

    // What the context menu is built for.
    struct BandMenuContext
    {
        const UiParameterTable& table;
        juce::UndoManager& undoManager;
        int band = -1;                       // node under the press, -1 for empty space
        bool offerDynamicSource = false;     // the processor has a sidechain input bus
        bool sidechainCanBeConnected = true; // false where nothing can feed that bus (the standalone program)
        const juce::CriticalSection* historyLock = nullptr;   // held while the undo and redo items read the history
    };

    // The graph's right-click menu for a band (its shape, slope, placement and
    // dynamic choices, bypass, reset, remove) or for empty space or an inactive
    // band ("Add band here"), then undo and redo with the names of their
    // transactions.  Flush the parameter state first so the names are current.
    juce::PopupMenu buildBandMenu (const BandMenuContext& context);

    // The undo and redo items' texts.
    juce::String undoMenuText (const juce::UndoManager& undoManager);
    juce::String redoMenuText (const juce::UndoManager& undoManager);
}
