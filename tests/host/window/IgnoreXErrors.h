#pragma once

namespace orlix::test
{
    // The host and the plug-in each carry their own copy of the framework,
    // and each talks to the X server on its own terms; errors one copy causes
    // on the other's windows are harmless here but would end the program under
    // the default handler.  Installs a handler that ignores X errors; call it
    // after the plug-in was loaded (and again after it opened a window, when
    // it may have installed its own).
    void ignoreXErrors();
}
