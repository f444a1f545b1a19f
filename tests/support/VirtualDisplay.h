#pragma once

namespace orlix::test
{
    // A bare X server (Xvfb without a window manager) has not made the
    // window-manager atoms that JUCE looks up without creating them; JUCE then
    // sets window properties with a missing atom, an X error that ends the
    // program. This makes those atoms on a connection kept open for the life
    // of the test program (so the server does not reset), which gives JUCE a
    // display like a desktop's. Does nothing when there is no display.
    // The test main calls it before any test runs.
    void prepareVirtualDisplay();
}
