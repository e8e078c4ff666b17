#pragma once

#include <cstddef>

/** The trained compression dictionaries (the .dict files beside this header),
    embedded by the build. Each is a standard zstd dictionary: the dictionary
    magic, then its id, then the entropy tables and content. */
namespace quor::dictionary_data
{
extern const unsigned char preset[];
extern const size_t presetSize;
extern const unsigned char javascript[];
extern const size_t javascriptSize;
extern const unsigned char user_preset[];
extern const size_t user_presetSize;
extern const unsigned char sample_map[];
extern const size_t sample_mapSize;
} // namespace quor::dictionary_data
