#pragma once

#include "lossless_codec/codec/BitStream.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vorc
{

/** Codes one block of integer frames (one or two channels of 16- or 24-bit samples).

    Payload: 2 bits of stereo mode (independent, left/side, side/right, mid/side; always
    independent for one channel), then (from version 2 of the format) 5 bits of shift: the
    low bits that are zero in every sample of every channel of the block, left out of the
    coded samples (an 8-bit source stored as 16 bits codes 8 bits a sample); then one
    subframe per coded channel, of the depth less the shift. The side channel carries one
    bit more. A subframe is 3 bits of type:
    - constant: one sample value;
    - verbatim: every sample;
    - fixed: 3 bits of predictor order (0..4, the polynomial predictors), the order's warm-up
      samples, 4 bits of partition order p and 2^p partitions of Rice-coded residuals (zigzag),
      each with 5 bits of Rice parameter, or 31 then 5 bits of width and the residuals raw.
    The encoder takes the stereo mode and each subframe that come out smallest; verbatim
    bounds the size.

    The encoder keeps its scratch buffers between blocks (message or writer thread). The
    decoder allocates nothing and never reads outside the payload; any inconsistency (a
    sample outside its bit depth, a run past the payload) makes it fail.
*/
class BlockEncoder
{
public:
    /** Codes channels[c][0 .. numFrames) (numChannels 1 or 2, samples within bitsPerSample
        bits) into the writer's bytes, which it clears first, in the current version's
        layout (with the shift). */
    void encode (const std::int32_t* const* channels, int numChannels, int numFrames, int bitsPerSample, BitWriter& out);

    /** The low bits that are zero in every sample (0 when all are zero), at most bits - 1. */
    static int countWastedBits (const std::int32_t* const* channels, int numChannels, int numFrames, int bitsPerSample) noexcept;

private:
    struct Choice
    {
        int type = 1, order = 0, partitionOrder = 0;
        std::int64_t bits = 0;
    };

    Choice chooseSubframe (const std::int32_t* samples, int numFrames, int sampleBits);
    void writeSubframe (const std::int32_t* samples, int numFrames, int sampleBits, const Choice& c, BitWriter& out);
    bool computeResiduals (const std::int32_t* samples, int numFrames, int order, std::vector<std::int32_t>& residuals) const;
    std::int64_t estimateResidualBits (const std::vector<std::int32_t>& residuals, int numFrames, int order, int& bestPartitionOrder);

    void encodeShifted (const std::int32_t* const* channels, int numChannels, int numFrames, int sampleBits, BitWriter& out, int shift);

    std::array<std::vector<std::int32_t>, 4> stereo; // mid, side and the shifted channels
    std::vector<std::int32_t> residuals;
    std::vector<std::uint64_t> partitionSums;
    std::vector<std::uint32_t> partitionMaxima;
};

/** Decodes a block's payload, in the layout of the file's version (1: without the shift),
    into channels[c][0 .. numFrames). False on any fault; the channels then hold unspecified
    values. */
bool decodeBlock (const std::uint8_t* payload, size_t payloadSize, int numChannels, int numFrames, int bitsPerSample, int version,
                  std::int32_t* const* channels) noexcept;

} // namespace vorc
