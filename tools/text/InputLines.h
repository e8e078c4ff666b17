#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <istream>
#include <memory>
#include <mutex>

namespace quor
{

/** The command lines of a program's session, read from a stream (its standard input) on a
    thread of their own, so that the message loop keeps running while none comes. Each line is
    read as strict UTF-8 (quor::utf8::toText): a line that is not well-formed, or holds a zero
    byte, comes out as an error naming the line, for the session to answer and go on. A line
    longer than maxLineBytes is an error too: its first maxLineBytes are kept while it is read
    and the rest is skipped, so no line of the input grows the reader's memory beyond that.
    At most maxQueuedLines lines wait to be taken: the reader stops reading until the session
    takes one, so input that comes faster than the session answers it waits in the stream.

    A blocking read cannot be interrupted, so the reader thread is detached: it shares only
    the queue (kept alive by both sides) and the stream, which must outlive the program's
    session (std::cin does). */
class InputLines
{
public:
    /** The longest line read as text (far above any command and file path); a longer one is
        an error naming it. */
    static constexpr int maxLineBytes = 64 * 1024;

    /** The most lines read and not yet taken (next). */
    static constexpr size_t maxQueuedLines = 256;

    struct Line
    {
        juce::String text;    ///< the line's text (empty when error is set)
        juce::String error;   ///< "line N is not UTF-8 text (invalid UTF-8 at byte M)", "line N is longer than B bytes", or empty
    };

    /** Starts reading. With finalLine set, that text comes after the last line once the
        stream ends (a session that ends with its input gives "quit"). */
    explicit InputLines (std::istream& in, const juce::String& finalLine = {});

    /** Lets the reader go: one waiting for room ends at once, one in a read once it returns,
        so that no thread waits for ever for a session that is gone. */
    ~InputLines();

    /** Takes the oldest line not taken yet; false when none has come. */
    bool next (Line& line);

    /** The line's text, or the error for its bytes: what the reader makes of one line. */
    static Line read (const std::string& bytes, int lineNumber);

private:
    /** Reads the next line (up to a newline or the end of the input), keeping at most
        maxLineBytes of it in bytes; false when the input has ended before a byte of it. */
    static bool readLine (std::istream& in, std::string& bytes, bool& tooLong);

    struct Queue
    {
        std::mutex lock;
        std::condition_variable taken; // a line was taken: room for the reader
        std::deque<Line> lines;
        bool abandoned = false; // the session is gone: the reader stops

        /** The reader's side: waits for room, then queues the line; false once the session
            is gone (the line is dropped and the reader ends). */
        bool add (Line&& line);
    };

    std::shared_ptr<Queue> queue = std::make_shared<Queue>();
};

} // namespace quor
