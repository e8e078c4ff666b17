#include "quor_test/CraftedZip.h"

namespace quor::test
{

namespace
{
void writeName (juce::MemoryOutputStream& out, const std::string& name) { out.write (name.data(), name.size()); }

/** Local headers and data; the offset of each entry's header. */
std::vector<juce::uint32> writeLocals (juce::MemoryOutputStream& out, const std::vector<CraftedZip::Entry>& entries)
{
    std::vector<juce::uint32> offsets;

    for (const auto& e : entries)
    {
        offsets.push_back ((juce::uint32) out.getPosition());
        out.writeInt (0x04034b50);
        out.writeShort (20);
        out.writeShort (0);
        out.writeShort ((short) e.method);
        out.writeInt (0); // time and date
        out.writeInt ((int) e.crc);
        out.writeInt ((int) e.data.getSize());
        out.writeInt ((int) e.declaredSize);
        out.writeShort ((short) e.name.size());
        out.writeShort (0);
        writeName (out, e.name);
        out << e.data;
    }

    return offsets;
}

void writeDirectory (juce::MemoryOutputStream& out, const std::vector<CraftedZip::Entry>& entries, const std::vector<juce::uint32>& offsets)
{
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries[i];
        out.writeInt (0x02014b50);
        out.writeShort (20);
        out.writeShort (20);
        out.writeShort (0);
        out.writeShort ((short) e.method);
        out.writeInt (0);
        out.writeInt ((int) e.crc);
        out.writeInt ((int) e.data.getSize());
        out.writeInt ((int) e.declaredSize);
        out.writeShort ((short) e.name.size());
        out.writeShort (0); // extra
        out.writeShort (0); // comment
        out.writeShort (0); // disk
        out.writeShort (0); // internal attributes
        out.writeInt (0);   // external attributes
        out.writeInt ((int) offsets[i]);
        writeName (out, e.name);
    }
}

} // namespace

juce::MemoryBlock CraftedZip::endRecord (int numEntries, juce::uint32 directorySize, juce::uint32 directoryOffset, int commentLength)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x06054b50);
    out.writeShort (0);
    out.writeShort (0);
    out.writeShort ((short) numEntries);
    out.writeShort ((short) numEntries);
    out.writeInt ((int) directorySize);
    out.writeInt ((int) directoryOffset);
    out.writeShort ((short) commentLength);
    return out.getMemoryBlock();
}

CraftedZip::Entry CraftedZip::stored (const std::string& name, const std::string& content)
{
    Entry e;
    e.name = name;
    e.data = juce::MemoryBlock (content.data(), content.size());
    e.declaredSize = (juce::uint32) content.size();
    e.crc = crc32Of (content.data(), content.size());
    return e;
}

CraftedZip::Entry CraftedZip::zeros (const std::string& name, juce::int64 numBytes, juce::int64 declaredSize)
{
    Entry e;
    e.name = name;
    e.method = 8;
    e.declaredSize = (juce::uint32) (declaredSize < 0 ? numBytes : declaredSize);

    juce::MemoryOutputStream deflated;

    {
        juce::GZIPCompressorOutputStream compressor (deflated, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
        const juce::HeapBlock<char> block ((size_t) 1 << 20, true);

        for (juce::int64 left = numBytes; left > 0; left -= (juce::int64) 1 << 20)
            compressor.write (block, (size_t) juce::jmin (left, (juce::int64) 1 << 20));
    }

    e.data = deflated.getMemoryBlock();
    return e;
}

juce::MemoryBlock CraftedZip::archive (const std::vector<Entry>& entries)
{
    juce::MemoryOutputStream out;
    const auto offsets = writeLocals (out, entries);
    const auto start = out.getPosition();
    writeDirectory (out, entries, offsets);
    out << endRecord ((int) entries.size(), (juce::uint32) (out.getPosition() - start), (juce::uint32) start);
    return out.getMemoryBlock();
}

juce::MemoryBlock CraftedZip::twoEndRecords (const std::vector<Entry>& first, const std::vector<Entry>& last)
{
    juce::MemoryOutputStream out;
    const auto firstOffsets = writeLocals (out, first);
    const auto lastOffsets = writeLocals (out, last);
    const auto firstStart = out.getPosition();
    writeDirectory (out, first, firstOffsets);
    const auto lastStart = out.getPosition();
    writeDirectory (out, last, lastOffsets);
    const auto lastEnd = out.getPosition();

    // The first record's last two bytes (its comment length) are the second's signature.
    out << endRecord ((int) first.size(), (juce::uint32) (lastStart - firstStart), (juce::uint32) firstStart);
    out.setPosition (out.getPosition() - 2);
    out << endRecord ((int) last.size(), (juce::uint32) (lastEnd - lastStart), (juce::uint32) lastStart, 2);
    out.write ("ok", 2);
    return out.getMemoryBlock();
}

std::vector<CraftedZip::Case> CraftedZip::hostileCases()
{
    const auto good = stored ("good.txt", "good");
    const auto bomb = zeros ("zeros.bin", (juce::int64) 512 << 20); // about 520 kB
    std::vector<Case> cases;
    cases.push_back ({ "two end records hiding a name that is not UTF-8",
                       twoEndRecords ({ stored ("bad\xff\xfe.txt", "bad") }, { good }), { "good.txt" }, true });
    cases.push_back ({ "two end records hiding 512 MiB of zeros", twoEndRecords ({ bomb }, { good }), { "good.txt" }, true });
    cases.push_back ({ "a bomb that says its size", archive ({ good, bomb }), {} });
    cases.push_back ({ "a bomb that says it is small", archive ({ good, zeros ("zeros.bin", (juce::int64) 64 << 20, 1000) }), { "good.txt" } });
    cases.push_back ({ "\"~\" inside names",
                       archive ({ stored ("docs/~$report.docx", "lock"), stored ("docs/sub/~", "tilde"), stored ("a~/b~c", "x") }),
                       { "a~/b~c", "docs/sub/~", "docs/~$report.docx" }, true });
    return cases;
}

juce::uint32 crc32Of (const void* data, size_t numBytes)
{
    juce::uint32 crc = 0xffffffff;
    const auto* b = static_cast<const juce::uint8*> (data);

    for (size_t i = 0; i < numBytes; ++i)
    {
        crc ^= b[i];

        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }

    return ~crc;
}

juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
        names.add (f.getRelativePathFrom (folder).replaceCharacter ('\\', '/'));

    names.sort (false);
    return names;
}

} // namespace quor::test
