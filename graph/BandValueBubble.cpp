/*
 * A popup card with three caption-and-editor rows for typing exact values for one band.
 * showForBand reads the band's current values from the UiParameterTable, fills the editors,
 * chooses each row's parser and parameter suffix according to whether the band is a pass shape,
 * and records each row's text at open. It then places the card next to the node and gives FREQ the
 * keyboard through TypingFocus. Enter, from an editor or keyPressed, runs applyEdits, which parses
 * only the changed rows and either marks the rejected ones or writes every change as one undo
 * transaction. setFieldInvalid is shared by applyEdits and the editors' text callbacks, so the
 * outline, the description and the "!" marker stay in step.
 */
#include "graph/BandValueBubble.h"

#include "graph/BandCommands.h"
#include "graph/EqCurve.h"
#include "graph/ValueText.h"
#include "toolkit/Fonts.h"
#include "toolkit/JuceCompat.h"
#include "toolkit/Utf8Text.h"
#include "toolkit/Theme.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace zentrel::ui
{
    namespace
    {
        // Outline and "!" colour of a field whose text was rejected.
        const juce::Colour invalidOutline { 0xffff806a };

        juce::Font captionFont()  { return loom3::ui::makeFont (10.0f, false).withExtraKerningFactor (0.06f); }
        juce::Font titleFont()    { return loom3::ui::makeFont (11.0f, false).withExtraKerningFactor (0.06f); }
    }

    const char* const BandValueBubble::invalidDraftDescription =
        "Invalid value or unit. Correct the draft, or press Escape to cancel.";

    BandValueBubble::BandValueBubble (juce::AudioProcessorValueTreeState& p, const UiParameterTable& t, juce::UndoManager* u)
        : parameters (p), table (t), undoManager (u)
    {
        setTooltip (loom3::ui::utf8 ("BAND VALUES \xe2\x80\x94 type exact numbers; Tab cycles the fields, Enter applies, "
                                         "Esc cancels; FREQ accepts \"1k\" and note names like A4"));

        for (auto& field : fields)
        {
            field.caption.setJustificationType (juce::Justification::centredRight);
            field.caption.setColour (juce::Label::textColourId, theme::textMuted);
            field.caption.setFont (captionFont());
            field.caption.setInterceptsMouseClicks (false, false);
            addAndMakeVisible (field.caption);

            auto& editor = field.editor;
            editor.setFont (loom3::ui::makeFont (14.0f, true));
            editor.setJustification (juce::Justification::centredLeft);
            editor.setSelectAllWhenFocused (true);
            editor.setColour (juce::TextEditor::backgroundColourId, theme::controlBackground);
            editor.setColour (juce::TextEditor::textColourId, theme::textPrimary);
            editor.setColour (juce::TextEditor::outlineColourId, theme::outline);
            editor.setColour (juce::TextEditor::focusedOutlineColourId, theme::accentFill.withAlpha ((juce::uint8) 178));
            editor.setColour (juce::TextEditor::highlightColourId, theme::accentFill.withAlpha ((juce::uint8) 71));
            editor.setIndents (6, 2);

            // The editor callbacks hold a SafePointer, so they do nothing once the bubble has been
            // deleted.
            juce::Component::SafePointer<BandValueBubble> safeThis (this);
            editor.onReturnKey = [safeThis] { if (safeThis != nullptr) safeThis->applyEdits(); };
            editor.onEscapeKey = [safeThis] { if (safeThis != nullptr) safeThis->dismiss(); };
            // The field is captured by reference, which stays valid because fields is a member
            // array. The error mark clears on the first keystroke after a rejection.
            editor.onTextChange = [safeThis, &field]
            {
                if (safeThis != nullptr && field.invalid)
                    safeThis->setFieldInvalid (field, false);
            };
            addAndMakeVisible (editor);
        }

        setSize (bubbleWidth, bubbleHeight);
    }

    BandValueBubble::~BandValueBubble() = default;

    void BandValueBubble::setSampleRate (double rate)
    {
        // Non-positive rates are ignored, so the previous rate, 48000 at first, stays in use.
        if (rate > 0.0)
            sampleRate = rate;
    }

    void BandValueBubble::showForBand (int newBand, juce::Point<float> anchor, juce::Rectangle<float> area)
    {
        // The band is stored as given; only the row used for reading is clamped, and applyEdits
        // checks the range again.
        band = newBand;
        const auto row = juce::jlimit (0, kNumBands - 1, newBand);
        const auto read = [this, row] (BandParameterIndex index) { return readUiValue (table.band (row, index)); };

        typeAtOpen = juce::jlimit (0, 5, truncateRawValue (read (bandType)));
        // Pass shapes show SLOPE in the third row and every other type shows Q. The parser and the
        // parameter suffix below follow the same choice.
        const auto isPass = typeAtOpen == filterHighPass || typeAtOpen == filterLowPass;

        fields[0].caption.setText ("FREQ", juce::dontSendNotification);
        fields[1].caption.setText ("GAIN", juce::dontSendNotification);
        fields[2].caption.setText (isPass ? "SLOPE" : "Q", juce::dontSendNotification);

        for (auto& field : fields)
        {
            setFieldInvalid (field, false);
            // Clears any error left from an earlier opening and limits each draft to 32
            // characters.
            field.editor.setInputRestrictions (32);
        }

        fields[0].editor.setText (formatFrequency (read (bandFreq)), false);
        fields[1].editor.setText (formatOneDecimal (read (bandGain)), false);
        // The stored slope is truncated, clamped to 0..4 and shown as the matching entry of
        // slopeDbPerOctave.
        fields[2].editor.setText (isPass ? juce::String (slopeDbPerOctave[(size_t) juce::jlimit (0, 4, truncateRawValue (read (bandSlope)))])
                                         : formatTwoDecimals (read (bandQ)),
                                  false);

        fields[0].parse = parseFrequency;
        fields[1].parse = parseGain;
        fields[2].parse = isPass ? parseSlope : parsePositive;
        // These suffixes build the parameter ids in applyEdits, where "freq" also selects the
        // frequency ceiling.
        fields[0].parameterSuffix = "freq";
        fields[1].parameterSuffix = "gain";
        fields[2].parameterSuffix = isPass ? "slope" : "q";

        // Captured after setText, so an untouched row compares equal in applyEdits and is skipped.
        for (auto& field : fields)
            field.textAtOpen = field.editor.getText();

        const auto w = (float) bubbleWidth, h = (float) bubbleHeight;
        // The card goes 16 px right of the anchor, or flips to the left when it would cross the
        // area's right edge less 4 px. It is then held inside the area with a 4 px margin, and the
        // left edge wins when the area is narrower than the card. Example: anchor.x 500 in area
        // 0..600: 516 + 208 > 596, so x = 500 - 208 - 16 = 276.
        auto x0 = anchor.x + 16.0f;
        if (x0 + w > area.getRight() - 4.0f)
            x0 = anchor.x - w - 16.0f;
        const auto x = x0 < area.getX() + 4.0f ? area.getX() + 4.0f
                                                : juce::jmin (x0, juce::jmax (area.getRight() - w - 4.0f, area.getX() + 4.0f));
        // The card sits 12 px above the anchor, clamped the same way. Example: anchor.y 100 with
        // the area top at 0 gives y0 = 100 - 136 - 12 = -48, which becomes y = 4.
        const auto y0 = anchor.y - h - 12.0f;
        const auto y = y0 < area.getY() + 4.0f ? area.getY() + 4.0f
                                                : juce::jmin (y0, juce::jmax (area.getBottom() - h - 4.0f, area.getY() + 4.0f));
        setBounds (juce::roundToInt (x), juce::roundToInt (y), bubbleWidth, bubbleHeight);

        setVisible (true);
        toFront (false);

        // FREQ takes the keyboard, and keeps it when the window only gets the
        // keyboard focus after this (the host had it).
        typingFocus.reset();
        // The previous TypingFocus is destroyed before the new one is made, so the two never
        // coexist.
        typingFocus = std::make_unique<loom3::ui::TypingFocus> (*this, &fields[0].editor);
        repaint();
    }

    void BandValueBubble::dismiss()
    {
        if (! isVisible())
            return;

        // Focus is checked before hiding, because hiding the bubble drops the focus of its
        // editors.
        const auto hadFocus = hasKeyboardFocus (true);
        setVisible (false);

        if (auto* parent = getParentComponent(); hadFocus && parent != nullptr && parent->getWantsKeyboardFocus())
            parent->grabKeyboardFocus();
    }

    bool BandValueBubble::applyEdits()
    {
        // The band must still be in range, active and of the type it had at open. Otherwise the
        // open parsers and suffixes may no longer fit the band, so nothing is applied and the
        // bubble just closes.
        const auto bandIsUnchanged = [this]
        {
            if (band < 0 || band >= kNumBands)
                return false;

            const auto* active = table.band (band, bandActive);
            return active != nullptr && readUiValue (active) > 0.5f
                && juce::jlimit (0, 5, truncateRawValue (readUiValue (table.band (band, bandType)))) == typeAtOpen;
        };

        struct Edit { juce::RangedAudioParameter* parameter; float value; };
        // Edits are collected first and written only after every changed row has parsed, so one
        // bad row blocks all three.
        std::array<Edit, 3> edits {};
        size_t editCount = 0;
        Field* firstInvalid = nullptr;

        if (bandIsUnchanged())
        {
            for (auto& field : fields)
            {
                if (! field.parse || field.parameterSuffix == nullptr || field.editor.getText() == field.textAtOpen)
                    continue;

                auto* parameter = parameters.getParameter (makeBandParameterId (band, field.parameterSuffix));
                if (parameter == nullptr)
                    continue;

                // NaN is passed as the fallback, so a failed parse shows up as a non-finite
                // result.
                const auto parsed = field.parse (field.editor.getText(), std::numeric_limits<double>::quiet_NaN());
                if (! std::isfinite (parsed))
                {
                    setFieldInvalid (field, true);
                    if (firstInvalid == nullptr)
                        firstInvalid = &field;
                    continue;
                }

                const auto& range = parameter->getNormalisableRange();
                // The parameter's current plain value, clamped and snapped to its range, so the
                // typed value is compared against what the parameter actually holds.
                const auto current = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue())));
                auto v = parsed;
                if (std::strcmp (field.parameterSuffix, "freq") == 0)
                    v = clampEditFrequency (v, sampleRate);

                // The value is clamped to the parameter's range and kept only if it differs from
                // the current one, so retyping the same number adds no undo step.
                const auto value = juce::jlimit (range.start, range.end, (float) v);
                if (! loom3::compat::approximatelyEqual (value, current))
                    edits[editCount++] = { parameter, value };
            }

            if (firstInvalid != nullptr)
            {
                // The first rejected row gets the keyboard, and the result is false with no
                // parameter written.
                if (! firstInvalid->editor.hasKeyboardFocus (false))
                    firstInvalid->editor.grabKeyboardFocus();
                repaint();
                return false;
            }

            if (editCount > 0 && undoManager != nullptr)
            {
                // Values still pending belong to the edit before this one.
                juce::ignoreUnused (parameters.copyState());
                // One transaction groups up to three parameter changes, and it is opened only when
                // there is something to write and an undo manager exists.
                undoManager->beginNewTransaction (transactionNames::editBandValues);
            }

            for (size_t i = 0; i < editCount; ++i)
            {
                auto* parameter = edits[i].parameter;
                const auto& range = parameter->getNormalisableRange();
                // Each write is wrapped in its own gesture and snapped again before it is
                // normalised to 0..1.
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (edits[i].value)));
                parameter->endChangeGesture();
            }
        }

        // The bubble closes after a successful apply and also when the band changed meanwhile.
        dismiss();
        return true;
    }

    void BandValueBubble::setFieldInvalid (Field& field, bool invalid)
    {
        field.invalid = invalid;
        field.editor.setColour (juce::TextEditor::outlineColourId, invalid ? invalidOutline : theme::outline);
        field.editor.setColour (juce::TextEditor::focusedOutlineColourId,
                                invalid ? invalidOutline : theme::accentFill.withAlpha ((juce::uint8) 178));
        // A rejected field carries the error text as its accessible description, and an accepted
        // one carries an empty string.
        field.editor.setDescription (invalid ? invalidDraftDescription : "");
        repaint();
    }

    int BandValueBubble::focusedRow() const
    {
        const auto* focused = juce::Component::getCurrentlyFocusedComponent();

        for (size_t i = 0; i < fields.size(); ++i)
            if (focused != nullptr && (focused == &fields[i].editor || fields[i].editor.isParentOf (focused)))
                return (int) i;

        // With no editor focused the result is row 0, so Tab then moves to GAIN.
        return 0;
    }

    bool BandValueBubble::keyPressed (const juce::KeyPress& key)
    {
        if (key.getKeyCode() == juce::KeyPress::tabKey)
        {
            // Adding 3 keeps the modulo non-negative: Shift+Tab from row 0 gives (0 - 1 + 3) % 3 =
            // 2.
            const auto next = (focusedRow() + (key.getModifiers().isShiftDown() ? -1 : 1) + 3) % 3;
            fields[(size_t) next].editor.grabKeyboardFocus();
            return true;
        }

        if (key.getKeyCode() == juce::KeyPress::escapeKey)
        {
            dismiss();
            return true;
        }

        if (key.getKeyCode() == juce::KeyPress::returnKey)
        {
            applyEdits();
            return true;
        }

        return false;
    }

    void BandValueBubble::resized()
    {
        const auto W = getWidth(), H = getHeight();
        // There are 12 px side margins, a caption up to 48 px, a gap up to 6 px, and the rest goes
        // to the editor. At 208 px: a = 184, cw = 48, g = 6, ew = 130.
        const auto a = juce::jmax (0, W - 24);
        const auto cw = juce::jmin (a, 48);
        const auto g = juce::jmin (a - cw, 6);
        const auto ew = a - cw - g;

        // Vertically there is a 10 px top margin and up to 20 px for the title, then rows up to 28
        // px with 4 px gaps. At 136 px the rows start at 30, 62 and 94, and d ends at 0.
        auto d = juce::jmax (0, H - 20);
        const auto t = juce::jmin (d, 20);
        d -= t;
        auto y = 10 + t;

        for (auto& field : fields)
        {
            const auto h = juce::jmin (d, 28);
            field.caption.setBounds (12, y, cw, h);
            field.editor.setBounds (12 + cw + g, y, ew, h);
            const auto step = h + juce::jmin (d - h, 4);
            y += step;
            d -= step;
        }
    }

    void BandValueBubble::paint (juce::Graphics& g)
    {
        const auto W = (float) getWidth(), H = (float) getHeight();
        const juce::Rectangle<float> card (0.5f, 0.5f, juce::jmax (0.0f, W - 1.0f), juce::jmax (0.0f, H - 1.0f));

        g.setColour (theme::popupBackground.withAlpha ((juce::uint8) 245));
        g.fillRoundedRectangle (card, 6.0f);
        g.setColour (theme::outline.withAlpha ((juce::uint8) 230));
        g.drawRoundedRectangle (card, 6.0f, 1.0f);

        // The title number is the band's position among the active bands, and its dot colour
        // cycles through six palette entries.
        const auto n = 1 + countActiveBandsBefore (table, juce::jlimit (0, kNumBands - 1, band));
        // Title height is capped at 16 px and shrinks on very short cards; the dot is centred on
        // it.
        const auto th = juce::jmin (juce::jmax (0.0f, H - 16.0f), 16.0f);

        g.setColour (bandPalette[(size_t) ((n - 1) % 6)]);
        g.fillEllipse (10.0f, th / 2.0f + 5.0f, 6.0f, 6.0f);

        g.setColour (theme::textPrimary);
        g.setFont (titleFont());
        g.drawText ("BAND " + juce::String (n),
                    juce::Rectangle<float> (21.0f, 8.0f, juce::jmax (0.0f, juce::jmax (0.0f, W - 20.0f) - 11.0f), th),
                    juce::Justification::centredLeft, false);
    }

    // Drawn after the children, so the "!" appears on top of the editor it belongs to.
    void BandValueBubble::paintOverChildren (juce::Graphics& g)
    {
        // A "!" at the right end of each field whose text was rejected.
        for (auto& field : fields)
        {
            if (! field.invalid)
                continue;

            const auto box = field.editor.getBounds().toFloat();
            g.setColour (invalidOutline);
            g.setFont (loom3::ui::makeFont (12.0f, true));
            g.drawText ("!", box.withLeft (box.getRight() - 12.0f), juce::Justification::centred, true);
        }
    }
}
