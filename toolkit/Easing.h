#pragma once

namespace loom3::ui
{
    // The timing curve of every animation, cubic-bezier(0.16, 1, 0.3, 1):
    // rises fast and settles gently.  x is clamped to 0..1; the result is in 0..1.
    float easeOut (float x) noexcept;
}
