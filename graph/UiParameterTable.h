#pragma once

// The editor's table of pointers to every parameter's current value, shared by
// the toolbar, the EQ graph (and its value bubble) and the band panel.  Each
// pointer is the parameter state's atomic float in real (unnormalised) units:
// booleans read 0 or 1, choices their index.  A parameter ID the state does
// not know leaves a null pointer; readers treat null as "absent".  Built once
// on the message thread; readers only load through it (any thread).

#include "core/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// Positions in the globals row.  This order is the editor's own; it differs
// from the processor's table, which also holds "analyzerPrePost".
enum UiGlobalIndex
{
    uiGlobalBypass = 0,
    uiGlobalOutput,
    uiGlobalQuality,
    uiGlobalPropQ,
    uiGlobalAutoGain,
    uiGlobalMonoOn,
    uiGlobalMonoFreq
};

constexpr int kNumUiGlobals = 7;

struct UiParameterTable
{
    using ValuePointer = const std::atomic<float>*;

    // Rows 0..23, one per band, in the band-suffix order of BandParameterIndex.
    std::array<std::array<ValuePointer, kNumBandParameters>, kNumBands> bands {};

    // The 25th row: bypass, output, quality, propQ, autoGain, monoOn, monoFreq.
    std::array<ValuePointer, kNumUiGlobals> globals {};

    // The pointer for band `band` (clamped to 0..23) and column `index`.
    ValuePointer band (int band, BandParameterIndex index) const noexcept
    {
        return bands[(size_t) juce::jlimit (0, kNumBands - 1, band)][(size_t) index];
    }

    ValuePointer global (UiGlobalIndex index) const noexcept { return globals[(size_t) index]; }
};

// The parameter IDs of the globals row, in its order.
inline constexpr std::array<const char*, kNumUiGlobals> uiGlobalParameterIds {
    ParameterIds::bypass, ParameterIds::output, ParameterIds::quality, ParameterIds::propQ,
    ParameterIds::autoGain, ParameterIds::monoOn, ParameterIds::monoFreq
};

// Fills the table from the parameter state: "band" + i + "_" + suffix for every
// band and suffix, then the seven globals; unknown IDs give null.
inline UiParameterTable buildUiParameterTable (juce::AudioProcessorValueTreeState& state)
{
    UiParameterTable table;

    for (int band = 0; band < kNumBands; ++band)
        for (int column = 0; column < kNumBandParameters; ++column)
            table.bands[(size_t) band][(size_t) column] =
                state.getRawParameterValue (makeBandParameterId (band, bandParameterSuffixes[(size_t) column]));

    for (size_t i = 0; i < uiGlobalParameterIds.size(); ++i)
        table.globals[i] = state.getRawParameterValue (uiGlobalParameterIds[i]);

    return table;
}

// The value behind `pointer`, or `fallback` when it is null.
inline float readUiValue (UiParameterTable::ValuePointer pointer, float fallback = 0.0f) noexcept
{
    return pointer != nullptr ? pointer->load (std::memory_order_relaxed) : fallback;
}
