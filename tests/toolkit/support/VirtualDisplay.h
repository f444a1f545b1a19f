#pragma once

namespace orlix::test
{
    // Outside a standalone application JUCE leaves Xlib's default error
    // handler in place, which ends the process on any protocol error.  Under a
    // bare virtual display (no window manager) JUCE's window setup sets some
    // window-manager hints with atoms that do not exist there, which is
    // harmless but fatal with that handler.  Call this before opening a window
    // in a test: it installs a handler that ignores protocol errors.
    void tolerateX11ProtocolErrors();
}
