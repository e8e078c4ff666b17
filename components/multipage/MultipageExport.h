#pragma once

#include "components/multipage/MultipageState.h"

namespace quor::multipage
{

/** The export stream of a dialog and its assets: little-endian i32 markers around zstd blocks
    (no dictionary, level 19), each block the UTF-8 JSON text plus one zero byte, or an asset's
    bytes:

        9133, version 1 0 0, 9134,
        9124, i64 n, description block, 9125,
        9126, per asset { 9127, i64 m, asset JSON block, 9128, 9130, i64 k, data block, 9131 },
        9132

    Only assets available on this system are written. */
namespace export_markers
{
constexpr int header = 9133, versionEnd = 9134, descriptionStart = 9124, descriptionEnd = 9125,
              assetsStart = 9126, assetStart = 9127, assetJsonEnd = 9128, dataStart = 9130, dataEnd = 9131,
              end = 9132;
constexpr int version[3] = { 1, 0, 0 };
} // namespace export_markers

/** Writes the description of the State's first dialog (without "GlobalState" and "Assets") and
    the State's assets. Fails when the State has no dialog or a block cannot be written. */
juce::Result exportMonolith (State& state, juce::OutputStream& out);

/** The same with the description given. */
juce::Result exportMonolith (const juce::var& description, const State& state, juce::OutputStream& out);

/** Reads an export stream from its header, or a stream positioned at its description marker
    (9124; then only the description). The result is the description with an "Assets" array of
    the assets read, each carrying its compressed bytes under "Data", ready for a State.
    Every size is checked against the bytes left and the limits below, the header, the version
    and every marker are checked; a failure names what was wrong. */
juce::Result readMonolith (juce::InputStream& in, juce::var& description);

/** readMonolith, throwing the failure text. A stream that starts with neither marker gives void. */
juce::var readMonolithJSON (juce::InputStream& in);

constexpr juce::int64 maxExportBlockSize = 64 << 20;
constexpr size_t maxExportJsonBytes = 16u << 20;

} // namespace quor::multipage
