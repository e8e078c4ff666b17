/*
 * Compares the text built for an error value with literal strings and checks that a thrown error
 * arrives with its three numbers intact. Those numbers are the code, the expected value and the
 * actual one, which is why the shared tail prints the third before the second.
 */
#include "nodeflow/core/Error.h"

#include <gtest/gtest.h>

namespace nodeflow
{
namespace errortests
{

TEST (NodeError, MessagesFollowTheCodeTable)
{
    const juce::String tail = "**:  \n`1` (expected: `2`)";

    struct Case { Error e; juce::String text; };
    // Some codes pack several numbers into one. For 20 the actual value 1002 is 1 input * 1000 + 2
    // outputs; for 21 the value 2003000 reads as 2.3.0 and 2002005 as 2.2.5. Codes without a
    // title, such as 99, still get the tail.
    const Case cases[] = {
        { { 3, 2, 1 }, "**Channel amount mismatch" + tail },
        { { 7, 2, 1 }, "**Samplerate mismatch" + tail },
        { { 1, 0, 0 }, "Can't find suitable parent node" },
        { { 6, 0, 17 }, "**Illegal block size: 17" },
        { { 9, 2, 3 }, "**Number of child nodes (3) exceed channels (2)." },
        { { 11, 12, 4 }, "**Compilation error** at Line 12, Column 4" },
        { { 14, 0, 1 }, "The OpType is not SetValue\n(use control.pma instead)" },
        { { 14, 0, 2 }, "The Converter is not identity\n(use the control.xfader instead)" },
        { { 14, 0, 3 }, "" },
        { { 15, 0, 0 }, "Can't use this node in a polyphonic network" },
        { { 20, 2, 1002 }, "**Faust node channel mismatch. Expected channels: `2`  \nActual input channels: `1`  \nActual output channels: `2`" },
        { { 21, 2003000, 2002005 }, "**Your Faust version is too old (2.2.5). Min required version: 2.3.0. " },
        { { 2, 2, 1 }, "**" + tail },
        { { 23, 2, 1 }, "**" + tail },
        { { 99, 2, 1 }, "**" + tail },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Error::getErrorMessage (c.e), c.text) << c.e.code;
}

TEST (NodeError, IsThrownAsAValue)
{
    try
    {
        Error::throwError (Error::ChannelMismatch, 2, 1);
        FAIL();
    }
    catch (const Error& e)
    {
        EXPECT_EQ (e, (Error { 3, 2, 1 }));
        EXPECT_FALSE (e.isOk());
    }
}

} // namespace errortests
} // namespace nodeflow
