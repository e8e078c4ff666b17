#pragma once

#include "tools/complex_data/Table.h"

#include <array>
#include <atomic>
#include <cmath>
#include <memory>

namespace quor::shapers
{

/** One waveshaping function of the shape effects. Both calls are real-time safe: they
    neither allocate nor lock, and shape in single precision.

    processBlock shapes both arrays in place with the same function; getSingleValue gives
    the function of one value (the effects' autogain measurement and curve displays).
*/
struct ShaperBase
{
    virtual ~ShaperBase() = default;
    virtual void processBlock (float* left, float* right, int numSamples) noexcept = 0;
    virtual float getSingleValue (float x) const noexcept = 0;
};

/** sign(x): +1, -1, or 0 for 0. */
inline float signOf (float x) noexcept
{
    return (float) ((x > 0.0f) - (x < 0.0f));
}

/** The fixed shapes. Each is a plain function object f(x) in single precision; the three
    Chebyshev shapes are unbounded (Chebichev1 scales its input by 1/4, the others not). */
struct ShapeFunctions
{
    struct Linear     { float operator() (float x) const noexcept { return x; } };
    struct Atan       { float operator() (float x) const noexcept { return std::atan (x); } };
    struct Tanh       { float operator() (float x) const noexcept { return std::tanh (x); } };
    struct Sin        { float operator() (float x) const noexcept { return std::sin (x); } };
    struct Asinh      { float operator() (float x) const noexcept { return std::asinh (x); } };
    struct TanCos     { float operator() (float x) const noexcept { return std::atan (2.0f * x) * std::cos (0.5f * x); } };
    struct SquareRoot { float operator() (float x) const noexcept { return signOf (x) * std::sqrt (std::abs (x)); } };

    struct Square
    {
        float operator() (float x) const noexcept
        {
            const float y = signOf (x) * x * x;
            return y < -1.0f ? -1.0f : std::min (1.0f, y);
        }
    };

    struct Chebichev1
    {
        float operator() (float x) const noexcept
        {
            const float u = 0.25f * x;
            return 4.0f * u * u * u - 3.0f * u;
        }
    };

    struct Chebichev2
    {
        float operator() (float x) const noexcept
        {
            const float x2 = x * x;
            return 16.0f * x2 * x2 * x - 20.0f * x2 * x + 5.0f * x;
        }
    };

    struct Chebichev3
    {
        float operator() (float x) const noexcept
        {
            const float x2 = x * x, x3 = x2 * x, x5 = x3 * x2;
            return 64.0f * x5 * x2 - 112.0f * x5 + 56.0f * x3 - 7.0f * x;
        }
    };
};

/** A shaper made of one function of ShapeFunctions. */
template <typename F>
struct FuncShaper : public ShaperBase
{
    void processBlock (float* left, float* right, int numSamples) noexcept override
    {
        const F f;

        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = f (left[i]);
            right[i] = f (right[i]);
        }
    }

    float getSingleValue (float x) const noexcept override { return F() (x); }
};

/** The identity leaves the arrays untouched. */
template <>
inline void FuncShaper<ShapeFunctions::Linear>::processBlock (float*, float*, int) noexcept {}

/** (k' + 1) x / (k' |x| + 1) with k' = 2k / (1 - k); k starts at 0 (the identity).
    Thread contract: setAmount runs on the setter's thread, the audio thread reads k' per
    block (one relaxed atomic: the pair k, k' never tears for the signal path). */
struct InternalSaturator : public ShaperBase
{
    void setAmount (float newAmount) noexcept
    {
        amount.store (newAmount, std::memory_order_relaxed);
        coefficient.store (2.0f * newAmount / (1.0f - newAmount), std::memory_order_relaxed);
    }

    float getAmount() const noexcept { return amount.load (std::memory_order_relaxed); }
    float getCoefficient() const noexcept { return coefficient.load (std::memory_order_relaxed); }

    static float shape (float x, float k) noexcept { return (k + 1.0f) * x / (k * std::abs (x) + 1.0f); }

    void processBlock (float* left, float* right, int numSamples) noexcept override
    {
        const float k = getCoefficient();

        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = shape (left[i], k);
            right[i] = shape (right[i], k);
        }
    }

    float getSingleValue (float x) const noexcept override { return shape (x, getCoefficient()); }

private:
    std::atomic<float> amount { 0.0f }, coefficient { 0.0f };
};

/** Reads the 512 entries of a table's lookup on every call (the lookup is refilled on the
    message thread without a lock; a block may see a mix of old and new entries). */
struct TableShaperBase : public ShaperBase
{
    explicit TableShaperBase (Table* t) noexcept : table (t) {}

    void processBlock (float* left, float* right, int numSamples) noexcept override
    {
        const float* t = table->getReadPointer();

        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = shape (t, left[i]);
            right[i] = shape (t, right[i]);
        }
    }

    float getSingleValue (float x) const noexcept override { return shape (table->getReadPointer(), x); }

    virtual float shape (const float* t, float x) const noexcept = 0;

    /** p limited to 0..511; NaN gives 0 (a plain clamp would let it through to the index). */
    static float position (float p) noexcept
    {
        return p >= 0.0f ? (p <= 511.0f ? p : 511.0f) : 0.0f;
    }

    /** Linear interpolation between entry floor(p) and the given neighbour rule. */
    template <bool wrapLast>
    static float interpolate (const float* t, float p) noexcept
    {
        const int i = (int) p;
        const float f = p - (float) i;
        const int next = wrapLast ? ((i + 1) & 511) : std::min (i + 1, 511);
        return (1.0f - f) * t[i] + f * t[next];
    }

    static constexpr int tableSize = 512;

protected:
    Table* table;
};

/** The curve of ShapeFX: p = min(|x|, 1) 511, mirrored by sign(x); every |x| >= 1 reads
    the last entry. Holds a counted reference to the table. */
struct TableShaper : public TableShaperBase
{
    explicit TableShaper (Table* t) : TableShaperBase (t), reference (t) {}

    float shape (const float* t, float x) const noexcept override
    {
        return interpolate<false> (t, position (std::min (std::abs (x), 1.0f) * 511.0f)) * signOf (x);
    }

private:
    Table::Ptr reference;
};

/** The first curve of PolyshapeFX: p = |x| 512 clamped to 0..511, mirrored by sign(x);
    the last entry is reached at |x| = 511/512. */
struct PolytableShaper : public TableShaperBase
{
    using TableShaperBase::TableShaperBase;

    float shape (const float* t, float x) const noexcept override
    {
        return interpolate<false> (t, position (std::abs (x) * 512.0f)) * signOf (x);
    }
};

/** The second curve of PolyshapeFX, over the whole range: p = (x + 1) 256 clamped to
    0..511, the entries mapped to -1..1 (0 gives 2 T[256] - 1); the neighbour of the last
    entry wraps to the first. */
struct PolytableAsymetricalShaper : public TableShaperBase
{
    using TableShaperBase::TableShaperBase;

    float shape (const float* t, float x) const noexcept override
    {
        return interpolate<true> (t, position ((x + 1.0f) * 256.0f)) * 2.0f - 1.0f;
    }
};

/** The 34 slots of a shape effect's "Mode": every slot holds a shaper (the identity and
    the name "unused" where the effect has no shape). */
struct ShaperList
{
    static constexpr int numModes = 34;

    ShaperList()
    {
        for (int i = 0; i < numModes; ++i)
            set (i, "unused", std::make_unique<FuncShaper<ShapeFunctions::Linear>>());
    }

    void set (int index, const juce::String& name, std::unique_ptr<ShaperBase> shaper)
    {
        names.set (index, name);
        shapers[(size_t) index] = std::move (shaper);
    }

    static bool isValidMode (int mode) noexcept { return juce::isPositiveAndBelow (mode, numModes); }

    ShaperBase& operator[] (int mode) const noexcept { return *shapers[(size_t) mode]; }
    const juce::StringArray& getNames() const noexcept { return names; }

private:
    std::array<std::unique_ptr<ShaperBase>, numModes> shapers;
    juce::StringArray names;
};

} // namespace quor::shapers
