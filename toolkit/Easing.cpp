#include "toolkit/Easing.h"

#include <algorithm>

namespace loom3::ui
{
    float easeOut (float x) noexcept
    {
        // A progress that is not a number (0 / 0 from an empty duration) counts
        // as the start, so the result always stays within 0..1.
        const auto u = x > 0.0f ? std::min (x, 1.0f) : 0.0f;
        auto t = u;

        // Solve x(t) = u for the curve parameter t.  x(t) = 0.58t^3 - 0.06t^2 + 0.48t
        // has a derivative of at least 0.478 on 0..1, so Newton needs no guard.
        for (int i = 0; i < 4; ++i)
            t -= (((0.58f * t - 0.06f) * t + 0.48f) * t - u) / ((1.74f * t - 0.12f) * t + 0.48f);

        t = std::clamp (t, 0.0f, 1.0f);
        const auto oneMinus = 1.0f - t;
        return 1.0f - oneMinus * oneMinus * oneMinus;
    }
}
