#pragma once

// The 24-band dynamic EQ engine that runs on the audio thread.
class DynamicEqEngine
{
public:
    DynamicEqEngine() = default;
};
