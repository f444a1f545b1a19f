#pragma once

// The EQ graph on a real processor, in a desktop window on the virtual
// display, inside a parent that stands for the editor (it receives the keys
// the graph leaves alone).  Mouse, wheel and key events go through the
// window's peer, so the framework's own click counting, drag threshold and
// double-click order apply.  After every test the change gestures balance.

#include "graph/EqCurve.h"
#include "graph/BandValueBubble.h"
#include "tests/graph/support/GraphTestSupport.h"
#include "tests/support/PeerInput.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

namespace orlix::test
{
    struct EditorStandIn : juce::Component
    {
        std::vector<juce::KeyPress> keys;

        bool keyPressed (const juce::KeyPress& key) override
        {
            keys.push_back (key);
            return true;
        }
    };

    struct GraphWindowTest : testing::Test, ProcessorFixture
    {
        static constexpr int width = 960, height = 400;

        zentrel::ui::EqCurve graph { processor.parameters, table, processor.undoManager, 44100.0 };
        EditorStandIn editor;
        juce::ComponentPeer* peer = nullptr;
        std::vector<juce::String> calls;   // callbacks in the order they fired

        // Event time stamps: far apart between tests, so that no press counts
        // as a second click of a press in another test.
        static inline juce::int64 clock = juce::Time::currentTimeMillis();

        GraphWindowTest()
        {
            clock += 5000;
            editor.setWantsKeyboardFocus (true);
            editor.setSize (width, height);
            graph.setBounds (0, 0, width, height);
            editor.addAndMakeVisible (graph);
            editor.addToDesktop (0);
            editor.setVisible (true);
            editor.toFront (true);
            peer = editor.getPeer();

            // Let the window's own focus events arrive first: a late one would
            // hand the focus back to the window's top component mid-test.
            pumpUntil ([this] { return peer->isFocused(); }, 2000);
            pumpMessages (150);

            graph.onBandSelected = [this] (int band) { calls.push_back ("selected " + juce::String (band)); };
            graph.onBandRemoved = [this] (int band) { calls.push_back ("removed " + juce::String (band)); };

            activate ({ 0 });
            set (0, "freq", 1000.0f);
            set (0, "gain", 0.0f);
            settle();
        }

        ~GraphWindowTest() override
        {
            juce::ModifierKeys::currentModifiers = {};
            juce::PopupMenu::dismissAllActiveMenus();
            editor.removeFromDesktop();
        }

        void TearDown() override
        {
            // Wheel gestures end on their own after 400 ms without steps.
            pumpUntil ([this] { return recorder.balanced(); }, 2000);
            EXPECT_TRUE (recorder.balanced()) << "open gestures: " << recorder.openGestures();
        }

        //======================================================================
        void send (juce::Point<float> p, juce::ModifierKeys keys, bool buttonDown, juce::int64 advanceMs = 20)
        {
            clock += advanceMs;
            juce::ModifierKeys::currentModifiers = keys;
            const auto mods = buttonDown ? keys.withFlags (juce::ModifierKeys::leftButtonModifier) : keys;
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, clock);
        }

        void move (juce::Point<float> p, juce::ModifierKeys keys = {})    { send (p, keys, false); }
        void press (juce::Point<float> p, juce::ModifierKeys keys = {})   { move (p, keys); send (p, keys, true); }
        void dragTo (juce::Point<float> p, juce::ModifierKeys keys = {})  { send (p, keys, true); }
        void release (juce::Point<float> p, juce::ModifierKeys keys = {}) { send (p, keys, false); }

        void rightClick (juce::Point<float> p)
        {
            move (p);
            clock += 20;
            juce::ModifierKeys::currentModifiers = {};
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p,
                                    juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                                    1.0f, 0.0f, clock);
            release (p);
        }

        // A press and release that become a double-click with the next press.
        void click (juce::Point<float> p, juce::ModifierKeys keys = {})
        {
            press (p, keys);
            release (p, keys);
        }

        void wheel (juce::Point<float> p, float deltaY, juce::ModifierKeys keys = {})
        {
            move (p, keys);
            wheelNotch (p, deltaY);
        }

        // A wheel notch while the left button is held (no move in between).
        void wheelWhileHeld (juce::Point<float> p, float deltaY, juce::ModifierKeys keys)
        {
            juce::ModifierKeys::currentModifiers = keys.withFlags (juce::ModifierKeys::leftButtonModifier);
            wheelNotch (p, deltaY);
        }

        bool key (int code, juce::ModifierKeys mods = {}, juce::juce_wchar character = 0)
        {
            juce::ModifierKeys::currentModifiers = mods;
            const auto handled = peer->handleKeyPress (juce::KeyPress (code, mods, character));
            juce::ModifierKeys::currentModifiers = {};
            return handled;
        }

        void type (const juce::String& text)
        {
            for (auto c : text)
                key ((int) c, {}, c);
        }

        // Gives `c` the keyboard focus and waits until it keeps it: without a
        // window manager the window's own focus events can arrive late and
        // hand the focus to the window's top component once.
        bool focus (juce::Component& c)
        {
            for (int attempt = 0; attempt < 5; ++attempt)
            {
                c.grabKeyboardFocus();
                if (pumpUntil ([&] { return c.hasKeyboardFocus (false); }, 2000))
                {
                    pumpMessages (60);
                    if (c.hasKeyboardFocus (false))
                        return true;
                }
            }
            return false;
        }

        bool focusGraph() { return focus (graph); }

        juce::Point<float> node (int band) const { return graph.getNodeCentre (band); }

        // Where gain `db` lies at the x of `x`.
        juce::Point<float> at (float x, float db) const
        {
            return { x, graph.gainToY (db, graph.getLocalBounds().toFloat()) };
        }

        double frequencyAt (float x) const
        {
            return zentrel::ui::EqCurve::xToFrequency (x, graph.getLocalBounds().toFloat());
        }

        static juce::ModifierKeys modifiers (int flags) { return juce::ModifierKeys (flags); }

    private:
        // One notch of a plain (not smooth, not inertial) vertical wheel at
        // `p`, 30 ms after the last event, with the modifiers as they are.
        void wheelNotch (juce::Point<float> p, float deltaY)
        {
            clock += 30;
            peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, p, clock,
                                    orlix::test::wheelDetails (0.0f, deltaY, false));
        }
    };
}
