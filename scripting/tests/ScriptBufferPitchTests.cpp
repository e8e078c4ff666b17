// A script buffer's "detectPitch": the tracked pitch of the whole buffer or of a range, scaled
// to the given sample rate, with the script errors of a missing rate.

#include "scripting/tests/ScriptProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{

TEST (ScriptBufferPitch, TheBufferNamesThePitchOfItsRangeAtTheGivenRate)
{
    // 8192 samples of 220 Hz, then 8192 of 440 Hz (at 44100 Hz), and a silent buffer.
    script_processor_test::InterfaceScript s (
        "const var b = Buffer.create(16384);\n"
        "for (i = 0; i < 16384; i++) b[i] = 0.5 * Math.sin(2.0 * Math.PI * (i < 8192 ? 220.0 : 440.0) * i / 44100.0);\n"
        "const var quiet = Buffer.create(8192);\n");

    struct Case { const char* call; double hz; };
    const Case cases[] = {
        { "b.detectPitch(44100, 0, 8192)", 220.0 },
        { "b.detectPitch(44100, 8192, 8192)", 440.0 },
        { "b.detectPitch(48000, 0, 8192)", 220.0 * 48000.0 / 44100.0 },   // the same samples heard at another rate
        { "b.detectPitch(44100, -500, 8192)", 220.0 },                    // a start before the buffer counts as 0
        { "b.detectPitch(44100, 12000, 8192)", 440.0 },                   // a range past the end is moved inside
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.call);
        const auto hz = (double) s.eval (c.call);
        EXPECT_NEAR (hz, c.hz, c.hz * 0.02);
    }

    EXPECT_EQ ((double) s.eval ("quiet.detectPitch(44100)"), 0.0) << "silence has no pitch";
    EXPECT_EQ ((double) s.eval ("Buffer.create(0).detectPitch(44100)"), 0.0);

    const auto r = s.run ("b.detectPitch();");
    EXPECT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().contains ("samplerate expected as first argument")) << r.getErrorMessage();
}

} // namespace
} // namespace quor
