#include "project/orvo_clip/CpuFeatures.h"

namespace project::orvo_clip
{

#if QUOR_ORVO_AVX_DISPATCH
namespace cpu_features_detail
{
bool detectAvx() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx");
}
} // namespace cpu_features_detail

const bool cpuHasAvx = cpu_features_detail::detectAvx();
#endif

} // namespace project::orvo_clip
