/*
 * Compares the shapers' output with numbers known from elsewhere. The function shapers run over a
 * ramp and are held against a NumPy model, with a few hand-computed values checked separately. The
 * table shapers read a deliberately uneven lookup, so a wrong index, scale or offset changes the
 * result. The last test covers a new list's slots and the range of valid modes.
 */
#include "modules/effects/Shapers.h"
#include "modules/tests/ShapeModelRunner.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::shapers;

namespace
{
using F = ShapeFunctions;

// The order of shape_models.py's SHAPES.
std::vector<std::pair<const char*, std::unique_ptr<ShaperBase>>> allFunctionShapers()
{
    // Position pairs a shaper with its rows in the model's output; the name only labels failures.
    // An entry moved here alone would be compared with another function's values.
    std::vector<std::pair<const char*, std::unique_ptr<ShaperBase>>> list;
    list.emplace_back ("Linear", std::make_unique<FuncShaper<F::Linear>>());
    list.emplace_back ("Atan", std::make_unique<FuncShaper<F::Atan>>());
    list.emplace_back ("Tanh", std::make_unique<FuncShaper<F::Tanh>>());
    list.emplace_back ("Sin", std::make_unique<FuncShaper<F::Sin>>());
    list.emplace_back ("Asinh", std::make_unique<FuncShaper<F::Asinh>>());
    list.emplace_back ("TanCos", std::make_unique<FuncShaper<F::TanCos>>());
    list.emplace_back ("Square", std::make_unique<FuncShaper<F::Square>>());
    list.emplace_back ("SquareRoot", std::make_unique<FuncShaper<F::SquareRoot>>());
    list.emplace_back ("Chebichev1", std::make_unique<FuncShaper<F::Chebichev1>>());
    list.emplace_back ("Chebichev2", std::make_unique<FuncShaper<F::Chebichev2>>());
    list.emplace_back ("Chebichev3", std::make_unique<FuncShaper<F::Chebichev3>>());
    return list;
}

/** A table whose entry 0 is not 0 and whose curve is not the identity. */
SampleLookupTable::Ptr unevenTable()
{
    SampleLookupTable::Ptr t (new SampleLookupTable());

    // Runs from 0.1 at entry 0 to 0.9 at entry 511 and rises throughout, so neighbouring entries
    // differ and reading the wrong one shows.
    for (int i = 0; i < 512; ++i)
        t->getWritePointer()[i] = 0.1f + 0.8f * std::pow ((float) i / 511.0f, 2.0f);

    return t;
}
} // namespace

TEST (ShapeFunctions, EveryFunctionMatchesNumpyOverMinusFourToFour)
{
    // 801 points give steps of 0.01 and put index 400 exactly on zero: -4 + 8 * 400 / 800 = 0.
    constexpr int n = 801;
    juce::AudioBuffer<float> x (1, n);

    for (int i = 0; i < n; ++i)
        x.setSample (0, i, -4.0f + 8.0f * (float) i / (float) (n - 1));

    const auto reference = test::runShapeModel ("functions", x, {});
    auto shapers = allFunctionShapers();
    // The model returns one row of n expected values per shaper, then one row of n scales per
    // shaper: 11 * 2 * 801 = 17622 numbers. It has to be an ASSERT, as the loops below index
    // without checks and a failed model run gives an empty vector.
    ASSERT_EQ (reference.size(), shapers.size() * 2 * (size_t) n);

    for (size_t s = 0; s < shapers.size(); ++s)
    {
        auto& [name, shaper] = shapers[s];
        // processBlock overwrites its buffers, so it gets copies and x keeps the inputs for
        // getSingleValue.
        juce::AudioBuffer<float> block (x);
        juce::AudioBuffer<float> copy (x);
        shaper->processBlock (block.getWritePointer (0), copy.getWritePointer (0), n);

        for (int i = 0; i < n; ++i)
        {
            const double expected = reference[s * (size_t) n + (size_t) i];
            // The scales follow all the expected rows. For s = 2 and i = 400 the value is at 2 *
            // 801 + 400 = 2002 and its scale at 13 * 801 + 400 = 10813.
            const double scale = reference[(shapers.size() + s) * (size_t) n + (size_t) i];
            // Four float epsilons, about 4.8e-7, as an absolute limit for scales up to 1; above
            // that it grows with the scale, since float rounding does too.
            const double tolerance = 4.0 * std::numeric_limits<float>::epsilon() * juce::jmax (1.0, scale);
            const float single = shaper->getSingleValue (x.getSample (0, i));

            ASSERT_NEAR (single, expected, tolerance) << name << " at " << x.getSample (0, i);
            ASSERT_EQ (block.getSample (0, i), single) << name << ": the block and the single value agree";
            ASSERT_EQ (copy.getSample (0, i), single) << name << ": both channels get the same function";
        }

        EXPECT_EQ (shaper->getSingleValue (0.0f), 0.0f) << name;
    }
}

TEST (ShapeFunctions, ExactValuesAtTheEdges)
{
    const FuncShaper<F::Chebichev1> c1;
    const FuncShaper<F::Chebichev2> c2;
    const FuncShaper<F::Square> sq;
    const FuncShaper<F::SquareRoot> root;

    // The input isn't limited to 1 here: 16x^5 - 20x^3 + 5x at 2 is 512 - 160 + 10 = 362.
    EXPECT_EQ (c2.getSingleValue (2.0f), 362.0f);
    EXPECT_EQ (c2.getSingleValue (1.0f), 1.0f);
    EXPECT_EQ (c1.getSingleValue (4.0f), 1.0f);
    // A plain square would give 4; the result stops at 1 and keeps the input's sign.
    EXPECT_EQ (sq.getSingleValue (2.0f), 1.0f);
    EXPECT_EQ (sq.getSingleValue (-2.0f), -1.0f);
    EXPECT_EQ (sq.getSingleValue (1.0f), 1.0f);
    // The root is taken of the magnitude and the sign put back, so negative input gives no NaN.
    // Output isn't held at 1.
    EXPECT_EQ (root.getSingleValue (-9.0f), -3.0f);
    EXPECT_EQ (root.getSingleValue (100.0f), 10.0f);

    InternalSaturator sat;
    EXPECT_EQ (sat.getSingleValue (0.7f), 0.7f) << "it starts as the identity";
    sat.setAmount (0.5f);
    EXPECT_FLOAT_EQ (sat.getCoefficient(), 2.0f);
    // With coefficient 2 this is 1.5 / 2 = 0.75; a coefficient of 0 would give the input back.
    EXPECT_FLOAT_EQ (sat.getSingleValue (0.5f), 3.0f * 0.5f / (2.0f * 0.5f + 1.0f));
}

TEST (ShapeFunctions, TableShapersReadTheLookup)
{
    // T points into the table's own memory, so this Ptr has to outlive every use of T.
    auto table = unevenTable();
    const float* T = table->getReadPointer();
    TableShaper curve (table.get());
    PolytableShaper poly (table.get());
    PolytableAsymetricalShaper asym (table.get());

    // Zero maps to zero through the sign, whatever T[0] holds; the asymmetric one is offset.
    EXPECT_EQ (curve.getSingleValue (0.0f), 0.0f);
    EXPECT_EQ (poly.getSingleValue (0.0f), 0.0f);
    // Input -1 to 1 covers the whole table, so 0 lands on entry 256, about 0.30. Stretching by 2T
    // - 1 makes that about -0.40: silence comes out as a constant offset.
    EXPECT_FLOAT_EQ (asym.getSingleValue (0.0f), 2.0f * T[256] - 1.0f);

    // The curve reaches its last entry at |x| = 1, the polyphonic one already at 511/512.
    EXPECT_FLOAT_EQ (curve.getSingleValue (1.0f), T[511]);
    EXPECT_FLOAT_EQ (curve.getSingleValue (3.0f), T[511]);
    EXPECT_FLOAT_EQ (curve.getSingleValue (-1.0f), -T[511]);
    EXPECT_FLOAT_EQ (poly.getSingleValue (511.0f / 512.0f), T[511]);
    // 0.999 * 512 is 511.49, past the last entry, so the position is held at 511.
    EXPECT_FLOAT_EQ (poly.getSingleValue (-0.999f), -T[511]);
    // The curve scales by 511: 511 / 512 * 511 is about 510.002, only just past entry 510.
    EXPECT_LT (curve.getSingleValue (511.0f / 512.0f), T[511]);

    // Between entries: linear interpolation.
    EXPECT_FLOAT_EQ (curve.getSingleValue (-255.5f / 511.0f), -0.5f * (T[255] + T[256]));
    // Scaled by 512 the position is 100.25, hence a quarter of the way from entry 100 to 101.
    EXPECT_FLOAT_EQ (poly.getSingleValue (100.25f / 512.0f), 0.75f * T[100] + 0.25f * T[101]);
    EXPECT_FLOAT_EQ (asym.getSingleValue (-1.0f), 2.0f * T[0] - 1.0f);
    EXPECT_FLOAT_EQ (asym.getSingleValue (5.0f), 2.0f * T[511] - 1.0f);

    // Bad samples read a table entry, never past the table.
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
        for (const ShaperBase* s : { (const ShaperBase*) &curve, (const ShaperBase*) &poly, (const ShaperBase*) &asym })
            EXPECT_TRUE (std::isfinite (s->getSingleValue (bad)));
}

TEST (ShapeFunctions, AListStartsWithTheIdentityInEverySlot)
{
    ShaperList list;
    // Guards the loop below, which indexes the names up to numModes.
    ASSERT_EQ (list.getNames().size(), ShaperList::numModes);

    for (int m = 0; m < ShaperList::numModes; ++m)
    {
        EXPECT_EQ (list.getNames()[m], "unused");
        EXPECT_EQ (list[m].getSingleValue (0.37f), 0.37f);
    }

    // The limits are written out instead of taken from numModes, so a change to the accepted range
    // fails here.
    EXPECT_TRUE (ShaperList::isValidMode (33));
    EXPECT_FALSE (ShaperList::isValidMode (34));
    EXPECT_FALSE (ShaperList::isValidMode (-1));
}
