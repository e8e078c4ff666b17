#pragma once

#include <juce_core/juce_core.h>

#include <deque>
#include <istream>
#include <memory>

namespace quor
{

/** The command lines of a program's session, read from a stream (its standard input) on a
    thread of their own, so that the message loop keeps running while none comes. Each line is
    read as strict UTF-8 (quor::utf8::toText): a line that is not well-formed, or holds a zero
    byte, comes out as an error naming the line, for the session to answer and go on.

    A blocking read cannot be interrupted, so the reader thread is detached: it shares only
    the queue (kept alive by both sides) and the stream, which must outlive the program's
    session (std::cin does). */
class InputLines
{
public:
    struct Line
    {
        juce::String text;    ///< the line's text (empty when error is set)
        juce::String error;   ///< "line N is not UTF-8 text (invalid UTF-8 at byte M)", or empty
    };

    /** Starts reading. With finalLine set, that text comes after the last line once the
        stream ends (a session that ends with its input gives "quit"). */
    explicit InputLines (std::istream& in, const juce::String& finalLine = {});

    /** Takes the oldest line not taken yet; false when none has come. */
    bool next (Line& line);

    /** The line's text, or the error for its bytes: what the reader makes of one line. */
    static Line read (const std::string& bytes, int lineNumber);

private:
    struct Queue
    {
        juce::CriticalSection lock;
        std::deque<Line> lines;
    };

    std::shared_ptr<Queue> queue = std::make_shared<Queue>();
};

} // namespace quor
