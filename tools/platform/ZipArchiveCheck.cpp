/*
 * Reads a zip archive's end record and directory ahead of JUCE and refuses one whose counts, sizes
 * or names do not fit together or pass the caller's limits. open runs check first, then gives
 * JUCE's ZipFile only the bytes up to the end record, so that both work from the same directory.
 * writeEntry extracts one entry through a temporary file and charges each piece to an
 * ExtractionBudget. The budget also notes the paths about to be made, so that a caller can have
 * them removed again.
 */
#include "tools/platform/ZipArchiveCheck.h"

#include "tools/platform/RegularFile.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/text/Utf8.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quor
{

namespace
{
constexpr juce::uint32 endRecordSignature = 0x06054b50;
constexpr juce::uint32 zip64LocatorSignature = 0x07064b50;
constexpr juce::uint32 directorySignature = 0x02014b50;
constexpr int endRecordSize = 22;
constexpr int directoryRecordSize = 46;
constexpr int maxCommentSize = 65535;
// 268,435,456 bytes: this bounds the memory check takes for the directory and keeps its size
// within the int readAt wants.
constexpr juce::int64 maxDirectoryBytes = (juce::int64) 256 << 20;

// Built byte by byte, so neither the alignment of p nor the machine's byte order matters. The
// caller makes sure that four bytes are there.
juce::uint32 le32 (const juce::uint8* p) { return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24); }
juce::uint16 le16 (const juce::uint8* p) { return (juce::uint16) (p[0] | (p[1] << 8)); }

// A short read counts as a failure, so a partly filled buffer is not used.
bool readAt (juce::InputStream& in, juce::int64 position, void* destination, int numBytes)
{
    return in.setPosition (position) && in.read (destination, numBytes) == numBytes;
}

/** A regular file as JUCE's ZipFile opens it for every entry: only its first bytes. */
struct CutFileSource : public juce::InputSource
{
    CutFileSource (const juce::File& f, juce::int64 length) : file (f), numBytes (length) {}

    juce::InputStream* createInputStream() override
    {
        // Each call opens the file anew. The SubregionStream owns that stream and deletes it with
        // itself.
        RegularFile::Refusal refusal;
        auto in = RegularFile::open (file, refusal);
        return in != nullptr ? new juce::SubregionStream (in.release(), 0, numBytes, true) : nullptr;
    }

    juce::InputStream* createInputStreamFor (const juce::String&) override { return nullptr; }
    // The length is mixed in so that two cuts of one file differ.
    juce::int64 hashCode() const override { return file.hashCode64() ^ numBytes; }

    juce::File file;
    juce::int64 numBytes;
};

/** The ZipFile made by open(), checked to hold the entries the check counted. */
std::unique_ptr<juce::ZipFile> acceptOpened (std::unique_ptr<juce::ZipFile> zip, const ZipArchiveCheck::Summary& summary, juce::Result& result)
{
    // JUCE parses the directory by itself; another count than check found means the two disagree,
    // and the ZipFile is dropped.
    if (zip->getNumEntries() != summary.numEntries)
    {
        result = juce::Result::fail ("the archive's directory could not be read whole");
        return nullptr;
    }

    result = juce::Result::ok();
    return zip;
}
} // namespace

juce::Result ZipArchiveCheck::check (juce::InputStream& in, const Limits& limits, Summary& summary)
{
    // Cleared first: after a refusal the summary holds the archive's size and nothing else of this
    // archive.
    summary = {};
    const auto size = in.getTotalLength();
    summary.archiveBytes = size;

    if (size < endRecordSize)
        return juce::Result::fail ("the archive is too short to be a zip archive (" + juce::String (juce::jmax ((juce::int64) 0, size)) + " bytes)");

    // The end record is the last 22 bytes, or comes before a comment of at most 65,535 bytes.
    const auto tailSize = (int) juce::jmin (size, (juce::int64) (endRecordSize + maxCommentSize));
    std::vector<juce::uint8> tail ((size_t) tailSize);

    if (! readAt (in, size - tailSize, tail.data(), tailSize))
        return juce::Result::fail ("the archive could not be read");

    int end = -1;

    // Goes backwards, so the signature nearest the end wins. For a 1,000-byte archive the first
    // place tried is 978, where a record without a comment starts.
    for (int i = tailSize - endRecordSize; i >= 0; --i)
    {
        if (le32 (tail.data() + i) == endRecordSignature)
        {
            end = i;
            break;
        }
    }

    if (end < 0)
        return juce::Result::fail ("the archive has no zip end record");

    const auto* record = tail.data() + end;
    // From a place in the tail to one in the archive: of 100,000 bytes the tail is the last
    // 65,557, so a record at 65,535 in it lies at 34,443 + 65,535 = 99,978.
    const auto endPosition = size - tailSize + end;
    const int numEntries = le16 (record + 10);
    const auto directorySize = (juce::int64) le32 (record + 12);
    const auto directoryOffset = (juce::int64) le32 (record + 16);

    // The zip64 locator is 20 bytes long and stands directly before the end record; an archive
    // with less in front of the record cannot have one.
    const bool hasZip64Locator = endPosition >= 20 && [&] {
        juce::uint8 locator[4];
        return readAt (in, endPosition - 20, locator, 4) && le32 (locator) == zip64LocatorSignature;
    }();

    // Fields with all bits set are the format's sign that the real value is in a zip64 record, so
    // they must not be used as counts or offsets.
    if (hasZip64Locator || numEntries == 0xffff || directoryOffset == 0xffffffff || directorySize == 0xffffffff)
        return juce::Result::fail ("the archive uses zip64 records (more than 65,535 entries or more than 4 GB), which are not supported");

    if (numEntries > limits.maxEntries)
        return juce::Result::fail ("the archive holds more than " + juce::String (limits.maxEntries) + " entries");

    // Both values are 32-bit numbers held in 64 bits, so the sum cannot overflow.
    if (directoryOffset + directorySize > endPosition)
        return juce::Result::fail ("the archive's directory lies outside the archive");

    if (directorySize > maxDirectoryBytes)
        return juce::Result::fail ("the archive's directory is larger than " + juce::String (maxDirectoryBytes >> 20) + " MB");

    std::vector<juce::uint8> directory ((size_t) directorySize);

    if (directorySize > 0 && ! readAt (in, directoryOffset, directory.data(), (int) directorySize))
        return juce::Result::fail ("the archive's directory could not be read");

    // JUCE looks for the directory four bytes before the offset when it is not at it.
    if (numEntries > 0 && directorySize >= 4 && le32 (directory.data()) != directorySignature)
        return juce::Result::fail ("the archive's directory does not start where its end record says");

    juce::int64 position = 0, declared = 0;

    for (int i = 0; i < numEntries; ++i)
    {
        // The fixed 46 bytes must fit before any field of the entry is read.
        if (position + directoryRecordSize > directorySize || le32 (directory.data() + position) != directorySignature)
            return juce::Result::fail ("the archive's directory holds fewer entries than it says (" + juce::String (numEntries) + ")");

        const auto* entry = directory.data() + position;
        const auto nameLength = (int) le16 (entry + 28);
        // Name, extra field and comment follow the fixed part: a 9-letter name with neither of the
        // others gives 46 + 9 = 55 bytes to the next entry.
        const auto recordLength = (juce::int64) directoryRecordSize + nameLength + le16 (entry + 30) + le16 (entry + 32);

        if (position + recordLength > directorySize)
            return juce::Result::fail ("the archive's directory is cut short");

        // The record was found to fit just above, so the name lies inside the buffer. A zero byte
        // is valid UTF-8 but would end the name early wherever it is read as a C string.
        if (! utf8::isValid (entry + directoryRecordSize, (size_t) nameLength)
            || std::memchr (entry + directoryRecordSize, 0, (size_t) nameLength) != nullptr)
            return juce::Result::fail ("the archive's entry " + juce::String (i) + " has a name that is not UTF-8 text");

        // Compared after each addition, so the sum stops growing at the first entry that passes
        // the limit.
        declared += (juce::int64) le32 (entry + 24);

        if (declared > limits.maxTotalBytes)
            return juce::Result::fail ("the archive expands to more than " + juce::String (limits.maxTotalBytes >> 20) + " MB");

        position += recordLength;
    }

    // JUCE reads exactly the count of the end record: entries past it would be lost unseen.
    if (position + 4 <= directorySize && le32 (directory.data() + position) == directorySignature)
        return juce::Result::fail ("the archive's directory holds more entries than it says (" + juce::String (numEntries) + ")");

    // The floor lets small archives expand freely: 10,000 bytes at a ratio of 100 allow 1,000,000,
    // but a floor of 5,000,000 raises that to 5,000,000.
    const auto ratioBound = juce::jmax (limits.ratioFloorBytes, (juce::int64) ((double) size * limits.maxRatio));

    if (declared > ratioBound)
        return juce::Result::fail ("the archive expands to " + juce::String (declared >> 20) + " MB, more than "
                                   + juce::String ((int) limits.maxRatio) + " times its size");

    summary.numEntries = numEntries;
    summary.declaredBytes = declared;
    // The stricter of the two bounds that the declared sizes were held to.
    summary.budget = juce::jmin (limits.maxTotalBytes, ratioBound);
    // Ends right after the end record, leaving out its comment and whatever follows, so a reader
    // searching from the end meets this same record.
    summary.checkedLength = endPosition + endRecordSize;
    return juce::Result::ok();
}

juce::Result ZipArchiveCheck::check (const juce::File& archive, const Limits& limits, Summary& summary)
{
    RegularFile::Refusal refusal;
    auto in = RegularFile::open (archive, refusal);

    if (in == nullptr)
        return juce::Result::fail (archive.getFullPathName() + ": " + RegularFile::describe (refusal, 0));

    return check (*in, limits, summary);
}

std::unique_ptr<juce::ZipFile> ZipArchiveCheck::open (const juce::File& archive, const Limits& limits, Summary& summary, juce::Result& result)
{
    result = check (archive, limits, summary);

    if (result.failed())
        return nullptr;

    // The ZipFile takes over the source and opens the archive through it again, cut to the checked
    // length.
    return acceptOpened (std::make_unique<juce::ZipFile> (new CutFileSource (archive, summary.checkedLength)), summary, result);
}

std::unique_ptr<juce::ZipFile> ZipArchiveCheck::open (std::unique_ptr<juce::InputStream> archive, const Limits& limits, Summary& summary,
                                                      juce::Result& result)
{
    if (archive == nullptr)
    {
        result = juce::Result::fail ("no archive");
        return nullptr;
    }

    result = check (*archive, limits, summary);

    if (result.failed())
        return nullptr;

    // Ownership moves along the chain: the SubregionStream deletes the archive's stream and the
    // ZipFile deletes the SubregionStream.
    auto cut = std::make_unique<juce::SubregionStream> (archive.release(), 0, summary.checkedLength, true);
    return acceptOpened (std::make_unique<juce::ZipFile> (cut.release(), true), summary, result);
}

juce::Result ZipArchiveCheck::writeEntry (juce::ZipFile& zip, int index, const juce::File& target, const std::function<bool()>& shouldStop,
                                          ExtractionBudget& budget)
{
    const auto* entry = zip.getEntry (index);

    if (entry == nullptr)
        return juce::Result::fail ("the archive has no entry " + juce::String (index));

    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));

    if (in == nullptr)
        return juce::Result::fail ("Can't read " + entry->filename);

    // Named beside the target, and deleted by its destructor, so every early return below leaves
    // the target untouched and no partial file.
    juce::TemporaryFile temp (target);
    std::vector<char> buffer (65536);
    juce::int64 written = 0;

    {
        juce::FileOutputStream out (temp.getFile());

        if (! out.openedOk())
            return juce::Result::fail (SiblingFileWriter::describeFailure (target, SiblingFileWriter::describeStreamFailure (out)));

        for (;;)
        {
            // Asked before each piece of at most 65,536 bytes, so a large entry can be stopped
            // part way.
            if (shouldStop != nullptr && shouldStop())
                return juce::Result::fail ("Aborted");

            const auto got = in->read (buffer.data(), (int) buffer.size());

            // A read error ends the loop just as the end of the data does; the size comparison
            // after the loop tells them apart.
            if (got <= 0)
                break;

            written += got;

            // The entry says how big it is; more than that is a damaged archive or a bomb.
            if (written > entry->uncompressedSize)
                return juce::Result::fail ("Archive entry larger than it says: " + entry->filename);

            // Charged before the bytes are written, and on what really comes out rather than on
            // the declared size. The budget outlives this call, so entries extracted with the same
            // one add up.
            if (! budget.take (got))
                return juce::Result::fail (budget.describeLimit());

            if (! out.write (buffer.data(), (size_t) got))
                return juce::Result::fail (SiblingFileWriter::describeFailure (target, SiblingFileWriter::describeStreamFailure (out)));
        }

        // No flush(): JUCE's FileOutputStream::flush syncs to the disk, which for thousands of
        // small entries costs more than everything else; the size on disk after the close
        // tells whether every byte arrived.
    }

    // The first test finds data that ended early, the second finds bytes that the disk did not
    // take.
    if (written != entry->uncompressedSize || temp.getFile().getSize() != written)
        return juce::Result::fail ("Can't extract " + entry->filename);

    // Must come before the rename: noteMade records only paths that do not exist yet, so a target
    // already in place would be missed.
    budget.noteMade (target);

    return SiblingFileWriter::putTemporaryInPlace (temp);
}

//==============================================================================
bool ExtractionBudget::take (juce::int64 numBytes)
{
    // Compares with what is left instead of adding, which could overflow. With a limit of 100 and
    // 90 written, 10 is taken; 11 is refused and written stays at 90.
    if (numBytes < 0 || numBytes > limit - written)
    {
        reached = true;
        return false;
    }

    written += numBytes;
    return true;
}

juce::String ExtractionBudget::describeLimit() const
{
    return "the archive expands to more than " + juce::String (limit) + " bytes, the most it may write";
}

void ExtractionBudget::noteMade (const juce::File& f)
{
    // The missing folders above it are made with it.
    for (auto part = f; part != juce::File() && ! part.exists() && ! part.isSymbolicLink(); part = part.getParentDirectory())
    {
        // The root is its own parent, so without this the loop could go on for ever.
        if (part.getParentDirectory() == part)
            break;

        // With only /a there, /a/b/c.txt records the file and then /a/b. What exists already,
        // links included, is not recorded and so not removed later.
        made.push_back (part);
    }
}

void ExtractionBudget::removeWhatWasMade()
{
    // Longest paths first: what lies in a folder goes before it, so the folder is empty when
    // its turn comes (a folder that holds what was not made here stays: it cannot be removed).
    std::sort (made.begin(), made.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().length() > b.getFullPathName().length(); });

    // deleteFile does not delete a folder's content, which is what spares files that were not
    // noted here.
    for (const auto& f : made)
        f.deleteFile();

    // Emptied so that a second call does not delete paths made again since.
    made.clear();
}

} // namespace quor
