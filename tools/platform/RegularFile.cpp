#include "tools/platform/RegularFile.h"

#include "tools/platform/ResolvedPath.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace quor
{

namespace regular_file_detail
{
/** Reads an open descriptor of a regular file, up to the length it had when it was opened. */
class DescriptorStream : public juce::InputStream
{
public:
    DescriptorStream (int fd, juce::int64 length) : descriptor (fd), totalLength (length) {}
    ~DescriptorStream() override { ::close (descriptor); }

    juce::int64 getTotalLength() override { return totalLength; }
    bool isExhausted() override { return position >= totalLength; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit ((juce::int64) 0, totalLength, newPosition);
        return true;
    }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        const auto wanted = (size_t) juce::jlimit ((juce::int64) 0, totalLength - position, (juce::int64) juce::jmax (0, maxBytesToRead));
        size_t done = 0;

        while (done < wanted)
        {
            const auto n = ::pread (descriptor, static_cast<char*> (destBuffer) + done, wanted - done, (off_t) (position + (juce::int64) done));

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
                break;

            done += (size_t) n;
        }

        position += (juce::int64) done;
        return (int) done;
    }

private:
    const int descriptor;
    const juce::int64 totalLength;
    juce::int64 position = 0;
};
} // namespace regular_file_detail

bool RegularFile::isRegularFile (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

juce::String RegularFile::describe (Refusal refusal, juce::int64 maxBytes)
{
    switch (refusal)
    {
        case Refusal::missing:    return "the file does not exist";
        case Refusal::notRegular: return "it is not a regular file";
        case Refusal::tooLarge:   return "it is larger than " + juce::String (maxBytes) + " bytes";
        case Refusal::unreadable: return "the file could not be read";
        // The shared path check's words (ResolvedPath::whyUnresolved), so a reader and a check
        // of a name say the same of the same link.
        case Refusal::linkLoop:     return "it leads round in a loop of links (a link to itself, or links that lead to each other)";
        case Refusal::danglingLink: return "it leads through a link to nothing";
        case Refusal::none:       break;
    }

    return {};
}

std::unique_ptr<juce::InputStream> RegularFile::open (const juce::File& file, juce::int64 maxBytes, Refusal& refusal)
{
    const auto path = file.getFullPathName();
    struct stat info {};

    // A look at the path first only tells a missing file from one of the wrong kind; the
    // check that counts is made on the open descriptor below.
    if (path.isEmpty())
    {
        refusal = Refusal::missing;
        return nullptr;
    }

    if (::stat (path.toRawUTF8(), &info) != 0)
    {
        // A link that names itself (or a ring, or a chain too long) is there but leads nowhere;
        // so is a link to nothing, which the system calls missing like a name with nothing at it.
        const auto error = errno;
        refusal = error == EACCES ? Refusal::unreadable
                : error == ELOOP  ? Refusal::linkLoop
                : error == ENOENT && ResolvedPath::whyUnresolved (file).isNotEmpty() ? Refusal::danglingLink
                                  : Refusal::missing;
        return nullptr;
    }

    if (! S_ISREG (info.st_mode))
    {
        refusal = Refusal::notRegular;
        return nullptr;
    }

    // Without O_NONBLOCK a FIFO put in the file's place would block this open.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
    {
        refusal = errno == ENOENT ? Refusal::missing : Refusal::unreadable;
        return nullptr;
    }

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        refusal = Refusal::notRegular;
        return nullptr;
    }

    if ((juce::int64) info.st_size > maxBytes)
    {
        ::close (fd);
        refusal = Refusal::tooLarge;
        return nullptr;
    }

    refusal = Refusal::none;
    return std::make_unique<regular_file_detail::DescriptorStream> (fd, (juce::int64) info.st_size);
}

std::unique_ptr<juce::InputStream> RegularFile::open (const juce::File& file, Refusal& refusal)
{
    return open (file, std::numeric_limits<juce::int64>::max(), refusal);
}

RegularFile::Refusal RegularFile::load (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes)
{
    auto refusal = Refusal::none;
    auto stream = open (file, maxBytes, refusal);

    if (stream == nullptr)
        return refusal;

    const auto length = stream->getTotalLength();

    if (length > maxBytesInMemory)
        return Refusal::tooLarge;

    juce::MemoryBlock read ((size_t) length);

    if (stream->read (read.getData(), (int) length) != (int) length)
        return Refusal::unreadable;

    bytes = std::move (read);
    return Refusal::none;
}

RegularFile::Refusal RegularFile::copyInto (const juce::File& file, juce::OutputStream& out, juce::int64 maxBytes)
{
    auto refusal = Refusal::none;
    const auto in = open (file, maxBytes, refusal);

    if (in == nullptr)
        return refusal;

    const auto length = in->getTotalLength();
    return out.writeFromInputStream (*in, length) == length ? Refusal::none : Refusal::unreadable;
}

juce::Result RegularFile::read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes)
{
    const auto refusal = load (file, maxBytes, bytes);
    return refusal == Refusal::none ? juce::Result::ok() : juce::Result::fail (describe (refusal, maxBytes));
}

} // namespace quor
