/*
 * Moves lines from a blocking stream to a polling session through a bounded queue. A detached
 * thread reads and checks each line, and blocks in add while the queue is full; next takes a line
 * without waiting for one and wakes that thread. The queue's mutex guards both the waiting lines
 * and the abandoned flag.
 */
#include "tools/text/InputLines.h"

#include "tools/text/Utf8.h"

#include <string>
#include <thread>

namespace quor
{

InputLines::Line InputLines::read (const std::string& bytes, int lineNumber)
{
    Line line;

    if (const auto r = utf8::toText (bytes.data(), bytes.size(), line.text); r.failed())
        line.error = "line " + juce::String (lineNumber) + " is not UTF-8 text (" + r.getErrorMessage() + ")";

    return line;
}

bool InputLines::readLine (std::istream& in, std::string& bytes, bool& tooLong)
{
    bytes.clear();
    tooLong = false;
    bool readAny = false;

    for (;;)
    {
        const auto c = in.get();

        if (c == std::char_traits<char>::eof())
            return readAny;

        // Set before the newline test, so an empty line still counts as a line, while input that
        // ends right after a newline gives no extra one.
        readAny = true;

        if (c == '\n')
            return true;

        if (bytes.size() < (size_t) maxLineBytes)
            bytes.push_back ((char) c);
        else
            tooLong = true;
    }
}

InputLines::InputLines (std::istream& in, const juce::String& finalLine)
{
    std::thread ([q = queue, &in, finalLine]
    {
        std::string bytes;
        bool tooLong = false;
        int lineNumber = 0;

        while (readLine (in, bytes, tooLong))
        {
            ++lineNumber;
            auto line = tooLong ? Line { {}, "line " + juce::String (lineNumber) + " is longer than " + juce::String (maxLineBytes) + " bytes" }
                                : read (bytes, lineNumber);
            if (! q->add (std::move (line)))
                return;
        }

        if (finalLine.isNotEmpty())
            q->add ({ finalLine, {} });
    }).detach();
}

InputLines::~InputLines()
{
    {
        const std::lock_guard<std::mutex> l (queue->lock);
        // Set under the lock, so the reader cannot miss it between testing its condition and going
        // to sleep.
        queue->abandoned = true;
    }

    queue->taken.notify_all();
}

bool InputLines::Queue::add (Line&& line)
{
    std::unique_lock<std::mutex> l (lock);
    taken.wait (l, [this] { return abandoned || lines.size() < maxQueuedLines; });

    if (abandoned)
        return false;

    lines.push_back (std::move (line));
    return true;
}

bool InputLines::next (Line& line)
{
    {
        const std::lock_guard<std::mutex> l (queue->lock);

        if (queue->lines.empty())
            return false;

        line = std::move (queue->lines.front());
        queue->lines.pop_front();
    }

    // Sent after the lock is released, so the woken reader need not wait for it.
    queue->taken.notify_one();
    return true;
}

} // namespace quor
