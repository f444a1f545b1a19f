#pragma once

// A top-level X window on a connection of its own, as another program's (a
// host's) window is: a plug-in's editor can be placed into it as a host places
// a plug-in's view; the host can unmap it (as a host closing a plug-in window
// by hiding it) and map it again, or take the keyboard with it.  For window
// tests and benchmarks on the virtual display.  Include it after the
// framework's headers: Xlib defines macros the framework's names collide with.

#include <X11/Xlib.h>
#include <X11/Xatom.h>

// Xlib's event names clash with the framework's key class.
#undef KeyPress
#undef KeyRelease

namespace orlix::test
{
    struct HostWindow
    {
        explicit HostWindow (int width = 1200, int height = 720) : HostWindow (0, 0, width, height) {}

        HostWindow (int x, int y, int width, int height)
        {
            display = XOpenDisplay (nullptr);
            window = XCreateSimpleWindow (display, DefaultRootWindow (display), x, y,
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

        bool isViewable() const
        {
            XWindowAttributes attributes {};
            return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
        }

        // Takes the keyboard, as a click in the host's window gives it to it,
        // and waits until the server has done it.
        void takeTheKeyboard()
        {
            XSetInputFocus (display, window, RevertToParent, CurrentTime);
            XSync (display, False);
        }

        bool hasTheKeyboard() const
        {
            ::Window focused = 0;
            int revertTo = 0;
            XGetInputFocus (display, &focused, &revertTo);
            return focused == window;
        }

        // Has the server send an event to whoever watches `w` (another
        // program's window): one of its properties changes.  Xlib keeps the
        // events it read while waiting for a reply in its queue, and the
        // framework handles them only once its connection has something new
        // to read; this gives it something.
        void wakeTheOwnerOf (::Window w)
        {
            const auto atom = XInternAtom (display, "ORLIX_TEST_WAKE", False);
            const long value = ++wakeUps;
            XChangeProperty (display, w, atom, XA_INTEGER, 32, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (&value), 1);
            XSync (display, False);
        }

        Display* display = nullptr;
        ::Window window = 0;
        long wakeUps = 0;
    };
}
