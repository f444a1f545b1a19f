#include "toolkit/RendererChoice.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace
{
    // A bare X server (Xvfb without a window manager) has not yet made the
    // window-manager atoms that JUCE looks up without creating them; setting
    // a property with the missing atom is an X error that ends the program.
    // Making the atoms first, on a connection kept open so the server does
    // not reset, gives JUCE a display like a desktop's.
    void makeWindowManagerAtoms()
    {
        static void* display = nullptr;

        if (display != nullptr)
            return;

        auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

        if (x11 == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        using Flush = int (*) (void*);
        auto openDisplay = (OpenDisplay) dlsym (x11, "XOpenDisplay");
        auto internAtom = (InternAtom) dlsym (x11, "XInternAtom");
        auto flush = (Flush) dlsym (x11, "XFlush");

        if (openDisplay == nullptr || internAtom == nullptr || flush == nullptr)
            return;

        display = openDisplay (nullptr);

        if (display == nullptr)
            return;

        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                            "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                            "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO" })
            internAtom (display, name, 0);

        flush (display);
    }
}

// The choice is made once, at the first call that finds a window.
TEST (RendererChoiceWindow, AppliesOnceTheEditorSitsInAWindow)
{
    makeWindowManagerAtoms();

    juce::Component editor;
    editor.setSize (200, 100);
    loom3::ui::RendererChoice choice;

    choice.applyOnce (editor);
    EXPECT_FALSE (choice.isApplied());

    editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);

    choice.applyOnce (editor);
    EXPECT_TRUE (choice.isApplied());

    const auto engines = peer->getAvailableRenderingEngines();
    ASSERT_GE (peer->getCurrentRenderingEngine(), 0);
    EXPECT_EQ (engines[peer->getCurrentRenderingEngine()], "Software Renderer");

    choice.applyOnce (editor);
    EXPECT_TRUE (choice.isApplied());
    editor.removeFromDesktop();
}
