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

InputLines::InputLines (std::istream& in, const juce::String& finalLine)
{
    std::thread ([q = queue, &in, finalLine]
    {
        std::string bytes;
        int lineNumber = 0;

        while (std::getline (in, bytes))
        {
            auto line = read (bytes, ++lineNumber);
            const juce::ScopedLock sl (q->lock);
            q->lines.push_back (std::move (line));
        }

        if (finalLine.isNotEmpty())
        {
            const juce::ScopedLock sl (q->lock);
            q->lines.push_back ({ finalLine, {} });
        }
    }).detach();
}

bool InputLines::next (Line& line)
{
    const juce::ScopedLock sl (queue->lock);

    if (queue->lines.empty())
        return false;

    line = std::move (queue->lines.front());
    queue->lines.pop_front();
    return true;
}

} // namespace quor
