#pragma once

// Where a VST3 host finds the plug-in's parameters: for each of the 24 bands
// its 13 parameters from "active" to "dynRelease", then the 8 globals, then
// the 24 "dynSource" switches.

namespace orlix::test::hostParameters
{
    constexpr int parametersPerBand = 13;
    constexpr int firstGlobal = 24 * parametersPerBand;
    constexpr int outputIndex = firstGlobal + 0;
    constexpr int bypassIndex = firstGlobal + 1;
    constexpr int qualityIndex = firstGlobal + 3;
    constexpr int firstSourceSwitch = firstGlobal + 8;

    enum BandColumn { active = 0, on, gain, freq, q, type, slope, channel, dyn, dynThresh, dynRange, dynAttack, dynRelease };

    constexpr int bandParameter (int band, BandColumn column) { return band * parametersPerBand + column; }
}
