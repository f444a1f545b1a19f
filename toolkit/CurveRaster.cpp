#include "toolkit/CurveRaster.h"

#include "toolkit/CurveRasterKernels.h"
#include "toolkit/PixelBlend.h"
#include "toolkit/SoftwareRendererAccess.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace loom3::ui
{
    namespace
    {
        constexpr auto S = CurveRaster::samplesPerPixel;
        constexpr auto noTop = std::numeric_limits<float>::max();

        // The most full rows between a column's edges that are stored as levels.
        constexpr int maxFullRowsAsLevels = 8;
        constexpr auto noBottom = std::numeric_limits<float>::lowest();

        // The part of a raster within one rectangle, in the form the
        // renderer's fillers iterate.
        struct RasterWithin
        {
            const CurveRaster& raster;
            juce::Rectangle<int> area;

            template <typename Callback>
            void iterate (Callback& callback) const noexcept { raster.iterateWithin (area, callback); }
        };

        // Transforms the raster can follow: moves and uniform scales.
        bool movesAndScalesOnly (const juce::AffineTransform& t) noexcept
        {
            return t.mat01 == 0.0f && t.mat10 == 0.0f && t.mat00 > 0.0f && t.mat00 == t.mat11;
        }

        using detail::raster::floorToInt;
        using detail::raster::ceilToInt;
        using detail::raster::samplesWithin;
        using detail::raster::sampleX;

        // The steep-edge integral and the stroke envelope's updates, four
        // samples or pieces at a time where the machine can (the same bits as
        // the plain versions).
       #if defined (__SSE2__)
        namespace kernels = detail::raster::four;
       #else
        namespace kernels = detail::raster;
       #endif

        // The four-sample envelope updates read and write back up to three
        // samples after a range's last: the sample stores hold that many more.
        constexpr size_t spareSamples = 3;

        // A column's last one to three levels are read as one word: the
        // levels store holds that many bytes more than the levels in it.
        constexpr size_t spareLevels = 3;

        // A column's S samples, side by side in one register where the
        // machine has them.  Every operation gives exactly what the same
        // operation on each sample in turn gives.
        static_assert (S == 4, "a column's samples fill one register of four floats");

       #if defined (__SSE2__)
        struct Samples
        {
            __m128 v;

            Samples (__m128 x) noexcept : v (x) {}
            explicit Samples (float x) noexcept : v (_mm_set1_ps (x)) {}
            static Samples load (const float* p) noexcept { return _mm_loadu_ps (p); }
            void store (float* p) const noexcept          { _mm_storeu_ps (p, v); }

            // All bits set in the lanes where this < other (false for NaN).
            Samples lessThan (Samples other) const noexcept  { return _mm_cmplt_ps (v, other.v); }
            Samples keepWhere (Samples mask) const noexcept  { return _mm_and_ps (v, mask.v); }
            Samples clampedTo (Samples lo, Samples hi) const noexcept { return _mm_min_ps (_mm_max_ps (v, lo.v), hi.v); }
            Samples operator+ (Samples o) const noexcept { return _mm_add_ps (v, o.v); }
            Samples operator- (Samples o) const noexcept { return _mm_sub_ps (v, o.v); }
            static Samples min (Samples a, Samples b) noexcept { return _mm_min_ps (a.v, b.v); }
            static Samples max (Samples a, Samples b) noexcept { return _mm_max_ps (a.v, b.v); }

            // Lanes where `mask` is set, `fallback` elsewhere.
            Samples orWhereNot (Samples mask, Samples fallback) const noexcept
            {
                return _mm_or_ps (_mm_and_ps (mask.v, v), _mm_andnot_ps (mask.v, fallback.v));
            }

            static int count (Samples mask) noexcept
            {
                const auto bits = (unsigned) _mm_movemask_ps (mask.v);
                return (int) ((bits & 1u) + ((bits >> 1) & 1u) + ((bits >> 2) & 1u) + (bits >> 3));
            }

            // The least and the greatest lane.
            float lowest() const noexcept
            {
                const auto m = _mm_min_ps (v, _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1)));
                return _mm_cvtss_f32 (_mm_min_ss (m, _mm_movehl_ps (m, m)));
            }

            float highest() const noexcept
            {
                const auto m = _mm_max_ps (v, _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1)));
                return _mm_cvtss_f32 (_mm_max_ss (m, _mm_movehl_ps (m, m)));
            }

            // The lanes added in order, from the first.
            float sum() const noexcept
            {
                const auto s01 = _mm_add_ss (v, _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
                const auto s012 = _mm_add_ss (s01, _mm_movehl_ps (v, v));
                return _mm_cvtss_f32 (_mm_add_ss (s012, _mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 3, 3))));
            }
        };
       #else
        struct Samples   // masks hold 1 where set, 0 elsewhere
        {
            float v[S];

            explicit Samples (float x = 0.0f) noexcept { for (auto& e : v) e = x; }
            static Samples load (const float* p) noexcept { Samples r; for (int s = 0; s < S; ++s) r.v[s] = p[s]; return r; }
            void store (float* p) const noexcept          { for (int s = 0; s < S; ++s) p[s] = v[s]; }

            template <typename F>
            Samples each (Samples o, F f) const noexcept { Samples r; for (int s = 0; s < S; ++s) r.v[s] = f (v[s], o.v[s]); return r; }

            Samples lessThan (Samples o) const noexcept { return each (o, [] (float a, float b) { return a < b ? 1.0f : 0.0f; }); }
            Samples keepWhere (Samples m) const noexcept { return each (m, [] (float a, float k) { return k != 0.0f ? a : 0.0f; }); }
            Samples clampedTo (Samples lo, Samples hi) const noexcept { return min (max (*this, lo), hi); }
            Samples operator+ (Samples o) const noexcept { return each (o, [] (float a, float b) { return a + b; }); }
            Samples operator- (Samples o) const noexcept { return each (o, [] (float a, float b) { return a - b; }); }
            static Samples min (Samples a, Samples b) noexcept { return a.each (b, [] (float x, float y) { return x < y ? x : y; }); }
            static Samples max (Samples a, Samples b) noexcept { return a.each (b, [] (float x, float y) { return x > y ? x : y; }); }
            Samples orWhereNot (Samples m, Samples f) const noexcept { Samples r; for (int s = 0; s < S; ++s) r.v[s] = m.v[s] != 0.0f ? v[s] : f.v[s]; return r; }
            static int count (Samples m) noexcept { int n = 0; for (auto e : m.v) n += e != 0.0f ? 1 : 0; return n; }
            float lowest() const noexcept  { auto r = v[0]; for (auto e : v) r = e < r ? e : r; return r; }
            float highest() const noexcept { auto r = v[0]; for (auto e : v) r = e > r ? e : r; return r; }
            float sum() const noexcept     { return ((v[0] + v[1]) + v[2]) + v[3]; }
        };
       #endif
    }

    //==========================================================================
    CurveRaster::Scratch& CurveRaster::scratch()
    {
        thread_local Scratch shared;
        return shared;
    }

    //==========================================================================
    // The raster thread: one for the process, started by the first fill that
    // rasterises (so a tick that hands it work allocates nothing).  It makes
    // the rasters handed to it in turn.  Only the message thread hands it
    // work, waits for it or withdraws it; a raster in its hands is not
    // touched by anyone else until it is finished with.
    class CurveRaster::AheadThread
    {
    public:
        static constexpr const char* threadName = "curve raster";

        static AheadThread& instance()
        {
            static AheadThread thread;
            return thread;
        }

        ~AheadThread()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                quit = true;
            }

            wake.notify_one();

            if (worker.joinable())
                worker.join();
        }

        void start()
        {
            if (worker.joinable())
                return;

            queue.reserve (capacity);
            worker = std::thread ([this]
            {
                juce::Thread::setCurrentThreadName (threadName);
                run();
            });
        }

        // False when the thread is not running or has too much to do: the
        // raster is then made by its fill, as ever.
        bool post (CurveRaster& raster)
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);

                if (! worker.joinable() || queue.size() >= capacity)
                    return false;

                queue.push_back (&raster);
            }

            wake.notify_one();
            return true;
        }

        void finish (CurveRaster& raster, bool keep)
        {
            std::unique_lock<std::mutex> lock (mutex);

            if (! keep)
            {
                if (const auto queued = std::find (queue.begin(), queue.end(), &raster); queued != queue.end())
                {
                    queue.erase (queued);
                    return;
                }
            }

            finished.wait (lock, [&]
            {
                return running != &raster && std::find (queue.begin(), queue.end(), &raster) == queue.end();
            });
        }

    private:
        AheadThread() = default;

        void run()
        {
            std::unique_lock<std::mutex> lock (mutex);

            for (;;)
            {
                wake.wait (lock, [this] { return quit || ! queue.empty(); });

                if (quit)
                    return;

                running = queue.front();
                queue.erase (queue.begin());
                lock.unlock();

                running->rasterise (running->madeFor, running->madeWithin);

                lock.lock();
                running = nullptr;
                finished.notify_all();
            }
        }

        static constexpr size_t capacity = 256;

        std::mutex mutex;
        std::condition_variable wake, finished;
        std::vector<CurveRaster*> queue;
        CurveRaster* running = nullptr;
        bool quit = false;
        std::thread worker;
    };

    CurveRaster::~CurveRaster()
    {
        finishAhead (false);
    }

    void CurveRaster::finishAhead (bool keep)
    {
        if (! ahead)
            return;

        AheadThread::instance().finish (*this, keep);
        ahead = false;
    }

    void CurveRaster::rasteriseAhead()
    {
        // A fill has rasterised the shape when it has a target (an image is never empty).
        if (ahead || made || madeWithin.isEmpty() || isEmpty())
            return;

        ahead = AheadThread::instance().post (*this);
    }

    //==========================================================================
    void CurveRaster::setArea (const std::vector<juce::Point<float>>& points, float newBaseline)
    {
        finishAhead (false);
        kind = Kind::area;
        source = points;
        baseline = newBaseline;
        made = false;
    }

    void CurveRaster::setStroke (const std::vector<juce::Point<float>>& points, float newThickness, bool newRoundEnds)
    {
        finishAhead (false);
        kind = Kind::stroke;
        source = points;
        thickness = newThickness;
        roundEnds = newRoundEnds;
        made = false;
    }

    void CurveRaster::clear()
    {
        finishAhead (false);
        source.clear();
        made = false;
    }

    //==========================================================================
    void CurveRaster::flatten (juce::Point<float> start, const std::vector<Cubic>& segments, float pixelScale,
                               std::vector<juce::Point<float>>& points)
    {
        points.clear();
        points.push_back (start);
        auto p0 = start;

        for (const auto& s : segments)
        {
            // A cubic departs from the chords of k even pieces by at most
            // 3/4 of its largest second difference over k squared.
            const auto d1 = p0 - s.control1 * 2.0f + s.control2;
            const auto d2 = s.control1 - s.control2 * 2.0f + s.end;
            const auto deviation = std::max (d1.getDistanceFromOrigin(), d2.getDistanceFromOrigin()) * pixelScale;
            const auto pieces = juce::jlimit (1, 64, (int) std::ceil (std::sqrt (3.75f * deviation)));

            for (int k = 1; k < pieces; ++k)
            {
                const auto t = (float) k / (float) pieces, u = 1.0f - t;
                const auto a = u * u * u, b = 3.0f * u * u * t, c = 3.0f * u * t * t, d = t * t * t;
                points.emplace_back (a * p0.x + b * s.control1.x + c * s.control2.x + d * s.end.x,
                                     a * p0.y + b * s.control1.y + c * s.control2.y + d * s.end.y);
            }

            points.push_back (s.end);
            p0 = s.end;
        }
    }

    //==========================================================================
    void CurveRaster::rasterise (juce::AffineTransform transform, juce::Rectangle<int> limit)
    {
        made = true;
        madeFor = transform;
        madeWithin = limit;
        bounds = {};
        // The columns and the levels are overwritten; only `bounds` says which hold this shape.
        auto& shared = scratch();
        auto& device = shared.device;
        auto& tops = shared.tops;
        auto& bottoms = shared.bottoms;

        // The points in the target's pixels, without repeats.
        device.clear();

        for (auto p : source)
        {
            if (! std::isfinite (p.x) || ! std::isfinite (p.y))
                continue;

            p.applyTransform (transform);

            if (device.empty() || device.back().getDistanceSquaredFrom (p) > 1.0e-8f)
                device.push_back (p);
        }

        if (device.size() < (kind == Kind::area ? 2u : 1u))
            return;

        const auto radius = kind == Kind::stroke ? 0.5f * thickness * transform.mat00 : 0.0f;
        auto left = device.front().x, right = device.front().x;

        for (const auto& p : device)
        {
            left = std::min (left, p.x);
            right = std::max (right, p.x);
        }

        if (kind == Kind::stroke && roundEnds)
        {
            left -= radius;
            right += radius;
        }

        firstColumn = (int) std::floor (juce::jlimit ((float) limit.getX(), (float) limit.getRight(), left));
        const auto endColumn = (int) std::ceil (juce::jlimit ((float) limit.getX(), (float) limit.getRight(), right));

        if (endColumn <= firstColumn || ! (radius >= 0.0f))
            return;

        const auto count = (size_t) (endColumn - firstColumn) * (size_t) S;
        tops.assign (count + spareSamples, kind == Kind::area ? 0.0f : noTop);
        bottoms.assign (count + spareSamples, kind == Kind::area ? 0.0f : noBottom);

        if (kind == Kind::area)
            sampleArea ((float) firstColumn);
        else
            sampleStroke ((float) firstColumn, radius);

        const auto rowTop = (float) limit.getY(), rowBottom = (float) limit.getBottom();

        // Each sample's interval within the rows; an empty one (or one that is
        // not a number) becomes 0..0.  A column's samples at a time.
        const Samples low (rowTop), high (rowBottom);

        for (size_t j = 0; j < count; j += S)
        {
            const auto a = Samples::load (tops.data() + j), b = Samples::load (bottoms.data() + j);
            const auto covered = a.lessThan (b);
            a.clampedTo (low, high).keepWhere (covered).store (tops.data() + j);
            b.clampedTo (low, high).keepWhere (covered).store (bottoms.data() + j);
        }

        makeColumns (endColumn - firstColumn);
    }

    // The polyline's height at each sample within its span, and the baseline.
    void CurveRaster::sampleArea (float x0)
    {
        auto& shared = scratch();
        auto& device = shared.device;
        auto& tops = shared.tops;
        auto& bottoms = shared.bottoms;
        const auto count = (int) (tops.size() - spareSamples);
        const auto base = baseline * madeFor.mat11 + madeFor.mat12;
        const auto last = device.size() - 1;

        for (size_t i = 0; i < last; ++i)
        {
            const auto p = device[i], q = device[i + 1];

            if (! (q.x > p.x))
                continue;   // a vertical piece: the samples either side hold it

            const auto range = samplesWithin (p.x, q.x, x0, count);
            const auto slope = (q.y - p.y) / (q.x - p.x);

            for (auto j = range.first; j <= range.last; ++j)
            {
                const auto y = p.y + slope * (sampleX (j, x0) - p.x);
                tops[(size_t) j] = std::min (y, base);
                bottoms[(size_t) j] = std::max (y, base);
            }
        }
    }

    // The stroke's envelope: at each sample, the highest and lowest point of
    // the pieces' offset edges (a band `radius` either side of each piece)
    // and of the round joints' arcs.  Every piece and disc added lies within
    // the stroke, so adding more than the envelope needs changes nothing.
    void CurveRaster::sampleStroke (float x0, float radius)
    {
        const auto& device = scratch().device;
        auto& tops = scratch().tops;
        auto& bottoms = scratch().bottoms;
        const auto count = (int) (tops.size() - spareSamples);
        const auto r2 = radius * radius;
        auto* top = tops.data();
        auto* bottom = bottoms.data();

        const auto line = [&] (float from, float to, float atX, float atY, float slope, bool upper)
        {
            kernels::envelopeLine (upper ? top : bottom, samplesWithin (from, to, x0, count), x0, atX, atY, slope, upper);
        };

        const auto arc = [&] (juce::Point<float> centre, float from, float to, bool upper)
        {
            kernels::envelopeArc (upper ? top : bottom, samplesWithin (std::max (from, centre.x - radius), std::min (to, centre.x + radius), x0, count),
                                  x0, centre, r2, upper);
        };

        const auto last = device.size() - 1;
        auto previousNormalX = 0.0f;   // the upward normal's x of the piece before

        if (device.size() == 1 || roundEnds)
        {
            for (const auto end : { device.front(), device.back() })
            {
                arc (end, end.x - radius, end.x + radius, true);
                arc (end, end.x - radius, end.x + radius, false);
            }
        }

        for (size_t i = 0; i < last; ++i)
        {
            const auto p = device[i], q = device[i + 1];
            const auto dx = q.x - p.x, dy = q.y - p.y;
            const auto length = std::sqrt (dx * dx + dy * dy);

            // The normal pointing up the screen (towards smaller y).
            auto nx = dy / length, ny = -dx / length;

            if (ny > 0.0f)
            {
                nx = -nx;
                ny = -ny;
            }

            if (std::abs (dx) > 1.0e-4f * length)
            {
                const auto slope = dy / dx;
                const auto left = std::min (p.x, q.x), right = std::max (p.x, q.x);
                const auto atY = p.y;

                // Flat ends: the first piece's edges are carried back to the
                // vertical line through the first point, the last piece's on
                // to the one through the last point.
                const auto carryStart = ! roundEnds && i == 0, carryEnd = ! roundEnds && i + 1 == last;

                for (const auto side : { 1.0f, -1.0f })
                {
                    const auto shift = side * radius * nx;
                    line (carryStart ? std::min (left, left + shift) : left + shift,
                          carryEnd ? std::max (right, right + shift) : right + shift,
                          p.x + shift, atY + side * radius * ny, slope, side > 0.0f);
                }
            }
            else
            {
                // Upright: its ends' discs hold its envelope.
                for (const auto end : { p, q })
                {
                    arc (end, end.x - radius, end.x + radius, true);
                    arc (end, end.x - radius, end.x + radius, false);
                }
            }

            // The joint with the piece before: the arc between the two
            // pieces' offset edges, where they part.
            if (i > 0)
            {
                const auto low = std::min (previousNormalX, nx), high = std::max (previousNormalX, nx);
                arc (p, p.x + radius * low, p.x + radius * high, true);
                arc (p, p.x - radius * high, p.x - radius * low, false);
            }

            previousNormalX = nx;
        }

        if (! roundEnds)
        {
            // Cut square across at the ends.
            const auto from = samplesWithin (device.front().x, device.back().x, x0, count);

            for (int j = 0; j < count; ++j)
                if (j < from.first || j > from.last)
                    top[j] = noTop, bottom[j] = noBottom;
        }
    }

    // Each column's rows from its samples' intervals: full where every sample
    // covers the whole row, otherwise the mean covered length.
    void CurveRaster::makeColumns (int columnCount)
    {
        const auto& tops = scratch().tops;
        const auto& bottoms = scratch().bottoms;

        // Grown, never shrunk: every column used is set below.
        if (columns.size() < (size_t) columnCount)
            columns.resize ((size_t) columnCount);

        // Levels are written from the start; the store grows (never shrinks)
        // when a shape needs more than any before it.
        size_t levelCount = 0;

        auto boundsTop = std::numeric_limits<int>::max(), boundsBottom = std::numeric_limits<int>::min();
        const Samples zero (0.0f), one (1.0f), none (noTop), noneBelow (noBottom);

        for (int c = 0; c < columnCount; ++c)
        {
            const auto* a = tops.data() + (size_t) c * S;
            const auto* b = bottoms.data() + (size_t) c * S;
            auto& column = columns[(size_t) c];
            column = {};

            const auto upper = Samples::load (a), lower = Samples::load (b);
            const auto coveredMask = upper.lessThan (lower);
            const auto covered = Samples::count (coveredMask);

            if (covered == 0)
                continue;

            // The extremes over the samples that cover something.
            const auto minA = upper.orWhereNot (coveredMask, none).lowest();
            const auto maxA = upper.orWhereNot (coveredMask, noneBelow).highest();
            const auto minB = lower.orWhereNot (coveredMask, none).lowest();
            const auto maxB = lower.orWhereNot (coveredMask, noneBelow).highest();

            column.top = floorToInt (minA);
            column.end = ceilToInt (maxB);
            column.fullStart = column.fullEnd = column.end;

            if (covered == S)
            {
                const auto fullStart = ceilToInt (maxA), fullEnd = floorToInt (minB);

                if (fullStart < fullEnd)
                {
                    column.fullStart = fullStart;
                    column.fullEnd = fullEnd;
                }
            }

            // A row's level is its part below the upper edge plus its part
            // above the lower edge, less the row (the two cover it together).
            // Where an edge is steep (it crosses rows within the column), the
            // samples would leave the levels in steps of 1/S: there the edge
            // is taken as straight between the samples (carried on to the
            // column's sides) and the covered part integrated exactly.
            const auto steepA = covered == S && maxA - minA > 0.5f;
            const auto steepB = covered == S && maxB - minB > 0.5f;

            const auto level = [&] (int row)
            {
                const auto y0 = (float) row, y1 = y0 + 1.0f;
                auto sum = 0.0f;

                if (covered < S)
                {
                    // The mean length of the samples' intervals within the row.
                    const auto within = Samples::min (lower, Samples (y1)) - Samples::max (upper, Samples (y0));
                    sum = Samples::max (within, zero).sum() / (float) S;
                }
                else
                {
                    // The mean over the samples of the row's part below the
                    // upper edge, and of its part above the lower edge.
                    const auto below = y0 >= maxA ? 1.0f
                                     : y1 <= minA ? 0.0f
                                     : steepA     ? kernels::integrateClamped (a, y1, -1.0f)
                                                  : (Samples (y1) - upper).clampedTo (zero, one).sum() / (float) S;
                    const auto above = y1 <= minB ? 1.0f
                                     : y0 >= maxB ? 0.0f
                                     : steepB     ? kernels::integrateClamped (b, -y0, 1.0f)
                                                  : (Samples (-y0) + lower).clampedTo (zero, one).sum() / (float) S;
                    sum = std::max (0.0f, below + above - 1.0f);
                }

                return (std::uint8_t) std::min (255, (int) (sum * 255.0f + 0.5f));
            };

            // A few full rows between two edges (a stroke's middle) are kept
            // as full levels: the column is then one run of rows.
            const auto fullRows = column.fullEnd - column.fullStart;
            const auto foldFull = fullRows > 0 && fullRows <= maxFullRowsAsLevels;
            const auto rowsAbove = column.fullStart - column.top, rowsBelow = column.end - column.fullEnd;
            const auto first = levelCount;
            levelCount += (size_t) (rowsAbove + rowsBelow + (foldFull ? fullRows : 0));

            if (levels.size() < levelCount + spareLevels)
                levels.resize (std::max (levelCount + spareLevels, 2 * levels.size()));

            auto* out = levels.data() + first;

            column.levelsAbove = (int) first;

            for (auto row = column.top; row < column.fullStart; ++row)
                *out++ = level (row);

            if (foldFull)
                out = std::fill_n (out, fullRows, (std::uint8_t) 255);

            column.levelsBelow = (int) first + (int) (out - (levels.data() + first)) - column.fullEnd;

            for (auto row = column.fullEnd; row < column.end; ++row)
                *out++ = level (row);

            if (foldFull)
                column.fullStart = column.fullEnd = column.end;

            boundsTop = std::min (boundsTop, column.top);
            boundsBottom = std::max (boundsBottom, column.end);
        }

        if (boundsTop < boundsBottom)
            bounds = { firstColumn, boundsTop, columnCount, boundsBottom - boundsTop };
    }

    //==========================================================================
    void CurveRaster::fill (juce::Graphics& g)
    {
        finishAhead (true);
        reused = false;

        if (isEmpty() || g.getInternalContext().isClipEmpty())
            return;

        auto* state = detail::softwareStateOf (g);
        auto* rectangles = state != nullptr ? dynamic_cast<detail::RectangleListClip*> (state->clip.get()) : nullptr;
        const auto transform = state != nullptr ? state->transform.getTransform() : juce::AffineTransform();

        if (rectangles == nullptr || state->fillType.isTiledImage() || ! movesAndScalesOnly (transform))
        {
            fallback (g);
            return;
        }

        const auto limit = state->image.getBounds();

        if (made && transform == madeFor && limit == madeWithin)
        {
            reused = true;
        }
        else
        {
            AheadThread::instance().start();
            rasterise (transform, limit);
        }

        if (bounds.isEmpty())
            return;

        const auto isGradient = state->fillType.isGradient();
        auto isIdentity = false;
        auto gradientTransform = juce::AffineTransform();

        if (isGradient)
        {
            // As the renderer sets up a gradient fill; the lookup table is
            // kept while the gradient and its transform stay the same.
            auto gradient = *state->fillType.gradient;
            gradient.multiplyOpacity (state->fillType.getOpacity());
            gradientTransform = state->transform.getTransformWith (state->fillType.transform).translated (-0.5f, -0.5f);
            isIdentity = gradientTransform.isOnlyTranslation();

            if (isIdentity)
            {
                gradient.point1.applyTransform (gradientTransform);
                gradient.point2.applyTransform (gradientTransform);
                gradientTransform = {};
            }

            if (lookupEntries <= 0 || ! (gradient == lookupGradient) || ! (gradientTransform == lookupTransform))
            {
                lookupGradient = gradient;
                lookupTransform = gradientTransform;
                lookupEntries = gradient.createLookupTable (gradientTransform, lookupTable);
            }
        }

        const juce::Image::BitmapData target (state->image, juce::Image::BitmapData::readWrite);

        for (const auto& area : rectangles->clip)
        {
            if (! area.intersects (bounds))
                continue;

            RasterWithin within { *this, area };

            const auto argb = target.pixelFormat == juce::Image::ARGB && target.pixelStride == 4;

            if (! isGradient && argb)
                blendWithin (area, target, state->fillType.colour.getPixelARGB());
            else if (isGradient && argb && ! lookupGradient.isRadial && blendGradientWithin (area, target))
                continue;
            else if (! isGradient)
                state->fillWithSolidColour (within, state->fillType.colour.getPixelARGB(), false);
            else if (target.pixelFormat == juce::Image::ARGB)
                juce::RenderingHelpers::EdgeTableFillers::renderGradient (within, target, lookupGradient, lookupTransform, lookupTable,
                                                                         lookupEntries, isIdentity, (juce::PixelARGB*) nullptr);
            else if (target.pixelFormat == juce::Image::RGB)
                juce::RenderingHelpers::EdgeTableFillers::renderGradient (within, target, lookupGradient, lookupTransform, lookupTable,
                                                                         lookupEntries, isIdentity, (juce::PixelRGB*) nullptr);
            else
                juce::RenderingHelpers::EdgeTableFillers::renderGradient (within, target, lookupGradient, lookupTransform, lookupTable,
                                                                         lookupEntries, isIdentity, (juce::PixelAlpha*) nullptr);
        }
    }

    // The renderer's solid-colour and gradient fillers' blends, for a
    // colour that is the same along each row (a solid colour, or a vertical
    // linear gradient's colour for the row): a pixel at level l (1 to 254)
    // gets PixelARGB::blend (colour, l), a full one PixelARGB::blend (colour)
    // (for an opaque colour that is the colour itself, as the filler's
    // replacing of whole rows gives), and level 0 leaves a pixel as it is.
    // Four pixels at a time (PixelBlend.h): a column's rows gathered by the
    // image's line stride, or a row's neighbours.
    namespace
    {
        using detail::read32;
        using detail::write32;

       #if defined (__SSE2__)
        using detail::Blend4;

        // Four pixels, one from each of four places, as one register (the
        // first pixel in the lowest lanes), and back.
        inline __m128i load4 (const juce::uint8* const (&p)[4]) noexcept
        {
            const auto a = _mm_cvtsi32_si128 (read32 (p[0])), b = _mm_cvtsi32_si128 (read32 (p[1]));
            const auto c = _mm_cvtsi32_si128 (read32 (p[2])), d = _mm_cvtsi32_si128 (read32 (p[3]));
            return _mm_unpacklo_epi64 (_mm_unpacklo_epi32 (a, b), _mm_unpacklo_epi32 (c, d));
        }

        inline void store4 (juce::uint8* const (&p)[4], __m128i v) noexcept
        {
            // The last lanes first: where places are shared, the first lane's value stays.
            write32 (p[3], _mm_cvtsi128_si32 (_mm_srli_si128 (v, 12)));
            write32 (p[2], _mm_cvtsi128_si32 (_mm_srli_si128 (v, 8)));
            write32 (p[1], _mm_cvtsi128_si32 (_mm_srli_si128 (v, 4)));
            write32 (p[0], _mm_cvtsi128_si32 (v));
        }

        // A column's four rows from p, by the image's line stride.
        inline __m128i gather4 (juce::uint8* p, std::ptrdiff_t stride) noexcept
        {
            juce::uint8* const rows[] { p, p + stride, p + 2 * stride, p + 3 * stride };
            return load4 (rows);
        }

        inline void scatter4 (juce::uint8* p, std::ptrdiff_t stride, __m128i v) noexcept
        {
            juce::uint8* const rows[] { p, p + stride, p + 2 * stride, p + 3 * stride };
            store4 (rows, v);
        }

        // The last one to three rows of a column as one register; the lanes
        // past them read and write a spare pixel.
        struct ColumnPixels
        {
            juce::uint8* rows[4];
            int spare = 0;

            ColumnPixels (juce::uint8* p, std::ptrdiff_t stride, int n) noexcept
            {
                for (int i = 0; i < 4; ++i)
                    rows[i] = i < n ? p + i * stride : reinterpret_cast<juce::uint8*> (&spare);
            }

            __m128i load() const noexcept  { return load4 (rows); }
            void store (__m128i v) noexcept { store4 (rows, v); }
        };
       #endif

        // The colour of every row: one colour.
        struct OneColour
        {
            juce::PixelARGB colour;
           #if defined (__SSE2__)
            Blend4::Colours repeated { _mm_set1_epi32 ((int) colour.getNativeARGB()) };
           #endif

            juce::PixelARGB at (int) const noexcept { return colour; }
           #if defined (__SSE2__)
            const Blend4::Colours& four (int) const noexcept { return repeated; }
           #endif
        };

        // The colour of every row from a table; rows y to y + 3 can be read
        // for any row y of the area.
        struct ColourPerRow
        {
            const juce::PixelARGB* rows;   // indexed by row

            juce::PixelARGB at (int y) const noexcept { return rows[y]; }
           #if defined (__SSE2__)
            __m128i four (int y) const noexcept { return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (rows + y)); }
           #endif
        };

        template <class Colours>
        struct BlendRuns
        {
            juce::uint8* data;
            std::ptrdiff_t lineStride;
            int rows;   // the image's height
            Colours colours;

            juce::uint8* at (int x, int y) const noexcept { return data + (std::ptrdiff_t) y * lineStride + (std::ptrdiff_t) x * 4; }

            static juce::PixelARGB& pixel (juce::uint8* p) noexcept { return *reinterpret_cast<juce::PixelARGB*> (p); }

            void levelColumn (int x, int from, int to, const std::uint8_t* level) const noexcept
            {
                const auto stride = lineStride;
                auto* p = at (x, from);
                auto y = from;

               #if defined (__SSE2__)
                for (; to - y >= 4; y += 4, level += 4, p += 4 * stride)
                    if (const auto levels4 = read32 (level); levels4 != 0)
                        scatter4 (p, stride, Blend4::atLevels (gather4 (p, stride), colours.four (y), levels4));

                if (y < to)
                {
                    // The last one to three levels, read as one word (the
                    // store has room after its last level) and cut to them.
                    const auto levels4 = (int) ((unsigned) read32 (level) & (0xffffffffu >> (8 * (4 - (to - y)))));

                    if (levels4 != 0)
                        lastRows (p, y, to - y, levels4);
                }
               #else
                for (; y < to; ++y, ++level, p += stride)
                {
                    if (*level == 255)
                        pixel (p).blend (colours.at (y));
                    else if (*level != 0)
                        pixel (p).blend (colours.at (y), (juce::uint32) *level);
                }
               #endif
            }

            void fullColumn (int x, int from, int to) const noexcept
            {
                const auto stride = lineStride;
                auto* p = at (x, from);
                auto y = from;

               #if defined (__SSE2__)
                for (; to - y >= 4; y += 4, p += 4 * stride)
                    scatter4 (p, stride, Blend4::full (gather4 (p, stride), colours.four (y)));

                if (y < to)
                    lastRows (p, y, to - y, (int) (0xffffffffu >> (8 * (4 - (to - y)))));
               #else
                for (; y < to; ++y, p += stride)
                    pixel (p).blend (colours.at (y));
               #endif
            }

           #if defined (__SSE2__)
            // The last one to three rows of a column at their levels.  Where
            // the image goes on below them, the rows after them are taken
            // along at level 0, which leaves them exactly as they are.
            void lastRows (juce::uint8* p, int y, int n, int levels4) const noexcept
            {
                if (y + 4 <= rows)
                {
                    scatter4 (p, lineStride, Blend4::atLevels (gather4 (p, lineStride), colours.four (y), levels4));
                    return;
                }

                ColumnPixels last (p, lineStride, n);
                last.store (Blend4::atLevels (last.load(), colours.four (y), levels4));
            }
           #endif

            void fullRows (int x, int width, int from, int to) const noexcept
            {
                for (auto y = from; y < to; ++y)
                {
                    const auto colour = colours.at (y);
                    auto* p = at (x, y);
                    auto n = width;

                   #if defined (__SSE2__)
                    const Blend4::Colours four { _mm_set1_epi32 ((int) colour.getNativeARGB()) };

                    for (; n >= 4; n -= 4, p += 16)
                        _mm_storeu_si128 (reinterpret_cast<__m128i*> (p), Blend4::full (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)), four));
                   #endif

                    for (; n > 0; --n, p += 4)
                        pixel (p).blend (colour);
                }
            }
        };
    }

    void CurveRaster::blendWithin (juce::Rectangle<int> area, const juce::Image::BitmapData& target, juce::PixelARGB colour) const noexcept
    {
        BlendRuns<OneColour> runs { target.data, (std::ptrdiff_t) target.lineStride, target.height, { colour } };
        walkWithin (area, runs);
    }

    bool CurveRaster::blendGradientWithin (juce::Rectangle<int> area, const juce::Image::BitmapData& target) const
    {
        // The colours the renderer's linear gradient filler would take for
        // each row, when they are the same all along it.
        juce::RenderingHelpers::GradientPixelIterators::Linear gradient (lookupGradient, lookupTransform, lookupTable, lookupEntries - 1);

        if (! gradient.vertical)
            return false;

        area = area.getIntersection (bounds);

        if (area.isEmpty())
            return true;

        auto& rows = scratch().rowColours;
        const auto count = (size_t) area.getHeight() + 3;

        if (rows.size() < count)
            rows.resize (count);

        for (int i = 0; i < area.getHeight(); ++i)
        {
            gradient.setY (area.getY() + i);
            rows[(size_t) i] = gradient.linePix;
        }

        BlendRuns<ColourPerRow> runs { target.data, (std::ptrdiff_t) target.lineStride, target.height, { rows.data() - area.getY() } };
        walkWithin (area, runs);
        return true;
    }

    // The framework's own drawing of the same shape.
    void CurveRaster::fallback (juce::Graphics& g) const
    {
        juce::Path path;

        if (kind == Kind::area)
        {
            path.startNewSubPath (source.front().x, baseline);

            for (const auto& p : source)
                path.lineTo (p);

            path.lineTo (source.back().x, baseline);
            path.closeSubPath();
            g.fillPath (path);
            return;
        }

        path.startNewSubPath (source.front());

        for (size_t i = 1; i < source.size(); ++i)
            path.lineTo (source[i]);

        g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved,
                                                  roundEnds ? juce::PathStrokeType::rounded : juce::PathStrokeType::butt));
    }
}
