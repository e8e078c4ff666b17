// The clip cores oversampled, channels unlinked, both stages (see ClipCoreBody.h).

#include "project/orvo_clip/ClipCoreBody.h"

namespace project::orvo_clip
{
QUOR_ORVO_CLIP_CORES (true, false, true)
} // namespace project::orvo_clip
