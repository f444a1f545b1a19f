/*
 * Provides free helpers that clamp edit frequencies and pick active bands, plus BandCommands,
 * which writes band parameters through the value tree state as host-notifying gestures. Each
 * command first flushes pending parameter values and opens a named undo transaction, then reads
 * current values from the UiParameterTable where it needs them. buildBandMenu builds the graph's
 * context menu from the same table and reads the undo history under the optional lock. undo and
 * redo flush first, then move the history while holding historyLock.
 */
#include "graph/BandCommands.h"

#include "graph/EqCurve.h"
#include "toolkit/KeyNames.h"

#include <cmath>

namespace zentrel::ui
{
    namespace
    {
        // This is the lower bound of the edit range in Hz.
        constexpr double minimumFrequency = 10.0;

        float readBand (const UiParameterTable& table, int band, BandParameterIndex column, float fallback = 0.0f)
        {
            return readUiValue (table.band (band, column), fallback);
        }

        bool isActive (const UiParameterTable& table, int band)
        {
            // The bounds check runs first, so -1 and out-of-range indices count as inactive
            // without reaching the table.
            return band >= 0 && band < kNumBands && isBandActive (table, band);
        }

    }

    double clampEditFrequency (double hz, double sampleRate) noexcept
    {
        // At 48000 Hz the upper bound is 0.95 * 24000 = 22800 Hz. The jmax keeps the range valid
        // when the sample rate is tiny or zero, where every frequency becomes 10 Hz.
        return juce::jlimit (minimumFrequency, juce::jmax (minimumFrequency, 0.95 * sampleRate / 2.0), hz);
    }

    int findNearestActiveBand (const UiParameterTable& table, int band) noexcept
    {
        // The search widens one step at a time and tries the lower side first, so ties go down.
        // For band 5 with bands 3 and 7 active, it returns 3. The band itself is never returned.
        for (int d = 1; d < kNumBands; ++d)
        {
            if (band - d >= 0 && isActive (table, band - d))
                return band - d;
            if (band + d < kNumBands && isActive (table, band + d))
                return band + d;
        }
        return -1;
    }

    int stepActiveBand (const UiParameterTable& table, int selected, int direction) noexcept
    {
        int active[kNumBands];
        int count = 0, position = 0;

        // Position stays 0 unless the selection is found, so an inactive selection counts as the
        // first active band.
        for (int i = 0; i < kNumBands; ++i)
            if (isActive (table, i))
            {
                if (i == selected)
                    position = count;
                active[count++] = i;
            }

        if (count == 0)
            return -1;

        // The double modulo wraps negative directions, because C++ remainders keep the sign. With
        // active bands {2, 5, 9}, direction -1 from band 2 gives ((0 - 1) % 3 + 3) % 3 = 2, which
        // is band 9. Direction +1 from band 5 also gives band 9.
        return active[(((position + direction) % count) + count) % count];
    }

    //==============================================================================
    BandCommands::BandCommands (juce::AudioProcessorValueTreeState& s, const UiParameterTable& t, juce::UndoManager& u)
        : state (s), table (t), undoManager (u)
    {
    }

    juce::RangedAudioParameter* BandCommands::getBandParameter (int band, const char* suffix) const
    {
        // getParameter returns null for an ID the state does not know, which every setter checks.
        return state.getParameter (makeBandParameterId (band, suffix));
    }

    void BandCommands::setBandParameterValue (int band, const char* suffix, float value)
    {
        auto* parameter = getBandParameter (band, suffix);
        if (parameter == nullptr)
            return;

        const auto& range = parameter->getNormalisableRange();
        // The value is clamped to the range, snapped to a legal step, then normalised for the
        // host. A value above range.end is written as range.end.
        const auto v = juce::jlimit (range.start, range.end, value);
        // The begin/end bracket makes each write one gesture, so hosts record it as a single
        // automation change.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (v)));
        parameter->endChangeGesture();
    }

    void BandCommands::setBandParameterFlag (int band, const char* suffix, bool on)
    {
        auto* parameter = getBandParameter (band, suffix);
        if (parameter == nullptr)
            return;

        parameter->beginChangeGesture();
        // A switch is written straight as normalised 0 or 1, with no range conversion.
        parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
        parameter->endChangeGesture();
    }

    void BandCommands::flushParameterState()
    {
        // copyState() writes every parameter whose value changed since the
        // state's timer last ran into the tree, under the open transaction.
        juce::ignoreUnused (state.copyState());
    }

    void BandCommands::beginUndoTransaction (const juce::String& name)
    {
        flushParameterState();
        undoManager.beginNewTransaction (name);
    }

    int BandCommands::addBand (double frequency, float gain, bool dynamic)
    {
        // A full table returns before any transaction opens, so the undo history is unchanged.
        const auto band = findFreeBandSlot (table);
        if (band < 0)
            return -1;

        beginUndoTransaction (transactionNames::addBand);
        setBandParameterValue (band, "freq", (float) frequency);
        setBandParameterValue (band, "gain", gain);
        setBandParameterValue (band, "q", 0.707f);
        setBandParameterValue (band, "type", (float) filterBell);
        setBandParameterValue (band, "slope", 0.0f);
        setBandParameterValue (band, "channel", (float) channelStereo);
        setBandParameterFlag (band, "dyn", dynamic);
        setBandParameterValue (band, "dynSource", 0.0f);
        setBandParameterFlag (band, "on", true);
        setBandParameterFlag (band, "active", true);
        return band;
    }

    void BandCommands::removeBand (int band)
    {
        beginUndoTransaction (transactionNames::removeBand);
        // There is no activity check here; a missing parameter only makes the write a no-op, but
        // the transaction still opens.
        setBandParameterFlag (band, "active", false);
    }

    bool BandCommands::toggleBand (int band)
    {
        if (! isActive (table, band))
            return false;

        beginUndoTransaction (transactionNames::toggleBand);
        // The current state is read from the table, and any value above 0.5 counts as on.
        setBandParameterFlag (band, "on", ! (readBand (table, band, bandOn) > 0.5f));
        return true;
    }

    bool BandCommands::nudgeBand (int band, int frequencySteps, int gainSteps, juce::ModifierKeys mods, double sampleRate)
    {
        if (! isActive (table, band))
            return false;

        beginUndoTransaction (transactionNames::nudgeBand);

        // Shift takes precedence over Cmd when both are held.
        const auto gainStep = mods.isShiftDown() ? 0.1f : (mods.isCommandDown() ? 3.0f : 0.5f);
        const auto factor = mods.isShiftDown() ? 1.0005 : (mods.isCommandDown() ? 1.0595 : 1.0059);

        // A zero step skips its write, so only the changed value enters the transaction.
        if (gainSteps != 0)
            setBandParameterValue (band, "gain", readBand (table, band, bandGain) + (float) gainSteps * gainStep);

        if (frequencySteps != 0)
        {
            // Steps multiply, so 1000 Hz with three Cmd steps becomes 1000 * 1.0595^3, about
            // 1189.3 Hz; negative steps divide.
            const auto f = (double) readBand (table, band, bandFreq) * std::pow (factor, (double) frequencySteps);
            setBandParameterValue (band, "freq", (float) clampEditFrequency (f, sampleRate));
        }

        return true;
    }

    void BandCommands::resetBand (int band)
    {
        beginUndoTransaction (transactionNames::resetBand);
        setBandParameterValue (band, "gain", 0.0f);
        setBandParameterValue (band, "q", 0.707f);
        setBandParameterValue (band, "channel", (float) channelStereo);
        setBandParameterFlag (band, "dyn", false);
        setBandParameterValue (band, "dynSource", 0.0f);
        setBandParameterFlag (band, "on", true);
    }

    void BandCommands::toggleDynamic (int band)
    {
        beginUndoTransaction (transactionNames::toggleDynamic);
        // Unlike toggleBand, this flips "dyn" for any band index, with no activity check.
        setBandParameterFlag (band, "dyn", ! (readBand (table, band, bandDyn) > 0.5f));
    }

    void BandCommands::changeValue (const char* name, int band, const char* suffix, float value)
    {
        beginUndoTransaction (name);
        setBandParameterValue (band, suffix, value);
    }

    bool BandCommands::undo()
    {
        flushParameterState();
        // The flush happens before the lock is taken; only the history move itself is guarded.
        const juce::ScopedLock sl (*historyLock);
        return undoManager.undo();
    }

    bool BandCommands::redo()
    {
        flushParameterState();
        const juce::ScopedLock sl (*historyLock);
        return undoManager.redo();
    }

    //==============================================================================
    juce::String undoMenuText (const juce::UndoManager& undoManager)
    {
        // Three spaces separate the label from the shortcut text.
        return "Undo " + undoManager.getUndoDescription() + "   "
             + loom3::ui::keys::menuShortcut (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
    }

    juce::String redoMenuText (const juce::UndoManager& undoManager)
    {
        return "Redo " + undoManager.getRedoDescription() + "   "
             + loom3::ui::keys::menuShortcut (juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0));
    }

    juce::PopupMenu buildBandMenu (const BandMenuContext& context)
    {
        const auto& table = context.table;
        const auto band = context.band;
        juce::PopupMenu menu;

        if (isActive (table, band))
        {
            const auto typePointer = table.band (band, bandType);
            const auto type = getBandType (table, band);
            // A missing type parameter allows dynamics; otherwise the choice relies on types up to
            // filterHighShelf coming first in the type order.
            const auto canBeDynamic = typePointer == nullptr || type <= filterHighShelf;

            // The number is the band's position among active bands, not its slot. With slots 0 and
            // 4 active, band 4 is labelled "Band 2".
            menu.addSectionHeader ("Band " + juce::String (countActiveBandsBefore (table, band) + 1));

            juce::PopupMenu shapes;
            const auto& shapeNames = getFilterTypeNames();
            for (int i = 0; i < shapeNames.size(); ++i)
                shapes.addItem (bandMenuIds::shapeBase + i, shapeNames[i], true, i == type);
            menu.addSubMenu ("Shape", shapes);

            // The slope choice applies only to the pass filters, so the submenu appears only for
            // them.
            if (type == filterHighPass || type == filterLowPass)
            {
                juce::PopupMenu slopes;
                // The raw slope value is truncated to an index for the tick comparison.
                const auto slope = truncateRawValue (readBand (table, band, bandSlope));
                const auto& slopeNames = getSlopeNames();
                for (int i = 0; i < slopeNames.size(); ++i)
                    slopes.addItem (bandMenuIds::slopeBase + i, slopeNames[i], true, i == slope);
                menu.addSubMenu ("Slope", slopes);
            }

            juce::PopupMenu placements;
            const auto channel = getBandChannel (table, band);
            const auto& channelNames = getChannelModeNames();
            for (int i = 0; i < channelNames.size(); ++i)
                placements.addItem (bandMenuIds::placementBase + i, channelNames[i], true, i == channel);
            menu.addSubMenu ("Stereo placement", placements);

            menu.addSeparator();
            menu.addItem (bandMenuIds::toggleDynamic, "Dynamic", canBeDynamic, readBand (table, band, bandDyn) > 0.5f);

            if (context.offerDynamicSource)
            {
                const auto external = readBand (table, band, bandDynSource) > 0.5f;
                juce::PopupMenu sources;
                sources.addItem (bandMenuIds::dynamicSourceBase, "Internal", true, ! external);
                sources.addItem (bandMenuIds::dynamicSourceBase + 1, "External sidechain", context.sidechainCanBeConnected, external);
                // The whole submenu is disabled for shapes that cannot be dynamic.
                menu.addSubMenu ("Dynamic source", sources, canBeDynamic);
            }

            menu.addItem (bandMenuIds::toggleBand, readBand (table, band, bandOn) > 0.5f ? "Bypass band" : "Enable band");
            menu.addItem (bandMenuIds::resetBand, "Reset band");
            menu.addItem (bandMenuIds::removeBand, "Remove band   " + loom3::ui::keys::menuShortcut (loom3::ui::keys::removeKey()));
        }
        else
        {
            // This item is disabled when all slots are in use, matching addBand's -1 case.
            menu.addItem (bandMenuIds::addBand, "Add band here", findFreeBandSlot (table) >= 0);
        }

        menu.addSeparator();

        // The undo and redo descriptions and their enabled states are read together, so the lock
        // below covers both items.
        const auto addHistoryItems = [&menu, &undo = context.undoManager]
        {
            menu.addItem (bandMenuIds::undo, undoMenuText (undo), undo.canUndo());
            menu.addItem (bandMenuIds::redo, redoMenuText (undo), undo.canRedo());
        };

        if (context.historyLock != nullptr)
        {
            const juce::ScopedLock sl (*context.historyLock);
            addHistoryItems();
        }
        else
        {
            addHistoryItems();
        }

        return menu;
    }
}
