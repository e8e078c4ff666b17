// The clip cores oversampled, channels unlinked, one stage (see ClipCoreBody.h).

#include "project/orvo_clip/ClipCoreBody.h"

namespace project::orvo_clip
{
QUOR_ORVO_CLIP_CORES (true, false, false)
} // namespace project::orvo_clip
