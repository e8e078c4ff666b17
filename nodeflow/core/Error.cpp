/*
 * Turns the numeric error codes of the network into exceptions and into texts for the user. An
 * error carries a code and two integers, expected and actual, and the code decides what these two
 * mean: plain amounts, a position in a source text, a packed version or a packed pair of channel
 * counts. The texts use Markdown, with bold headings and values in backticks. Code that throws and
 * the text built here must agree on the meaning of the two numbers, so change both together.
 */
#include "nodeflow/core/Error.h"

namespace nodeflow
{

namespace errortext
{
// Starts with the "**" that closes the bold heading opened by the caller, so it belongs after an
// opened heading. Actual 1 and expected 2 end the text with `1` (expected: `2`).
static juce::String tail (const Error& e)
{
    return "**:  \n`" + juce::String (e.actual) + "` (expected: `" + juce::String (e.expected) + "`)";
}

// Unpacks major * 1000000 + minor * 1000 + patch: 2050030 becomes "2.50.30". Minor and patch must
// each stay below 1000, or they run into the part above.
static juce::String version (int32_t v)
{
    return juce::String (v / 1000000) + "." + juce::String ((v % 1000000) / 1000) + "." + juce::String (v % 1000);
}
} // namespace errortext

void Error::throwError (uint32_t code, int32_t expected, int32_t actual)
{
    // The order is code, expected, actual. Both numbers are int32_t, so swapped arguments compile
    // and just give a wrong text.
    throw Error { code, expected, actual };
}

juce::String Error::getConnectionWarningText (int subKind)
{
    // The kind arrives in the error's actual field. Kinds other than 1 and 2 give an empty text.
    if (subKind == 1)
        return "The OpType is not SetValue\n(use control.pma instead)";

    if (subKind == 2)
        return "The Converter is not identity\n(use the control.xfader instead)";

    return {};
}

juce::String Error::getErrorMessage (const Error& e)
{
    using errortext::tail;
    const juce::String bold ("**");
    const auto actual = juce::String (e.actual);
    const auto expected = juce::String (e.expected);

    switch (e.code)
    {
        case NoMatchingParent:          return "Can't find suitable parent node";
        case ChannelMismatch:           return bold + "Channel amount mismatch" + tail (e);
        case BlockSizeMismatch:         return bold + "Blocksize mismatch" + tail (e);
        case IllegalFrameCall:          return bold + "Can't be used in frame processing context";
        case IllegalBlockSize:          return bold + "Illegal block size: " + actual;
        case SampleRateMismatch:        return bold + "Samplerate mismatch" + tail (e);
        case InitialisationError:       return "Initialisation error";
        case TooManyChildNodes:         return bold + "Number of child nodes (" + actual + ") exceed channels (" + expected + ").";
        case TooManyModulationSources:  return bold + "Number of modulation sources (" + actual + ") exceed limit (" + expected + ").";
        // Here the two numbers are a position: expected holds the line and actual the column.
        case CompileFail:               return bold + "Compilation error** at Line " + expected + ", Column " + actual;
        case NodeDebuggerEnabled:       return "Node is being debugged";
        case BufferUsedMultipleTimes:   return "Buffer used multiple times";
        case ConnectionWarning:         return getConnectionWarningText (e.actual);
        case IllegalPolyphonyNetwork:   return "Can't use this node in a polyphonic network";
        case IllegalMonophony:          return "Can't use this node in a monophonic network";
        case UseSoftBypass:             return "Use a `container.soft_bypass` node";
        case IllegalCompilation:        return "Can't compile networks with this node. Uncheck the `AllowCompilation` flag to remove the error.";
        case FaustDisabled:             return "Faust is disabled. Enable faust and recompile QUOR.";
        case FaustChannelMismatch:
            // actual packs both counts as inputs * 1000 + outputs: 2001 reads as 2 inputs and 1
            // output. The outputs must stay below 1000.
            return bold + "Faust node channel mismatch. Expected channels: `" + expected + "`"
                 + "  \nActual input channels: `" + juce::String (e.actual / 1000) + "`"
                 + "  \nActual output channels: `" + juce::String (e.actual % 1000) + "`";
        case FaustVersionMismatch:
            return bold + "Your Faust version is too old (" + errortext::version (e.actual) + "). "
                 + "Min required version: " + errortext::version (e.expected) + ". ";
        case CloneMismatch:             return "Clone container must have equal child nodes";
        case UnscaledModRangeMismatch:  return bold + "Unscaled mod range mismatch.  \n> Copy range to source";
        case UncompiledThirdPartyNode:  return bold + "Uncompiled Third Party Node. Export the DLL and restart QUOR to load this node.";
        case NoGlobalManager:           return "No global routing manager present.";
        default:                        return bold + tail (e);
    }
}

} // namespace nodeflow
