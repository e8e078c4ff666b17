// The clip cores oversampled, stereo link on, one stage (see ClipCoreBody.h).

#include "project/orvo_clip/ClipCoreBody.h"

namespace project::orvo_clip
{
QUOR_ORVO_CLIP_CORES (true, true, false)
} // namespace project::orvo_clip
