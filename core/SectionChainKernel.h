// The wavefront kernel of the section chains, written once over a small set of
// vector operations (`Ops`). SectionChain.cpp includes this file twice: once
// with 4-lane SSE2 operations and once, inside a region compiled for AVX, with
// 8-lane operations. It has no include guard on purpose and is not meant for
// any other file.

// One sample of a section in the delta form, for every lane: the output, and
// the section's states after it.
//   y = p2 x + s1;   s1' = (s1 + (p1 x + s2)) - q1 y;   s2' = (s2 + p0 x) - q0 y
// Every kernel below steps its sections through this, in this order of
// operations, so all of them match the plain model bit for bit.
static inline __attribute__ ((always_inline)) Ops::V deltaStep (Ops::V x, Ops::V p2, Ops::V p1, Ops::V p0, Ops::V q1, Ops::V q0,
                                                               Ops::V s1, Ops::V s2, Ops::V& n1, Ops::V& n2) noexcept
{
    const auto y = Ops::add (Ops::mul (p2, x), s1);
    n1 = Ops::sub (Ops::add (s1, Ops::add (Ops::mul (p1, x), s2)), Ops::mul (q1, y));
    n2 = Ops::sub (Ops::add (s2, Ops::mul (p0, x)), Ops::mul (q0, y));
    return y;
}

// One sample of a swept section: its coefficients (the five at the start of the
// piece, rows 0-4, and their changes over it, rows 5-9) moved to each lane's
// place `pos` in the sweep, then one delta step.
static inline __attribute__ ((always_inline)) Ops::V sweepStep (const float (*c)[Ops::width], Ops::V pos, Ops::V x,
                                                               Ops::V s1, Ops::V s2, Ops::V& n1, Ops::V& n2) noexcept
{
    const auto p2 = Ops::add (Ops::load (c[0]), Ops::mul (Ops::load (c[5]), pos));
    const auto p1 = Ops::add (Ops::load (c[1]), Ops::mul (Ops::load (c[6]), pos));
    const auto p0 = Ops::add (Ops::load (c[2]), Ops::mul (Ops::load (c[7]), pos));
    const auto q1 = Ops::add (Ops::load (c[3]), Ops::mul (Ops::load (c[8]), pos));
    const auto q0 = Ops::add (Ops::load (c[4]), Ops::mul (Ops::load (c[9]), pos));
    return deltaStep (x, p2, p1, p0, q1, q0, s1, s2, n1, n2);
}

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

    enum { fP2, fP1, fP0, fQ1, fQ0, fDP2, fDP1, fDP0, fDQ1, fDQ0, numCoefficients };
    static_assert (fDP2 == 5, "sweepStep reads the changes from row 5");
    constexpr int numStored = Interpolate ? numCoefficients : fDP2;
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
            states[0][k][l] = s.w1;
            states[1][k][l] = s.w2;

            if constexpr (Interpolate)
            {
                const auto* p = chains[l % C][first + j].from;

                if (p != nullptr)
                {
                    c[fP2][l] = p->p2;  c[fDP2][l] = s.p2 - p->p2;
                    c[fP1][l] = p->p1;  c[fDP1][l] = s.p1 - p->p1;
                    c[fP0][l] = p->p0;  c[fDP0][l] = s.p0 - p->p0;
                    c[fQ1][l] = p->q1;  c[fDQ1][l] = s.q1 - p->q1;
                    c[fQ0][l] = p->q0;  c[fDQ0][l] = s.q0 - p->q0;
                }
                else
                {
                    // A fixed section in a sweeping chain: c + (+-0 x position) is exactly c
                    // when the zero carries c's sign.
                    c[fP2][l] = s.p2; c[fDP2][l] = std::copysign (0.0f, s.p2);
                    c[fP1][l] = s.p1; c[fDP1][l] = std::copysign (0.0f, s.p1);
                    c[fP0][l] = s.p0; c[fDP0][l] = std::copysign (0.0f, s.p0);
                    c[fQ1][l] = s.q1; c[fDQ1][l] = std::copysign (0.0f, s.q1);
                    c[fQ0][l] = s.q0; c[fDQ0][l] = std::copysign (0.0f, s.q0);
                }
            }
            else
            {
                c[fP2][l] = s.p2; c[fP1][l] = s.p1; c[fP0][l] = s.p0;
                c[fQ1][l] = s.q1; c[fQ0][l] = s.q0;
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
        const V source = t < n ? Ops::template topLanes<C> (channels[0] + t, channels[C - 1] + t) : zero;

        // Every lane has a sample to work on, except while the wavefront fills and drains.
        const bool allValid = t >= G * P - 1 && t <= n - 1;

       #if defined(__GNUC__) && ! defined(__clang__)
        #pragma GCC unroll 8
       #endif
        for (int k = G - 1; k >= 0; --k)
        {
            const V x = Ops::template shiftIn<C> (k == 0 ? source : out[k - 1], out[k]);
            const auto& c = coefficients[k];

            V n1, n2;
            V y;

            if constexpr (Interpolate)
            {
                const int base = t - k * P;
                const V pos = Ops::load (positions[base < 0 ? 0 : (base > n + P - 2 ? n + P - 2 : base)]);
                y = sweepStep (c, pos, x, s1[k], s2[k], n1, n2);
            }
            else
            {
                y = deltaStep (x, Ops::load (c[fP2]), Ops::load (c[fP1]), Ops::load (c[fP0]),
                               Ops::load (c[fQ1]), Ops::load (c[fQ0]), s1[k], s2[k], n1, n2);
            }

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

            out[k] = y;
        }

        if (inPieces)
        {
            // At most one vector has lanes that have just run the last sample of a piece:
            // vector phase / P, where phase counts the steps since the last piece ended.
            const int phase = (t + 1) & (kChainPiece - 1);
            const int sample = t - phase;

            if (phase < G * P && sample >= 0 && sample < n)
            {
                const int m = phase % P;
                const V lanes = Ops::lanesBetween (m * C, (m + 1) * C);

                switch (phase / P)
                {
                    case 0:  Ops::flushLanes (s1[0], s2[0], lanes); break;
                    case 1:  if constexpr (G > 1) Ops::flushLanes (s1[1], s2[1], lanes); break;
                    case 2:  if constexpr (G > 2) Ops::flushLanes (s1[2], s2[2], lanes); break;
                    default: if constexpr (G > 3) Ops::flushLanes (s1[3], s2[3], lanes); break;
                }
            }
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
            s.w1 = states[0][k][l];
            s.w2 = states[1][k][l];
            s.flushState();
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

// Where each lane's sample lies within its piece of a sweep, (i + 1) / length, as one row
// of lane positions per step: lane l of a vector works l / C samples behind the vector's
// first lane (C channels side by side). Pieces of kChainPiece samples give the same rows
// every kChainPiece steps, so those are worked out once, when the program is built; only
// a shorter last piece needs rows of its own.
template <int C>
struct SweepPositions
{
    static constexpr int W = Ops::width;
    static constexpr int maxLag = (W - 1) / C;

    struct alignas (32) FullRows
    {
        float rows[kChainPiece][W];
    };

    static constexpr FullRows makeFullRows() noexcept
    {
        FullRows f {};
        for (int r = 0; r < kChainPiece; ++r)
            for (int l = 0; l < W; ++l)
                f.rows[r][l] = (float) (((r - l / C) & (kChainPiece - 1)) + 1) / (float) kChainPiece;
        return f;
    }

    static constexpr FullRows full = makeFullRows();

    alignas (32) float shortRows[kChainPiece + maxLag][W];
    int shortStart = std::numeric_limits<int>::max();   // step at which a shorter last piece's rows start
    int numShortRows = 0;

    explicit SweepPositions (int n) noexcept
    {
        const int lastLength = n % kChainPiece;
        if (lastLength == 0)
            return;

        shortStart = n - lastLength;
        numShortRows = lastLength + maxLag;

        for (int r = 0; r < numShortRows; ++r)
            for (int l = 0; l < W; ++l)
            {
                const int i = shortStart + r - l / C;
                shortRows[r][l] = i < shortStart ? full.rows[i & (kChainPiece - 1)][0]
                                                 : (i < n ? (float) (i - shortStart + 1) / (float) lastLength : 0.0f);
            }
    }

    // The row for the step at which the vector's first lane works on sample `base`
    // (lanes on samples outside the block get some value).
    const float* row (int base) const noexcept
    {
        if (base >= shortStart)
            return shortRows[std::min (base - shortStart, numShortRows - 1)];

        return full.rows[base & (kChainPiece - 1)];
    }
};

// A sweep carried over a stretch of pieces of kChainPiece samples (the last may be
// shorter), each piece with its own start coefficients and changes: the wavefront runs
// on from one piece into the next instead of filling and draining in every piece. Lane
// l of vector k works on sample t - (k*P + l/C) at step t and takes the coefficients of
// that sample's piece, at the position the piece's own run would give the sample. The
// states are flushed where each lane finishes a piece, as after a piece run on its own.


template <int C, int G>
void runSweepGroup (const ChainSection* const* chains, int first, int count, const float* table, int blocks,
                    float* const* blockChannels, int n, const SweepPositions<C>& positions) noexcept
{
    using V = typename Ops::V;
    constexpr int W = Ops::width;
    constexpr int P = W / C;
    constexpr int maxSamples = kMaxChainPieces * kChainPiece;
    static_assert (G * P <= kChainPiece, "a vector's lanes straddle at most one piece boundary");

    alignas (32) float staged[C][maxSamples];
    float* channels[C];

    for (int c = 0; c < C; ++c)
    {
        channels[c] = staged[c];
        std::copy (blockChannels[c], blockChannels[c] + n, staged[c]);
    }

    const int numPieces = (n + kChainPiece - 1) / kChainPiece;

    enum { fP2, fP1, fP0, fQ1, fQ0, fDP2, fDP1, fDP0, fDQ1, fDQ0, numCoefficients };
    static_assert (numCoefficients == kSweepFields && fDP2 == 5, "the table's fields, in its order (sweepStep reads them so)");

    // The table's rows, with the channels' sections interleaved lane by lane (only the
    // pieces in use are filled; lanes without a section get zeros).
    alignas (32) float coefficients[kMaxChainPieces][G][numCoefficients][W];
    alignas (32) float states[2][G][W] = {};

    for (int k = 0; k < G; ++k)
        for (int l = 0; l < W; ++l)
        {
            const int j = k * P + l / C;

            if (j >= count)
            {
                for (int piece = 0; piece < numPieces; ++piece)
                    for (int f = 0; f < numCoefficients; ++f)
                        coefficients[piece][k][f][l] = 0.0f;
                continue;
            }

            const auto& s = *chains[l % C][first + j].section;
            states[0][k][l] = s.w1;
            states[1][k][l] = s.w2;

            for (int piece = 0; piece < numPieces; ++piece)
            {
                const float* lane = table + sweepOffset (blocks, piece, l % C, first + j, 0);
                for (int f = 0; f < numCoefficients; ++f)
                    coefficients[piece][k][f][l] = lane[f * kSweepBlock];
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
    alignas (32) float straddling[numCoefficients][W];

    const int numSteps = n + last;

    for (int t = 0; t < numSteps; ++t)
    {
        const V source = t < n ? Ops::template topLanes<C> (channels[0] + t, channels[C - 1] + t) : zero;
        const bool allValid = t >= G * P - 1 && t <= n - 1;

       #if defined(__GNUC__) && ! defined(__clang__)
        #pragma GCC unroll 8
       #endif
        for (int k = G - 1; k >= 0; --k)
        {
            const V x = Ops::template shiftIn<C> (k == 0 ? source : out[k - 1], out[k]);
            const int base = t - k * P;

            // Most of the time all of a vector's lanes are on samples of one piece, none
            // of them at the piece's last sample: one piece's coefficients, nothing to mask
            // or flush. Filling, draining, and the few steps around a piece boundary sort
            // that out lane by lane.
            if (allValid && ((base + 1) & (kChainPiece - 1)) >= P)
            {
                V n1, n2;
                out[k] = sweepStep (coefficients[base / kChainPiece][k], Ops::load (positions.row (base)), x, s1[k], s2[k], n1, n2);
                s1[k] = n1;
                s2[k] = n2;
                continue;
            }

            // The piece of the vector's newest sample in the block (past the end: the last
            // one); its oldest lanes may still be in the piece before.
            const int newest = base < 0 ? 0 : (base > n - 1 ? n - 1 : base);
            const int piece = newest / kChainPiece;
            const float (*c)[W] = coefficients[piece][k];

            const int inPiece = base - piece * kChainPiece;
            if (piece > 0 && inPiece < P - 1)
            {
                // Lanes beyond the first inPiece + 1 samples work on the previous piece.
                const auto& p = coefficients[piece - 1][k];
                const V older = Ops::lanesBetween ((inPiece + 1) * C, W);

                for (int f = 0; f < numCoefficients; ++f)
                    Ops::store (straddling[f], Ops::select (older, Ops::load (p[f]), Ops::load (c[f])));

                c = straddling;
            }

            V n1, n2;
            const V y = sweepStep (c, Ops::load (positions.row (base)), x, s1[k], s2[k], n1, n2);

            if (allValid)
            {
                s1[k] = n1;
                s2[k] = n2;
            }
            else
            {
                const int from = std::clamp ((t - (n - 1) - k * P) * C, 0, W);
                const int to = std::clamp ((t - k * P + 1) * C, 0, W);
                const V valid = Ops::lanesBetween (from, to);
                s1[k] = Ops::select (valid, n1, s1[k]);
                s2[k] = Ops::select (valid, n2, s2[k]);
            }

            // The lanes of this vector that have just run the last sample of a piece.
            const int phase = (t + 1) & (kChainPiece - 1);
            const int sample = t - phase;

            if (phase >= k * P && phase < (k + 1) * P && sample >= 0 && sample < n)
            {
                const int m = phase - k * P;
                const V lanes = Ops::lanesBetween (m * C, (m + 1) * C);
                Ops::flushLanes (s1[k], s2[k], lanes);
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
            s.w1 = states[0][k][l];
            s.w2 = states[1][k][l];
            s.flushState();
        }
    }
}

template <int C>
void runSweep (const ChainSection* const* chains, int count, const float* table, float* const* channels, int n) noexcept
{
    constexpr int P = Ops::width / C;
    constexpr int maxGroup = std::min (kSweepMaxGroup, kChainPiece / P);
    constexpr int perGroup = maxGroup * P;

    const SweepPositions<C> positions (n);
    const int blocks = sweepBlocks (count);
    int groupsLeft = (count + perGroup - 1) / perGroup;

    for (int first = 0; first < count; --groupsLeft)
    {
        const int groupCount = (count - first + groupsLeft - 1) / groupsLeft;

        switch ((groupCount + P - 1) / P)
        {
            case 1:  runSweepGroup<C, 1> (chains, first, groupCount, table, blocks, channels, n, positions); break;
            case 2:  runSweepGroup<C, 2> (chains, first, groupCount, table, blocks, channels, n, positions); break;
            case 3:  runSweepGroup<C, 3> (chains, first, groupCount, table, blocks, channels, n, positions); break;
            case 4:  runSweepGroup<C, std::min (4, maxGroup)> (chains, first, groupCount, table, blocks, channels, n, positions); break;
            case 5:  runSweepGroup<C, std::min (5, maxGroup)> (chains, first, groupCount, table, blocks, channels, n, positions); break;
            default: runSweepGroup<C, maxGroup> (chains, first, groupCount, table, blocks, channels, n, positions); break;
        }

        first += groupCount;
    }
}

// Both channels of a sweep in which every section has the same coefficients on the two
// (stereo bands), one vector of up to W consecutive sections at a time: lane l holds
// section first + l and works on sample t - l at step t, and each lane's coefficients
// are worked out once per step for both channels. The vector takes its input from the
// block and writes its output back in place, so the next vector runs on from there.
// `first` is a whole number of vectors, so that the coefficients load straight from the
// table's blocks (channel 0's).
//
// Most steps have all lanes on samples of one piece, none of them at the piece's last
// sample: those run back to back with one piece's coefficients and nothing to mask or
// flush. Filling, draining and the steps around a piece boundary sort that out lane by
// lane.
void runSharedSweepVector (const ChainSection* const* chains, int first, int count, const float* table, int blocks,
                           float* const* channels, int n, const SweepPositions<1>& positions) noexcept
{
    using V = typename Ops::V;
    constexpr int W = Ops::width;

    alignas (32) float states[2][2][W] = {};   // channel, s1 / s2, lane

    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < count; ++j)
        {
            const auto& s = *chains[c][first + j].section;
            states[c][0][j] = s.w1;
            states[c][1][j] = s.w2;
        }

    V s1[2], s2[2], out[2];
    for (int c = 0; c < 2; ++c)
    {
        s1[c] = Ops::load (states[c][0]);
        s2[c] = Ops::load (states[c][1]);
        out[c] = Ops::zero();
    }

    const int last = count - 1;
    alignas (32) float output[2][W];

    const auto pieceFields = [&] (int piece) noexcept
    {
        return table + sweepOffset (blocks, piece, 0, first, 0);
    };

    // Start values plus change x position, field by field (p2, p1, p0, q1, q0).
    const auto interpolate = [] (const V* fields, V pos, V* coefficients) noexcept
    {
        for (int f = 0; f < 5; ++f)
            coefficients[f] = Ops::add (fields[f], Ops::mul (fields[f + 5], pos));
    };

    const auto emit = [&] (int t) noexcept
    {
        Ops::store (output[0], out[0]);
        Ops::store (output[1], out[1]);
        channels[0][t - last] = output[0][last];
        channels[1][t - last] = output[1][last];
    };

    const int numSteps = n + last;

    for (int t = 0; t < numSteps;)
    {
        const int inPiece = t & (kChainPiece - 1);

        if (t >= W - 1 && t < n && inPiece >= W - 1 && inPiece != kChainPiece - 1)
        {
            // A run up to the step before the one at which lane 0 ends the piece.
            const int end = std::min (n, (t | (kChainPiece - 1)));
            const float* fields = pieceFields (t / kChainPiece);
            const float* row = positions.row (t);

            for (; t < end; ++t, row += W)
            {
                const V pos = Ops::load (row);
                V c[5];
                for (int f = 0; f < 5; ++f)
                    c[f] = Ops::add (Ops::load (fields + f * kSweepBlock), Ops::mul (Ops::load (fields + (f + 5) * kSweepBlock), pos));

                for (int ch = 0; ch < 2; ++ch)
                {
                    const V x = Ops::template shiftIn<1> (Ops::set1 (channels[ch][t]), out[ch]);
                    V n1, n2;
                    out[ch] = deltaStep (x, c[0], c[1], c[2], c[3], c[4], s1[ch], s2[ch], n1, n2);
                    s1[ch] = n1;
                    s2[ch] = n2;
                }

                emit (t);
            }

            continue;
        }

        // The piece of the vector's newest sample in the block (past the end: the last
        // one), whose oldest lanes may still be in the piece before.
        const int newest = t > n - 1 ? n - 1 : t;
        const int piece = newest / kChainPiece;
        V fields[kSweepFields];
        for (int f = 0; f < kSweepFields; ++f)
            fields[f] = Ops::load (pieceFields (piece) + f * kSweepBlock);

        const int newLanes = t - piece * kChainPiece + 1;
        if (piece > 0 && newLanes < W)
        {
            const V olderLanes = Ops::lanesBetween (newLanes, W);
            for (int f = 0; f < kSweepFields; ++f)
                fields[f] = Ops::select (olderLanes, Ops::load (pieceFields (piece - 1) + f * kSweepBlock), fields[f]);
        }

        V c[5];
        interpolate (fields, Ops::load (positions.row (t)), c);

        // Lanes on samples of the block move their states on; the lane that has just run
        // the last sample of a piece flushes them.
        const V valid = Ops::lanesBetween (std::clamp (t - n + 1, 0, W), std::min (t + 1, W));
        const int finishing = (t + 1) & (kChainPiece - 1);
        const int finishedSample = t - finishing;
        const bool flush = finishing < W && finishedSample >= 0 && finishedSample < n;
        const V flushed = Ops::lanesBetween (finishing, finishing + 1);

        for (int ch = 0; ch < 2; ++ch)
        {
            const V x = Ops::template shiftIn<1> (t < n ? Ops::set1 (channels[ch][t]) : Ops::zero(), out[ch]);
            V n1, n2;
            const V y = deltaStep (x, c[0], c[1], c[2], c[3], c[4], s1[ch], s2[ch], n1, n2);

            n1 = Ops::select (valid, n1, s1[ch]);
            n2 = Ops::select (valid, n2, s2[ch]);

            if (flush)
            {
                Ops::flushLanes (n1, n2, flushed);
            }

            s1[ch] = n1;
            s2[ch] = n2;
            out[ch] = y;
        }

        if (t >= last)
            emit (t);

        ++t;
    }

    for (int c = 0; c < 2; ++c)
    {
        Ops::store (states[c][0], s1[c]);
        Ops::store (states[c][1], s2[c]);

        for (int j = 0; j < count; ++j)
        {
            auto& s = *chains[c][first + j].section;
            s.w1 = states[c][0][j];
            s.w2 = states[c][1][j];
            s.flushState();
        }
    }
}

void runSharedSweep (const ChainSection* const* chains, int count, const float* table, float* const* blockChannels, int n) noexcept
{
    constexpr int W = Ops::width;
    constexpr int maxSamples = kMaxChainPieces * kChainPiece;

    // The block runs through a copy on the stack (see runGroup).
    alignas (32) float staged[2][maxSamples];
    float* channels[2] = { staged[0], staged[1] };

    for (int c = 0; c < 2; ++c)
        std::copy (blockChannels[c], blockChannels[c] + n, staged[c]);

    const SweepPositions<1> positions (n);
    const int blocks = sweepBlocks (count);

    for (int first = 0; first < count; first += W)
        runSharedSweepVector (chains, first, std::min (W, count - first), table, blocks, channels, n, positions);

    for (int c = 0; c < 2; ++c)
        std::copy (staged[c], staged[c] + n, blockChannels[c]);
}

void runSweep (int numChannels, const ChainSection* const* chains, int count, const float* table,
               float* const* channels, int n, bool shared) noexcept
{
    if (numChannels == 2 && shared)
        runSharedSweep (chains, count, table, channels, n);
    else if (numChannels == 2)
        runSweep<2> (chains, count, table, channels, n);
    else
        runSweep<1> (chains, count, table, channels, n);
}
