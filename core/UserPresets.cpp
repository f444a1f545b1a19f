/*
 * Keeps user presets as XML files in a per-user folder and reads them back through the
 * untrusted-XML parser. The folder comes from the platform unless an override is set, and that
 * override is only read or written under a lock. Saving trims the name, maps it to a legal file
 * name in the preset folder, creates the folder when needed and stores the untrimmed-of-characters
 * display name as an attribute of the root element. Listing sorts files by stem, ignoring case.
 * Loading falls back to the file stem for the name and to an invalid tree for the state.
 */
#include "core/UserPresets.h"

#include "core/StateMigration.h"
#include "core/UntrustedXml.h"

#include <algorithm>

namespace
{
    // Stored on the root element so the shown name keeps characters that createLegalFileName would
    // strip from the file name.
    const juce::Identifier presetNameAttribute { "orlixPresetName" };
    const juce::String presetExtension { ".olx" };

    juce::CriticalSection applicationDataOverrideLock;
    // An empty File here means no override is in force.
    juce::File applicationDataOverride;

    // The file name up to its last dot; a name whose only dot leads it is kept whole.
    juce::String stemOf (const juce::File& file)
    {
        const auto name = file.getFileName();
        const auto dot = name.lastIndexOfChar ('.');
        // "Warm.v2.olx" gives "Warm.v2"; ".olx" has its only dot at index 0 and stays ".olx".
        return dot > 0 ? name.substring (0, dot) : name;
    }
}

juce::File getPlatformApplicationDataFolder()
{
    {
        const juce::ScopedLock sl (applicationDataOverrideLock);

        if (applicationDataOverride != juce::File())
            return applicationDataOverride;
    }

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

void overridePlatformApplicationDataFolder (const juce::File& folder)
{
    const juce::ScopedLock sl (applicationDataOverrideLock);
    applicationDataOverride = folder;
}

juce::File getUserPresetFolder()
{
    return getPlatformApplicationDataFolder().getChildFile ("Corvell")
                                             .getChildFile ("Orlix EQ")
                                             .getChildFile ("Presets");
}

bool userPresetStemLess (const juce::File& a, const juce::File& b)
{
    // Both stems are upper-cased before a plain compare, so "bright" and "Bright" tie; std::sort
    // leaves tied files in no fixed order.
    return stemOf (a).toUpperCase().compare (stemOf (b).toUpperCase()) < 0;
}

juce::Array<juce::File> listUserPresets()
{
    juce::Array<juce::File> files;
    const auto folder = getUserPresetFolder();

    if (folder.isDirectory())
        files = folder.findChildFiles (juce::File::findFiles, false, "*" + presetExtension);

    // Runs on the empty array too when the folder is missing.
    std::sort (files.begin(), files.end(), userPresetStemLess);
    return files;
}

juce::File getUserPresetFile (const juce::String& name)
{
    const auto fileStem = juce::File::createLegalFileName (name.trim());

    // A name made only of characters a file name cannot hold would give ".olx".
    if (fileStem.trim().isEmpty())
        return {};

    // Not getChildFile: a name starting with '~' would count as an absolute path
    // there and land in a home folder instead of the preset folder.
    return juce::File (getUserPresetFolder().getFullPathName() + juce::File::getSeparatorString() + fileStem + presetExtension);
}

juce::String saveUserPreset (const juce::String& name, const juce::ValueTree& state)
{
    const auto trimmed = name.trim();
    const auto file = getUserPresetFile (trimmed);

    // The trimmed check also turns away a name of spaces only.
    if (trimmed.isEmpty() || file == juce::File())
        return "A preset needs a name.";

    const auto folder = getUserPresetFolder();

    // Success is judged by the folder existing afterwards, not only by the result createDirectory
    // reports.
    if (! folder.isDirectory() && (folder.createDirectory().failed() || ! folder.isDirectory()))
        return "Could not create the presets folder.";

    auto xml = state.createXml();

    if (xml == nullptr)
        return "Could not serialise the current state.";

    // readUserPresetName prefers this attribute over the file stem.
    xml->setAttribute (presetNameAttribute, trimmed);

    // writeTo replaces a file already at this path, so saving under an existing name overwrites
    // that preset.
    if (! xml->writeTo (file))
        return "Could not write " + file.getFullPathName();

    return {};
}

juce::String readUserPresetName (const juce::File& file)
{
    if (auto xml = UntrustedXml::readFile (file))
    {
        const auto name = xml->getStringAttribute (presetNameAttribute);

        if (name.isNotEmpty())
            return name;
    }

    return file.getFileNameWithoutExtension();
}

juce::ValueTree readUserPresetState (const juce::File& file)
{
    if (auto xml = UntrustedXml::readFile (file))
        return migrateParameterTree (UntrustedXml::toValueTree (*xml));

    return {};
}
