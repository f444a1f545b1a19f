/*
 * Repairs a deep copy of a stored parameter tree: unusable values are removed and missing per-band
 * entries are appended with value 0.
 */
#include "core/StateMigration.h"

#include "core/ParameterLayout.h"

#include <cmath>
#include <limits>

namespace
{
    bool holdsUsableNumber (const juce::var& v)
    {
        const auto number = static_cast<double> (v);
        // A value of 1e39 fails here, since it is finite as a double but above float's maximum of
        // about 3.4e38.
        return std::isfinite (number) && std::abs (number) <= (double) std::numeric_limits<float>::max();
    }
}

juce::ValueTree migrateParameterTree (const juce::ValueTree& tree)
{
    if (! tree.isValid() || ! tree.hasType (StateTreeIds::parameters))
        return {};

    // The input tree is left untouched, and all edits go to this copy.
    auto copy = tree.createCopy();

    for (auto child : copy)
        if (const auto* v = child.getPropertyPointer (StateTreeIds::value); v != nullptr && ! holdsUsableNumber (*v))
            child.removeProperty (StateTreeIds::value, nullptr);

    for (int band = 0; band < kNumBands; ++band)
    {
        const auto id = makeBandParameterId (band, bandParameterSuffixes[(size_t) bandDynSource]);

        // Only an absent id is added, so migrating an already-current tree adds nothing.
        if (! copy.getChildWithProperty (StateTreeIds::id, id).isValid())
            copy.appendChild (juce::ValueTree (StateTreeIds::param, { { StateTreeIds::id, id },
                                                                       { StateTreeIds::value, 0.0 } }),
                              nullptr);
    }

    return copy;
}
