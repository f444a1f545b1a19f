#pragma once

// A top-level X window on a connection of its own, into which a plug-in's
// editor is placed as a host places a plug-in's view; the host can unmap it
// (as a host closing a plug-in window by hiding it) and map it again.  For
// window tests and benchmarks on the virtual display.  Include it after the
// framework's headers: Xlib defines macros the framework's names collide with.

#include <X11/Xlib.h>

namespace orlix::test
{
    struct HostWindow
    {
        explicit HostWindow (int width = 1200, int height = 720)
        {
            display = XOpenDisplay (nullptr);
            window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0,
                                          (unsigned) width, (unsigned) height, 0, 0, 0);
            XMapWindow (display, window);
            XSync (display, False);
        }

        ~HostWindow()
        {
            XDestroyWindow (display, window);
            XCloseDisplay (display);
        }

        HostWindow (const HostWindow&) = delete;
        HostWindow& operator= (const HostWindow&) = delete;

        // Maps or unmaps `w` (any window of the display) and waits until the
        // server has done it.
        void setMapped (::Window w, bool mapped)
        {
            if (mapped)
                XMapWindow (display, w);
            else
                XUnmapWindow (display, w);

            XSync (display, False);
        }

        void setMapped (bool mapped) { setMapped (window, mapped); }

        Display* display = nullptr;
        ::Window window = 0;
    };
}
