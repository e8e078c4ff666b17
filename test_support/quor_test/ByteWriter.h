#pragma once

#include <juce_core/juce_core.h>

#include <cstring>

namespace quor::test
{

/** Little- and big-endian writers over one growing block, for the files tests make byte by
    byte (sound files with chunks that lie, and the like). */
struct ByteWriter
{
    juce::MemoryOutputStream out;

    ByteWriter& text (const char* s) { out.write (s, std::strlen (s)); return *this; }
    ByteWriter& le16 (int v) { out.writeShort ((short) v); return *this; }
    ByteWriter& le32 (juce::uint32 v) { out.writeInt ((int) v); return *this; }
    ByteWriter& be16 (int v) { out.writeShortBigEndian ((short) v); return *this; }
    ByteWriter& be32 (juce::uint32 v) { out.writeIntBigEndian ((int) v); return *this; }
    ByteWriter& byte (int v) { out.writeByte ((char) v); return *this; }
    ByteWriter& bytes (const juce::MemoryBlock& b) { out << b; return *this; }
    ByteWriter& fill (size_t n, juce::uint8 v) { out.writeRepeatedByte (v, n); return *this; }

    juce::MemoryBlock block() const { return out.getMemoryBlock(); }
};

} // namespace quor::test
