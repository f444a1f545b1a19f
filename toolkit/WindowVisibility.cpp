// The window system's own calls are reached through the framework's X11
// symbols, which it loads at run time; the headers that declare them are
// included only here.
#if defined (__linux__)
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "toolkit/WindowVisibility.h"

namespace loom3::ui
{
    bool isOnScreen (const juce::Component& component)
    {
        if (! component.isShowing())
            return false;

        auto* peer = component.getPeer();

        if (peer == nullptr || peer->isMinimised())
            return false;

       #if JUCE_LINUX || JUCE_BSD
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();

        if (display == nullptr || window == 0)
            return true;

        XWindowAttributes attributes {};
        juce::XWindowSystemUtilities::ScopedXLock lock;

        // A window that cannot be asked about is taken to be seen.
        if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) == 0)
            return true;

        return attributes.map_state == IsViewable;
       #else
        return true;
       #endif
    }
}
