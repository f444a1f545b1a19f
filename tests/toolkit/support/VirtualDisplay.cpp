#include "tests/toolkit/support/VirtualDisplay.h"

#include <dlfcn.h>

namespace orlix::test
{
    void tolerateX11ProtocolErrors()
    {
        // Xlib is loaded at run time by JUCE; bind to the same library.
        using ErrorHandler = int (*) (void* display, void* event);
        using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

        static void* const xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
        if (xlib == nullptr)
            return;

        if (auto setHandler = reinterpret_cast<SetErrorHandler> (dlsym (xlib, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
    }
}
