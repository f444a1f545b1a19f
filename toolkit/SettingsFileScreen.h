#pragma once

// A settings file is read only when it is exactly what the framework's
// properties writer produces.  Such files are written by every instance of
// every deliverable, by other programs of the same maker, and by anything
// else that can write to the user's folder; the framework's own XML reader
// can loop forever, recurse without bound or read past its buffer on damaged
// input, so the bytes are screened by our bounded reader first.  A file that
// fails is kept aside, renamed with the ".damaged" suffix, and the caller
// carries on as if there were no file (defaults).

#include <juce_core/juce_core.h>

namespace loom3::ui::detail
{
    // Largest settings file accepted.  The standalone program keeps its last
    // plug-in state in its file (base64), which stays far below this.
    inline constexpr juce::int64 maxSettingsFileBytes = 8 * 1024 * 1024;

    // True for the framework's properties XML: a "PROPERTIES" root holding
    // only "VALUE" elements, each with a non-empty "name" and either a "val"
    // attribute or one element (a value stored as XML), nothing else; valid
    // UTF-8, no document type, no processing instructions, bounded nesting.
    bool isAcceptableSettingsText (const void* data, size_t numBytes);

    enum class SettingsFileScreen
    {
        absent,     // no file (or an empty one): defaults
        accepted,   // safe for the framework to read
        setAside,   // damaged and renamed: defaults, and a new file may be written
        unusable    // damaged and could not be renamed: must not be read; defaults
    };

    // Screens `file` and sets it aside when it is not acceptable.  The
    // damaged copy gets the file's name plus ".damaged" (with a number when
    // such a copy already exists).
    SettingsFileScreen screenSettingsFile (const juce::File& file);

    // Where screenSettingsFile puts a damaged `file` (the first free name).
    juce::File damagedCopyFor (const juce::File& file);
}
