#include "BackgroundProgram.h"

#include <chrono>

namespace quor::test
{

BackgroundProgram::~BackgroundProgram()
{
    end();
}

bool BackgroundProgram::start (const juce::StringArray& commandLine, Streams streams)
{
    juce::StringArray arguments;

    for (const auto& a : commandLine)
        if (a.isNotEmpty())
            arguments.add (a);

    if (reader.joinable() || arguments.isEmpty() || ! child.start (arguments, streams, ProcessGroupChild::Leftovers::outliveTheProgram))
        return false;

    reader = std::thread ([this] { readToTheEnd(); });
    started.store (true);
    return true;
}

void BackgroundProgram::readToTheEnd()
{
    char buffer[4096];

    // Returns 0 at the end of the output, and at once once end() ended the group.
    for (int n; (n = child.readOutput (buffer, (int) sizeof (buffer))) > 0;)
    {
        const std::lock_guard<std::mutex> sl (lock);
        output.append (buffer, (size_t) n);
        changed.notify_all();
    }

    const std::lock_guard<std::mutex> sl (lock);
    outputEnded = true;
    changed.notify_all();
}

juce::String BackgroundProgram::waitForLine (const std::function<bool (const juce::String&)>& matches, int timeoutMs)
{
    std::unique_lock<std::mutex> sl (lock);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (juce::jmax (0, timeoutMs));
    size_t lineStart = 0;

    for (;;)
    {
        for (auto lineEnd = output.find ('\n', lineStart); lineEnd != std::string::npos; lineEnd = output.find ('\n', lineStart))
        {
            const auto line = juce::String::fromUTF8 (output.data() + lineStart, (int) (lineEnd - lineStart)).trimCharactersAtEnd ("\r");
            lineStart = lineEnd + 1;

            if (matches (line))
                return line;
        }

        if (outputEnded || ! started.load())
            return {};

        if (changed.wait_until (sl, deadline) == std::cv_status::timeout && output.find ('\n', lineStart) == std::string::npos)
            return {};
    }
}

int BackgroundProgram::waitForPort (int timeoutMs)
{
    const auto portIn = [] (const juce::String& line)
    {
        if (line.contains ("port "))
            return line.fromFirstOccurrenceOf ("port ", false, false).trimStart().getIntValue();

        return line.trim().containsOnly ("0123456789") ? line.trim().getIntValue() : 0;
    };

    return portIn (waitForLine ([&] (const juce::String& line) { return portIn (line) > 0; }, timeoutMs));
}

juce::String BackgroundProgram::getOutput() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return juce::String::fromUTF8 (output.data(), (int) output.size());
}

bool BackgroundProgram::hasOutputEnded() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return outputEnded;
}

bool BackgroundProgram::isRunning()
{
    return started.load() && ! (child.hasExited() && hasOutputEnded());
}

bool BackgroundProgram::waitForExit (int timeoutMs)
{
    if (! started.load())
        return false;

    const auto start = juce::Time::getMillisecondCounter();

    if (! child.waitForExit (timeoutMs))
        return false;

    const auto left = juce::jmax (0, timeoutMs - (int) (juce::Time::getMillisecondCounter() - start));
    std::unique_lock<std::mutex> sl (lock);
    return changed.wait_for (sl, std::chrono::milliseconds (left), [this] { return outputEnded; });
}

void BackgroundProgram::end()
{
    child.endGroup();

    if (reader.joinable())
        reader.join();
}

} // namespace quor::test
