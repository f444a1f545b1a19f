/*
 * Opens one extra X connection through the same libX11 that JUCE loads at run time. On it, a fixed
 * list of window-manager and selection atoms is interned so the server creates them, and the
 * connection is then flushed. The connection is kept in a function-level static and never closed,
 * so the server keeps the atoms for the rest of the program. Once a connection is open, later
 * calls return at once. With no DISPLAY, no library, a missing symbol or a refused connection, the
 * function returns without doing anything.
 */
#include "tests/support/VirtualDisplay.h"

#include <cstdlib>
#include <initializer_list>

#include <dlfcn.h>

namespace orlix::test
{
    void prepareVirtualDisplay()
    {
        static void* display = nullptr;

        if (display != nullptr || std::getenv ("DISPLAY") == nullptr)
            return;

        // Xlib is loaded at run time by JUCE too; bind to the same library.
        auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

        if (x11 == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        using Flush = int (*) (void*);
        // The display is typed as void* in these signatures, so no Xlib header is needed here.
        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
        auto flush = reinterpret_cast<Flush> (dlsym (x11, "XFlush"));

        if (openDisplay == nullptr || internAtom == nullptr || flush == nullptr)
            return;

        display = openDisplay (nullptr);

        if (display == nullptr)
            return;

        // The last argument 0 is False for only_if_exists, so each missing atom is created; the
        // returned atoms themselves are not kept.
        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                            "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                            "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                            "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                            "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_STATE_SKIP_TASKBAR",
                            "_NET_WM_STATE_ABOVE", "_NET_WM_ICON", "_NET_WM_PID", "_NET_WM_NAME",
                            "_NET_ACTIVE_WINDOW", "_NET_FRAME_EXTENTS", "_MOTIF_WM_HINTS", "XdndAware",
                            "UTF8_STRING", "CLIPBOARD", "TARGETS" })
            internAtom (display, name, 0);

        // Sends anything still buffered on the connection to the server.
        flush (display);
    }
}
