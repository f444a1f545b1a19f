// The side-by-side detector kernel, written once over a small set of vector
// operations (`Ops`). BandDetector.cpp includes this file twice: once with
// 4-lane SSE2 operations and once, inside a region compiled for AVX, with
// 8-lane operations. It has no include guard on purpose and is not meant for
// any other file.

// V vectors of Ops::width detectors each, interleaved so that their feedback loops
// overlap. Every lane does exactly the arithmetic of DetectorBallistics::process.
template <int V>
void processDetectorLanes (DetectorBallistics* const* detectors, const float* const* inputs,
                           int count, int numSamples) noexcept
{
    using R = typename Ops::V;
    constexpr int W = Ops::width;

    enum { fP2, fP1, fP0, fQ1, fQ0, fW1, fW2, fEnvelope, fAttack, fRelease, numFields };
    alignas (32) float lanes[V][numFields][W] = {};
    const float* in[V][W] = {};

    for (int v = 0; v < V; ++v)
        for (int l = 0; l < W; ++l)
        {
            const int index = v * W + l;

            // Unused lanes run on the first input; their results are dropped.
            if (index >= count)
            {
                in[v][l] = inputs[0];
                continue;
            }

            const auto& d = *detectors[index];
            auto& f = lanes[v];
            in[v][l] = inputs[index];
            f[fP2][l] = d.filter.p2; f[fP1][l] = d.filter.p1; f[fP0][l] = d.filter.p0;
            f[fQ1][l] = d.filter.q1; f[fQ0][l] = d.filter.q0;
            f[fW1][l] = d.filter.w1; f[fW2][l] = d.filter.w2;
            f[fEnvelope][l] = d.envelope; f[fAttack][l] = d.attackCoeff; f[fRelease][l] = d.releaseCoeff;
        }

    // Detectors of bands on the same placement listen to the same signal: a vector whose
    // lanes all read one input takes each sample with one broadcast instead of a gather.
    bool shared[V];
    for (int v = 0; v < V; ++v)
    {
        shared[v] = true;
        for (int l = 1; l < W; ++l)
            shared[v] = shared[v] && in[v][l] == in[v][0];
    }

    R s1[V], s2[V], env[V];

    for (int v = 0; v < V; ++v)
    {
        s1[v] = Ops::load (lanes[v][fW1]);
        s2[v] = Ops::load (lanes[v][fW2]);
        env[v] = Ops::load (lanes[v][fEnvelope]);
    }

    const auto run = [&] (auto allShared) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            for (int v = 0; v < V; ++v)
            {
                const auto& f = lanes[v];
                const R x = (decltype (allShared)::value || shared[v]) ? Ops::broadcast (in[v][0] + i) : Ops::gather (in[v], i);
                const R y = Ops::add (Ops::mul (Ops::load (f[fP2]), x), s1[v]);
                const R next1 = Ops::sub (Ops::add (s1[v], Ops::add (Ops::mul (Ops::load (f[fP1]), x), s2[v])),
                                          Ops::mul (Ops::load (f[fQ1]), y));
                s2[v] = Ops::sub (Ops::add (s2[v], Ops::mul (Ops::load (f[fP0]), x)), Ops::mul (Ops::load (f[fQ0]), y));
                s1[v] = next1;

                const R level = Ops::abs (y);
                const R rising = Ops::greater (level, env[v]);
                const R coeff = Ops::select (rising, Ops::load (f[fAttack]), Ops::load (f[fRelease]));
                env[v] = Ops::add (env[v], Ops::mul (Ops::sub (level, env[v]), coeff));
            }
        }
    };

    // Mostly every vector takes one signal (bands on one placement): that loop has no
    // choice to make per sample.
    bool allShared = true;
    for (int v = 0; v < V; ++v)
        allShared = allShared && shared[v];

    if (allShared)
        run (std::true_type {});
    else
        run (std::false_type {});

    for (int v = 0; v < V; ++v)
    {
        Ops::store (lanes[v][fW1], s1[v]);
        Ops::store (lanes[v][fW2], s2[v]);
        Ops::store (lanes[v][fEnvelope], env[v]);
    }

    for (int index = 0; index < count; ++index)
    {
        auto& d = *detectors[index];
        const auto& f = lanes[index / W];
        d.filter.w1 = f[fW1][index % W];
        d.filter.w2 = f[fW2][index % W];
        d.envelope = f[fEnvelope][index % W];
    }
}

// Up to three vectors at a time: they keep the feedback loops busy without running
// out of registers.
void processDetectorGroups (DetectorBallistics* const* detectors, const float* const* inputs,
                            int count, int numSamples) noexcept
{
    constexpr int W = Ops::width;

    for (int first = 0; first < count; first += 3 * W)
    {
        const int group = std::min (3 * W, count - first);

        if (group > 2 * W)
            processDetectorLanes<3> (detectors + first, inputs + first, group, numSamples);
        else if (group > W)
            processDetectorLanes<2> (detectors + first, inputs + first, group, numSamples);
        else if (group > 1)
            processDetectorLanes<1> (detectors + first, inputs + first, group, numSamples);
        else
            detectors[first]->process (inputs[first], numSamples);
    }
}
