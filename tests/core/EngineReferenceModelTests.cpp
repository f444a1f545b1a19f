// The engine against a plain model of its rules, written sample by sample and band by
// band without any of the engine's shortcuts (section chains, side-by-side slots and
// detectors, designs shared between slots, cached detector inputs): through fades,
// shape crossfades, coefficient sweeps, dynamic bands on both sources, mid/side bands
// and the mono maker, every output sample and every published value must agree bit
// for bit.

#include "core/DynamicEqEngine.h"
#include "tests/core/EqTestSupport.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <memory>

using namespace eqtest;

namespace
{
    using Sec = PlainSection;
    using PSec = PlainPreciseSection;

    // A band runs in double precision when one of its sections decays by less than 1e-5
    // per sample (designNeedsDoublePrecision); its states go to the other precision as
    // they are when that changes.
    struct Cascade
    {
        // Single-precision sections; only the first `count` of them take part in `run`, and
        // `design` writes coefficients into both this array and `p` for those sections.
        Sec s[8];
        // Double-precision twins of `s`, holding the same design. Only the array selected by
        // `precise` carries live state; `setPrecise` moves the states across and zeroes the array
        // it leaves.
        PSec p[8];
        // Number of sections in use. `design` sets it to 1, or, for types 4 and 5, to the slope's
        // dB per octave divided by 12, clamped to 1..8.
        int count = 1;
        bool precise = false;

        // Runs one sample through the used sections in order, all in the precision currently
        // selected. The whole chain is switched at once, never one section at a time.
        float run (float x)
        {
            for (int i = 0; i < count; ++i)
                x = precise ? p[i].run (x) : s[i].run (x);
            return x;
        }

        // Flushes all eight sections of both precisions, not only the used ones. Idle sections,
        // which `setPrecise` and `clearAll` leave at zero, therefore also see the flush.
        void flushAll() { for (auto& x : s) x.flush(); for (auto& x : p) x.flush(); }
        void clearAll() { for (auto& x : s) x.clear(); for (auto& x : p) x.clear(); }

        // Hands the running states over only when the precision actually changes. Converting when
        // `v` equals `precise` would round the live double states through float for no reason.
        // States are converted from what they hold at that moment, so no sample is lost. The
        // source array is cleared so its later flushes and copies start from zero.
        void setPrecise (bool v)
        {
            if (v != precise)
                for (int i = 0; i < 8; ++i)
                {
                    if (v)
                    {
                        p[i].w1 = s[i].w1; p[i].w2 = s[i].w2;
                        s[i].clear();
                    }
                    else
                    {
                        s[i].w1 = (float) p[i].w1; s[i].w2 = (float) p[i].w2;
                        p[i].clear();
                    }
                }
            precise = v;
        }
    };

    // Runs one sample with coefficients interpolated linearly from `p` (start of the sweep) to `s`
    // (target) at fraction `t`. For example, `p.p0` = 0.2 and `s.p0` = 0.6 at `t` = 0.25 give 0.3.
    // The temporary `k` carries `s`'s states; only the states are written back, so `s` keeps its
    // target coefficients for the next sample. `T` is float for plain sections and double for
    // precise ones, matching the arithmetic of each.
    template <typename Section, typename T>
    float runSwept (Section& s, const Section& p, float x, T t)
    {
        Section k = s;
        k.p2 = p.p2 + (s.p2 - p.p2) * t; k.p1 = p.p1 + (s.p1 - p.p1) * t; k.p0 = p.p0 + (s.p0 - p.p0) * t;
        k.q1 = p.q1 + (s.q1 - p.q1) * t; k.q0 = p.q0 + (s.q0 - p.q0) * t;
        const float y = k.run (x);
        s.w1 = k.w1; s.w2 = k.w2;
        return y;
    }

    // Clamps to 0..1 and applies the smoothstep curve 3x² − 2x³. For example, 0.25 maps to 0.15625
    // and 0.5 to 0.5. Fade positions are mapped this way before they become mix weights.
    float smooth01 (float x)
    {
        x = std::min (std::max (x, 0.0f), 1.0f);
        return (3.0f - 2.0f * x) * x * x;
    }

    // Moves `value` a fraction `coeff` of the way toward `target` per call, then snaps to `target`
    // once within `threshold`, so glides end exactly on the target. For example, `coeff` 0.5 from
    // 0 toward 1 with threshold 0.01 gives 0.5, 0.75, … and 0.9921875 is still 0.0078 away, so it
    // snaps to 1.
    void towards (float coeff, float& value, float target, float threshold)
    {
        value += (target - value) * coeff;
        if (std::abs (target - value) < threshold)
            value = target;
    }

    // One channel slot of a band. Two cascades allow a crossfade when shape or slope changes:
    // `active` picks the current one, and `fade` runs from 0 to 1 in `step` increments per sample.
    // `previous`/`previousPrecise` hold the coefficients a pending coefficient sweep starts from.
    // The `d*` fields remember the last design so `updateCoefficients` can skip redesigns whose
    // parameters are unchanged.
    struct Filter
    {
        Cascade c[2];
        Sec previous[8];
        PSec previousPrecise[8];
        bool pending = false;
        int active = 0;
        float fade = 1, step = 1;
        double rate = 44100;
        bool bypassed = true, designed = false;
        int dType = 0, dSlope = 0;
        double dFreq = 1000;
        float dGain = 0, dQ = 0.707f;

        // Decides the precision over all sections before writing any coefficients, so `setPrecise`
        // converts the states once, with the old values. Both the float and double coefficient
        // sets are written from the same exact design, so either precision is ready; the states
        // themselves are left running.
        void design (Cascade& cascade, int type, double f, float g, float q, int slope)
        {
            cascade.count = 1;
            if (type == 4 || type == 5)
                cascade.count = std::min (std::max (slopeDbPerOctave[(size_t) std::min (std::max (slope, 0), 4)] / 12, 1), 8);

            bool precise = false;
            for (int i = 0; i < cascade.count; ++i)
                precise = precise || designNeedsDoublePrecision (designBandSectionExact (type, f, g, q, slope, i, rate));
            cascade.setPrecise (precise);

            for (int i = 0; i < cascade.count; ++i)
            {
                const auto d = designBandSectionExact (type, f, g, q, slope, i, rate);
                auto& s = cascade.s[i];
                const auto fresh = plainFrom (d);
                s.p2 = fresh.p2; s.p1 = fresh.p1; s.p0 = fresh.p0; s.q1 = fresh.q1; s.q0 = fresh.q0;
                auto& p = cascade.p[i];
                const auto exact = plainPreciseFrom (d);
                p.p2 = exact.p2; p.p1 = exact.p1; p.p0 = exact.p0; p.q1 = exact.q1; p.q0 = exact.q0;
            }
        }

        // Sweeps every section's coefficients from `previous` to the current design across the `n`
        // samples; `t` reaches exactly 1 on the last sample. The precise path gets its fraction
        // computed in double, so it stays in step with double-precision arithmetic. Clearing
        // `pending` at the end means the next sub-block runs on the target coefficients alone,
        // until `updateCoefficients` starts another sweep.
        void interpolated (float* x, int n, float m0, float m1)
        {
            const bool mixing = m0 < 1 || m1 < 1;
            auto& cur = c[active];
            for (int i = 0; i < n; ++i)
            {
                const float t = (float) (i + 1) / (float) n;
                const double td = (double) (i + 1) / (double) n;
                float y = x[i];
                for (int j = 0; j < cur.count; ++j)
                    y = cur.precise ? runSwept (cur.p[j], previousPrecise[j], y, td) : runSwept (cur.s[j], previous[j], y, t);
                // The wet weight grows linearly from `m0` toward `m1` and equals `m1`'s formula at
                // the last sample. For example, `n` = 4, `m0` = 0, `m1` = 1 gives weights 0.25,
                // 0.5, 0.75, 1. When both weights are 1 the output is `y` itself, not a mix, which
                // keeps full-weight results bit-exact.
                x[i] = mixing ? x[i] + (y - x[i]) * (m0 + (m1 - m0) / (float) n * (float) (i + 1)) : y;
            }
            for (int j = 0; j < cur.count; ++j)
            {
                cur.s[j].flush();
                cur.p[j].flush();
            }
            pending = false;
        }

        // Chooses among a pending sweep, a steady run, and a crossfade between the old and new
        // cascades. Each of these runs either at full weight or mixed with the dry signal by the
        // band's fade weights.
        void process (float* x, int n, float m0, float m1)
        {
            if (bypassed || n <= 0)
                return;
            auto& cur = c[active];
            auto& old = c[1 - active];

            // Full weight at both ends: the band's output replaces the input, with no dry mix.
            if (m0 >= 1 && m1 >= 1)
            {
                if (pending) { interpolated (x, n, 1, 1); return; }
                // Steady state: each section runs over the whole block before the next section
                // starts. This gives the same samples as running sample by sample, because a
                // section's output depends only on its own input sequence.
                if (fade >= 1)
                {
                    for (int j = 0; j < cur.count; ++j)
                    {
                        for (int i = 0; i < n; ++i)
                            x[i] = cur.precise ? cur.p[j].run (x[i]) : cur.s[j].run (x[i]);
                        cur.s[j].flush();
                        cur.p[j].flush();
                    }
                    return;
                }
                // Crossfade after a shape or slope change. `fade` is advanced before mixing, so
                // the first sample already uses `fade + step`; once it reaches 1 the clamp holds
                // it there for the rest of the block.
                for (int i = 0; i < n; ++i)
                {
                    const float yo = old.run (x[i]), yn = cur.run (x[i]);
                    fade = std::min (fade + step, 1.0f);
                    x[i] = yo + (yn - yo) * fade;
                }
            }
            else
            {
                if (pending) { interpolated (x, n, m0, m1); return; }
                // Per-sample increment of the wet weight. The weight at sample `i` is `m0 + d * (i
                // + 1)` and reaches `m1` on the last sample, matching `interpolated`'s ramp.
                const float d = (m1 - m0) / (float) n;
                for (int i = 0; i < n; ++i)
                {
                    float y = cur.run (x[i]);
                    if (fade < 1)
                    {
                        const float yo = old.run (x[i]);
                        fade = std::min (fade + step, 1.0f);
                        y = yo + (y - yo) * fade;
                    }
                    x[i] = x[i] + (y - x[i]) * (m0 + d * (float) (i + 1));
                }
            }
            // Both cascades are flushed after the crossfade and mixed paths. The old cascade still
            // holds states from the crossfade and keeps being flushed once the crossfade is over.
            cur.flushAll();
            old.flushAll();
        }
    };

    // Level detector of a dynamic band. `f` filters the detector input, `env` is the rectified
    // envelope, and `att`/`rel` are its one-pole coefficients. `attMs`/`relMs` start at −1 so the
    // first `update` always computes the coefficients. The `d*` fields remember which band
    // settings `f` was designed for.
    struct Detector
    {
        Sec f;
        float env = 0, att = 1, rel = 1;
        double rate = 44100;
        bool designed = false;
        int dType = 0;
        double dFreq = 1000;
        float dQ = 0.707f, attMs = -1, relMs = -1;

        // Recomputes the coefficients only when a time changes. Each coefficient is 1 − exp(−1 /
        // samples), with the time floored at 0.01 ms. For example, 10 ms at 44100 Hz is 441
        // samples, giving about 0.00227 per sample.
        void update (float a, float r)
        {
            if (a == attMs && r == relMs)
                return;
            attMs = a; relMs = r;
            att = (float) (1.0 - std::exp (-1.0 / ((double) std::max (a, 0.01f) * 0.001 * rate)));
            rel = (float) (1.0 - std::exp (-1.0 / ((double) std::max (r, 0.01f) * 0.001 * rate)));
        }
    };

    // The engine's rules, one band and one sample at a time.
    struct Model
    {
        // Time-varying state of the plain model: smoothed band parameters in `bands`, two filter
        // slots per band, detectors, the mono maker's two sections, and the published dynamic
        // gains and auto gain to compare with the engine.
        double rate = 44100;
        int channels = 2;
        float coeff = 1, fadeStep = 1;
        bool snap = true;
        float propQ = 0;
        BandSnapshot targets[24];
        BandState bands[24];
        Filter filters[24][2];
        Detector detectors[24];
        Sec mono[2];
        // `monoDesigned` starts at −1 so the first `monoSide` call always designs the sections.
        // `monoW0`/`monoW1` are the smoothed mix weights at the start and end of the current
        // sub-block.
        float monoDesigned = -1, monoSmoothed = -1, monoFade = 0, monoW0 = 0, monoW1 = 0;
        float dynPublished[24] = {};
        float autoGain = 0;
        bool propQOn = false, autoGainOn = false, monoOn = false, legacy = false;
        float monoFreq = 120;

        // `coeff` is a 20 ms one-pole step applied once per 32-sample sub-block; at 48000 Hz it is
        // 1 − exp(−0.0333), about 0.0328. `fadeStep` makes a fade last 15 ms, so at 48000 Hz each
        // sample adds 1/720. Setting `snap` makes the first sub-block jump straight to every
        // target.
        void prepare (double r, int ch)
        {
            rate = r;
            channels = ch;
            coeff = (float) (1.0 - std::exp (-(32.0 / rate) / 0.02));
            fadeStep = (float) (1.0 / std::max (1.0, rate * 15.0 * 0.001));
            snap = true;
            propQ = 0;
            for (auto& pair : filters)
                for (auto& f : pair)
                {
                    f = Filter();
                    f.rate = rate;
                    f.step = fadeStep;
                }
            for (auto& d : detectors)
            {
                d = Detector();
                d.rate = rate;
                d.update (10, 120);
            }
        }

        // Types 0 to 2 are the shapes whose gain is used, that take dynamic gain, and that count
        // toward auto gain. A switched-off gain shape is still wanted, with its gain gliding to 0;
        // an off band of another type fades out.
        bool gainShape (int t) const { return t <= 2; }
        bool wanted (int b) const { return targets[b].active && (targets[b].on || gainShape (targets[b].type)); }
        // The mono maker needs a stereo buffer and a positive frequency. `process` recomputes
        // `channels` from each buffer, so a one-channel block turns it off.
        bool monoActive() const { return monoOn && monoFreq > 0 && channels == 2; }

        // Copies the target as it stands. An off band gets 0 dB gain, and dynamic gain restarts
        // from 0.
        void load (int b)
        {
            auto& w = bands[b];
            const auto& t = targets[b];
            w.active = t.active; w.on = t.on; w.type = t.type; w.slope = t.slope; w.channel = t.channel;
            w.frequency = t.freq; w.q = t.q; w.gainDb = t.on ? t.gain : 0.0f; w.dynamicGainDb = 0;
        }

        // Zeroes every filter state in both cascades of both slots and ends any crossfade or
        // sweep. The detector's filter and envelope are reset too. Design flags are left alone;
        // the caller resets them where a fresh design is needed.
        void clearBand (int b)
        {
            for (auto& f : filters[b])
            {
                f.c[0].clearAll(); f.c[1].clearAll();
                f.fade = 1; f.pending = false;
            }
            detectors[b].f.clear();
            detectors[b].env = 0;
        }

        // Moves the fade position by a whole sub-block of `fadeStep`s, clamped to 0..1. The
        // smoothed weights at the old and new position become the start and end of the ramp that
        // `Filter::process` spreads over the samples.
        void advance (BandState& w, bool in, int n)
        {
            const float old = w.fade;
            w.fade = in ? std::min (old + (float) n * fadeStep, 1.0f) : std::max (old - (float) n * fadeStep, 0.0f);
            w.weightStart = smooth01 (old);
            w.weightEnd = smooth01 (w.fade);
        }

        // Three cases. The first sub-block snaps to targets. A band that has fully faded out
        // reloads its target and, if still wanted, starts fading in from cleared, undesigned
        // filters; this is how a new placement takes effect only while the band is silent.
        // Otherwise the band glides toward its target while the placement is unchanged, and fades
        // out when it is unwanted or must move.
        void updateBand (int b, int n)
        {
            auto& w = bands[b];
            const auto& t = targets[b];
            if (snap)
            {
                load (b);
                w.fade = w.weightStart = w.weightEnd = wanted (b) ? 1.0f : 0.0f;
                clearBand (b);
                return;
            }
            if (w.fade <= 0)
            {
                load (b);
                if (! wanted (b)) { w.weightStart = w.weightEnd = 0; return; }
                clearBand (b);
                for (auto& f : filters[b]) { f.designed = false; f.fade = 1; f.pending = false; }
                advance (w, true, n);
                return;
            }
            // Type and slope switch at once here; `updateCoefficients` then crossfades them.
            // Frequency, gain and Q glide with thresholds suited to their scales.
            if (t.active && wanted (b) && t.channel == w.channel)
            {
                w.on = t.on; w.type = t.type; w.slope = t.slope;
                towards (coeff, w.frequency, t.freq, 0.01f);
                towards (coeff, w.gainDb, t.on ? t.gain : 0.0f, 0.001f);
                towards (coeff, w.q, t.q, 0.0001f);
                advance (w, true, n);
            }
            else
                advance (w, false, n);
        }

        // Designs the detector filter from the band's smoothed type, frequency and Q, and
        // redesigns it when any of them changes. It then follows the filtered input's rectified
        // envelope, turns it into a dB level, and glides the band's dynamic gain toward the amount
        // the level exceeds the threshold.
        void runDetector (int b, const float* in, int n)
        {
            auto& w = bands[b];
            const auto& t = targets[b];
            auto& d = detectors[b];
            d.update (t.dynAttack, t.dynRelease);
            if (! d.designed || w.type != d.dType || (double) w.frequency != d.dFreq || w.q != d.dQ)
            {
                d.designed = true; d.dType = w.type; d.dFreq = w.frequency; d.dQ = w.q;
                // Designed in double precision, held in the delta form.
                const double f = w.frequency < 10 ? 10.0 : std::min ((double) w.frequency, rate * 0.5 * 0.95);
                // The float constant is widened to double, so the design uses exactly that float's
                // value.
                const double damping = (double) 1.4144272f;
                const double pi = juce::MathConstants<double>::pi;
                ExactSectionDesign c;
                // Type 1 gets a second-order low-pass (numerator v, 2v, v), type 2 a high-pass (v,
                // −2v, v), and every other type a band-pass whose Q is clamped to 0.5..8, with
                // 0.707 used when Q is NaN.
                if (w.type == 1)
                {
                    const double u = 1.0 / std::tan (pi * f / rate);
                    const double v = 1.0 / (1.0 + u * damping + u * u);
                    c = { v, 2.0 * v, v, 1.0, 2.0 * v * (1.0 - u * u), v * (1.0 - u * damping + u * u) };
                }
                else if (w.type == 2)
                {
                    const double t2 = std::tan (pi * f / rate);
                    const double v = 1.0 / (1.0 + t2 * damping + t2 * t2);
                    c = { v, -2.0 * v, v, 1.0, 2.0 * v * (t2 * t2 - 1.0), v * (1.0 - t2 * damping + t2 * t2) };
                }
                else
                {
                    const double bq = std::isnan (w.q) ? 0.707 : (double) std::min (std::max (w.q, 0.5f), 8.0f);
                    const double nn = 1.0 / std::tan (pi * f / rate), invQ = 1.0 / bq;
                    const double c1 = 1.0 / (1.0 + invQ * nn + nn * nn);
                    c = { c1 * nn * invQ, 0.0, -c1 * nn * invQ, 1.0, c1 * 2.0 * (1.0 - nn * nn), c1 * (1.0 - invQ * nn + nn * nn) };
                }
                const auto fresh = plainFrom (c);
                d.f.p2 = fresh.p2; d.f.p1 = fresh.p1; d.f.p0 = fresh.p0; d.f.q1 = fresh.q1; d.f.q0 = fresh.q0;
            }
            for (int i = 0; i < n; ++i)
            {
                const float y = std::abs (d.f.run (in[i]));
                // Attack coefficient while the rectified signal rises above the envelope, release
                // while it falls.
                d.env += (y - d.env) * (y > d.env ? d.att : d.rel);
            }
            d.f.flush();
            float level;
            // Below about 1e-15, or when not finite, the envelope is reset to 0 and reads as −120
            // dB. This keeps denormals and NaNs from staying in the envelope.
            if (d.env * d.env > 1e-30f && std::isfinite (d.env))
                level = std::max (20.0f * std::log10 (d.env), -120.0f);
            else
            {
                d.env = 0;
                level = -120;
            }
            // The gain moves by half the overshoot, capped at the range's size, with its sign
            // taken from the range. For example, −20 dB against a −40 dB threshold is 20 dB over,
            // giving 10 dB; a range of −6 caps that at −6 dB.
            const float over = level - t.dynThresh;
            float target = 0;
            if (over > 0)
            {
                target = std::min (std::abs (t.dynRange), over * 0.5f);
                if (t.dynRange < 0)
                    target = -target;
            }
            // Non-legacy timing uses a fixed step per sub-block that does not depend on the rate.
            // Legacy timing uses the 20 ms block coefficient.
            towards (legacy ? coeff : 0.63212055f, w.dynamicGainDb, target, 0.001f);
            dynPublished[b] = w.dynamicGainDb;
        }

        // Bypasses both slots of an inactive or silent band. Otherwise it computes the effective
        // gain and Q, picks the slots for the placement, and redesigns each slot that runs and
        // whose parameters changed: by crossfade for a new shape or slope, by coefficient sweep
        // for moving dynamic gain shapes, or in place.
        void updateCoefficients (int b)
        {
            auto& w = bands[b];
            if (! w.active || (w.weightStart == 0 && w.weightEnd == 0))
            {
                filters[b][0].bypassed = filters[b][1].bypassed = true;
                return;
            }
            const bool gs = gainShape (w.type);
            const float g = gs ? w.gainDb + w.dynamicGainDb : w.gainDb;
            float q = w.q;
            // Proportional Q widens with gain. For example, 12 dB at full `propQ` multiplies Q by
            // 1 + 12 × 0.0333 = 1.3996.
            if (gs && propQ > 0)
                q = q * (1.0f + std::abs (g) * 0.0333f * std::min (propQ, 1.0f));
            const int p = w.channel;
            // Slot 0 runs placements 0, 1 and 3, and every placement on a one-channel buffer. Slot
            // 1 runs placements 0, 2 and 4, and only on stereo.
            filters[b][0].bypassed = ! (channels < 2 || p == 0 || p == 1 || p == 3);
            filters[b][1].bypassed = ! (channels >= 2 && (p == 0 || p == 2 || p == 4));
            // Only non-legacy gain shapes with dynamics on, or with dynamic gain still decaying,
            // sweep their coefficients through the sub-block instead of jumping.
            const bool interpolate = gs && ! legacy && (targets[b].dyn || w.dynamicGainDb != 0);

            for (auto& f : filters[b])
            {
                if (f.bypassed)
                    continue;
                // Exact comparison: any change in the smoothed values, however small, causes a
                // redesign.
                if (f.designed && f.dType == w.type && f.dSlope == w.slope && f.dFreq == (double) w.frequency && f.dGain == g && f.dQ == q)
                    continue;
                const bool sw = f.designed && (f.dType != w.type || f.dSlope != w.slope);
                if (interpolate && f.designed && ! sw && f.fade >= 1)
                {
                    // The starting coefficients are captured only when no sweep is waiting. A
                    // sweep that has not run yet keeps the coefficients it was going to start
                    // from.
                    if (! f.pending)
                    {
                        for (int j = 0; j < f.c[f.active].count; ++j)
                        {
                            f.previous[j] = f.c[f.active].s[j];
                            f.previousPrecise[j] = f.c[f.active].p[j];
                        }
                        f.pending = true;
                    }
                }
                else
                    f.pending = false;
                f.dType = w.type; f.dFreq = w.frequency; f.dGain = g; f.dQ = q; f.dSlope = w.slope;
                // A new shape or slope is designed into the idle cascade with zeroed states, which
                // then becomes active; `fade` 0 starts a crossfade from the cascade that was
                // running.
                if (sw)
                {
                    auto& in = f.c[1 - f.active];
                    f.design (in, w.type, w.frequency, g, q, w.slope);
                    in.clearAll();
                    f.active = 1 - f.active;
                    f.fade = 0;
                }
                else
                {
                    f.design (f.c[f.active], w.type, w.frequency, g, q, w.slope);
                    // A first design takes effect at once, with no crossfade from an empty
                    // cascade.
                    if (! f.designed)
                        f.fade = 1;
                }
                f.designed = true;
            }
        }

        // Sums each active, on gain shape's effective gain, scaled by its end weight and by the
        // part of 20 Hz–20 kHz it covers on a log scale, and returns the negated sum. For example,
        // a low-type band at about 632 Hz has weight log2(31.6)/log2(1000) ≈ 0.5. A bell at Q
        // 1.414 spans about one octave, weight ≈ 0.1, so +6 dB contributes −0.6 dB.
        float computeAutoGain() const
        {
            if (! autoGainOn)
                return 0;
            const double L = std::log2 (1000.0);
            double sum = 0;
            for (const auto& w : bands)
            {
                if (! w.active || ! w.on || w.type > 2)
                    continue;
                const float g = (w.gainDb + w.dynamicGainDb) * w.weightEnd;
                // Gains under 0.01 dB are left out entirely rather than summed.
                if (std::abs (g) < 0.01f)
                    continue;
                const double f = std::min (std::max ((double) w.frequency, 20.0), 20000.0);
                double wt = w.type == 1 ? std::log2 (f / 20) / L
                          : w.type == 2 ? std::log2 (20000 / f) / L
                                        : 2 * std::asinh (1 / (2 * std::max ((double) w.q, 0.05))) / std::log (2.0) / L;
                sum += g * std::min (std::max (wt, 0.0), 1.0);
            }
            return (float) -sum;
        }

        // Snap jumps straight to the current state. A mono maker that is fully faded out and
        // becomes active restarts from cleared sections at the target frequency, with no glide.
        // While audible, the frequency glides; the fade moves by a whole sub-block in either
        // direction.
        void monoFadeStep (int n)
        {
            const bool a = monoActive();
            if (snap)
            {
                monoSmoothed = monoFreq;
                monoFade = monoW0 = monoW1 = a ? 1.0f : 0.0f;
                return;
            }
            float next;
            if (monoFade <= 0 && a)
            {
                mono[0].clear(); mono[1].clear();
                monoSmoothed = monoFreq;
                next = std::min (monoFade + (float) n * fadeStep, 1.0f);
            }
            else
            {
                // The frequency is held while the mono maker is silent or switched to 0 Hz, so a
                // fade-out keeps its last frequency.
                if (monoFade > 0 && monoFreq > 0)
                    towards (coeff, monoSmoothed, monoFreq, 0.01f);
                next = a ? std::min (monoFade + (float) n * fadeStep, 1.0f) : std::max (monoFade - (float) n * fadeStep, 0.0f);
            }
            monoW0 = smooth01 (monoFade);
            monoW1 = smooth01 (next);
            monoFade = next;
        }

        // Redesigns when the smoothed frequency changes, clamped to 10 Hz and 0.45 × the rate. It
        // then high-passes the side signal at full weight or mixed with the dry side signal by the
        // fade weights.
        void monoSide (float* x, int n)
        {
            if (monoSmoothed != monoDesigned)
            {
                monoDesigned = monoSmoothed;
                const double f = monoSmoothed < 10 ? 10.0 : std::min ((double) monoSmoothed, rate * 0.45);
                // The two sections of a 24 dB/oct high-pass, designed in double precision.
                for (int k = 0; k < 2; ++k)
                {
                    const double t = std::tan (juce::MathConstants<double>::pi * f / rate);
                    // Damping 2·cos(π/8) ≈ 1.848 for the first section and 2·cos(3π/8) ≈ 0.765 for
                    // the second.
                    const double damping = 2.0 * std::cos ((2.0 * k + 1.0) * juce::MathConstants<double>::pi / 8.0);
                    const double v = 1.0 / (1.0 + t * damping + t * t);
                    const auto fresh = plainFrom (ExactSectionDesign { v, -2.0 * v, v, 1.0, 2.0 * v * (t * t - 1.0), v * (1.0 - t * damping + t * t) });
                    mono[k].p2 = fresh.p2; mono[k].p1 = fresh.p1; mono[k].p0 = fresh.p0; mono[k].q1 = fresh.q1; mono[k].q0 = fresh.q0;
                }
            }
            // At full weight each section runs over the whole block in turn, as in
            // `Filter::process`.
            if (monoW0 >= 1 && monoW1 >= 1)
            {
                for (auto& s : mono)
                {
                    for (int i = 0; i < n; ++i)
                        x[i] = s.run (x[i]);
                    s.flush();
                }
                return;
            }
            for (int i = 0; i < n; ++i)
            {
                const float y = mono[1].run (mono[0].run (x[i]));
                x[i] = x[i] + (y - x[i]) * (monoW0 + (monoW1 - monoW0) / (float) n * (float) (i + 1));
            }
            mono[0].flush(); mono[1].flush();
        }

        // Works in 32-sample sub-blocks with a shorter last one; 70 samples run as 32, 32 and 6.
        // Each sub-block updates global smoothing, mono fade, every band's parameters, its
        // detector and its coefficients, then runs the left/right bands and the mid/side stage.
        void process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>* sc)
        {
            const int total = buffer.getNumSamples();
            // Taken from each buffer, so a one-channel block to a stereo engine runs the mono
            // path: mid/side bands act on the single channel and the mono maker stays off.
            channels = std::min (buffer.getNumChannels(), 2);
            for (int start = 0; start < total; start += 32)
            {
                const int n = std::min (32, total - start);
                if (snap)
                    propQ = propQOn ? 1.0f : 0.0f;
                else
                    towards (coeff, propQ, propQOn ? 1.0f : 0.0f, 0.001f);
                monoFadeStep (n);
                bool lr = false, ms = false;

                for (int b = 0; b < 24; ++b)
                {
                    updateBand (b, n);
                    auto& w = bands[b];
                    const auto& t = targets[b];
                    if (t.dyn && w.active && w.on && w.type <= 2)
                    {
                        // Detector input comes from the band's own channel(s) of the main buffer
                        // or the sidechain. A missing, channel-less or too short sidechain gives
                        // silence. The length is checked per sub-block, so a sidechain of half the
                        // host length feeds the early sub-blocks and silences the later ones.
                        float scratch[32];
                        if (! t.externalSource)
                            extractDetectorSignal (scratch, buffer, start, n, t.channel);
                        else if (sc != nullptr && sc->getNumChannels() >= 1 && sc->getNumSamples() >= start + n)
                            extractDetectorSignal (scratch, *sc, start, n, t.channel);
                        else
                            std::fill (scratch, scratch + 32, 0.0f);
                        runDetector (b, scratch, n);
                    }
                    else
                    {
                        // Bands without active dynamics let their dynamic gain decay to 0 at the
                        // block rate and still publish it.
                        towards (coeff, w.dynamicGainDb, 0, 0.001f);
                        dynPublished[b] = w.dynamicGainDb;
                    }
                    updateCoefficients (b);
                    if (w.active && (w.weightStart > 0 || w.weightEnd > 0))
                        ((w.channel == 3 || w.channel == 4) && channels > 1 ? ms : lr) = true;
                }
                if (snap)
                    autoGain = computeAutoGain();
                else
                    towards (coeff, autoGain, computeAutoGain(), 0.001f);
                // Cleared only after the first sub-block, so every band, auto gain and propQ snap
                // together.
                snap = false;

                float* ch[2] = { buffer.getWritePointer (0, start), channels > 1 ? buffer.getWritePointer (1, start) : nullptr };
                if (lr)
                    for (int b = 0; b < 24; ++b)
                    {
                        const auto& w = bands[b];
                        // Mid/side bands are skipped here on stereo, where the mid/side stage runs
                        // them.
                        if (! w.active || ((w.channel == 3 || w.channel == 4) && channels > 1))
                            continue;
                        for (int c = 0; c < channels; ++c)
                            if (! filters[b][c].bypassed)
                                filters[b][c].process (ch[c], n, w.weightStart, w.weightEnd);
                    }
                // Encodes to mid = (l + r)/2 and side = (l − r)/2, runs mid/side bands and the
                // mono maker, then decodes with m + s and m − s. For example, l = 1, r = 0.5 gives
                // m = 0.75, s = 0.25, which decodes back to 1 and 0.5.
                if (channels > 1 && (ms || monoW0 > 0 || monoW1 > 0))
                {
                    for (int i = 0; i < n; ++i)
                    {
                        const float l = ch[0][i], r = ch[1][i];
                        ch[0][i] = (l + r) * 0.5f;
                        ch[1][i] = (l - r) * 0.5f;
                    }
                    for (int b = 0; b < 24; ++b)
                    {
                        const auto& w = bands[b];
                        if (! w.active)
                            continue;
                        if (w.channel == 3 && ! filters[b][0].bypassed)
                            filters[b][0].process (ch[0], n, w.weightStart, w.weightEnd);
                        if (w.channel == 4 && ! filters[b][1].bypassed)
                            filters[b][1].process (ch[1], n, w.weightStart, w.weightEnd);
                    }
                    // High-passing only the side signal removes stereo difference below the mono
                    // frequency.
                    if (monoW0 > 0 || monoW1 > 0)
                        monoSide (ch[1], n);
                    for (int i = 0; i < n; ++i)
                    {
                        const float m = ch[0][i], s = ch[1][i];
                        ch[0][i] = m + s;
                        ch[1][i] = m - s;
                    }
                }
            }
        }
    };

    // A scene that keeps changing: bands appear, vanish, switch off, change shape, slope
    // and placement, glide, and turn dynamic on either source.
    void setScene (BandSnapshot* targets, bool& propQ, bool& autoGain, bool& monoOn, float& monoFreq,
                   bool& legacy, int step)
    {
        // Seeded by `step`, so the engine's and the model's calls in the same block build
        // identical scenes. At step 0 every band is drawn; later, each band is redrawn with chance
        // 1 in 4.
        juce::Random random (1000 + step);
        for (int b = 0; b < kNumBands; ++b)
        {
            auto& t = targets[b];
            if (step > 0 && random.nextInt (4) != 0)
                continue; // most bands keep their settings from one block to the next

            t.active = random.nextInt (5) != 0;
            t.on = random.nextInt (6) != 0;
            t.type = random.nextInt (6);
            // Log-uniform from 20 Hz to 20 kHz.
            t.freq = 20.0f * std::pow (1000.0f, random.nextFloat());
            t.gain = random.nextFloat() * 36.0f - 18.0f;
            t.q = 0.2f + random.nextFloat() * 6.0f;
            t.slope = random.nextInt (5);
            t.channel = random.nextInt (5);
            t.dyn = random.nextBool();
            t.dynThresh = -60.0f + random.nextFloat() * 50.0f;
            t.dynRange = random.nextFloat() * 24.0f - 12.0f;
            t.dynAttack = 0.5f + random.nextFloat() * 20.0f;
            t.dynRelease = 5.0f + random.nextFloat() * 200.0f;
            t.externalSource = random.nextInt (3) == 0;
        }
        // propQ toggles every 3 steps. Auto gain is off when step % 5 == 1. The mono maker is off
        // in every third run of 4 steps, and its frequency is 0 Hz every 11th step, otherwise 60
        // to 180 Hz. Legacy timing comes every 13th step.
        propQ = (step / 3) % 2 == 0;
        autoGain = step % 5 != 1;
        monoOn = (step / 4) % 3 != 2;
        monoFreq = step % 11 == 10 ? 0.0f : 60.0f + 20.0f * (float) (step % 7);
        legacy = step % 13 == 12;
    }
    using SceneMaker = void (*) (BandSnapshot*, bool&, bool&, bool&, float&, bool&, int);
    using BlockLength = int (*) (juce::Random&, int block);

    // Loud and quiet noise, and now and then a long silence in which the filters' states
    // decay through the flushing threshold.
    float inputLevel (int block)
    {
        // Silent in blocks 90–119 of every 120; otherwise loud on every third block and quiet on
        // the rest.
        if ((block / 30) % 4 == 3)
            return 0.0f;
        return block % 3 == 0 ? 0.8f : 0.03f;
    }

    // How often the engine's running band filters were in double precision, and how often
    // one of them changed precision, over a run.
    struct PrecisionSeen
    {
        // Counts engine slots that ran in double precision after a block, over all bands and both
        // slots and only while not bypassed.
        int preciseFilterBlocks = 0;
        // Counts unbypassed slots whose precision differs from what was recorded after the
        // previous block. A bypassed slot is recorded as not precise, so a slot that comes back
        // precise counts as a change.
        int changes = 0;
    };

    // Runs the engine and the plain model side by side through `numBlocks` host blocks of
    // noise (scene and block length set per block) and checks every output sample and
    // every published value.
    PrecisionSeen expectEngineMatchesModel (double rate, int channels, int numBlocks, SceneMaker scene, BlockLength blockLength)
    {
        // One random stream, seeded 5, draws the block length, input and sidechain in a fixed
        // order, so every run repeats exactly.
        PrecisionSeen seen;
        std::array<std::array<bool, 2>, kNumBands> wasPrecise {};

        SCOPED_TRACE (testing::Message() << rate << " Hz, " << channels << " channel(s)");
        auto engine = std::make_unique<DynamicEqEngine>();
        auto model = std::make_unique<Model>();
        engine->prepare (rate, channels);
        engine->refreshAllBands();
        model->prepare (rate, channels);

        juce::Random random (5);
        // Refilled every block. It holds 1024 samples per channel, more than any block length the
        // tests draw.
        juce::AudioBuffer<float> sidechain (2, 1024);

        for (int block = 0; block < numBlocks; ++block)
        {
            scene (engine->targets.data(), engine->propQEnabled, engine->autoGainEnabled, engine->monoOn,
                   engine->monoFrequency, engine->legacyDynamicTiming, block);
            scene (model->targets, model->propQOn, model->autoGainOn, model->monoOn, model->monoFreq, model->legacy, block);

            const int n = blockLength (random, block);
            const float level = inputLevel (block);
            // Now and then a stereo engine is handed a one-channel buffer.
            const int blockChannels = block % 9 == 4 ? 1 : channels;
            juce::AudioBuffer<float> input (blockChannels, n);
            for (int c = 0; c < blockChannels; ++c)
                for (int i = 0; i < n; ++i)
                    input.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * level);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 1024; ++i)
                    sidechain.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * 0.5f);

            // The sidechain rotates through four forms: none, two channels, two channels of half
            // the block length, and one channel. The last three are views on `sidechain`'s memory.
            const int scKind = block % 4;
            juce::AudioBuffer<float> sc (sidechain.getArrayOfWritePointers(), scKind == 3 ? 1 : 2, scKind == 2 ? n / 2 : n);
            const auto* scPointer = scKind == 0 ? nullptr : &sc;

            // Each side gets its own copy of the same input.
            auto fromEngine = input, fromModel = input;
            engine->process (fromEngine, scPointer);
            model->process (fromModel, scPointer);

            // Checks quietly first and reports in detail only on the first block that differs.
            // Later blocks would all differ from there on, so the run stops and returns.
            bool same = true;
            for (int c = 0; c < blockChannels; ++c)
                same = same && bitIdentical (fromEngine.getReadPointer (c), fromModel.getReadPointer (c), n);
            for (int b = 0; b < kNumBands; ++b)
                same = same && engine->bandDynamicGainDb[(size_t) b].load() == model->dynPublished[b];
            same = same && engine->autoGainDb.load() == model->autoGain;

            if (! same)
            {
                for (int c = 0; c < blockChannels; ++c)
                    EXPECT_TRUE (bitIdentical (fromEngine.getReadPointer (c), fromModel.getReadPointer (c), n))
                        << "block " << block << " channel " << c;
                for (int b = 0; b < kNumBands; ++b)
                    EXPECT_EQ (engine->bandDynamicGainDb[(size_t) b].load(), model->dynPublished[b]) << "block " << block << " band " << b;
                EXPECT_EQ (engine->autoGainDb.load(), model->autoGain) << "block " << block;
                return seen;
            }

            // Reads each slot's precision after processing to show that the scene really used
            // double precision and crossed the boundary.
            for (int b = 0; b < kNumBands; ++b)
                for (int slot = 0; slot < 2; ++slot)
                {
                    const auto& filter = engine->getFilter (b, slot);
                    const bool precise = ! filter.bypassed && filter.active().precise;
                    seen.preciseFilterBlocks += precise ? 1 : 0;
                    seen.changes += precise != wasPrecise[(size_t) b][(size_t) slot] && ! filter.bypassed ? 1 : 0;
                    wasPrecise[(size_t) b][(size_t) slot] = precise;
                }
        }

        return seen;
    }

    // Mostly static bands of every shape and slope, in runs of one placement and mixed
    // ones, so that the engine runs them as one wavefront. Every few blocks a band or two
    // leave that path for a while and come back: a glide (redesigned each sub-block), a
    // shape or slope change (crossfade), a new placement (fade out and in), a dynamic
    // section (coefficient sweeps), switching off or on, removal and return.
    void setGroupedScene (BandSnapshot* targets, bool& propQ, bool& autoGain, bool& monoOn, float& monoFreq,
                          bool& legacy, int step)
    {
        // Placements: a stereo run, left and right interleaved, a mid/side run, stereo again.
        constexpr int placements[kNumBands] = { 0, 0, 0, 0, 0, 0, 1, 2, 1, 2, 2, 1,
                                                3, 4, 3, 3, 4, 4, 0, 0, 0, 1, 0, 0 };
        // Step 0 gives every band a fixed shape, slope, placement, frequency (25 Hz × 1.33ᵇ, about
        // 17.6 kHz for band 23), gain (−6..6 dB) and Q (0.4..2.2). Every 4th step then makes 0 to
        // 2 random changes, which come back unchanged until a later change.
        if (step == 0)
        {
            for (int b = 0; b < kNumBands; ++b)
            {
                auto& t = targets[b];
                t = BandSnapshot();
                t.active = true;
                t.type = b % 6;
                t.slope = (b / 6 + b) % 5;
                t.channel = placements[b];
                t.freq = 25.0f * std::pow (1.33f, (float) b);
                t.gain = (float) ((b * 5) % 13) - 6.0f;
                t.q = 0.4f + 0.3f * (float) (b % 7);
            }
        }
        else if (step % 4 == 0)
        {
            juce::Random random (3000 + step);
            const int changes = random.nextInt (3);
            for (int i = 0; i < changes; ++i)
            {
                auto& t = targets[random.nextInt (kNumBands)];
                switch (random.nextInt (7))
                {
                    case 0:  t.gain = random.nextFloat() * 24.0f - 12.0f; t.freq *= 0.7f + random.nextFloat() * 0.6f; break;
                    case 1:  t.type = random.nextInt (6); break;
                    case 2:  t.slope = random.nextInt (5); break;
                    case 3:  t.channel = random.nextInt (5); break;
                    // Turning dynamics on with a −50 dB threshold makes the band's gain move with
                    // the noise, which starts coefficient sweeps.
                    case 4:  t.dyn = ! t.dyn; t.dynThresh = -50.0f; t.dynRange = random.nextBool() ? -8.0f : 8.0f; break;
                    case 5:  t.on = ! t.on; break;
                    default: t.active = ! t.active; break;
                }
            }
        }

        // propQ is on in every other run of 40 steps and the mono maker in every other run of 60;
        // auto gain and legacy timing stay off.
        propQ = (step / 40) % 2 == 1;
        autoGain = false;
        monoOn = (step / 60) % 2 == 1;
        monoFreq = 90.0f;
        legacy = false;
    }
}

namespace
{
    // Mostly dynamic bells and shelves on stereo, left and right, whose coefficients sweep
    // every sub-block, among static bands of every shape. Every few blocks a band or two
    // change: a shape or slope (crossfade), a placement (now and then mid or side, which
    // brings in the mid/side path), switching off or on, removal and return, or dynamic
    // detection switched off or onto the sidechain.
    void setSweepingScene (BandSnapshot* targets, bool& propQ, bool& autoGain, bool& monoOn, float& monoFreq,
                           bool& legacy, int step)
    {
        if (step == 0)
        {
            for (int b = 0; b < kNumBands; ++b)
            {
                auto& t = targets[b];
                t = BandSnapshot();
                t.active = true;
                // Every fourth band takes types 3 to 5; the others are bells or types 1 and 2, so
                // most bands are dynamic gain shapes.
                t.type = b % 4 == 3 ? 3 + (b / 4) % 3 : (b % 3 == 0 ? filterBell : b % 3);
                t.slope = b % 5;
                // Mostly placement 0, with bands 5, 12 and 19 on placement 1 and bands 6, 13 and
                // 20 on placement 2.
                t.channel = b % 7 == 5 ? 1 : (b % 7 == 6 ? 2 : 0);
                t.freq = 30.0f * std::pow (1.3f, (float) b);
                t.gain = (float) ((b * 5) % 13) - 6.0f;
                t.q = 0.5f + 0.25f * (float) (b % 9);
                t.dyn = t.type <= filterHighShelf;
                t.dynThresh = -45.0f + (float) (b % 4) * 5.0f;
                t.dynRange = b % 2 == 0 ? -9.0f : 6.0f;
                t.dynAttack = 1.0f + (float) (b % 3);
                t.dynRelease = 40.0f + 10.0f * (float) (b % 5);
            }
        }
        else if (step % 5 == 0)
        {
            juce::Random random (5000 + step);
            const int changes = random.nextInt (3);
            for (int i = 0; i < changes; ++i)
            {
                auto& t = targets[random.nextInt (kNumBands)];
                switch (random.nextInt (7))
                {
                    case 0:  t.type = random.nextInt (6); break;
                    case 1:  t.slope = random.nextInt (5); break;
                    // Mid or side comes up with chance 1 in 8; otherwise placements 0 to 2.
                    case 2:  t.channel = random.nextInt (8) == 0 ? 3 + random.nextInt (2) : random.nextInt (3); break;
                    case 3:  t.on = ! t.on; break;
                    case 4:  t.active = ! t.active; break;
                    case 5:  t.externalSource = ! t.externalSource; break;
                    default: t.dyn = ! t.dyn; break;
                }
            }
        }

        // propQ is off in every third run of 30 steps, auto gain on 3 steps of 4, the mono maker
        // on for steps 150–199 of every 200, and legacy timing every 97th step.
        propQ = (step / 30) % 3 != 2;
        autoGain = step % 4 != 3;
        monoOn = (step / 50) % 4 == 3;
        monoFreq = 80.0f;
        legacy = step % 97 == 96;
    }
}

namespace
{
    // The sweeping scene with every band on both channels, so that the two channels sweep
    // the same coefficients; now and then one band moves to the left channel for a while
    // and the channels differ.
    void setStereoSweepingScene (BandSnapshot* targets, bool& propQ, bool& autoGain, bool& monoOn, float& monoFreq,
                                 bool& legacy, int step)
    {
        // Takes every other setting from the sweeping scene, then overrides the placements and
        // turns the mono maker off.
        setSweepingScene (targets, propQ, autoGain, monoOn, monoFreq, legacy, step);

        // Band 7 goes to the left channel in every third run of 40 steps, for example steps
        // 80–119.
        for (int b = 0; b < kNumBands; ++b)
            targets[b].channel = (step / 40) % 3 == 2 && b == 7 ? channelLeft : channelStereo;

        monoOn = false;
    }
}

TEST (EngineReferenceModel, EveryOutputSampleAndPublishedValueMatchesThePlainModel)
{
    // Host blocks of 1 to 400 samples.
    const auto anyLength = [] (juce::Random& random, int) { return 1 + random.nextInt (400); };

    for (auto lanes : { Lanes::wide, Lanes::narrow })
    {
        SCOPED_TRACE (lanesName (lanes));
        const ScopedLanes scopedLanes (lanes);

        // Two stereo rates and one one-channel run, each for both lane settings.
        for (const auto& [rate, channels] : { std::pair { 48000.0, 2 }, std::pair { 96000.0, 2 }, std::pair { 44100.0, 1 } })
            expectEngineMatchesModel (rate, channels, 120, setScene, anyLength);
    }
}

// Bands that run together as one wavefront, joining and leaving it mid-stream, in
// sub-blocks of every length from 1 to 32 samples.
TEST (EngineReferenceModel, BandsRunTogetherMatchThePlainModelOnBothInstructionPaths)
{
    // Mostly short host blocks (one sub-block of 1 to 32 samples), now and then a long
    // one (full sub-blocks and a remainder).
    const auto shortAndLong = [] (juce::Random& random, int block)
    {
        // One block in 3 spans 33 to 332 samples, several sub-blocks plus a remainder; the rest
        // are 1 to 32 samples.
        return block % 3 == 2 ? 33 + random.nextInt (300) : 1 + random.nextInt (32);
    };

    for (auto lanes : { Lanes::wide, Lanes::narrow })
    {
        SCOPED_TRACE (lanesName (lanes));
        const ScopedLanes scopedLanes (lanes);

        for (const auto& [rate, channels] : { std::pair { 48000.0, 2 }, std::pair { 192000.0, 2 }, std::pair { 96000.0, 1 } })
            expectEngineMatchesModel (rate, channels, 400, setGroupedScene, shortAndLong);
    }
}

// Dynamic bands whose sweeps run on from one sub-block into the next, in host blocks from
// a few samples to several hundred, with bands leaving and joining that path mid-stream.
TEST (EngineReferenceModel, SweepsCarriedAcrossSubBlocksMatchThePlainModelOnBothInstructionPaths)
{
    const auto mostlyLong = [] (juce::Random& random, int block)
    {
        // Every 4th block is 1 to 40 samples. The others are 1 to 12 whole sub-blocks, with a 0–31
        // sample remainder on every third block.
        return block % 4 == 3 ? 1 + random.nextInt (40) : 32 * (1 + random.nextInt (12)) + (block % 3 == 0 ? random.nextInt (32) : 0);
    };

    for (auto lanes : { Lanes::wide, Lanes::narrow })
    {
        SCOPED_TRACE (lanesName (lanes));
        const ScopedLanes scopedLanes (lanes);

        for (const auto& [rate, channels] : { std::pair { 48000.0, 2 }, std::pair { 192000.0, 2 }, std::pair { 96000.0, 1 } })
            expectEngineMatchesModel (rate, channels, 300, setSweepingScene, mostlyLong);
    }
}

// Stereo bands sweep the same coefficients on both channels: the sweeps work each
// coefficient out once for the two, and must still match the plain model bit for bit.
TEST (EngineReferenceModel, StereoSweepsMatchThePlainModelOnBothInstructionPaths)
{
    const auto mostlyLong = [] (juce::Random& random, int block)
    {
        // Like the sweeping test, with up to 16 whole sub-blocks and a short block every 5th.
        return block % 5 == 4 ? 1 + random.nextInt (40) : 32 * (1 + random.nextInt (16)) + (block % 3 == 0 ? random.nextInt (32) : 0);
    };

    for (auto lanes : { Lanes::wide, Lanes::narrow })
    {
        SCOPED_TRACE (lanesName (lanes));
        const ScopedLanes scopedLanes (lanes);

        for (const double rate : { 48000.0, 192000.0 })
            expectEngineMatchesModel (rate, 2, 240, setStereoSweepingScene, mostlyLong);
    }
}

namespace
{
    // Low bands at high rates: narrow and wide bells, shelves and notches from 10 to 80 Hz
    // boosted and cut hard, steep pass shapes, dynamic bands whose gain sweeps their poles
    // in and out of double precision, and every few blocks a band that glides across the
    // boundary (its frequency between 10 and 300 Hz, its Q between 2 and 40), changes
    // shape or placement, or switches off and on.
    void setLowBandScene (BandSnapshot* targets, bool& propQ, bool& autoGain, bool& monoOn, float& monoFreq,
                          bool& legacy, int step)
    {
        // Step 0 places bands between 10 and 80 Hz (10 × 8^((b % 7)/6)), with gains of ±30, 12 or
        // −6 dB and Q of 40, 0.1 or 4. Half the gain shapes are dynamic, with a −60 dB threshold,
        // ±24 dB range and fast times, so their gain moves widely.
        if (step == 0)
        {
            for (int b = 0; b < kNumBands; ++b)
            {
                auto& t = targets[b];
                t = BandSnapshot();
                t.active = true;
                t.type = b % 6;
                t.slope = (b / 6) % 5;
                t.channel = b % 8 == 7 ? channelMid : (b % 8 == 6 ? channelLeft : channelStereo);
                t.freq = 10.0f * std::pow (8.0f, (float) (b % 7) / 6.0f);
                t.gain = b % 4 == 0 ? 30.0f : (b % 4 == 1 ? -30.0f : (b % 4 == 2 ? 12.0f : -6.0f));
                t.q = b % 3 == 0 ? 40.0f : (b % 3 == 1 ? 0.1f : 4.0f);
                t.dyn = t.type <= filterHighShelf && b % 2 == 0;
                t.dynThresh = -60.0f;
                t.dynRange = b % 4 == 0 ? -24.0f : 24.0f;
                t.dynAttack = 0.5f;
                t.dynRelease = 5.0f;
            }
        }
        else if (step % 3 == 0)
        {
            juce::Random random (7000 + step);
            // Every third step makes one or two changes.
            const int changes = 1 + random.nextInt (2);
            for (int i = 0; i < changes; ++i)
            {
                auto& t = targets[random.nextInt (kNumBands)];
                switch (random.nextInt (6))
                {
                    // Moves a low band up to 300 Hz or a higher one back to 10–50 Hz.
                    case 0:  t.freq = t.freq < 60.0f ? 300.0f : 10.0f + random.nextFloat() * 40.0f; break;
                    // Switches between Q 40 and Q 2.
                    case 1:  t.q = t.q < 20.0f ? 40.0f : 2.0f; break;
                    case 2:  t.type = random.nextInt (6); break;
                    case 3:  t.channel = random.nextInt (8) == 0 ? channelSide : channelStereo; break;
                    case 4:  t.on = ! t.on; break;
                    default: t.dyn = ! t.dyn; break;
                }
            }
        }

        propQ = (step / 20) % 2 == 1;
        autoGain = step % 5 != 2;
        monoOn = false;
        monoFreq = 60.0f;
        legacy = false;
    }
}

namespace
{
    // Dynamic bells carried across sub-blocks in the chains, beside a narrow, boosted bell
    // that glides between 40 and 600 Hz, in and out of double precision: the stretch
    // waiting to run on its states must run before they are handed over.
    void setSweepAcrossBoundaryScene (BandSnapshot* targets, bool& propQ, bool& autoGain, bool& monoOn, float& monoFreq,
                                      bool& legacy, int step)
    {
        // The sweeping scene as it starts, without its later changes (their fades, at this
        // rate 360 sub-blocks long, would keep the stretches from forming).
        setSweepingScene (targets, propQ, autoGain, monoOn, monoFreq, legacy, 0);

        // Every band is stereo, between 200 Hz and about 5 kHz (200 × 1.15ᵇ), with Q at most 3, a
        // range within ±9 dB and the main input as detector source.
        for (int b = 0; b < kNumBands; ++b)
        {
            auto& t = targets[b];
            t.channel = channelStereo;
            t.freq = 200.0f * std::pow (1.15f, (float) b);
            t.q = std::min (t.q, 3.0f);
            t.dynRange = std::max (-9.0f, std::min (t.dynRange, 9.0f));
            t.externalSource = false;
        }

        // Band 5 becomes a fixed +24 dB bell at Q 40 that jumps between 40 and 600 Hz every 100
        // steps and glides there over the following sub-blocks.
        auto& crossing = targets[5];
        crossing.active = crossing.on = true;
        crossing.type = filterBell;
        crossing.freq = (step / 100) % 2 == 0 ? 40.0f : 600.0f;
        crossing.q = 40.0f;
        crossing.gain = 24.0f;
        crossing.dyn = false;

        propQ = false;
        monoOn = false;
        legacy = false;
    }
}

// Bands whose poles lie so near z = 1 that they run in double precision, sample by sample
// beside the others' chains, and bands that glide or sweep across that boundary, handing
// their states over: the same output as the plain model, on both instruction paths.
TEST (EngineReferenceModel, LowBandsInDoublePrecisionAndAcrossTheBoundaryMatchThePlainModel)
{
    // Every 4th block is 1 to 40 samples; the others are 1 to 12 whole sub-blocks plus a 0–31
    // sample remainder.
    const auto anyLength = [] (juce::Random& random, int block)
    {
        return block % 4 == 3 ? 1 + random.nextInt (40) : 32 * (1 + random.nextInt (12)) + random.nextInt (32);
    };

    for (auto lanes : { Lanes::wide, Lanes::narrow })
    {
        SCOPED_TRACE (lanesName (lanes));
        const ScopedLanes scopedLanes (lanes);

        for (const auto& [rate, channels] : { std::pair { 768000.0, 2 }, std::pair { 1536000.0, 1 }, std::pair { 96000.0, 2 } })
        {
            // Beyond matching, each run must show more than 100 precise slot-blocks and more than
            // 10 precision changes, or the double-precision paths would go untested.
            const auto seen = expectEngineMatchesModel (rate, channels, 240, setLowBandScene, anyLength);
            EXPECT_GT (seen.preciseFilterBlocks, 100) << rate;
            EXPECT_GT (seen.changes, 10) << rate;
        }

        // 4 to 15 whole sub-blocks plus a remainder, so dynamic sweeps span several sub-blocks
        // within one host block.
        const auto longBlocks = [] (juce::Random& random, int) { return 32 * (4 + random.nextInt (12)) + random.nextInt (32); };
        const auto seen = expectEngineMatchesModel (768000.0, 2, 300, setSweepAcrossBoundaryScene, longBlocks);
        EXPECT_GT (seen.changes, 10);
    }
}
