// Node presses, drags and double-clicks on the EQ graph, with real mouse
// events through the window's peer.

#include "tests/graph/window/GraphWindowFixture.h"
#include "toolkit/KeyNames.h"

namespace
{
    using orlix::test::GraphWindowTest;
    using juce::ModifierKeys;

    // In the tests below, Shift locks a drag to frequency, Shift with Alt locks it to gain,
    // Command makes a drag fine, and Alt on a click toggles the band.
    constexpr auto shift = ModifierKeys::shiftModifier;
    constexpr auto alt = ModifierKeys::altModifier;
    constexpr auto cmd = ModifierKeys::commandModifier;
}

// The pointer moves 2 px across and 1 px down while held. The test shows it is the distance moved
// that makes a drag, not the hold time.
TEST_F (GraphWindowTest, APressWithoutMovementOnlySelectsTheBand)
{
    // Held still, or held past the framework's long-press time while moving
    // less than 4 px: neither is a drag.
    for (const juce::int64 hold : { 20, 400 })
    {
        // Every round starts from no selection and empty recordings, because both rounds share one
        // fixture.
        recorder.clear();
        calls.clear();
        graph.setSelectedBand (-1);
        const auto p = node (0);

        press (p);
        // The hold time goes to send along with the small move.
        send (p + juce::Point<float> (2.0f, 1.0f), {}, true, hold);
        release (p + juce::Point<float> (2.0f, 1.0f));

        EXPECT_EQ (graph.getSelectedBand(), 0);
        // A select-only press reports "selected 0" once, and writes no parameter, opens no gesture
        // and adds no undo step.
        EXPECT_EQ (calls, std::vector<juce::String> { "selected 0" });
        EXPECT_TRUE (recorder.begins.empty()) << "hold " << hold;
        EXPECT_TRUE (recorder.writes.empty()) << "hold " << hold;
        EXPECT_TRUE (history().isEmpty()) << "hold " << hold;
    }
}

TEST_F (GraphWindowTest, ADragOpensOneMoveBandAndSetsFrequencyAndGainUnderOneGestureEach)
{
    const auto p = node (0);
    press (p);
    // A 1 px move stays under the drag threshold, so nothing is written yet.
    dragTo (p + juce::Point<float> (1.0f, 0.0f));
    EXPECT_TRUE (recorder.writes.empty()) << "nothing moves before the drag threshold";

    // Ten steps take the pointer 100 px right and 50 px up in total.
    for (int i = 1; i <= 10; ++i)
        dragTo (p + juce::Point<float> (10.0f * (float) i, -5.0f * (float) i));

    const auto end = p + juce::Point<float> (100.0f, -50.0f);
    // The frequency tolerance scales with the value, 2e-4 of it, because pixel steps map to
    // frequency logarithmically.
    EXPECT_NEAR (value (0, "freq"), frequencyAt (end.x), frequencyAt (end.x) * 2.0e-4);
    EXPECT_NEAR (value (0, "gain"), graph.yToGain (end.y, graph.getLocalBounds().toFloat()), 0.01f);

    // Each of the two parameters gets one gesture begin for the whole drag, not one per move.
    EXPECT_EQ (recorder.beginsOf (parameter (0, "freq")), 1);
    EXPECT_EQ (recorder.beginsOf (parameter (0, "gain")), 1);
    EXPECT_EQ (recorder.openGestures(), 2) << "the drag's gestures stay open until the release";
    release (end);
    EXPECT_EQ (recorder.openGestures(), 0);

    // The menu names the step undo would revert, right after the release
    // (the parameter state has not recorded the last values yet).
    const auto undoItem = [this]
    {
        // The lambda builds the menu for band -1 and walks into submenus looking for the undo
        // item. It returns empty text if that item is missing.
        const auto menu = graph.createBandMenu (-1);
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().itemID == zentrel::ui::bandMenuIds::undo)
                return it.getItem().text;
        return juce::String();
    };
    // The label is "Undo ", the step name, three spaces, then the shortcut text for Command+Z.
    EXPECT_EQ (undoItem(), "Undo Move band   " + loom3::ui::keys::menuShortcut (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));

    // history() flushes the state through copyState before reading, so the drag shows up as a
    // single "Move band" step.
    EXPECT_EQ (history(), juce::StringArray ({ "Move band" }));

    // A second drag is a second step.
    press (end);
    dragTo (end + juce::Point<float> (-30.0f, 0.0f));
    release (end + juce::Point<float> (-30.0f, 0.0f));
    // Descriptions are listed newest first, and each press-drag-release adds its own step.
    EXPECT_EQ (history(), juce::StringArray ({ "Move band", "Move band" }));
}

TEST_F (GraphWindowTest, DraggedGainSnapsToWholeDecibelsAndCatchesZeroUnlessFine)
{
    struct Case { float target; ModifierKeys mods; float expected; };
    // The 0 dB catch (within 0.35) is wider than the whole-dB detents (within 0.15). For example,
    // 2.9 is 0.1 from 3 and snaps to it, while 2.8 is 0.2 away and stays.
    const Case cases[] {
        { 0.1f, {}, 0.0f },      // the 0 dB catch (within 0.35)
        { 0.3f, {}, 0.0f },
        { 2.9f, {}, 3.0f },      // a detent (within 0.15)
        { 2.8f, {}, 2.8f },      // between detents
        { -5.9f, {}, -6.0f },
        { 2.9f, ModifierKeys (cmd), -1.0f },   // fine: no detents, a quarter of the motion
    };

    for (const auto& c : cases)
    {
        // Each case restarts from 0 dB with an empty history, so cases don't build on one another.
        set (0, "gain", 0.0f);
        settle();
        const auto p = node (0);
        press (p, c.mods);
        // The pointer first goes to 8 dB to pass the drag threshold, then on to the target.
        dragTo (at (p.x, 8.0f), c.mods);
        dragTo (at (p.x, c.target), c.mods);
        release (at (p.x, c.target), c.mods);

        // With Command, the gain moves a quarter of the pointer's travel from 0 dB, so a pointer
        // at 2.9 dB gives 0.725 dB and no detent applies.
        const auto expected = c.mods.isCommandDown() ? c.target / 4.0f : c.expected;
        EXPECT_NEAR (value (0, "gain"), expected, 0.011f) << "target " << c.target;
        // The pointer's x never changes, so the frequency must stay at 1000 Hz.
        EXPECT_NEAR (value (0, "freq"), 1000.0f, 0.2f) << "target " << c.target;
    }
}

TEST_F (GraphWindowTest, FineDragMovesTheNodeAQuarterOfThePointersWay)
{
    const auto p = node (0);
    press (p, ModifierKeys (cmd));
    for (int i = 1; i <= 4; ++i)
        dragTo (p + juce::Point<float> (10.0f * (float) i, 0.0f), ModifierKeys (cmd));
    release (p + juce::Point<float> (40.0f, 0.0f), ModifierKeys (cmd));

    // Forty pixels of pointer travel under Command move the node only 10 px. The node's height is
    // unchanged because the pointer never moved vertically.
    EXPECT_NEAR (node (0).x, p.x + 10.0f, 0.05f);
    EXPECT_NEAR (node (0).y, p.y, 0.05f);
}

TEST_F (GraphWindowTest, AxisLocksHoldOneValueAndReleasingThemResumesFromTheNode)
{
    set (0, "gain", 3.0f);
    settle();
    const auto p = node (0);

    // Shift: frequency only; the gain stays exactly.
    press (p, ModifierKeys (shift));
    dragTo (p + juce::Point<float> (60.0f, -80.0f), ModifierKeys (shift));
    // Under Shift the gain is compared exactly, not within a tolerance: the lock writes nothing to
    // it.
    EXPECT_EQ (value (0, "gain"), 3.0f);
    EXPECT_NEAR (value (0, "freq"), frequencyAt (p.x + 60.0f), 0.3f);

    // Letting go of Shift: the vertical motion from here on counts, not the
    // 80 px the pointer went while the gain was locked.
    dragTo (p + juce::Point<float> (60.0f, -100.0f));
    // Only the 20 px moved after Shift was released count, so the node sits 20 px above where it
    // started. The 0.16 tolerance covers a detent snap.
    EXPECT_NEAR (value (0, "gain"), graph.yToGain (p.y - 20.0f, graph.getLocalBounds().toFloat()), 0.16f);
    release (p + juce::Point<float> (60.0f, -100.0f));

    // Alt+Shift: gain only.
    const auto q = node (0);
    // The frequency is captured here so the check below can show that a gain-only drag leaves it
    // bit for bit unchanged.
    const auto frequency = value (0, "freq");
    press (q, ModifierKeys (shift | alt));
    dragTo (q + juce::Point<float> (-70.0f, 45.0f), ModifierKeys (shift | alt));
    release (q + juce::Point<float> (-70.0f, 45.0f), ModifierKeys (shift | alt));
    EXPECT_EQ (value (0, "freq"), frequency);
    EXPECT_NEAR (value (0, "gain"), graph.yToGain (q.y + 45.0f, graph.getLocalBounds().toFloat()), 0.16f);

    // Two separate drags give two named steps.
    EXPECT_EQ (history(), juce::StringArray ({ "Move band", "Move band" }));
}

TEST_F (GraphWindowTest, ADynamicNodeIsDraggedFromItsStaticPositionWithoutJumping)
{
    // A dynamic band with a static gain of 2 dB. With the provider adding 6 dB, it is drawn at 8
    // dB.
    set (0, "dyn", 1.0f);
    set (0, "gain", 2.0f);
    settle();
    graph.dynamicGainForBand = [] (int) { return 6.0f; };

    const auto drawn = node (0);
    EXPECT_NEAR (graph.yToGain (drawn.y, graph.getLocalBounds().toFloat()), 8.0f, 0.01f);

    press (drawn);
    dragTo (drawn + juce::Point<float> (15.0f, 0.0f));
    dragTo (drawn + juce::Point<float> (30.0f, 0.0f));
    release (drawn + juce::Point<float> (30.0f, 0.0f));

    // A horizontal drag that starts on the drawn node keeps the stored static gain at 2 dB,
    // instead of taking the 8 dB drawn height.
    EXPECT_NEAR (value (0, "gain"), 2.0f, 0.01f);
}

TEST_F (GraphWindowTest, DraggingPastTheRightEdgeStopsAtTheEditCeilingOfTheSampleRate)
{
    struct Case { double rate; float expected; };
    // The ceiling follows the sample rate. 20947.5 is 0.475 × 44100, while at 96000 the value
    // stops at 30000.
    for (const auto& c : { Case { 44100.0, 20947.5f }, Case { 96000.0, 30000.0f } })
    {
        graph.setSampleRate (c.rate);
        set (0, "freq", 1000.0f);
        settle();

        const auto p = node (0);
        press (p);
        // The first move, to just inside the edge, passes the drag threshold. The second then
        // pushes 200 px beyond it, and the clamp holds.
        dragTo (at ((float) width - 1.0f, 0.0f));
        dragTo (at ((float) width + 200.0f, 0.0f));
        release (at ((float) width + 200.0f, 0.0f));

        EXPECT_NEAR (value (0, "freq"), c.expected, 1.0f) << c.rate;
    }
}

TEST_F (GraphWindowTest, DoubleClickOnEmptySpaceAddsABandAtTheSecondPressAndDragsItWhileHeld)
{
    const auto start = at (300.0f, 6.0f);
    const auto end = at (420.0f, -4.0f);

    // A click followed by a press at the same spot makes the double-click. The band is added on
    // that second press, not on release.
    click (start);
    press (start);

    // The band exists as soon as the second press lands, with its gestures open.
    EXPECT_EQ (value (1, "active"), 1.0f);
    EXPECT_NEAR (value (1, "freq"), frequencyAt (300.0f), frequencyAt (300.0f) * 2.0e-4);
    // at() places the new band at x 300 px and 6 dB, so the gain read back is 6.
    EXPECT_NEAR (value (1, "gain"), 6.0f, 0.01f);
    EXPECT_EQ (graph.getSelectedBand(), 1);
    EXPECT_EQ (recorder.openGestures(), 2);

    // The first 3 px pass the threshold, then six equal steps reach the end point.
    dragTo (start + juce::Point<float> (3.0f, 0.0f));
    for (int i = 1; i <= 6; ++i)
        dragTo (start + (end - start) * ((float) i / 6.0f));

    EXPECT_NEAR (value (1, "freq"), frequencyAt (end.x), frequencyAt (end.x) * 2.0e-4);
    EXPECT_NEAR (value (1, "gain"), -4.0f, 0.01f);
    release (end);

    EXPECT_EQ (recorder.openGestures(), 0);
    // The add and the drag that follows it form one undo step named "Add band".
    EXPECT_EQ (history(), juce::StringArray ({ "Add band" })) << "the drag joins the add";
    EXPECT_TRUE (graph.getValueBubble() == nullptr || ! graph.getValueBubble()->isVisible())
        << "the double-click reported after the release must not open the bubble on the new node";
    // Without Alt, the new band is static.
    EXPECT_EQ (value (1, "dyn"), 0.0f);

    // With Alt the new band is dynamic.
    const auto other = at (700.0f, 0.0f);
    click (other, ModifierKeys (alt));
    press (other, ModifierKeys (alt));
    release (other, ModifierKeys (alt));
    // Band 1 is now in use, so the Alt double-click fills band 2 and makes it dynamic.
    EXPECT_EQ (value (2, "active"), 1.0f);
    EXPECT_EQ (value (2, "dyn"), 1.0f);
}

TEST_F (GraphWindowTest, DoubleClickOnEmptySpaceWithEveryBandInUseDoesNothing)
{
    // Every band is made active and moved to 20 Hz, so the press at x 600 lands on empty space
    // with no free band left to add.
    activate ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23 });
    for (int b = 0; b < kNumBands; ++b)
        set (b, "freq", 20.0f);
    settle();

    const auto p = at (600.0f, 10.0f);
    click (p);
    press (p);
    dragTo (p + juce::Point<float> (40.0f, 40.0f));
    release (p + juce::Point<float> (40.0f, 40.0f));

    // No free band means nothing is written, no gesture opens and no step is recorded, not even by
    // the drag that follows.
    EXPECT_TRUE (recorder.writes.empty());
    EXPECT_TRUE (recorder.begins.empty());
    EXPECT_TRUE (history().isEmpty());
}

TEST_F (GraphWindowTest, DoubleClickOnANodeOpensTheBubbleAndTheNextPressOnlyClosesIt)
{
    const auto p = node (0);
    click (p);
    // Two clicks on a node open the value bubble for that band, and nothing is written.
    click (p);

    auto* bubble = graph.getValueBubble();
    ASSERT_NE (bubble, nullptr);
    EXPECT_TRUE (bubble->isVisible());
    EXPECT_EQ (bubble->getBand(), 0);
    EXPECT_TRUE (recorder.writes.empty());

    // A press elsewhere (here: on empty space, twice) closes it and does nothing more.
    graph.setSelectedBand (0);
    const auto empty = at (150.0f, -10.0f);
    // This precondition keeps the press from landing inside the bubble itself.
    ASSERT_FALSE (bubble->getBounds().toFloat().contains (empty));
    press (empty);
    // The press only closes the bubble. The drag that follows moves no value and changes no
    // selection.
    EXPECT_FALSE (bubble->isVisible());
    dragTo (empty + juce::Point<float> (30.0f, 0.0f));
    release (empty + juce::Point<float> (30.0f, 0.0f));
    EXPECT_EQ (graph.getSelectedBand(), 0);
    EXPECT_TRUE (recorder.writes.empty());
    EXPECT_TRUE (history().isEmpty());
}

TEST_F (GraphWindowTest, AltClickBypassesAndRightClickOpensTheMenu)
{
    const auto p = node (0);
    click (p, ModifierKeys (alt));
    // Alt-click turns the band's "on" to 0 as one "Toggle band" step.
    EXPECT_EQ (value (0, "on"), 0.0f);
    EXPECT_EQ (history(), juce::StringArray ({ "Toggle band" }));

    // A quick second Alt-click toggles back and is no double-click on the node.
    click (p, ModifierKeys (alt));
    EXPECT_EQ (value (0, "on"), 1.0f);
    EXPECT_TRUE (graph.getValueBubble() == nullptr || ! graph.getValueBubble()->isVisible());

    rightClick (p);
    // Messages are pumped so the menu can appear. dismissAllActiveMenus returns true only if one
    // was showing.
    orlix::test::pumpMessages (50);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
}

TEST_F (GraphWindowTest, MenuChoicesEditTheBandTheMenuWasOpenedOn)
{
    activate ({ 0, 3 });
    set (3, "freq", 5000.0f);
    settle();

    // The menu is opened on band 3 and dismissed at once. The results applied below must still go
    // to band 3.
    rightClick (node (3));
    juce::PopupMenu::dismissAllActiveMenus();

    // Each menu item ID is its base plus the value to write, so shapeBase + 4 sets type 4.
    graph.handleMenuResult (zentrel::ui::bandMenuIds::shapeBase + 4);
    EXPECT_EQ (value (3, "type"), 4.0f);
    graph.handleMenuResult (zentrel::ui::bandMenuIds::slopeBase + 3);
    EXPECT_EQ (value (3, "slope"), 3.0f);
    graph.handleMenuResult (zentrel::ui::bandMenuIds::placementBase + 2);
    EXPECT_EQ (value (3, "channel"), 2.0f);
    graph.handleMenuResult (zentrel::ui::bandMenuIds::dynamicSourceBase + 1);
    EXPECT_EQ (value (3, "dynSource"), 1.0f);
    // Result 0, a dismissed menu, writes nothing, which leaves exactly the four named steps below.
    graph.handleMenuResult (0);

    EXPECT_EQ (history(), juce::StringArray ({ "Change dynamic source", "Change placement", "Change slope", "Change shape" }));

    // Undo from the menu reverts only the newest step, so dynSource returns to 0 while the other
    // edits stay.
    graph.handleMenuResult (zentrel::ui::bandMenuIds::undo);
    EXPECT_EQ (value (3, "dynSource"), 0.0f);

    graph.handleMenuResult (zentrel::ui::bandMenuIds::removeBand);
    EXPECT_EQ (value (3, "active"), 0.0f);
    // Removing the band clears "active" and reports "removed 3" through the callback.
    EXPECT_EQ (calls, (std::vector<juce::String> { "removed 3" }));

    // "Add band here" adds at the press position of its menu.
    const auto empty = at (200.0f, -3.0f);
    // The position comes from the right-click: x 200 px and -3 dB, which is where the added band 1
    // must land.
    rightClick (empty);
    juce::PopupMenu::dismissAllActiveMenus();
    graph.handleMenuResult (zentrel::ui::bandMenuIds::addBand);
    EXPECT_EQ (value (1, "active"), 1.0f);
    EXPECT_NEAR (value (1, "freq"), frequencyAt (200.0f), frequencyAt (200.0f) * 2.0e-4);
    EXPECT_NEAR (value (1, "gain"), -3.0f, 0.01f);
}

namespace
{
    // An event made by hand, for the cases the framework's own event flow
    // never produces (a second press while a drag is open).
    juce::MouseEvent handMadeEvent (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods, bool dragged)
    {
        // The event uses the main mouse source with default pressure and tilt. Its press position
        // is 20 px above p, it counts one click, and it carries the dragged flag it is given.
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &c, &c, now, p - juce::Point<float> (0.0f, 20.0f), now, 1, dragged };
    }
}

TEST_F (GraphWindowTest, APressWhileADragIsOpenEndsThatDragFirst)
{
    activate ({ 0, 1 });
    set (1, "freq", 5000.0f);
    settle();

    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto p = node (0);
    // These calls bypass the peer, so no mouseUp follows the drag unless the test sends one.
    graph.mouseDown (handMadeEvent (graph, p, left, false));
    graph.mouseDrag (handMadeEvent (graph, p + juce::Point<float> (0.0f, 20.0f), left, true));
    EXPECT_EQ (recorder.openGestures(), 2);

    // Its mouse-up never came; the next press must not leave it open.
    graph.mouseDown (handMadeEvent (graph, node (1), left, false));
    // The second press closes the open drag's two gestures before handling itself.
    EXPECT_EQ (recorder.openGestures(), 0);
    graph.mouseUp (handMadeEvent (graph, node (1), {}, false));
    // After the mouseUp, every begin has its matching end.
    EXPECT_TRUE (recorder.balanced());
}

TEST_F (GraphWindowTest, CancellingOrDestroyingTheGraphEndsEveryOpenGesture)
{
    // A drag and a wheel run, both open, then the editor hides.
    graph.setSelectedBand (0);
    const auto p = node (0);
    press (p);
    dragTo (p + juce::Point<float> (30.0f, 30.0f));
    EXPECT_EQ (recorder.openGestures(), 2);
    // cancelInteraction ends the drag's two gestures while the button is still down. The later
    // release must not reopen them.
    graph.cancelInteraction();
    EXPECT_EQ (recorder.openGestures(), 0);
    release (p + juce::Point<float> (30.0f, 30.0f));

    // A wheel turn opens one gesture, which stays open after the turn until something ends it.
    wheel (at (800.0f, 12.0f), 0.5f);
    EXPECT_EQ (recorder.openGestures(), 1);
    graph.cancelInteraction();
    EXPECT_EQ (recorder.openGestures(), 0);

    graph.openValueBubble (0);
    graph.cancelInteraction();
    // Cancelling also hides an open value bubble.
    EXPECT_FALSE (graph.getValueBubble()->isVisible());

    // A second graph destroyed mid-drag ends its gestures on the way out.
    {
        // This second graph shares the processor, the table and the undo manager, so its gestures
        // reach the same recorder.
        zentrel::ui::EqCurve other (processor.parameters, table, processor.undoManager, 48000.0);
        other.setBounds (0, 0, width, height);
        const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        const auto q = other.getNodeCentre (0);
        other.mouseDown (handMadeEvent (other, q, left, false));
        other.mouseDrag (handMadeEvent (other, q + juce::Point<float> (0.0f, 20.0f), left, true));
        EXPECT_EQ (recorder.openGestures(), 2);
    }
    // Leaving the scope destroys the graph mid-drag, and its destructor ends both gestures.
    EXPECT_EQ (recorder.openGestures(), 0);
}

//==============================================================================
TEST_F (GraphWindowTest, KeysAndWheelNotchesWhileANodeIsHeldLeaveTheDragOneUndoStep)
{
    // The graph needs keyboard focus for key() to reach it.
    ASSERT_TRUE (focusGraph());

    struct Case
    {
        const char* what;
        // Each case runs this in the middle of a drag, at the pointer's current position.
        std::function<void (GraphWindowTest&, juce::Point<float>)> meanwhile;
    };

    const Case cases[] {
        { "Up",            [] (GraphWindowTest& t, juce::Point<float>) { t.key (juce::KeyPress::upKey); } },
        { "Cmd+Right",     [] (GraphWindowTest& t, juce::Point<float>) { t.key (juce::KeyPress::rightKey, ModifierKeys (cmd)); } },
        { "Delete",        [] (GraphWindowTest& t, juce::Point<float>) { t.key (juce::KeyPress::deleteKey); } },
        { "a wheel notch", [] (GraphWindowTest& t, juce::Point<float> p) { t.wheelWhileHeld (p, 0.5f, {}); } },
        { "Cmd+wheel",     [] (GraphWindowTest& t, juce::Point<float> p) { t.wheelWhileHeld (p, 0.5f, ModifierKeys (cmd)); } },
        { "Tab, Escape",   [] (GraphWindowTest& t, juce::Point<float>) { t.key (juce::KeyPress::tabKey); t.key (juce::KeyPress::escapeKey); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every case resets bands 0 and 1, the values, the selection and the editor's key log,
        // then clears history.
        activate ({ 0, 1 });
        set (0, "freq", 1000.0f);
        set (0, "gain", 0.0f);
        set (0, "q", 1.0f);
        settle();
        graph.setSelectedBand (0);
        editor.keys.clear();

        // The values from before the press, which a single undo must bring back.
        const auto before = std::make_tuple (value (0, "freq"), value (0, "gain"), value (0, "q"));
        const auto p = node (0);
        press (p);
        dragTo (p + juce::Point<float> (40.0f, 0.0f));
        dragTo (p + juce::Point<float> (80.0f, -20.0f));

        c.meanwhile (*this, p + juce::Point<float> (80.0f, -20.0f));

        dragTo (p + juce::Point<float> (160.0f, -40.0f));
        release (p + juce::Point<float> (160.0f, -40.0f));

        // Whatever the key or wheel tried, the drag keeps going to the release. Q stays as it was,
        // Delete removes no band, Tab and Escape keep the selection, and only one step is
        // recorded.
        EXPECT_NEAR (value (0, "freq"), frequencyAt (p.x + 160.0f), frequencyAt (p.x + 160.0f) * 2.0e-4) << "the drag went on to the release";
        EXPECT_EQ (value (0, "q"), std::get<2> (before));
        EXPECT_EQ (value (0, "active"), 1.0f);
        EXPECT_EQ (value (1, "active"), 1.0f);
        // editor.keys logs the keys passed on to the editor, so it must stay empty here.
        EXPECT_TRUE (editor.keys.empty()) << "the graph's own keys go no further while a node is held";
        EXPECT_EQ (graph.getSelectedBand(), 0);
        EXPECT_EQ (history(), juce::StringArray ({ "Move band" }));

        // One undo takes the whole drag back, to the values from before the press.
        EXPECT_TRUE (key ('Z', ModifierKeys (cmd)));
        // One Command+Z restores frequency, gain and Q together.
        EXPECT_EQ (std::make_tuple (value (0, "freq"), value (0, "gain"), value (0, "q")), before);
        // Messages are pumped, with a limit of 2000, until the recorder is balanced.
        EXPECT_TRUE (orlix::test::pumpUntil ([this] { return recorder.balanced(); }, 2000));
    }
}

TEST_F (GraphWindowTest, KeysTheGraphDoesNotUseReachTheEditorWhileANodeIsHeld)
{
    ASSERT_TRUE (focusGraph());
    const auto p = node (0);
    press (p);
    dragTo (p + juce::Point<float> (40.0f, 0.0f));

    // Space (a host's transport) and the editor's shortcut letters go on to
    // the editor, as they do without a drag; the editor's shortcuts wait for
    // the release themselves.
    EXPECT_TRUE (key (juce::KeyPress::spaceKey, {}, ' '));
    EXPECT_TRUE (key ('b', {}, 'b'));
    EXPECT_EQ (editor.keys.size(), 2u);

    release (p + juce::Point<float> (40.0f, 0.0f));
    // The keys did not split the drag, which stays one named step.
    EXPECT_EQ (history(), juce::StringArray ({ "Move band" }));
}

TEST_F (GraphWindowTest, UndoAndRedoDuringADragEndTheDragFirstAndLeaveNoUnnamedStep)
{
    ASSERT_TRUE (focusGraph());
    const auto before = std::make_pair (value (0, "freq"), value (0, "gain"));
    const auto p = node (0);

    press (p);
    dragTo (p + juce::Point<float> (40.0f, 0.0f));
    dragTo (p + juce::Point<float> (80.0f, -30.0f));
    const auto dragged = std::make_pair (value (0, "freq"), value (0, "gain"));
    ASSERT_NE (dragged, before);
    EXPECT_EQ (recorder.openGestures(), 2);

    // Undo while the button is still down: the drag ends (its gestures
    // close), then its step is undone; the rest of the drag moves nothing.
    EXPECT_TRUE (key ('Z', ModifierKeys (cmd)));
    EXPECT_EQ (recorder.openGestures(), 0);
    EXPECT_EQ (std::make_pair (value (0, "freq"), value (0, "gain")), before);

    dragTo (p + juce::Point<float> (160.0f, -60.0f));
    release (p + juce::Point<float> (160.0f, -60.0f));
    EXPECT_EQ (std::make_pair (value (0, "freq"), value (0, "gain")), before);

    EXPECT_TRUE (history().isEmpty());
    // The undone drag sits on the redo stack under its name.
    EXPECT_EQ (processor.undoManager.getRedoDescription(), "Move band") << "redo is kept";

    // Redo during the next press brings the drag's values back, as one named step.
    clock += 1000;   // not a second click of the last press
    press (node (0));
    dragTo (node (0) + juce::Point<float> (1.0f, 0.0f));   // below the drag threshold: nothing opens
    // Redo during a press that stayed under the threshold restores the dragged values as one named
    // step.
    EXPECT_TRUE (key ('Z', ModifierKeys (cmd | shift)));
    release (node (0));
    EXPECT_EQ (std::make_pair (value (0, "freq"), value (0, "gain")), dragged);
    EXPECT_EQ (history(), juce::StringArray ({ "Move band" }));

    // Redo while a drag is under way: the drag's own step stays whole and named.
    const auto q = node (0);
    clock += 1000;
    press (q);
    dragTo (q + juce::Point<float> (-40.0f, 0.0f));

    dragTo (q + juce::Point<float> (-80.0f, 20.0f));
    // Redo in the middle of a drag closes its gestures.
    EXPECT_TRUE (key ('Y', ModifierKeys (cmd)));
    EXPECT_EQ (recorder.openGestures(), 0);
    dragTo (q + juce::Point<float> (-120.0f, 40.0f));
    release (q + juce::Point<float> (-120.0f, 40.0f));
    // Exactly two named steps remain. The moves after the redo leave no extra step and no unnamed
    // one.
    EXPECT_EQ (history(), juce::StringArray ({ "Move band", "Move band" }));
    EXPECT_FALSE (history().contains (juce::String()));
}
