#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace nodeflow
{

/** A configuration problem of a node (wrong channel count, block size, sample
    rate, illegal nesting, unsupported polyphony...).

    Nodes throw it by value while they are prepared or inserted; the code that
    catches it records it with the node's network. A value of 12 bytes, so it
    can also cross the boundary of a loaded library of compiled nodes.
*/
struct Error
{
    enum ErrorCode : uint32_t
    {
        OK = 0,
        NoMatchingParent = 1,
        RootIdMismatch = 2,
        ChannelMismatch = 3,
        BlockSizeMismatch = 4,
        IllegalFrameCall = 5,
        IllegalBlockSize = 6,
        SampleRateMismatch = 7,
        InitialisationError = 8,
        TooManyChildNodes = 9,
        TooManyModulationSources = 10,
        CompileFail = 11,
        NodeDebuggerEnabled = 12,
        BufferUsedMultipleTimes = 13,
        ConnectionWarning = 14,
        IllegalPolyphonyNetwork = 15,
        IllegalMonophony = 16,
        UseSoftBypass = 17,
        IllegalCompilation = 18,
        FaustDisabled = 19,
        FaustChannelMismatch = 20,
        FaustVersionMismatch = 21,
        CloneMismatch = 22,
        NoText = 23,
        UnscaledModRangeMismatch = 24,
        UncompiledThirdPartyNode = 25,
        NoGlobalManager = 26,
        NumErrorCodes
    };

    /** The sub-kind ("actual") of a ConnectionWarning that marks a refused connection
        cycle (or a forwarding path deeper than the connections allow). The code table has
        no text for it: the connections add theirs as the custom message. */
    static constexpr int32_t connectionCycleSubKind = 3;

    uint32_t code = OK;
    int32_t expected = 0;
    int32_t actual = 0;

    bool isOk() const noexcept { return code == OK; }

    /** Throws an error value with the given fields. */
    [[noreturn]] static void throwError (uint32_t code, int32_t expected = 0, int32_t actual = 0);

    /** The markdown text of the error ("**" starts the bold title of most codes). */
    static juce::String getErrorMessage (const Error& e);

    /** The two texts of a connection warning (code 14): 1 and 2; empty for others. */
    static juce::String getConnectionWarningText (int subKind);

    bool operator== (const Error& other) const noexcept
    {
        return code == other.code && expected == other.expected && actual == other.actual;
    }
};

static_assert (sizeof (Error) == 12, "the error value crosses library boundaries");

} // namespace nodeflow
