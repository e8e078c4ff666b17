#pragma once

#include "lossless_codec/codec/BitStream.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vorc
{

/** Codes one block of integer frames (one or two channels of 16- or 24-bit samples).

    Payload: 2 bits of stereo mode (independent, left/side, side/right, mid/side; always
    independent for one channel), then one subframe per coded channel. The side channel
    carries one bit more. A subframe is 3 bits of type:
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
        bits) into the writer's bytes, which it clears first. */
    void encode (const std::int32_t* const* channels, int numChannels, int numFrames, int bitsPerSample, BitWriter& out);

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

    std::array<std::vector<std::int32_t>, 4> stereo; // mid, side and two spare
    std::vector<std::int32_t> residuals;
    std::vector<std::uint64_t> partitionSums;
    std::vector<std::uint32_t> partitionMaxima;
};

/** Decodes a block's payload into channels[c][0 .. numFrames). False on any fault; the
    channels then hold unspecified values. */
bool decodeBlock (const std::uint8_t* payload, size_t payloadSize, int numChannels, int numFrames, int bitsPerSample,
                  std::int32_t* const* channels) noexcept;

} // namespace vorc
