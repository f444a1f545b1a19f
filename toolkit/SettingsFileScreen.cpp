#include "toolkit/SettingsFileScreen.h"

#include "core/UntrustedXml.h"

namespace loom3::ui::detail
{
    namespace
    {
        // Exactly what juce::PropertiesFile writes for one value.
        bool isValueElement (const juce::XmlElement& e)
        {
            // Names compare exactly: the framework's own comparison ignores
            // case and asserts when that is all that matches.
            if (e.getTagName() != "VALUE" || e.getStringAttribute ("name").isEmpty())
                return false;

            const auto children = e.getNumChildElements();

            if (children == 0)
                return e.getNumAttributes() == 2 && e.hasAttribute ("val");

            // A value stored as XML: one element, no "val".
            return children == 1 && e.getNumAttributes() == 1
                   && ! e.getFirstChildElement()->isTextElement();
        }
    }

    bool isAcceptableSettingsText (const void* data, size_t numBytes)
    {
        if (data == nullptr || numBytes == 0 || (juce::int64) numBytes > maxSettingsFileBytes)
            return false;

        const auto root = UntrustedXml::parse (data, numBytes);

        if (root == nullptr || root->getTagName() != "PROPERTIES" || root->getNumAttributes() != 0)
            return false;

        for (auto* child = root->getFirstChildElement(); child != nullptr; child = child->getNextElement())
        {
            // White space between elements is all the text the writer makes.
            if (child->isTextElement())
            {
                if (child->getText().trim().isNotEmpty())
                    return false;
                continue;
            }

            if (! isValueElement (*child))
                return false;
        }

        return true;
    }

    juce::File damagedCopyFor (const juce::File& file)
    {
        const auto copy = file.getSiblingFile (file.getFileName() + ".damaged");
        return copy.exists() ? copy.getNonexistentSibling (false) : copy;
    }

    SettingsFileScreen screenSettingsFile (const juce::File& file)
    {
        if (! file.exists())
            return SettingsFileScreen::absent;

        juce::MemoryBlock bytes;
        const bool isPlainFile = file.existsAsFile();
        const bool small = isPlainFile && file.getSize() <= maxSettingsFileBytes;
        const bool read = small && file.loadFileAsData (bytes);

        // An empty file is what an interrupted first save leaves: no settings.
        if (read && bytes.getSize() == 0)
            return SettingsFileScreen::absent;

        if (read && isAcceptableSettingsText (bytes.getData(), bytes.getSize()))
            return SettingsFileScreen::accepted;

        // Kept aside, not destroyed: the user (or support) may still want it.
        return file.moveFileTo (damagedCopyFor (file)) ? SettingsFileScreen::setAside
                                                       : SettingsFileScreen::unusable;
    }
}
