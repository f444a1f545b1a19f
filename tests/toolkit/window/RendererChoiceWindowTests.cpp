/*
 * Checks that a RendererChoice does nothing while the editor has no peer, then, on the first call
 * that finds one, selects the peer's software renderer, and stays applied on later calls.
 */
#include "toolkit/RendererChoice.h"

#include <gtest/gtest.h>

// The choice is made once, at the first call that finds a window.
TEST (RendererChoiceWindow, AppliesOnceTheEditorSitsInAWindow)
{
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
