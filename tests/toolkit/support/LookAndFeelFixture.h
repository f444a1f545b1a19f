#pragma once

// Fixture for look-and-feel tests: one look-and-feel per test, and components
// set to use it that are detached again (if still alive) before it goes away.

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace orlix::test
{
    template <typename LookAndFeelType>
    class LookAndFeelFixture : public testing::Test
    {
    protected:
        void TearDown() override
        {
            for (auto& c : attached)
                if (c != nullptr)
                    c->setLookAndFeel (nullptr);
        }

        // Sets the component to use the fixture's look and gives it a size.
        template <typename ComponentType>
        ComponentType& use (ComponentType& component, int width, int height)
        {
            component.setLookAndFeel (&laf);
            component.setSize (width, height);
            attached.emplace_back (&component);
            return component;
        }

        static void setFlag (juce::Component& c, const char* name, bool value = true)
        {
            c.getProperties().set (name, value);
        }

        // The value box a slider made through the look-and-feel.
        static juce::Label* valueBoxOf (juce::Slider& slider)
        {
            for (auto* child : slider.getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child))
                    return label;
            return nullptr;
        }

        LookAndFeelType laf;
        std::vector<juce::Component::SafePointer<juce::Component>> attached;
    };
}
