/*
 * Swaps Xlib's process-wide error handler for one that returns 0, so X errors are dropped instead
 * of ending the program.
 */
#include "tests/host/window/IgnoreXErrors.h"

#include <X11/Xlib.h>

namespace orlix::test
{
    void ignoreXErrors()
    {
        // A lambda with no captures converts to the plain function pointer Xlib needs.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    }
}
