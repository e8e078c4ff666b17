#pragma once

#include "project/orvo_clip/CpuFeatures.h"

#include <gtest/gtest.h>

#include <string>

namespace simd_path_test
{
using project::orvo_clip::SimdPath;

/** Makes the clipper objects prepared in its lifetime run the given path; restores the
    previous choice when it ends. */
class ScopedSimdPath
{
public:
    explicit ScopedSimdPath (SimdPath path) : previous (project::orvo_clip::chosenSimdPath()),
                                              taken (project::orvo_clip::chooseSimdPath (path)) {}
    ~ScopedSimdPath() { project::orvo_clip::chooseSimdPath (previous); }

    ScopedSimdPath (const ScopedSimdPath&) = delete;
    ScopedSimdPath& operator= (const ScopedSimdPath&) = delete;

    /** False when the processor cannot run the path. */
    bool wasTaken() const noexcept { return taken; }

private:
    SimdPath previous;
    bool taken;
};

inline const char* nameOf (SimdPath path) { return path == SimdPath::avx ? "Avx" : "Sse2"; }

inline std::string paramName (const testing::TestParamInfo<SimdPath>& info) { return nameOf (info.param); }

/** A fixture whose tests run once per path (instantiate with BOTH_SIMD_PATHS); a path the
    processor cannot run is skipped. */
class OnEachSimdPath : public testing::TestWithParam<SimdPath>
{
protected:
    void SetUp() override
    {
        if (! scope.wasTaken())
            GTEST_SKIP() << "this processor cannot run the " << nameOf (GetParam()) << " path";
    }

    ScopedSimdPath scope { GetParam() };
};
} // namespace simd_path_test

#define BOTH_SIMD_PATHS testing::Values (project::orvo_clip::SimdPath::sse2, project::orvo_clip::SimdPath::avx), simd_path_test::paramName
