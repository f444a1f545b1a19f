// libFuzzer entry point: the first byte picks the reader (even: host state
// blob, odd: user preset file), the rest is the input. A crash, a framework
// assertion or a value that is not finite afterwards counts as a finding.

#include "tests/core/StateInputExercise.h"

#include "tests/fuzz/FuzzSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
    std::string presetPath;

    // Built once and never destroyed: libFuzzer leaves through exit(), where
    // destroying them would race the framework's own static teardown.
    orlix::test::StateInputExercise& exercise()
    {
        orlix::fuzz::startFrameworkOnce();

        static auto* instance = []
        {
            const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("orlix-fuzz", ".olx");
            presetPath = file.getFullPathName().toStdString();
            std::atexit ([] { std::remove (presetPath.c_str()); });
            return new orlix::test::StateInputExercise (file);
        }();

        return *instance;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& e = exercise();

    if (size == 0)
        return 0;

    const orlix::fuzz::RunningInput running;

    if ((data[0] & 1) == 0)
        e.feedBlob (data + 1, size - 1);
    else
        e.feedPresetFile (data + 1, size - 1);

    if ((data[0] & 2) != 0)
        e.switchSlot();

    if (! e.stillFinite())
        std::abort();

    return 0;
}

// Seeds made by the program's own writers: a host state blob (first byte 0)
// and a user preset file (first byte 1), written where ORLIX_FUZZ_SEED_DIR says.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    if (orlix::fuzz::seedFolder() == juce::File())
        return 0;

    orlix::fuzz::startFrameworkOnce();
    ZentrelAudioProcessor processor;
    processor.loadFactoryPreset (8);

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    juce::MemoryBlock seed;
    seed.append ("\x00", 1);
    seed.append (blob.getData(), blob.getSize());
    orlix::fuzz::writeSeed ("state-blob", seed.getData(), seed.getSize());

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("orlix-fuzz-seed", "");
    overridePlatformApplicationDataFolder (folder);
    if (saveUserPreset ("Seed", processor.parameters.copyState()).isEmpty())
    {
        juce::MemoryBlock preset ("\x01", 1);
        getUserPresetFolder().getChildFile ("Seed.olx").loadFileAsData (seed);
        preset.append (seed.getData(), seed.getSize());
        orlix::fuzz::writeSeed ("user-preset", preset.getData(), preset.getSize());
    }
    folder.deleteRecursively();
    return 0;
}
