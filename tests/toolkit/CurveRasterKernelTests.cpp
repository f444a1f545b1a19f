// The curve raster's four-lane arithmetic gives exactly the bits of its plain
// arithmetic (so a picture never depends on which ran): the covered part of a
// row under a steep edge, and a stroke's envelope along pieces and around
// joints.  The plain integral also gives the areas worked out by hand.

#include "toolkit/CurveRasterKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace raster = loom3::ui::detail::raster;

namespace
{
    bool sameBits (float a, float b)
    {
        return std::memcmp (&a, &b, sizeof (float)) == 0;
    }

    // A column's four samples of an edge: straight, bent at a sample, or
    // flat; from gentle to very steep, anywhere on a tall view.
    std::vector<std::array<float, 4>> edgeSamples()
    {
        std::vector<std::array<float, 4>> edges {
            { 10.25f, 10.25f, 10.25f, 10.25f },      // flat: equal values, the near-level case
            { 10.0f, 10.0f, 10.0f, 10.0f },          // flat on a row boundary
            { 3.0f, 4.0f, 5.0f, 6.0f },              // values landing on row boundaries
            { 20.0f, 12.5f, 5.0f, -2.5f },           // steep, rising to the right
            { 7.1f, 7.1000004f, 7.1f, 7.0999999f },  // almost flat: differences under a millionth
            { 0.0f, -0.0f, 0.5f, 1.0f },             // signed zeros
        };

        juce::Random random (20261213);

        for (int i = 0; i < 4000; ++i)
        {
            const auto start = random.nextFloat() * 700.0f - 10.0f;
            const auto slope = (random.nextFloat() - 0.5f) * (i % 3 == 0 ? 200.0f : 8.0f);
            const auto bend = i % 4 == 0 ? (random.nextFloat() - 0.5f) * 30.0f : 0.0f;
            std::array<float, 4> e {};

            for (int s = 0; s < 4; ++s)
                e[(size_t) s] = start + slope * (float) s * 0.25f + (s >= 2 ? bend * (float) (s - 1) : 0.0f);

            edges.push_back (e);
        }

        return edges;
    }
}

//==============================================================================
TEST (CurveRasterKernels, StraightEdgesCoverTheAreasWorkedOutByHand)
{
    struct Case { const char* what; std::array<float, 4> e; float offset, sign, expected; };

    // Below the upper edge in row 10 (offset y1 = 11, sign -1), above the
    // lower edge in row 10 (offset -y0 = -10, sign +1).
    const Case cases[] {
        { "flat edge a quarter into the row: three quarters below it", { 10.25f, 10.25f, 10.25f, 10.25f }, 11.0f, -1.0f, 0.75f },
        { "flat edge a quarter into the row: a quarter above it", { 10.25f, 10.25f, 10.25f, 10.25f }, -10.0f, 1.0f, 0.25f },
        { "edge above the row: all of it below", { 5.0f, 5.5f, 6.0f, 6.5f }, 11.0f, -1.0f, 1.0f },
        { "edge below the row: none of it below", { 15.0f, 15.5f, 16.0f, 16.5f }, 11.0f, -1.0f, 0.0f },
        // y = 11 - x across the column (samples at x = 1/8, 3/8, 5/8, 7/8):
        // the diagonal halves the row.
        { "edge along the row's diagonal: half", { 10.875f, 10.625f, 10.375f, 10.125f }, 11.0f, -1.0f, 0.5f },
        // y = 10 + 2x: below it from 10 + 2x to 11, for x < 1/2: 1/4.
        { "edge crossing the row in the left half", { 10.25f, 10.75f, 11.25f, 11.75f }, 11.0f, -1.0f, 0.25f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_NEAR (raster::integrateClamped (c.e.data(), c.offset, c.sign), c.expected, 1.0e-6f);
    }
}

TEST (CurveRasterKernels, FourPiecesAtATimeIntegrateToTheSameBits)
{
   #if ! defined (__SSE2__)
    GTEST_SKIP() << "no four-lane arithmetic on this machine";
   #else
    int compared = 0, differing = 0;
    juce::String firstDifference;

    for (const auto& e : edgeSamples())
    {
        const auto [lowest, highest] = std::minmax_element (e.begin(), e.end());

        // Every row the edge crosses and one either side, from both sides.
        for (auto row = raster::floorToInt (*lowest) - 1; row <= raster::ceilToInt (*highest) + 1; ++row)
        {
            for (const auto [offset, sign] : { std::pair { (float) row + 1.0f, -1.0f }, std::pair { -(float) row, 1.0f } })
            {
                const auto plain = raster::integrateClamped (e.data(), offset, sign);
                const auto four = raster::four::integrateClamped (e.data(), offset, sign);
                ++compared;

                if (! sameBits (plain, four) && differing++ == 0)
                    firstDifference << "row " << row << " sign " << sign << ": " << plain << " and " << four;
            }
        }
    }

    EXPECT_GT (compared, 20000);
    EXPECT_EQ (differing, 0) << firstDifference;
   #endif
}

TEST (CurveRasterKernels, FourSamplesAtATimeShapeTheSameEnvelope)
{
   #if ! defined (__SSE2__)
    GTEST_SKIP() << "no four-lane arithmetic on this machine";
   #else
    // 48 columns of samples, and the three spare samples the four-lane
    // updates may read and write back past a range's end.
    constexpr int count = 48 * raster::samplesPerColumn, spare = 3;
    const auto x0 = 100.0f;
    juce::Random random (4242);

    for (const auto upper : { true, false })
    {
        SCOPED_TRACE (upper ? "upper edge" : "lower edge");

        const auto start = upper ? std::numeric_limits<float>::max() : std::numeric_limits<float>::lowest();
        std::vector<float> plain ((size_t) (count + spare), start);

        // Spare samples hold something else, to show they come back unchanged.
        for (int j = count; j < count + spare; ++j)
            plain[(size_t) j] = 12345.0f + (float) j;

        auto four = plain;

        // Pieces and joints as a jagged trace gives them: anywhere along the
        // row of columns and beyond its ends, short and long, thin and wide.
        for (int i = 0; i < 3000; ++i)
        {
            const auto from = x0 - 4.0f + random.nextFloat() * 56.0f;
            const auto to = from + random.nextFloat() * (i % 5 == 0 ? 12.0f : 1.5f);
            const auto range = raster::samplesWithin (from, to, x0, count);

            if (i % 2 == 0)
            {
                const auto atY = 50.0f + (random.nextFloat() - 0.5f) * 80.0f;
                const auto slope = (random.nextFloat() - 0.5f) * (i % 3 == 0 ? 60.0f : 4.0f);
                raster::envelopeLine (plain.data(), range, x0, from, atY, slope, upper);
                raster::four::envelopeLine (four.data(), range, x0, from, atY, slope, upper);
            }
            else
            {
                const auto radius = 0.4f + random.nextFloat() * 4.5f;
                const juce::Point<float> centre { from + random.nextFloat() * radius, 50.0f + (random.nextFloat() - 0.5f) * 80.0f };
                raster::envelopeArc (plain.data(), range, x0, centre, radius * radius, upper);
                raster::four::envelopeArc (four.data(), range, x0, centre, radius * radius, upper);
            }
        }

        auto touched = 0;

        for (int j = 0; j < count + spare; ++j)
        {
            ASSERT_TRUE (sameBits (plain[(size_t) j], four[(size_t) j])) << "sample " << j << ": " << plain[(size_t) j] << " and " << four[(size_t) j];
            touched += j < count && ! sameBits (plain[(size_t) j], start) ? 1 : 0;
        }

        EXPECT_GT (touched, count * 9 / 10);

        for (int j = count; j < count + spare; ++j)
            EXPECT_EQ (four[(size_t) j], 12345.0f + (float) j);
    }
   #endif
}
