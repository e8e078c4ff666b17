/*
 * Converts wavetable sounds to and from a compressed bank, and packs several banks into a map with
 * a directory in front. readBank expands the bytes into a ValueTree and lets readSound check each
 * child, dropping bad sounds one by one rather than failing the bank; writeBank builds the same
 * tree. A map starts with the header's size, a flag and the project name, then lists a name,
 * offset and size per bank, and the bank bytes follow. Both readMapEntries overloads end in
 * parseMapHeader, which returns the directory only if every entry fits the file.
 */
#include "modules/synths/WavetableBankFile.h"

#include "compression/zstd/ZCompressor.h"
#include "tools/platform/RegularFile.h"
#include "tools/text/Utf8.h"

#include <cmath>
#include <cstring>

namespace quor::wavetable_bank
{

namespace
{
// These names are the stored format, shared by readSound and writeBank; with another spelling,
// existing banks lose the property. "amount" holds the number of tables.
const juce::Identifier rootId ("wavetables"), soundId ("wavetable"), dataId ("data"), data1Id ("data1"), amountId ("amount"),
    sampleRateId ("sampleRate"), noteNumberId ("noteNumber"), reversedId ("reversed"), lowKeyId ("lowKey"), highKeyId ("highKey"),
    useCompressionId ("useCompression");

using Compressor = zstd::ZCompressor<zstd::NoDictionaryProvider<void>>;

/** A number property within a range; the fallback when missing, not a number or not finite. */
double readNumber (const juce::ValueTree& v, const juce::Identifier& id, double fallback, double lo, double hi)
{
    const auto& value = v.getProperty (id);

    // A number stored as text counts as missing: a lowKey of "12" reads as the fallback.
    if (! (value.isInt() || value.isInt64() || value.isDouble() || value.isBool()))
        return fallback;

    const double d = (double) value;
    // Finiteness is tested before limiting, since a NaN compares false with both bounds and would
    // slip through.
    return std::isfinite (d) ? juce::jlimit (lo, hi, d) : fallback;
}

/** The float32 values of a binary property; false when it is no block or has a partial value. */
bool readValues (const juce::ValueTree& v, const juce::Identifier& id, std::vector<float>& out, int& numBad)
{
    const auto* block = v.getProperty (id).getBinaryData();

    // A size that is no multiple of 4 would leave a partial float at the end.
    if (block == nullptr || block->getSize() % sizeof (float) != 0)
        return false;

    out.resize (block->getSize() / sizeof (float));

    if (! out.empty())
        std::memcpy (out.data(), block->getData(), block->getSize());

    for (auto& x : out)
    {
        // The byte order is corrected before the finite test, which would otherwise judge the
        // wrong bit pattern.
        x = juce::ByteOrder::swapIfBigEndian (x);

        if (! std::isfinite (x))
        {
            // One bad value costs a sample, not the sound. The counter is only added to, so one
            // count can cover both channels.
            x = 0.0f;
            ++numBad;
        }
    }

    return true;
}

// The returned text is either a reason for refusal or a mere warning, and readBank tells them
// apart by whether s.left is empty. Each refusing return must therefore leave left empty.
juce::String readSound (const juce::ValueTree& child, SoundData& s, size_t& valuesLeft)
{
    if ((bool) child.getProperty (useCompressionId, false))
        return "compressed tables (\"useCompression\") are not supported";

    // The upper limit is one above maxTables so that a count that is too large still fails the
    // next test; limited to maxTables it would pass as valid. A missing count becomes 0 and is
    // refused as well.
    s.numTables = (int) readNumber (child, amountId, 0.0, 0.0, (double) maxTables + 1.0);

    if (s.numTables < 1 || s.numTables > maxTables)
        return "the table count must be 1.." + juce::String (maxTables);

    const auto* data = child.getProperty (dataId).getBinaryData();

    if (data == nullptr || data->getSize() % sizeof (float) != 0)
        return "\"data\" holds no float32 tables";

    // All size checks work on the block's byte count, before readValues copies anything.
    const size_t numValues = data->getSize() / sizeof (float);

    if (numValues > valuesLeft)
        return "the bank holds more than " + juce::String ((juce::int64) maxValuesPerBank) + " values";

    // The tables lie end to end with equal lengths: 4096 values split into 2 tables of 2048, while
    // 4097 are refused.
    if (numValues % (size_t) s.numTables != 0)
        return "\"data\" does not split into " + juce::String (s.numTables) + " tables";

    const size_t length = numValues / (size_t) s.numTables;

    if (length < (size_t) minTableLength || length > (size_t) maxTableLength)
        return "a table must hold " + juce::String (minTableLength) + ".." + juce::String (maxTableLength) + " values";

    s.tableLength = (int) length;
    int numBad = 0;
    // The result can be ignored because the block's presence and size were checked above with the
    // same test.
    readValues (child, dataId, s.left, numBad);

    // A missing right channel is fine and means mono; one that is present must match the left in
    // size, since getTable uses one table length for both.
    if (child.hasProperty (data1Id) && (! readValues (child, data1Id, s.right, numBad) || s.right.size() != s.left.size()))
    {
        // Emptying the left channel, already filled here, is what marks the sound as refused.
        s.left.clear();
        return "\"data1\" differs in size from \"data\"";
    }

    // The budget is shared by the sounds of a bank and is charged only once a sound has passed its
    // checks.
    valuesLeft -= numValues;
    s.rootNote = (int) readNumber (child, noteNumberId, 60.0, 0.0, 127.0);
    s.sampleRate = readNumber (child, sampleRateId, 44100.0, 1.0, 1.0e6);
    s.reversed = (float) readNumber (child, reversedId, 0.0, 0.0, 1.0);
    s.lowKey = (int) readNumber (child, lowKeyId, 0.0, 0.0, 127.0);
    s.highKey = (int) readNumber (child, highKeyId, 127.0, 0.0, 127.0);

    // A reversed key range is put in order: 72..60 becomes 60..72.
    if (s.lowKey > s.highKey)
        std::swap (s.lowKey, s.highKey);

    return numBad > 0 ? juce::String (numBad) + " values that are not numbers became 0" : juce::String();
}

void writeInt64 (juce::MemoryOutputStream& out, juce::int64 v) { out.writeInt64 (v); }

// Copies the bytes rather than casting the pointer, because names of varying length put these
// numbers at unaligned addresses. The value is stored little-endian.
juce::int64 readInt64 (const juce::uint8* p) noexcept
{
    juce::int64 v;
    std::memcpy (&v, p, sizeof (v));
    return (juce::int64) juce::ByteOrder::swapIfBigEndian ((juce::uint64) v);
}
} // namespace

// Channel 1 of a mono sound returns the left table, so callers need no special case. Table 3 at a
// length of 2048 starts at value 6144. The pointer refers to the sound's own vector and is null
// for an index out of range or a sound without values.
const float* SoundData::getTable (int channel, int index) const noexcept
{
    const auto& values = channel == 1 && ! right.empty() ? right : left;

    if (! juce::isPositiveAndBelow (index, numTables) || values.empty())
        return nullptr;

    return values.data() + (size_t) index * (size_t) tableLength;
}

//==============================================================================
juce::Result readBank (const void* data, size_t numBytes, std::vector<SoundData>& sounds, juce::StringArray* warnings)
{
    // Cleared before any check, so a failed read leaves no sounds from an earlier one.
    sounds.clear();

    if (data == nullptr || numBytes == 0)
        return juce::Result::fail ("the bank is empty");

    if (numBytes > maxBankBytes)
        return juce::Result::fail ("the bank is larger than " + juce::String ((juce::int64) maxBankBytes) + " bytes");

    const juce::MemoryBlock compressed (data, numBytes);
    juce::ValueTree tree;
    Compressor compressor;

    // The expanded size has its own limit, because a small compressed block can expand to a very
    // large tree.
    if (auto r = compressor.expand (compressed, tree, maxExpandedBytes); r.failed())
        return juce::Result::fail ("the bank does not expand: " + r.getErrorMessage());

    if (! tree.hasType (rootId))
        return juce::Result::fail ("the bank holds no \"wavetables\" tree");

    if (tree.getNumChildren() > maxSounds)
        return juce::Result::fail ("the bank holds more than " + juce::String (maxSounds) + " sounds");

    size_t valuesLeft = maxValuesPerBank;

    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        SoundData s;
        const auto problem = readSound (tree.getChild (i), s, valuesLeft);
        // Must be determined before the move below, which takes the vectors out of s.
        const bool refused = s.left.empty();

        if (problem.isNotEmpty() && warnings != nullptr)
            warnings->add ("sound " + juce::String (i + 1) + (refused ? " refused: " : ": ") + problem);

        if (! refused)
            sounds.push_back (std::move (s));
    }

    // Refused sounds do not make the read fail, so success can come with an empty list.
    return juce::Result::ok();
}

// The table length is not stored: readSound derives it by dividing the number of values by the
// table count, so left must hold exactly numTables equal tables.
juce::MemoryBlock writeBank (const std::vector<SoundData>& sounds)
{
    juce::ValueTree tree (rootId);

    for (const auto& s : sounds)
    {
        juce::ValueTree child (soundId);
        child.setProperty (amountId, s.numTables, nullptr);
        child.setProperty (dataId, juce::var (s.left.data(), s.left.size() * sizeof (float)), nullptr);

        if (! s.right.empty())
            child.setProperty (data1Id, juce::var (s.right.data(), s.right.size() * sizeof (float)), nullptr);

        child.setProperty (sampleRateId, s.sampleRate, nullptr);
        child.setProperty (noteNumberId, s.rootNote, nullptr);
        child.setProperty (reversedId, s.reversed, nullptr);
        child.setProperty (lowKeyId, s.lowKey, nullptr);
        child.setProperty (highKeyId, s.highKey, nullptr);
        tree.appendChild (child, nullptr);
    }

    juce::MemoryBlock out;
    Compressor().compress (tree, out);
    return out;
}

//==============================================================================
namespace
{
/** The header lies in the bytes; the entries must fit a file of totalSize bytes. */
juce::Result parseMapHeader (const void* data, size_t numBytes, juce::uint64 totalSize, const juce::String& expectedProjectName,
                             const juce::String& key, juce::Array<MapEntry>& entries)
{
    // The list stays empty on every failure, because entries are gathered in found and swapped in
    // only at the end.
    entries.clear();
    const auto* bytes = static_cast<const juce::uint8*> (data);

    // The smallest header has 10 bytes: 8 for the header end, 1 for the flag and 1 for the length
    // of an empty project name.
    if (bytes == nullptr || numBytes < sizeof (juce::int64) + 2)
        return juce::Result::fail ("the map is too short");

    const auto headerEnd = readInt64 (bytes);

    // The lower bound also rejects negative values, so the casts to unsigned after it keep the
    // value.
    if (headerEnd < (juce::int64) (sizeof (juce::int64) + 2) || (juce::uint64) headerEnd > numBytes
        || (juce::uint64) headerEnd > maxMapHeaderBytes)
        return juce::Result::fail ("the map's header end lies outside the file");

    size_t pos = sizeof (juce::int64);
    const size_t end = (size_t) headerEnd;
    const bool enciphered = bytes[pos++] != 0;

    // Reads one length byte and that many bytes of UTF-8, moving pos only within the header. Since
    // pos never passes end, end - pos cannot wrap around.
    auto readName = [&] (juce::String& name) {
        if (pos >= end)
            return false;

        const size_t length = bytes[pos++];

        if (length > end - pos || utf8::toText (bytes + pos, length, name).failed())
            return false;

        pos += length;
        return true;
    };

    juce::String project;

    if (! readName (project))
        return juce::Result::fail ("the map's project name is damaged");

    // The key only selects the message here; a map with the flag set is refused either way.
    if (enciphered)
        return juce::Result::fail (key.isEmpty() ? "the map is enciphered and needs a key" : "enciphered maps are not supported");

    if (project != expectedProjectName)
        return juce::Result::fail ("the map belongs to another product (" + project.substring (0, 64) + ")");

    juce::Array<MapEntry> found;

    while (pos < end)
    {
        MapEntry e;

        // The order matters: readName moves pos past the name, and only then can the room for the
        // 16 bytes of offset and size be measured.
        if (found.size() >= maxMapEntries || ! readName (e.name) || end - pos < 2 * sizeof (juce::int64))
            return juce::Result::fail ("the map's entry " + juce::String (found.size() + 1) + " is damaged");

        e.offset = readInt64 (bytes + pos);
        e.size = readInt64 (bytes + pos + sizeof (juce::int64));
        pos += 2 * sizeof (juce::int64);

        // The offset is compared with totalSize before the subtraction, which would otherwise wrap
        // around. In a file of 1000 bytes, offset 900 with size 100 passes and size 101 fails.
        if (e.offset < headerEnd || e.size < 0 || (juce::uint64) e.size > maxBankBytes || (juce::uint64) e.offset > totalSize
            || (juce::uint64) e.size > totalSize - (juce::uint64) e.offset)
            return juce::Result::fail ("the map's entry \"" + e.name + "\" lies outside the file");

        found.add (e);
    }

    entries.swapWith (found);
    return juce::Result::ok();
}
} // namespace

juce::Result readMapEntries (const void* data, size_t numBytes, const juce::String& expectedProjectName, const juce::String& key,
                             juce::Array<MapEntry>& entries)
{
    // The whole map is in memory here, so its byte count also serves as the file size the entries
    // are checked against.
    return parseMapHeader (data, numBytes, (juce::uint64) numBytes, expectedProjectName, key, entries);
}

juce::Result readMapEntries (const juce::File& mapFile, const juce::String& expectedProjectName, const juce::String& key,
                             juce::Array<MapEntry>& entries)
{
    entries.clear();
    // Only a regular file is read: a FIFO in the map's place waited for a writer.
    quor::RegularFile::Refusal refusal {};
    const auto stream = quor::RegularFile::open (mapFile, refusal);

    if (stream == nullptr)
        return juce::Result::fail ("the map cannot be opened: " + quor::RegularFile::describe (refusal, 0));

    auto& in = *stream;

    const auto total = in.getTotalLength();
    juce::int64 headerEnd = 0;

    if (total < (juce::int64) sizeof (juce::int64) || in.read (&headerEnd, sizeof (headerEnd)) != (int) sizeof (headerEnd))
        return juce::Result::fail ("the map is too short");

    headerEnd = (juce::int64) juce::ByteOrder::swapIfBigEndian ((juce::uint64) headerEnd);

    // Checked against the real file length and the header limit before the value sizes an
    // allocation. parseMapHeader applies its stricter minimum of 10 bytes later.
    if (headerEnd < (juce::int64) sizeof (juce::int64) || headerEnd > total || (juce::uint64) headerEnd > maxMapHeaderBytes)
        return juce::Result::fail ("the map's header end lies outside the file");

    // The header alone is read; the entries are checked against the file's real length.
    juce::MemoryBlock header ((size_t) headerEnd);
    // The first 8 bytes have been consumed already, and parseMapHeader expects the header to begin
    // with them.
    in.setPosition (0);

    if (in.read (header.getData(), (int) headerEnd) != (int) headerEnd)
        return juce::Result::fail ("the map's header cannot be read");

    return parseMapHeader (header.getData(), header.getSize(), (juce::uint64) total, expectedProjectName, key, entries);
}

// Expects one bank per name, in the same order. The enciphered argument only sets the flag byte;
// names and banks are written as they are.
juce::MemoryBlock writeMap (const juce::String& projectName, const juce::StringArray& names, const juce::Array<juce::MemoryBlock>& banks,
                            bool enciphered)
{
    juce::MemoryOutputStream header;
    auto writeName = [&header] (const juce::String& name) {
        const auto utf8 = name.toUTF8();
        // sizeInBytes counts the terminating zero, hence the minus 1. The limit of 255 is what one
        // length byte can hold, and it has to match the one used for headerSize or all offsets
        // shift.
        const auto length = (juce::uint8) juce::jmin ((size_t) 255, utf8.sizeInBytes() - 1);
        header.writeByte ((char) length);
        header.write (utf8.getAddress(), length);
    };

    // The header's size decides the offsets: measure it first.
    size_t headerSize = sizeof (juce::int64) + 1 + 1 + (size_t) juce::jmin (255, (int) projectName.getNumBytesAsUTF8());

    // Project "Demo" with banks "A" and "B" gives 8 + 1 + 1 + 4 = 14, plus 18 per entry, so 50. A
    // first bank of 100 bytes then lies at 50 and the second at 150.
    for (const auto& n : names)
        headerSize += 1 + (size_t) juce::jmin (255, (int) n.getNumBytesAsUTF8()) + 2 * sizeof (juce::int64);

    writeInt64 (header, (juce::int64) headerSize);
    header.writeByte (enciphered ? 1 : 0);
    writeName (projectName);

    juce::int64 offset = (juce::int64) headerSize;

    for (int i = 0; i < names.size(); ++i)
    {
        writeName (names[i]);
        writeInt64 (header, offset);
        writeInt64 (header, (juce::int64) banks[i].getSize());
        offset += (juce::int64) banks[i].getSize();
    }

    // The banks follow without gaps in the order the offsets were summed; padding or reordering
    // here would make the directory point at the wrong bytes.
    for (const auto& b : banks)
        header.write (b.getData(), b.getSize());

    return header.getMemoryBlock();
}

} // namespace quor::wavetable_bank
