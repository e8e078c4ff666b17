// The clip cores at the host rate, stereo link on (see ClipCoreBody.h).

#include "project/orvo_clip/ClipCoreBody.h"

namespace project::orvo_clip
{
QUOR_ORVO_CLIP_CORES (false, true, false)
QUOR_ORVO_CLIP_CORES (false, true, true)
} // namespace project::orvo_clip
