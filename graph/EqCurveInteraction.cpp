#include "graph/EqCurve.h"

#include "graph/BandValueBubble.h"
#include "graph/BandValueFeels.h"

namespace zentrel::ui
{
    namespace
    {
        // A press becomes a drag only once the framework counts it as one and
        // the pointer has also moved this far: a press held still for a while
        // counts as a drag to the framework, and must not move a node.
        constexpr int dragStartDistance = 4;

        constexpr float fineDragFactor = 0.25f;
    }

    EqCurve::~EqCurve()
    {
        stopTimer();
        wheelCoalescer.endGesture();
        endNodeDrag();
    }

    void EqCurve::cancelInteraction()
    {
        endGestures();

        if (valueBubble != nullptr && valueBubble->isVisible())
            valueBubble->dismiss();
    }

    void EqCurve::endGestures()
    {
        wheelCoalescer.endGesture();
        endNodeDrag();
        draggedBand = -1;
        dragStarted = false;
    }

    void EqCurve::undoOrRedo (bool redo)
    {
        // Undo and redo act on finished edits only: a drag or a wheel run
        // still open would otherwise go on writing after the history moved,
        // into a step of its own that has no name.  The rest of that drag
        // moves nothing.
        endGestures();

        if (beforeUndoOrRedo)
        {
            juce::Component::SafePointer<EqCurve> safeThis (this);
            beforeUndoOrRedo();

            if (safeThis == nullptr)
                return;
        }

        if (redo)
            commands.redo();
        else
            commands.undo();
    }

    //==========================================================================
    juce::RangedAudioParameter* EqCurve::getBandParameter (int band, const char* suffix) const
    {
        return commands.getBandParameter (band, suffix);
    }

    void EqCurve::setBandParameterValue (int band, const char* suffix, float value)
    {
        commands.setBandParameterValue (band, suffix, value);
    }

    void EqCurve::setBandParameterFlag (int band, const char* suffix, bool on)
    {
        commands.setBandParameterFlag (band, suffix, on);
    }

    void EqCurve::beginUndoTransaction (const juce::String& name)
    {
        commands.beginUndoTransaction (name);
    }

    void EqCurve::selectBand (int band)
    {
        selectedBand = band;

        juce::Component::SafePointer<EqCurve> safeThis (this);
        if (onBandSelected)
            onBandSelected (band);

        if (safeThis != nullptr)
            repaint();
    }

    void EqCurve::selectNextActiveBand (int direction)
    {
        const auto next = stepActiveBand (parameterTable, selectedBand, direction);
        if (next >= 0)
            selectBand (next);
    }

    int EqCurve::addBandAt (juce::Point<float> position, bool dynamic)
    {
        const auto area = getLocalBounds().toFloat();
        if (area.isEmpty())
            return -1;

        const auto frequency = clampEditFrequency (xToFrequency (position.x, area), sampleRate);
        const auto band = commands.addBand (frequency, yToGain (position.y, area), dynamic);

        if (band >= 0)
            selectBand (band);

        return band;
    }

    void EqCurve::removeBand (int band)
    {
        if (band == draggedBand)
        {
            endNodeDrag();
            draggedBand = -1;
            dragStarted = false;
        }

        const auto wasSelected = band == selectedBand;
        commands.removeBand (band);

        juce::Component::SafePointer<EqCurve> safeThis (this);
        if (onBandRemoved)
            onBandRemoved (band);

        if (safeThis == nullptr)
            return;

        if (wasSelected)
            selectBand (findNearestActiveBand (parameterTable, band));

        if (safeThis != nullptr)
            repaint();
    }

    void EqCurve::toggleBand (int band)
    {
        if (commands.toggleBand (band))
            repaint();
    }

    void EqCurve::nudgeSelectedBand (int frequencySteps, int gainSteps, juce::ModifierKeys mods)
    {
        if (commands.nudgeBand (selectedBand, frequencySteps, gainSteps, mods, sampleRate))
            repaint();
    }

    //==========================================================================
    juce::PopupMenu EqCurve::createBandMenu (int band)
    {
        // Values still pending in the parameter state belong to the last
        // transaction: record them so the undo item names what undo reverts.
        commands.flushParameterState();

        // The standalone program has no sidechain input to connect: a band
        // listening to it would never move.
        const auto& processor = parameterState.processor;
        return buildBandMenu ({ parameterTable, undoManager, band, processor.getBusCount (true) > 1,
                                processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone,
                                &commands.getHistoryLock() });
    }

    void EqCurve::showBandMenu (int band, juce::Point<float> position)
    {
        menuBand = band;
        menuPosition = position;

        const auto screen = localPointToGlobal (position).roundToInt();
        juce::Component::SafePointer<EqCurve> safeThis (this);

        // Drawn in the editor's look, like every menu of the product.
        auto menu = createBandMenu (band);
        menu.setLookAndFeel (&getLookAndFeel());

        ownMenu.show (menu, juce::PopupMenu::Options()
                                .withTargetComponent (this)
                                .withDeletionCheck (*this)
                                .withTargetScreenArea ({ screen.x, screen.y, 1, 1 }),
                            [safeThis, band, position] (int result)
                            {
                                if (safeThis == nullptr)
                                    return;

                                safeThis->menuBand = band;
                                safeThis->menuPosition = position;
                                safeThis->handleMenuResult (result);
                            });
    }

    void EqCurve::handleMenuResult (int itemId)
    {
        using namespace bandMenuIds;
        const auto band = menuBand;

        if (itemId >= shapeBase && itemId < shapeBase + 50)
            commands.changeValue (transactionNames::changeShape, band, "type", (float) (itemId - shapeBase));
        else if (itemId >= slopeBase && itemId < slopeBase + 50)
            commands.changeValue (transactionNames::changeSlope, band, "slope", (float) (itemId - slopeBase));
        else if (itemId >= placementBase && itemId < placementBase + 50)
            commands.changeValue (transactionNames::changePlacement, band, "channel", (float) (itemId - placementBase));
        else if (itemId == dynamicSourceBase || itemId == dynamicSourceBase + 1)
            commands.changeValue (transactionNames::changeDynamicSource, band, "dynSource", (float) (itemId - dynamicSourceBase));
        else if (itemId == bandMenuIds::toggleBand)
            toggleBand (band);
        else if (itemId == bandMenuIds::toggleDynamic)
            commands.toggleDynamic (band);
        else if (itemId == bandMenuIds::removeBand)
        {
            // The menu stayed open while the band may have been removed elsewhere.
            if (band >= 0 && isBandActive (parameterTable, band))
                removeBand (band);
        }
        else if (itemId == bandMenuIds::resetBand)
            commands.resetBand (band);
        else if (itemId == bandMenuIds::addBand)
            addBandAt (menuPosition, false);
        else if (itemId == bandMenuIds::undo || itemId == bandMenuIds::redo)
        {
            undoOrRedo (itemId == bandMenuIds::redo);
        }
        else
            return;

        repaint();
    }

    //==========================================================================
    void EqCurve::openValueBubble (int band)
    {
        if (band < 0 || band >= kNumBands || ! isBandActive (parameterTable, band))
            return;

        if (valueBubble == nullptr)
        {
            valueBubble = std::make_unique<BandValueBubble> (parameterState, parameterTable, &undoManager);
            addChildComponent (*valueBubble);
        }

        valueBubble->setSampleRate (sampleRate);
        valueBubble->showForBand (band, getNodeCentre (band), getLocalBounds().toFloat());
    }

    void EqCurve::beginNodeDrag (int band)
    {
        endNodeDrag();
        gestureBand = band;

        if (band >= 0 && band < kNumBands)
        {
            const auto& set = bandParameters[(size_t) band];
            if (set.freq != nullptr) set.freq->beginChangeGesture();
            if (set.gain != nullptr) set.gain->beginChangeGesture();
        }

        gesturesOpen = true;
    }

    void EqCurve::endNodeDrag()
    {
        if (! gesturesOpen)
            return;

        gesturesOpen = false;

        if (gestureBand >= 0 && gestureBand < kNumBands)
        {
            const auto& set = bandParameters[(size_t) gestureBand];
            if (set.freq != nullptr) set.freq->endChangeGesture();
            if (set.gain != nullptr) set.gain->endChangeGesture();
        }

        gestureBand = -1;
    }

    bool EqCurve::isDraggingNode() const
    {
        // The button state too: a drag whose release never arrived holds
        // nothing once the button is up.
        return draggedBand >= 0 && isMouseButtonDown();
    }

    void EqCurve::armNodeDrag (int band, juce::Point<float> pointer, juce::Point<float> offset)
    {
        draggedBand = band;
        grabOffset = offset;
        lastDragPointer = virtualPointer = pointer;
        dragStarted = false;
    }

    void EqCurve::setDraggedValue (juce::RangedAudioParameter* parameter, float value)
    {
        if (parameter == nullptr)
            return;

        const auto& range = parameter->getNormalisableRange();
        parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (juce::jlimit (range.start, range.end, value))));
    }

    //==========================================================================
    void EqCurve::mouseMove (const juce::MouseEvent& e)
    {
        const auto h = hitTestNode (e.position);
        const auto moved = ! pointerInside || pointerPosition.getDistanceFrom (e.position) > 1.0f;

        pointerPosition = e.position;
        pointerInside = true;

        if (h == hoveredBand && ! moved)
            return;

        hoveredBand = h;
        repaint();
    }

    void EqCurve::mouseExit (const juce::MouseEvent&)
    {
        if (hoveredBand == -1 && ! pointerInside)
            return;

        hoveredBand = -1;
        pointerInside = false;
        repaint();
    }

    void EqCurve::mouseDown (const juce::MouseEvent& e)
    {
        pointerInside = false;
        wheelCoalescer.endGesture();
        suppressDoubleClick = false;

        // A drag whose mouse-up never arrived ends before anything else, so
        // that no second drag is ever armed over an open one.
        if (gesturesOpen || draggedBand >= 0)
        {
            endNodeDrag();
            draggedBand = -1;
            dragStarted = false;
        }

        if (valueBubble != nullptr && valueBubble->isVisible())
        {
            valueBubble->dismiss();
            suppressDoubleClick = true;
            return;
        }

        if (e.mods.isPopupMenu())
        {
            showBandMenu (hitTestNode (e.position), e.position);
            return;
        }

        const auto h = hitTestNode (e.position);

        if (h < 0)
        {
            // The second press of a double-click on empty space adds a band
            // and drags it from this press on, while the button stays down.
            // The framework reports the double-click itself only after the
            // release, too late to start a drag.
            if (e.getNumberOfClicks() == 2 && e.mods.isLeftButtonDown())
            {
                const auto band = addBandAt (e.position, e.mods.isAltDown());
                if (band >= 0)
                {
                    suppressDoubleClick = true;
                    armNodeDrag (band, e.position, {});
                    beginNodeDrag (band);
                    dragStarted = true;
                    dragNeedsTransaction = false;
                }
            }

            return;
        }

        if (e.mods.isAltDown() && ! e.mods.isShiftDown())
        {
            suppressDoubleClick = true;
            selectBand (h);
            toggleBand (h);
            return;
        }

        armNodeDrag (h, e.position, getStaticNodeCentre (h) - e.position);
        dragNeedsTransaction = true;
        selectBand (h);
    }

    void EqCurve::mouseDrag (const juce::MouseEvent& e)
    {
        if (draggedBand < 0 || draggedBand >= kNumBands)
            return;

        if (! dragStarted)
        {
            if (! e.mouseWasDraggedSinceMouseDown() || e.getDistanceFromDragStart() < dragStartDistance)
                return;

            if (dragNeedsTransaction)
                beginUndoTransaction (transactionNames::moveBand);

            beginNodeDrag (draggedBand);
            dragStarted = true;
            suppressDoubleClick = true;
        }

        const auto fine = e.mods.isCommandDown();
        virtualPointer += (e.position - lastDragPointer) * (fine ? fineDragFactor : 1.0f);
        lastDragPointer = e.position;

        const auto lockGain = e.mods.isShiftDown() && ! e.mods.isAltDown();
        const auto lockFreq = e.mods.isShiftDown() && e.mods.isAltDown();
        const auto node = getStaticNodeCentre (draggedBand);
        const auto area = getLocalBounds().toFloat();
        const auto& set = bandParameters[(size_t) draggedBand];

        // A locked axis keeps the virtual pointer on the node, so that letting
        // go of the lock resumes from the node instead of jumping to the pointer.
        auto targetY = 0.0f;
        if (lockGain)
            virtualPointer.y = node.y - grabOffset.y;
        else
            targetY = virtualPointer.y + grabOffset.y;

        if (lockFreq)
            virtualPointer.x = node.x - grabOffset.x;
        else
            setDraggedValue (set.freq, (float) clampEditFrequency (xToFrequency (virtualPointer.x + grabOffset.x, area), sampleRate));

        if (! lockGain)
        {
            auto gain = yToGain (targetY, area);
            if (! fine)
                gain = (float) loom3::ui::snapToDetent (gain, 1.0, 0.15, 0.0, 0.35);

            setDraggedValue (set.gain, gain);
        }
    }

    void EqCurve::mouseUp (const juce::MouseEvent&)
    {
        endNodeDrag();
        draggedBand = -1;
        dragStarted = false;
    }

    void EqCurve::mouseDoubleClick (const juce::MouseEvent& e)
    {
        // The press of this double-click already did its work: it added a
        // band (which now lies under the pointer), dragged a node, toggled it
        // or closed the bubble.  Empty space is handled at the press.
        if (e.mods.isPopupMenu() || suppressDoubleClick)
            return;

        const auto h = hitTestNode (e.position);
        if (h < 0)
            return;

        draggedBand = -1;
        dragStarted = false;

        if (isBandActive (parameterTable, h))
            openValueBubble (h);
    }

    void EqCurve::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
    {
        // A node held by the pointer is one edit until it is let go.
        if (isDraggingNode())
            return;

        auto band = hitTestNode (e.position);
        if (band < 0)
            band = selectedBand;

        if (band < 0 || band >= kNumBands || ! isBandActive (parameterTable, band))
            return;

        static const auto linearFeel = bandValueFeels::decibels (0.0);
        static const auto ratioFeel = bandValueFeels::q();

        const auto& set = bandParameters[(size_t) band];
        juce::RangedAudioParameter* target = nullptr;
        const loom3::ui::FeelSpec* feel = nullptr;

        if (e.mods.isAltDown())
        {
            if (! isBandDynamic (parameterTable, band))
                return;

            target = set.dynRange;
            feel = &linearFeel;
            pendingTransactionName = transactionNames::changeDynamicRange;
        }
        else if (e.mods.isCommandDown())
        {
            target = set.gain;
            feel = &linearFeel;
            pendingTransactionName = transactionNames::changeGain;
        }
        else
        {
            target = set.q;
            feel = &ratioFeel;
            pendingTransactionName = transactionNames::changeQ;
        }

        if (target == nullptr)
            return;

        wheelCoalescer.setParameter (target);
        const auto steps = wheelAccumulator.consume (wheel, e.eventTime.toMilliseconds());

        if (steps != 0)
        {
            // The first step may open a transaction: earlier edits' pending
            // values are recorded under theirs first.
            commands.flushParameterState();
            wheelCoalescer.applySteps (steps, *feel, e.mods.isShiftDown());
        }
        else
        {
            wheelCoalescer.touch();
        }
    }

    bool EqCurve::keyPressed (const juce::KeyPress& key)
    {
        const auto mods = key.getModifiers();
        const auto code = key.getKeyCode();

        if (mods.isCommandDown())
        {
            const auto isZ = code == 'Z' || code == 'z';
            const auto isY = code == 'Y' || code == 'y';

            if (isZ || isY)
            {
                juce::Component::SafePointer<EqCurve> safeThis (this);
                undoOrRedo (isY || mods.isShiftDown());

                if (safeThis != nullptr)
                    repaint();

                return true;
            }
        }

        // While a node is held, the graph's own keys (remove, select, nudge)
        // do nothing and go no further: the drag is one undo step, whatever
        // arrives before the release.  Other keys are left to the editor (whose
        // shortcuts wait for the release too) and to the host.
        if (isDraggingNode())
        {
            for (auto graphKey : { juce::KeyPress::backspaceKey, juce::KeyPress::deleteKey, juce::KeyPress::tabKey,
                                   juce::KeyPress::escapeKey, juce::KeyPress::leftKey, juce::KeyPress::rightKey,
                                   juce::KeyPress::upKey, juce::KeyPress::downKey })
                if (code == graphKey)
                    return true;
        }

        if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
        {
            if (selectedBand < 0 || selectedBand >= kNumBands || ! isBandActive (parameterTable, selectedBand))
                return false;

            removeBand (selectedBand);
            return true;
        }

        if (code == juce::KeyPress::tabKey)
        {
            selectNextActiveBand (mods.isShiftDown() ? -1 : 1);
            return true;
        }

        if (code == juce::KeyPress::escapeKey)
        {
            if (valueBubble != nullptr && valueBubble->isVisible())
            {
                valueBubble->dismiss();
                return true;
            }

            if (selectedBand < 0)
                return false;

            selectBand (-1);
            return true;
        }

        if (code == juce::KeyPress::leftKey)  { nudgeSelectedBand (-1, 0, mods); return true; }
        if (code == juce::KeyPress::rightKey) { nudgeSelectedBand (1, 0, mods);  return true; }
        if (code == juce::KeyPress::upKey)    { nudgeSelectedBand (0, 1, mods);  return true; }
        if (code == juce::KeyPress::downKey)  { nudgeSelectedBand (0, -1, mods); return true; }

        return false;
    }
}
