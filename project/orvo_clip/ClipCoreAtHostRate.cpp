// The clip cores at the host rate, channels unlinked (see ClipCoreBody.h).

#include "project/orvo_clip/ClipCoreBody.h"

namespace project::orvo_clip
{
QUOR_ORVO_CLIP_CORES (false, false, false)
QUOR_ORVO_CLIP_CORES (false, false, true)
} // namespace project::orvo_clip
