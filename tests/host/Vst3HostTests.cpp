// Loads the built VST3 bundle through JUCE's VST3 hosting, as a DAW would, and
// checks what the host sees: identity, buses, parameters, bypass, processing
// and state.

#include "tests/host/Vst3TestHost.h"

#include <dlfcn.h>

using orlix::test::Vst3Host;
using orlix::test::bundleDirectory;

// Opens the binary with the dynamic loader and looks up the three symbols a VST3 host resolves on
// load; RTLD_NOW makes an unresolved dependency fail here rather than later, and the handle is
// closed before the bundle folder's name is checked.
TEST (Vst3Bundle, ExportsTheModuleEntryPoints)
{
    auto* handle = dlopen (ORLIX_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << dlerror();
    EXPECT_NE (dlsym (handle, "GetPluginFactory"), nullptr);
    EXPECT_NE (dlsym (handle, "ModuleEntry"), nullptr);
    EXPECT_NE (dlsym (handle, "ModuleExit"), nullptr);
    dlclose (handle);

    EXPECT_EQ (bundleDirectory().getFileName(), "Orlix EQ.vst3");
}

TEST_F (Vst3Host, Identity)
{
    // The description comes from scanning, before any instance exists; the loaded instance below
    // is then checked for no MIDI, an editor, zero latency at the default quality and a 0.05 s
    // tail.
    EXPECT_EQ (description->name, "Orlix EQ");
    EXPECT_EQ (description->manufacturerName, "Corvell Audio");
    EXPECT_EQ (description->version, "1.3.0");
    EXPECT_EQ (description->category, "Fx");
    EXPECT_FALSE (description->isInstrument);
    EXPECT_EQ (description->pluginFormatName, "VST3");

    auto p = load();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "Orlix EQ");
    EXPECT_FALSE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_TRUE (p->hasEditor());
    EXPECT_EQ (p->getLatencySamples(), 0);
    EXPECT_NEAR (p->getTailLengthSeconds(), 0.05, 1.0e-9);
}

TEST_F (Vst3Host, Buses)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    // Two input buses (main and sidechain) and one output; ASSERT stops the test before getBus is
    // asked for a bus that is not there.
    ASSERT_EQ (p->getBusCount (true), 2);
    ASSERT_EQ (p->getBusCount (false), 1);

    EXPECT_EQ (p->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p->getBus (true, 0)->isEnabled());

    EXPECT_EQ (p->getBus (true, 1)->getName(), "Sidechain");
    // The sidechain starts disabled, so a host must switch it on before it carries audio.
    EXPECT_FALSE (p->getBus (true, 1)->isEnabled());

    EXPECT_EQ (p->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    // The host may switch the sidechain on and go mono on the main buses.
    auto layout = p->getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    EXPECT_TRUE (p->setBusesLayout (layout));
    EXPECT_TRUE (p->getBus (true, 1)->isEnabled());

    auto mono = p->getBusesLayout();
    mono.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    mono.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    // Mono on both main buses is only checked, not applied, so the stereo layout set above stays
    // in place.
    EXPECT_TRUE (p->checkBusesLayoutSupported (mono));

    auto mismatched = p->getBusesLayout();
    mismatched.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    // A mono input against a stereo output is refused: the main input and output must have the
    // same layout.
    EXPECT_FALSE (p->setBusesLayout (mismatched));
}

TEST_F (Vst3Host, ParametersInHostOrder)
{
    auto p = load();
    ASSERT_NE (p, nullptr);

    const auto& params = p->getParameters();
    // 24 bands of 13 parameters (312), 8 globals and 24 per-band source switches make 344.
    ASSERT_EQ (params.size(), 344);

    const char* bandNames[] { "Active", "On", "Gain", "Freq", "Q", "Type", "Slope", "Channel",
                              "Dynamic", "Dyn Threshold", "Dyn Range", "Dyn Attack", "Dyn Release" };
    const char* globalNames[] { "Output", "Bypass", "Analyzer", "Quality", "Proportional Q", "Auto Gain", "Mono Maker", "Mono Below" };

    // `index` runs through the whole list, so the three loops fix the order; the spot checks then
    // pin the block starts, e.g. band 2 at 1 × 13 = 13, band 24's last at 23 × 13 + 12 = 311, the
    // globals at 312..319.
    int index = 0;
    for (int band = 1; band <= 24; ++band)
        for (auto* name : bandNames)
            EXPECT_EQ (params[index++]->getName (128), "Band " + juce::String (band) + " " + name);
    for (auto* name : globalNames)
        EXPECT_EQ (params[index++]->getName (128), name);
    for (int band = 1; band <= 24; ++band)
        EXPECT_EQ (params[index++]->getName (128), "Band " + juce::String (band) + " Dynamic Source");

    EXPECT_EQ (params[0]->getName (128), "Band 1 Active");
    EXPECT_EQ (params[13]->getName (128), "Band 2 Active");
    EXPECT_EQ (params[311]->getName (128), "Band 24 Dyn Release");
    EXPECT_EQ (params[312]->getName (128), "Output");
    EXPECT_EQ (params[319]->getName (128), "Mono Below");
    EXPECT_EQ (params[320]->getName (128), "Band 1 Dynamic Source");
    EXPECT_EQ (params[343]->getName (128), "Band 24 Dynamic Source");

    for (auto* param : params)
        EXPECT_TRUE (param->isAutomatable()) << param->getName (128);
}

TEST_F (Vst3Host, BypassParameter)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    auto* bypass = p->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (128), "Bypass");
    // Bypass is the second global, 312 + 1.
    EXPECT_EQ (bypass, p->getParameters()[313]);
    EXPECT_FLOAT_EQ (bypass->getValue(), 0.0f);
}

TEST_F (Vst3Host, ProcessesBlocksOfSeveralSizes)
{
    auto p = load();
    ASSERT_NE (p, nullptr);

    // Sizes of 1 and 333 are not multiples of any internal block length, so partial blocks are
    // processed.
    for (int blockSize : { 1, 32, 64, 333, 512, 2048 })
    {
        SCOPED_TRACE (blockSize);
        process (*p, blockSize, 8);
    }
}

TEST_F (Vst3Host, StateSaveAndRestore)
{
    auto source = load();
    ASSERT_NE (source, nullptr);

    // Change a few parameters the way a host's automation would.
    const std::pair<int, float> edits[] { { 2, 0.8f }, { 3, 0.25f }, { 16, 0.7f }, { 312, 0.9f }, { 315, 1.0f }, { 330, 1.0f } };
    for (auto [index, value] : edits)
        source->getParameters()[index]->setValueNotifyingHost (value);

    juce::MemoryBlock state;
    source->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto restored = load();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());

    const auto& a = source->getParameters();
    const auto& b = restored->getParameters();
    // Every parameter is compared, not just the edited ones, so restoring must also leave the
    // untouched ones at their defaults.
    for (int i = 0; i < a.size(); ++i)
        EXPECT_NEAR (b[i]->getValue(), a[i]->getValue(), 1.0e-4f) << a[i]->getName (128);

    // Quality at the top of its range is checked on its own with a tighter tolerance than the
    // loop's 1e-4.
    EXPECT_NEAR (b[315]->getValue(), 1.0f, 1.0e-6f);
}
