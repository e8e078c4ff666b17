/*
 * Checks a stored curve text completely before the table sees it, so a refused text leaves the
 * points as they were. findTableTextFault returns the reason, or an empty string when the text
 * passes, and restoreTableText turns a reason into a console line and a false result.
 */
#include "modules/effects/TableText.h"

#include "core/main_controller/MainController.h"
#include "tools/text/BoundedBase64.h"

namespace quor
{

namespace
{
juce::String findTableTextFault (const juce::String& text)
{
    constexpr size_t pointSize = 3 * sizeof (float);
    juce::MemoryBlock mb;
    const auto decoded = BoundedBase64::decode (text, mb, (size_t) Table::maxGraphPoints * pointSize);

    if (decoded.failed())
        return decoded.getErrorMessage();

    if (mb.getSize() % pointSize != 0)
        return "its length is no whole number of points";

    // Also catches a text that decodes to nothing, as 0 bytes pass the remainder test above. One
    // point is 12 bytes, below the 24 needed.
    if (mb.getSize() < 2 * pointSize)
        return "it holds fewer than two points";

    const auto numValues = mb.getSize() / sizeof (float);

    for (size_t i = 0; i < numValues; ++i)
    {
        float v;
        std::memcpy (&v, static_cast<const char*> (mb.getData()) + i * sizeof (float), sizeof (float));

        if (! std::isfinite (v))
            return "it holds a value that is not a finite number";
    }

    return {};
}
} // namespace

bool restoreTableText (Table& table, const juce::String& text, MainController* mc, const juce::String& moduleId, const juce::String& key)
{
    if (text.isNotEmpty())
    {
        const auto fault = findTableTextFault (text);

        if (fault.isNotEmpty())
        {
            if (mc != nullptr)
                mc->getConsoleHandler().writeToConsole (moduleId + ": \"" + key + "\" is not a table (" + fault + "); the curve is kept");

            return false;
        }
    }

    return table.fromBase64String (text);
}

} // namespace quor
