#include "tools/text/InputLines.h"
#include "quor_test/PollUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <istream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

// The session's line reader over a table of inputs: each line comes out once and in order, as
// its text or as an error naming it; a line longer than the reader's bound is an error, is
// never held whole, and the lines after it still come.

namespace input_lines_tests_testfile
{
using quor::InputLines;

/** What one line should come out as: its text, or an error that starts with this. */
struct Expected
{
    std::string text;
    juce::String errorStart;
};

struct Case
{
    const char* name;
    std::string input;
    std::vector<Expected> lines;
};

/** Every line the reader gives for the input, the final marker left out; false when the marker
    did not come. */
bool readAll (const std::string& input, std::vector<InputLines::Line>& lines)
{
    // A line never holds a newline, so this final text cannot be one of the input's lines.
    const juce::String marker ("\n(end of input)");
    std::istringstream in (input);
    InputLines reader (in, marker);
    bool ended = false;

    const bool came = quor::test::pollUntil ([&]
    {
        InputLines::Line line;

        while (! ended && reader.next (line))
        {
            if (line.text == marker)
                ended = true;
            else
                lines.push_back (line);
        }

        return ended;
    }, 60000);

    return came;
}

TEST (InputLines, EachLineComesOnceAsItsTextOrAnErrorNamingIt)
{
    const auto bound = (size_t) InputLines::maxLineBytes;
    const std::string atBound (bound, 'a');
    const std::string overBound (bound + 1, 'b');
    const std::string severalMegabytes ((size_t) 3 << 20, 'c');
    const juce::String tooLong ("is longer than " + juce::String ((juce::int64) bound) + " bytes");

    const std::vector<Case> cases {
        { "plain lines", "get 1\nset 1 0.5\n", { { "get 1", {} }, { "set 1 0.5", {} } } },
        { "no final newline", "one\ntwo", { { "one", {} }, { "two", {} } } },
        { "empty lines kept", "\n\nthree\n", { { "", {} }, { "", {} }, { "three", {} } } },
        { "CRLF keeps the carriage return for the session to trim", "a\r\nb\r\n", { { "a\r", {} }, { "b\r", {} } } },
        { "not UTF-8", "ok\n\xc0\xaf\nok\n", { { "ok", {} }, { "", "line 2 is not UTF-8 text (invalid UTF-8 at byte 0)" }, { "ok", {} } } },
        { "a zero byte", std::string ("a\0b\nc\n", 6), { { "", "line 1 is not UTF-8 text (zero byte at byte 1)" }, { "c", {} } } },
        { "a line at the bound", atBound + "\nnext\n", { { atBound, {} }, { "next", {} } } },
        { "a line one byte over the bound", "first\n" + overBound + "\nnext\n", { { "first", {} }, { "", "line 2 " + tooLong }, { "next", {} } } },
        { "a line of megabytes without a newline", severalMegabytes, { { "", "line 1 " + tooLong } } },
        { "a line of megabytes, then more", severalMegabytes + "\nquit\n", { { "", "line 1 " + tooLong }, { "quit", {} } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<InputLines::Line> lines;
        ASSERT_TRUE (readAll (c.input, lines));
        ASSERT_EQ (lines.size(), c.lines.size());

        for (size_t i = 0; i < lines.size(); ++i)
        {
            SCOPED_TRACE ("line " + std::to_string (i + 1));
            const auto text = lines[i].text.toStdString();
            EXPECT_TRUE (text == c.lines[i].text) << text.size() << " bytes: " << text.substr (0, 40);

            if (c.lines[i].errorStart.isEmpty())
                EXPECT_TRUE (lines[i].error.isEmpty()) << lines[i].error;
            else
                EXPECT_TRUE (lines[i].error.startsWith (c.lines[i].errorStart)) << lines[i].error;
        }
    }
}
/** A stream that hands out its bytes one at a time and counts them, so that a test sees how
    far the reader has read. */
struct CountingInput : public std::streambuf
{
    explicit CountingInput (std::string b) : bytes (std::move (b)) {}

    int_type underflow() override
    {
        const auto at = given.load();

        if (at >= bytes.size())
            return traits_type::eof();

        current = bytes[at];
        given.store (at + 1);
        setg (&current, &current, &current + 1);
        return traits_type::to_int_type (current);
    }

    const std::string bytes;
    std::atomic<size_t> given { 0 };
    char current = 0;
};

// Input that comes faster than the session takes it waits in the stream: the reader holds at
// most maxQueuedLines lines (and reads one more, which waits for room), and every line still
// comes, in order, once the session takes them.
TEST (InputLines, LinesNotTakenYetAreBoundedAndAllComeInOrder)
{
    constexpr int numLines = 200000;
    std::string input;
    std::vector<size_t> endOfLine; // bytes read once the line and its newline were read

    for (int i = 0; i < numLines; ++i)
    {
        input += "line " + std::to_string (i) + "\n";
        endOfLine.push_back (input.size());
    }

    CountingInput buffer (input);
    std::istream in (&buffer);
    InputLines reader (in);

    const auto waiting = InputLines::maxQueuedLines;
    ASSERT_TRUE (quor::test::pollUntil ([&] { return buffer.given.load() >= endOfLine[waiting - 1]; }, 60000));
    EXPECT_LE (buffer.given.load(), endOfLine[waiting]) << "the reader read on while " << waiting << " lines were waiting";

    int taken = 0;
    bool inOrder = true;

    const bool allCame = quor::test::pollUntil ([&]
    {
        InputLines::Line line;

        while (reader.next (line))
            inOrder = inOrder && line.error.isEmpty() && line.text == juce::String ("line " + std::to_string (taken++));

        return taken == numLines;
    }, 60000);

    EXPECT_TRUE (allCame) << taken << " of " << numLines << " lines came";
    EXPECT_TRUE (inOrder);
}

/** The threads of this process, as the kernel counts them. */
int numThreadsOfThisProcess()
{
    std::ifstream status ("/proc/self/status");
    std::string word;

    while (status >> word)
        if (word == "Threads:" && status >> word)
            return std::stoi (word);

    return -1;
}

// A session that ends while its reader waits for room lets the reader go: the thread ends
// and reads no further, instead of waiting for ever for lines nobody takes.
TEST (InputLines, AReaderWaitingForRoomEndsWithItsSession)
{
    std::string input;

    for (int i = 0; i < 1000; ++i)
        input += "line " + std::to_string (i) + "\n";

    CountingInput buffer (input);
    std::istream in (&buffer);
    const int threadsBefore = numThreadsOfThisProcess();
    ASSERT_GT (threadsBefore, 0);

    {
        InputLines reader (in);
        ASSERT_TRUE (quor::test::pollUntil ([&] { return buffer.given.load() >= input.size() / 1000 * InputLines::maxQueuedLines; }, 60000));
        EXPECT_EQ (numThreadsOfThisProcess(), threadsBefore + 1);
    }

    EXPECT_TRUE (quor::test::pollUntil ([&] { return numThreadsOfThisProcess() == threadsBefore; }, 60000))
        << numThreadsOfThisProcess() << " threads, " << threadsBefore << " before the reader";
    EXPECT_LT (buffer.given.load(), input.size()) << "the reader read on after its session ended";
}
} // namespace input_lines_tests_testfile
