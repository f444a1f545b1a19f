// The toolbar's options menu (quality, proportional Q, auto gain, mono maker,
// curve range, analyser display) and the mono-maker frequency dialog.

#include "editor/Toolbar.h"

#include "core/ParameterLayout.h"
#include "core/PluginProcessor.h"
#include "editor/DisplaySettings.h"
#include "editor/EditorDialog.h"
#include "graph/ValueText.h"

#include <cmath>

namespace zentrel::ui
{
    namespace
    {
        // Rounds to the nearest whole number for the dB labels of the curve and analyser ranges,
        // so 12.6 reads "13".
        juce::String integerText (float value)
        {
            return juce::String (juce::roundToInt (value));
        }

        // A tilt of zero or less reads "None"; a positive tilt keeps one decimal, so 4.5 reads
        // "4.5 dB/oct".
        juce::String tiltText (float dbPerOctave)
        {
            return dbPerOctave <= 0.0f ? juce::String ("None") : juce::String (dbPerOctave, 1) + " dB/oct";
        }

        // The blocks of ids that write a display setting, and the property each writes.
        struct DisplayBlock
        {
            int base;
            const char* property;
        };

        // Each block owns the 20 ids from its base. handleOptionsMenuResult stores id minus base,
        // the option's position in its list, and buildOptionsMenu ticks the entry whose position
        // equals the stored int. For example, id 302 stores analyzerRange = 2.
        constexpr DisplayBlock displayBlocks[] {
            { Toolbar::curveRangeItemBase,    DisplayProperties::curveRange },
            { Toolbar::analyzerRangeItemBase, DisplayProperties::analyzerRange },
            { Toolbar::analyzerTiltItemBase,  DisplayProperties::analyzerTilt },
            { Toolbar::analyzerSpeedItemBase, DisplayProperties::analyzerSpeed },
            { Toolbar::analyzerResItemBase,   DisplayProperties::analyzerRes }
        };

        // Shown when the dialog's text does not parse to a positive, finite frequency.
        const juce::String invalidValueText { "Invalid value or unit. The parameter is unchanged." };
    }

    // Reads the raw global value with a relaxed atomic load and rounds it, so 119.6 becomes 120.
    // Returns 0 when the table has no mono-frequency entry.
    int Toolbar::monoFrequencyRounded() const
    {
        const auto* pointer = uiParameters.global (uiGlobalMonoFreq);
        return pointer != nullptr ? juce::roundToInt (pointer->load (std::memory_order_relaxed)) : 0;
    }

    //==========================================================================
    void Toolbar::showOptionsMenu()
    {
        // The result arrives asynchronously after the menu closes, when the toolbar may already be
        // gone. The SafePointer lets the callback detect that, and withDeletionCheck dismisses the
        // menu if the toolbar is deleted.
        juce::Component::SafePointer<Toolbar> safeThis (this);
        auto menu = buildOptionsMenu();
        menu.setLookAndFeel (&getLookAndFeel());

        ownMenu.show (menu, juce::PopupMenu::Options()
                               .withTargetComponent (&settingsChip)
                               .withDeletionCheck (*this),
                     [safeThis] (int result)
                     {
                         if (safeThis == nullptr)
                             return;

                         // A result of 0 means the menu was dismissed without a choice.
                         if (result > 0)
                             safeThis->handleOptionsMenuResult (result);
                     });
    }

    juce::PopupMenu Toolbar::buildOptionsMenu()
    {
        // The ticks read a copy of the state's properties taken under the
        // processor's lock: a host may be loading a state on another thread.
        const auto tree = processor.copyStateProperties();
        juce::PopupMenu menu;

        {
            juce::PopupMenu quality;
            // The raw value is truncated to an int, and the item at that position gets the tick.
            const auto current = (int) rawGlobal (uiGlobalQuality);
            const auto& names = getQualityNames();

            for (int i = 0; i < names.size(); ++i)
                quality.addItem (qualityItemBase + i, names[i], true, i == current);

            menu.addSubMenu ("Quality", quality);
        }

        // Boolean parameters count as on above 0.5, the same threshold toggleBoolParameter uses to
        // decide which way to flip.
        menu.addItem (propQItem, "Proportional Q", true, rawGlobal (uiGlobalPropQ) > 0.5f);
        menu.addItem (autoGainItem, "Auto gain", true, rawGlobal (uiGlobalAutoGain) > 0.5f);

        const auto monoHz = monoFrequencyRounded();
        menu.addItem (monoOnItem, "Mono below " + juce::String (monoHz) + " Hz", true, rawGlobal (uiGlobalMonoOn) > 0.5f);

        {
            juce::PopupMenu frequencies;
            // Tracks whether the rounded current frequency equals one of the fixed choices. If
            // none matches, the last item shows and ticks the current value instead, e.g. "Other
            // (137 Hz)...".
            auto isChoice = false;

            for (size_t k = 0; k < monoFrequencyChoicesHz.size(); ++k)
            {
                const auto hz = monoFrequencyChoicesHz[k];
                isChoice = isChoice || hz == monoHz;
                frequencies.addItem (monoFrequencyItemBase + (int) k, juce::String (hz) + " Hz", true, hz == monoHz);
            }

            frequencies.addSeparator();

            if (isChoice)
                frequencies.addItem (monoOtherItem, "Other...", true, false);
            else
                frequencies.addItem (monoOtherItem, "Other (" + juce::String (monoHz) + " Hz)...", true, true);

            menu.addSubMenu ("Mono-maker frequency", frequencies);
        }

        menu.addSeparator();

        {
            juce::PopupMenu range;
            // Curve range is stored as an index into curveRangeOptionsDb, with the default used
            // when the property is absent.
            const auto current = getStateInt (tree, DisplayProperties::curveRange, DisplayProperties::curveRangeDefault);

            for (size_t j = 0; j < curveRangeOptionsDb.size(); ++j)
                range.addItem (curveRangeItemBase + (int) j, integerText (curveRangeOptionsDb[j]) + " dB", true, (int) j == current);

            menu.addSubMenu ("Curve range", range);
        }

        {
            juce::PopupMenu analyzer;
            analyzer.addItem (showBothItem, "Show pre and post together", true, getStateBool (tree, DisplayProperties::showBoth));
            analyzer.addItem (freezeItem, "Freeze", true, getStateBool (tree, DisplayProperties::freeze));
            analyzer.addSeparator();

            juce::PopupMenu range;
            const auto currentRange = getStateInt (tree, DisplayProperties::analyzerRange, DisplayProperties::analyzerRangeDefault);

            for (size_t j = 0; j < analyzerRangesDb.size(); ++j)
                range.addItem (analyzerRangeItemBase + (int) j, integerText (analyzerRangesDb[j]) + " dB", true, (int) j == currentRange);

            analyzer.addSubMenu ("Range", range);

            juce::PopupMenu tilt;
            const auto currentTilt = getStateInt (tree, DisplayProperties::analyzerTilt, DisplayProperties::analyzerTiltDefault);

            for (size_t j = 0; j < analyzerTiltsDbPerOctave.size(); ++j)
                tilt.addItem (analyzerTiltItemBase + (int) j, tiltText (analyzerTiltsDbPerOctave[j]), true, (int) j == currentTilt);

            analyzer.addSubMenu ("Tilt", tilt);

            juce::PopupMenu speed;
            const auto currentSpeed = getStateInt (tree, DisplayProperties::analyzerSpeed, DisplayProperties::analyzerSpeedDefault);
            // Speed and resolution have three fixed entries each, so the stored index runs from 0
            // to 2.
            const char* speedNames[] { "Slow", "Medium", "Fast" };

            for (int j = 0; j < 3; ++j)
                speed.addItem (analyzerSpeedItemBase + j, speedNames[j], true, j == currentSpeed);

            analyzer.addSubMenu ("Speed", speed);

            juce::PopupMenu resolution;
            const auto currentRes = getStateInt (tree, DisplayProperties::analyzerRes, DisplayProperties::analyzerResDefault);
            const char* resolutionNames[] { "Low (4096)", "Medium (8192)", "High (16384)" };

            for (int j = 0; j < 3; ++j)
                resolution.addItem (analyzerResItemBase + j, resolutionNames[j], true, j == currentRes);

            analyzer.addSubMenu ("Resolution", resolution);

            menu.addSubMenu ("Analyzer", analyzer);
        }

        // The editor's hook runs on every build and appends its own items after a separator.
        if (onBuildOptionsMenu)
        {
            menu.addSeparator();
            onBuildOptionsMenu (menu);
        }

        return menu;
    }

    void Toolbar::handleOptionsMenuResult (int id)
    {
        // Quality ids run from 100 to 119. id minus base is the choice index, which convertTo0to1
        // maps to the parameter's normalised value, so id 102 selects choice 2.
        if (id >= qualityItemBase && id < qualityItemBase + 20)
        {
            if (auto* quality = parameters.getParameter (ParameterIds::quality))
            {
                // Bracketing the gesture between beginOwnUndoStep and recordPendingValues makes
                // the quality change its own undo step.
                beginOwnUndoStep();
                quality->beginChangeGesture();
                quality->setValueNotifyingHost (quality->convertTo0to1 ((float) (id - qualityItemBase)));
                quality->endChangeGesture();
                recordPendingValues();
            }

            return;
        }

        // Checked after quality. Each block is 20 ids wide, so the blocks from 200 to 619 never
        // overlap one another.
        for (const auto& block : displayBlocks)
        {
            if (id >= block.base && id < block.base + 20)
            {
                setStateProperty (block.property, id - block.base);
                return;
            }
        }

        switch (id)
        {
            case propQItem:     toggleBoolParameter (ParameterIds::propQ, uiParameters.global (uiGlobalPropQ)); return;
            case autoGainItem:  toggleBoolParameter (ParameterIds::autoGain, uiParameters.global (uiGlobalAutoGain)); return;
            case monoOnItem:    toggleBoolParameter (ParameterIds::monoOn, uiParameters.global (uiGlobalMonoOn)); return;

            case showBothItem:
            case freezeItem:
            {
                // Reads the current flag from the live state under the processor's lock and writes
                // its negation, rather than trusting a value captured when the menu was built.
                const juce::Identifier property (id == showBothItem ? DisplayProperties::showBoth : DisplayProperties::freeze);
                setStateProperty (property, ! processor.readStateProperties ([&property] (const juce::ValueTree& state)
                                                                             { return getStateBool (state, property); }));
                return;
            }

            case monoOtherItem: showMonoFrequencyDialog(); return;
            default: break;
        }

        // Only ids up to the number of choices map to a frequency; any other id falls through and
        // nothing happens.
        if (id >= monoFrequencyItemBase && id < monoFrequencyItemBase + (int) monoFrequencyChoicesHz.size())
            setMonoFrequency ((float) monoFrequencyChoicesHz[(size_t) (id - monoFrequencyItemBase)]);
    }

    void Toolbar::toggleBoolParameter (const juce::String& parameterId, UiParameterTable::ValuePointer rawValue)
    {
        // Nothing happens when the parameter is missing. A null raw pointer counts as off, so the
        // toggle then turns the parameter on.
        if (parameters.getParameter (parameterId) == nullptr)
            return;

        const auto isOn = rawValue != nullptr && rawValue->load (std::memory_order_relaxed) > 0.5f;

        beginOwnUndoStep();
        // Writes the opposite real value, 0 or 1, as a single change gesture.
        setParameterAsGesture (parameterId, isOn ? 0.0f : 1.0f);
        recordPendingValues();
    }

    void Toolbar::setStateProperty (const juce::Identifier& name, const juce::var& value)
    {
        // Through the processor: under the lock its host state calls take.
        processor.setStateProperties ({ { name, value } });

        // Tells the editor to apply the new display setting.
        if (onDisplaySettingsChanged)
            onDisplaySettingsChanged();
    }

    void Toolbar::setMonoFrequency (float hz)
    {
        auto* frequency = parameters.getParameter (ParameterIds::monoFreq);
        auto* monoOn = parameters.getParameter (ParameterIds::monoOn);

        // Returns only when both parameters are missing; if either exists, that one is still set.
        if (frequency == nullptr && monoOn == nullptr)
            return;

        beginOwnUndoStep();

        // The cast gives access to the normalisable range, and a parameter that is not ranged is
        // skipped. The frequency is clamped to 20..500 Hz and then snapped, so 1000 becomes 500
        // and 5 becomes 20 before snapping.
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (frequency))
        {
            const auto& range = ranged->getNormalisableRange();
            const auto legal = range.snapToLegalValue (juce::jlimit (20.0f, 500.0f, hz));

            ranged->beginChangeGesture();
            ranged->setValueNotifyingHost (range.convertTo0to1 (legal));
            ranged->endChangeGesture();
        }

        // Choosing a frequency also switches mono on, in the same undo step.
        if (monoOn != nullptr)
        {
            monoOn->beginChangeGesture();
            monoOn->setValueNotifyingHost (1.0f);
            monoOn->endChangeGesture();
        }

        recordPendingValues();
    }

    //==========================================================================
    void Toolbar::showMonoFrequencyDialog()
    {
        // The slot holds at most one dialog, so any earlier one is destroyed before the new one is
        // built.
        monoFrequencyDialog.reset();

        auto created = std::make_unique<EditorDialog> ("Mono-maker frequency", "Sum to mono below (20 to 500 Hz):",
                                                       juce::MessageBoxIconType::NoIcon, *this);
        // Prefilled with the current rounded value, for example "120 Hz".
        created->addTextField ("hz", juce::String (monoFrequencyRounded()) + " Hz");
        created->addButton ("Set", 1, juce::KeyPress (juce::KeyPress::returnKey));
        created->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

        // openDialog calls this only while the toolbar lives and the slot still holds the dialog,
        // so dereferencing monoFrequencyDialog here is valid.
        openDialog (monoFrequencyDialog, std::move (created), [this] (int result)
        {
            // The text must be read before reset, because reset destroys the text field along with
            // the dialog.
            const auto text = monoFrequencyDialog->getTextEditorContents ("hz");
            monoFrequencyDialog->exitModalState (result);
            monoFrequencyDialog.reset();

            if (result != 1)
                return;

            // parseFrequency returns the fallback -1 when the text does not parse, which fails the
            // positive check below. Infinite and NaN results are rejected as well.
            const auto hz = parseFrequency (text, -1.0);

            if (hz > 0.0 && std::isfinite (hz))
                setMonoFrequency ((float) hz);
            else
                showWarning ("Mono-maker frequency", invalidValueText);
        });
    }
}
