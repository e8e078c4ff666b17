// libFuzzer entry for the command lines of an interactive session (quor-host interactive, the
// studio): the bytes are the session's standard input, read by the line reader on its own
// thread exactly as a session reads std::cin, and taken back with next() until the final line
// comes. Checked against a plain split of the bytes at each newline (a last piece without a
// newline is a line, an empty one after the last newline is not):
// - as many lines as the split gives, in order, then the final line, once;
// - a line longer than the reader's bound is an error naming it, never text;
// - a line of well-formed UTF-8 without a zero byte is its own bytes as text, no error;
// - any other line is an error naming it, never text.
// A lost, added or reordered line, a text that is not its line's bytes, a bad line given as
// text or a hang is a finding.
//
//   ./quor-input-lines-fuzzer -max_total_time=600 /tmp/input-lines-fuzz tools/fuzz/seeds/input-lines

#include "tools/text/InputLines.h"
#include "tools/text/Utf8.h"

#define QUOR_FUZZ_DEFAULT_FLAGS "-timeout=5", "-max_len=140000"
#include "tools/fuzz/FuzzTimeout.h"

#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace
{
/** The input's lines as a plain split at each newline. */
std::vector<std::string_view> splitLines (std::string_view bytes)
{
    std::vector<std::string_view> lines;

    while (! bytes.empty())
    {
        const auto end = bytes.find ('\n');

        if (end == std::string_view::npos)
        {
            lines.push_back (bytes);
            break;
        }

        lines.push_back (bytes.substr (0, end));
        bytes.remove_prefix (end + 1);
    }

    return lines;
}

bool isWellFormedText (std::string_view line)
{
    return line.find ('\0') == std::string_view::npos && quor::utf8::isValid (line.data(), line.size());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using quor::InputLines;

    const std::string bytes (reinterpret_cast<const char*> (data), size);
    const auto expected = splitLines (bytes);

    // A line never holds a newline, so this final text cannot be one of the input's lines.
    const juce::String finalLine ("\n(end of input)");
    std::istringstream in (bytes);
    InputLines reader (in, finalLine);

    size_t count = 0;
    InputLines::Line line;

    for (;;)
    {
        if (! reader.next (line))
        {
            std::this_thread::yield();
            continue;
        }

        if (line.text == finalLine && line.error.isEmpty())
            break;

        if (count >= expected.size())
            __builtin_trap();

        const auto piece = expected[count++];
        const auto name = "line " + juce::String ((juce::int64) count) + " ";

        if (piece.size() > (size_t) InputLines::maxLineBytes)
        {
            if (line.text.isNotEmpty() || ! line.error.startsWith (name + "is longer than"))
                __builtin_trap();
        }
        else if (isWellFormedText (piece))
        {
            const auto text = line.text.toStdString();

            if (line.error.isNotEmpty() || text != piece)
                __builtin_trap();
        }
        else if (line.text.isNotEmpty() || ! line.error.startsWith (name + "is not UTF-8 text"))
        {
            __builtin_trap();
        }
    }

    // Nothing comes after the final line.
    if (count != expected.size() || reader.next (line))
        __builtin_trap();

    return 0;
}
