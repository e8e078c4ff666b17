#pragma once

namespace zstd
{

/** The level of every compressor and of every prepared compression dictionary. */
constexpr int defaultCompressionLevel = 19;

/** The failure texts of the compression wrapper, in one place. */
struct Errors
{
    static constexpr const char* writingFailed = "Writing to memory failed";
    static constexpr const char* creationFailed = "Creation from memory failed";
    static constexpr const char* unresolvedContentSize = "Can't resolve content size";
    static constexpr const char* stringTargetForValue = "Can't use String as target for Value";
    static constexpr const char* unknown = "Unknown Error";
};

} // namespace zstd
