#pragma once

// Adapters for the JUCE version we build against (7.0.5).  Every view uses
// these instead of the framework's own spellings, so the rest of the code reads
// the same whichever framework version it is compiled with:
//
//  - loom3::compat::FontOptions: a small font description (typeface name,
//    style, pixel height, extra kerning) that builds a juce::Font.  7.0.5 has
//    no juce::FontOptions.
//  - loom3::compat::approximatelyEqual: equal within an absolute tolerance of
//    the smallest normal value or a relative tolerance of the type's epsilon
//    (7.0.5's function of that name uses other tolerances).
//  - loom3::compat::exactlyEqual: bitwise-intent equality without the
//    float-equal warning (missing in 7.0.5).
//  - loom3::compat::VBlankAttachment: a vertical-blank callback that receives
//    a timestamp in seconds (7.0.5's callback takes no argument).

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <type_traits>

namespace loom3::compat
{
    //==========================================================================
    // Exact comparison, spelled out so that the intent is visible and compilers
    // warning about float equality stay quiet.
    template <typename Type>
    constexpr bool exactlyEqual (Type a, Type b) noexcept
    {
       #if defined (__GNUC__) || defined (__clang__)
        #pragma GCC diagnostic push
        #pragma GCC diagnostic ignored "-Wfloat-equal"
       #endif
        return a == b;
       #if defined (__GNUC__) || defined (__clang__)
        #pragma GCC diagnostic pop
       #endif
    }

    // Approximate comparison: true when |a - b| is at most the smallest normal
    // value of the type, or at most epsilon times the larger magnitude.
    // Non-finite values compare exactly (an infinity equals only itself, NaN
    // equals nothing).  Integers compare exactly.
    template <typename Type>
    bool approximatelyEqual (Type a, Type b) noexcept
    {
        if constexpr (std::is_floating_point_v<Type>)
        {
            if (! (std::isfinite (a) && std::isfinite (b)))
                return exactlyEqual (a, b);

            const auto diff = std::abs (a - b);

            return diff <= std::numeric_limits<Type>::min()
                || diff <= std::numeric_limits<Type>::epsilon() * std::max (std::abs (a), std::abs (b));
        }
        else
        {
            return a == b;
        }
    }

    //==========================================================================
    // Description of a font, built up with the with...() calls and turned into
    // a juce::Font with makeFont().  The default is the framework's default
    // sans-serif typeface, regular style, 14 pixels high, no extra kerning.
    class FontOptions
    {
    public:
        FontOptions() = default;

        explicit FontOptions (float pixelHeight) : height (pixelHeight) {}

        [[nodiscard]] FontOptions withName (const juce::String& newName) const
        {
            auto copy = *this;
            copy.name = newName;
            return copy;
        }

        [[nodiscard]] FontOptions withStyle (const juce::String& newStyle) const
        {
            auto copy = *this;
            copy.style = newStyle;
            return copy;
        }

        // Pixel height (ascent plus descent), as juce::Font measures it.
        [[nodiscard]] FontOptions withHeight (float newHeight) const
        {
            auto copy = *this;
            copy.height = newHeight;
            return copy;
        }

        [[nodiscard]] FontOptions withKerningFactor (float newKerning) const
        {
            auto copy = *this;
            copy.kerning = newKerning;
            return copy;
        }

        const juce::String& getName() const noexcept   { return name; }
        const juce::String& getStyle() const noexcept  { return style; }
        float getHeight() const noexcept               { return height; }
        float getKerningFactor() const noexcept        { return kerning; }

        [[nodiscard]] juce::Font makeFont() const
        {
            juce::Font font (name.isEmpty() ? juce::Font::getDefaultSansSerifFontName() : name,
                             style.isEmpty() ? juce::String ("Regular") : style,
                             height);

            if (! exactlyEqual (kerning, 0.0f))
                font.setExtraKerningFactor (kerning);

            return font;
        }

    private:
        juce::String name;
        juce::String style { "Regular" };
        float height = 14.0f;
        float kerning = 0.0f;
    };

    //==========================================================================
    // Calls back on every vertical blank of the display the component is shown
    // on, with the time of the call in seconds (the high-resolution millisecond
    // counter, so successive stamps only grow).  Movable; an empty attachment
    // calls nothing.  The component must outlive the attachment.
    class VBlankAttachment
    {
    public:
        VBlankAttachment() = default;

        VBlankAttachment (juce::Component* component, std::function<void (double timestampSeconds)> callback)
            : state (std::make_unique<State>())
        {
            state->callback = std::move (callback);
            auto* s = state.get();
            state->attachment = juce::VBlankAttachment (component, [s]
            {
                if (s->callback)
                    s->callback (juce::Time::getMillisecondCounterHiRes() * 0.001);
            });
        }

        VBlankAttachment (VBlankAttachment&&) noexcept = default;
        VBlankAttachment& operator= (VBlankAttachment&&) noexcept = default;

        bool isEmpty() const { return state == nullptr || state->attachment.isEmpty(); }

    private:
        struct State
        {
            std::function<void (double)> callback;
            juce::VBlankAttachment attachment;
        };

        std::unique_ptr<State> state;
    };
}
