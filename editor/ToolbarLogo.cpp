#include "editor/ToolbarLogo.h"

namespace zentrel::ui
{
    juce::Image getLogoImage()
    {
        // A function-local static: its initialisation is safe against
        // concurrent first calls, and the bytes are decoded only once.
        static const juce::Image logo = []
        {
            juce::MemoryInputStream stream (detail::toolbarLogoPng, detail::toolbarLogoPngSize, false);
            const auto decoded = juce::ImageFileFormat::loadFrom (stream);

            return decoded.isValid() ? juce::SoftwareImageType().convert (decoded) : juce::Image();
        }();

        return logo;
    }
}
