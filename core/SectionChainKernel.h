// The wavefront kernel of the section chains, written once over a small set of
// vector operations (`Ops`). SectionChain.cpp includes this file twice: once
// with 4-lane SSE2 operations and once, inside a region compiled for AVX, with
// 8-lane operations. It has no include guard on purpose and is not meant for
// any other file.

// Up to G vectors of sections run as one wavefront over the block, their states held
// in registers. C channels side by side and P = W / C consecutive sections per
// vector: lane l of vector k holds section k*P + l/C of channel l%C, which works on
// sample t - (k*P + l/C) at step t.
//
// With `inPieces` the states are also flushed where each lane finishes a piece of
// kChainPiece samples, exactly as if the block had been run piece by piece.
template <int C, int G, bool Interpolate>
void runGroup (const ChainSection* const* chains, int first, int count,
               float* const* blockChannels, int n, bool inPieces) noexcept
{
    using V = typename Ops::V;
    constexpr int W = Ops::width;
    constexpr int P = W / C;
    static_assert (G * P <= kChainPiece, "a piece boundary reaches at most one vector per step");

    // The wavefront loop reads its coefficients from the stack while it writes the
    // block. When a block address and a coefficient address lie a multiple of 4 KiB
    // apart, the processor takes the loads as depending on the stores and stalls
    // (how often depends on where the buffers happen to be allocated). Short blocks,
    // which is what the engine runs, are therefore staged next to the coefficients.
    alignas (32) float staged[C][kStagedBlock];
    float* channels[C];
    const bool stage = n <= kStagedBlock;

    for (int c = 0; c < C; ++c)
    {
        channels[c] = stage ? staged[c] : blockChannels[c];
        if (stage)
            std::copy (blockChannels[c], blockChannels[c] + n, staged[c]);
    }

    enum { fB0, fB1, fB2, fA1, fA2, fDB0, fDB1, fDB2, fDA1, fDA2, numCoefficients };
    constexpr int numStored = Interpolate ? numCoefficients : fDB0;
    alignas (32) float coefficients[G][numStored][W] = {};
    alignas (32) float states[2][G][W] = {};

    for (int k = 0; k < G; ++k)
        for (int l = 0; l < W; ++l)
        {
            const int j = k * P + l / C;

            if (j >= count)
                continue;

            const auto& s = *chains[l % C][first + j].section;
            auto& c = coefficients[k];
            states[0][k][l] = s.s1;
            states[1][k][l] = s.s2;

            if constexpr (Interpolate)
            {
                const auto* p = chains[l % C][first + j].from;

                if (p != nullptr)
                {
                    c[fB0][l] = p->b0;  c[fDB0][l] = s.b0 - p->b0;
                    c[fB1][l] = p->b1;  c[fDB1][l] = s.b1 - p->b1;
                    c[fB2][l] = p->b2;  c[fDB2][l] = s.b2 - p->b2;
                    c[fA1][l] = p->a1;  c[fDA1][l] = s.a1 - p->a1;
                    c[fA2][l] = p->a2;  c[fDA2][l] = s.a2 - p->a2;
                }
                else
                {
                    // A fixed section in a sweeping chain: c + (+-0 x position) is exactly c
                    // when the zero carries c's sign.
                    c[fB0][l] = s.b0; c[fDB0][l] = std::copysign (0.0f, s.b0);
                    c[fB1][l] = s.b1; c[fDB1][l] = std::copysign (0.0f, s.b1);
                    c[fB2][l] = s.b2; c[fDB2][l] = std::copysign (0.0f, s.b2);
                    c[fA1][l] = s.a1; c[fDA1][l] = std::copysign (0.0f, s.a1);
                    c[fA2][l] = s.a2; c[fDA2][l] = std::copysign (0.0f, s.a2);
                }
            }
            else
            {
                c[fB0][l] = s.b0; c[fB1][l] = s.b1; c[fB2][l] = s.b2;
                c[fA1][l] = s.a1; c[fA2][l] = s.a2;
            }
        }

    // Interpolation position of every lane, by the sample index of the vector's first lane.
    alignas (32) float positions[Interpolate ? kMaxInterpolatedChainBlock + P : 1][W];
    if constexpr (Interpolate)
    {
        // Position of each sample, (i + 1) / n, worked out once and spread over the lanes.
        float samplePositions[kMaxInterpolatedChainBlock];
        for (int i = 0; i < n; ++i)
            samplePositions[i] = (float) (i + 1) / (float) n;

        for (int base = 0; base < n + P - 1; ++base)
            for (int l = 0; l < W; ++l)
            {
                const int i = base - l / C;
                positions[base][l] = (i >= 0 && i < n) ? samplePositions[i] : 0.0f;
            }
    }

    V s1[G], s2[G], out[G];
    for (int k = 0; k < G; ++k)
    {
        s1[k] = Ops::load (states[0][k]);
        s2[k] = Ops::load (states[1][k]);
        out[k] = Ops::zero();
    }

    const int last = count - 1;
    const int lastLane = (last % P) * C;
    const V zero = Ops::zero();

    alignas (32) float output[W];

    const int numSteps = n + last;

    for (int t = 0; t < numSteps; ++t)
    {
        // The block's next input sample(s) enter the top lanes (built in registers: a
        // narrow store read back as a whole vector would stall).
        const V source = t < n ? Ops::template topLanes<C> (channels[0][t], channels[C - 1][t]) : zero;

        // Every lane has a sample to work on, except while the wavefront fills and drains.
        const bool allValid = t >= G * P - 1 && t <= n - 1;

       #if defined(__GNUC__) && ! defined(__clang__)
        #pragma GCC unroll 8
       #endif
        for (int k = G - 1; k >= 0; --k)
        {
            const V x = Ops::template shiftIn<C> (k == 0 ? source : out[k - 1], out[k]);
            const auto& c = coefficients[k];

            V b0 = Ops::load (c[fB0]), b1 = Ops::load (c[fB1]), b2 = Ops::load (c[fB2]);
            V a1 = Ops::load (c[fA1]), a2 = Ops::load (c[fA2]);

            if constexpr (Interpolate)
            {
                const int base = t - k * P;
                const V pos = Ops::load (positions[base < 0 ? 0 : (base > n + P - 2 ? n + P - 2 : base)]);
                b0 = Ops::add (b0, Ops::mul (Ops::load (c[fDB0]), pos));
                b1 = Ops::add (b1, Ops::mul (Ops::load (c[fDB1]), pos));
                b2 = Ops::add (b2, Ops::mul (Ops::load (c[fDB2]), pos));
                a1 = Ops::add (a1, Ops::mul (Ops::load (c[fDA1]), pos));
                a2 = Ops::add (a2, Ops::mul (Ops::load (c[fDA2]), pos));
            }

            const V y = Ops::add (Ops::mul (b0, x), s1[k]);
            const V n1 = Ops::add (Ops::sub (Ops::mul (b1, x), Ops::mul (a1, y)), s2[k]);
            const V n2 = Ops::sub (Ops::mul (b2, x), Ops::mul (a2, y));

            if (allValid)
            {
                s1[k] = n1;
                s2[k] = n2;
            }
            else
            {
                // Lane l works on sample t - (k*P + l/C); only lanes on a sample of the
                // block, a contiguous run [from, to), move their states on.
                const int from = std::clamp ((t - (n - 1) - k * P) * C, 0, W);
                const int to = std::clamp ((t - k * P + 1) * C, 0, W);
                const V valid = Ops::lanesBetween (from, to);
                s1[k] = Ops::select (valid, n1, s1[k]);
                s2[k] = Ops::select (valid, n2, s2[k]);
            }

            if (inPieces)
            {
                // The lanes of this vector that have just run the last sample of a piece.
                const int phase = (t + 1) & (kChainPiece - 1);
                const int sample = t - phase;

                if (phase >= k * P && phase < (k + 1) * P && sample >= 0 && sample < n)
                {
                    const int m = phase - k * P;
                    const V lanes = Ops::lanesBetween (m * C, (m + 1) * C);
                    s1[k] = Ops::flushLanes (s1[k], lanes);
                    s2[k] = Ops::flushLanes (s2[k], lanes);
                }
            }

            out[k] = y;
        }

        const int i = t - last;
        if (i >= 0)
        {
            Ops::store (output, out[G - 1]);
            for (int c = 0; c < C; ++c)
                channels[c][i] = output[lastLane + c];
        }
    }

    if (stage)
        for (int c = 0; c < C; ++c)
            std::copy (staged[c], staged[c] + n, blockChannels[c]);

    for (int k = 0; k < G; ++k)
    {
        Ops::store (states[0][k], s1[k]);
        Ops::store (states[1][k], s2[k]);

        for (int l = 0; l < W; ++l)
        {
            const int j = k * P + l / C;
            if (j >= count)
                continue;

            auto& s = *chains[l % C][first + j].section;
            s.s1 = flushFilterState (states[0][k][l]);
            s.s2 = flushFilterState (states[1][k][l]);
        }
    }
}

// Splits a chain into groups of at most Ops::maxGroup vectors, of sizes as even as
// possible (24 sections in two groups of 12 rather than 16 and 8).
template <int C, bool Interpolate>
void runChain (const ChainSection* const* chains, int count, float* const* channels, int n, bool inPieces) noexcept
{
    constexpr int P = Ops::width / C;
    constexpr int perGroup = Ops::maxGroup * P;

    int groupsLeft = (count + perGroup - 1) / perGroup;

    for (int first = 0; first < count; --groupsLeft)
    {
        const int groupCount = (count - first + groupsLeft - 1) / groupsLeft;

        switch ((groupCount + P - 1) / P)
        {
            case 1:  runGroup<C, 1, Interpolate> (chains, first, groupCount, channels, n, inPieces); break;
            case 2:  runGroup<C, 2, Interpolate> (chains, first, groupCount, channels, n, inPieces); break;
            case 3:  runGroup<C, 3, Interpolate> (chains, first, groupCount, channels, n, inPieces); break;
            default: runGroup<C, Ops::maxGroup, Interpolate> (chains, first, groupCount, channels, n, inPieces); break;
        }

        first += groupCount;
    }
}

void runChain (int numChannels, const ChainSection* const* chains, int count, float* const* channels,
               int n, bool interpolate, bool inPieces) noexcept
{
    if (numChannels == 2)
        interpolate ? runChain<2, true> (chains, count, channels, n, inPieces)
                    : runChain<2, false> (chains, count, channels, n, inPieces);
    else
        interpolate ? runChain<1, true> (chains, count, channels, n, inPieces)
                    : runChain<1, false> (chains, count, channels, n, inPieces);
}
