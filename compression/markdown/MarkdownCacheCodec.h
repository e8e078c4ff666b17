#pragma once

namespace quor
{

/** Fills the documentation cache files' frame codec (tools/markdown/MarkdownCacheFiles.h) with
    the engine's no-dictionary zstd compressor at level 19. Call once at start-up, before the
    first documentation database is built. */
void registerMarkdownCacheCodec();

} // namespace quor
