#pragma once

// One band's magnitude response in dB for every pixel column of the EQ graph,
// computed from the band's own filter sections (the same designs the engine
// runs), and recomputed only when one of its inputs changes.

#include <cstddef>
#include <vector>

namespace zentrel::ui
{
    // cos w, sin w, cos 2w and sin 2w of every column (w = 2 pi f / rate, f
    // clamped to [0, rate / 2]), worked out once per width and rate and shared
    // by every band's cache.  The values are those the cache would compute
    // column by column, bit for bit.
    struct ColumnTrigonometry
    {
        // Rebuilds the table for `frequencies` at `rate` unless it is current
        // for that rate and column count.  The owner calls invalidate() when it
        // rebuilds its column grid.
        void prepare (const std::vector<double>& frequencies, double rate);
        void invalidate() noexcept { current = false; }

        bool current = false;
        double sampleRate = 0.0;
        std::vector<double> cosW, sinW, cos2W, sin2W;
    };

    struct BandResponseCache
    {
        std::vector<float> db;       // magnitude in dB per column, the size of the column grid
        int type = 0;
        double freq = 0.0;
        double sampleRate = 0.0;
        float gain = 0.0f;
        float q = 0.0f;
        int slope = 0;
        bool valid = false;

        // Recomputes `db` for the band unless nothing changed; true when it
        // recomputed.  Does nothing (false) when `db` is not the size of
        // `frequencies`.
        bool update (const std::vector<double>& frequencies, int type, double freq,
                     float gain, float q, int slope, double sampleRate);

        // The same with the columns' trigonometry looked up in `trig` (which
        // must have been prepared for `frequencies` at `sampleRate`); the
        // result is identical.
        bool update (const std::vector<double>& frequencies, const ColumnTrigonometry& trig,
                     int type, double freq, float gain, float q, int slope, double sampleRate);

        // The size of `db` follows the column grid; the values become invalid.
        void resize (std::size_t columns);
    };
}
