// A layered SFZ instrument played through the sampler: groups only carry defaults, so the
// velocity layers play in every round-robin group, and only seq_length/seq_position make a
// round-robin pair. Each sample is a constant (sox), read back from the output.
#include "SamplerTestSupport.h"

#include "modules/sampler/SfzImporter.h"

namespace sfz_layering_tests
{
using namespace sampler_tests;

struct SfzLayering : public SamplerFixture
{
    /** A mono WAV whose every sample is level k / 16 (exact in 16 bits), made by sox. */
    juce::File constantWav (const juce::String& name, int k)
    {
        const auto f = folder.getChildFile (name);
        juce::String out;
        EXPECT_EQ (test::runProgram ({ "sox", "-D", "-n", "-r", "48000", "-b", "16", "-c", "1", f.getFullPathName(), "synth", "1",
                                       "sine", "0", "vol", "0", "dcshift", juce::String (k / 16.0) }, &out), 0) << out;
        return f;
    }

    /** The level (as k of k / 16) of one block that starts the note; 0 when silent. */
    static int playedLevel (MainController& mc, ModulatorSampler& s, int note, int velocity)
    {
        s.killAllVoices();
        juce::AudioBuffer<float> out (2, 512);
        QuorEventBuffer none;

        for (int i = 0; i < 200 && s.getNumActiveVoices() > 0; ++i)
        {
            const juce::ScopedLock sl (mc.getAudioLockSection());
            out.clear();
            s.renderNextBlock (out, none);
        }

        QuorEventBuffer events;
        events.addEvent (QuorEvent (QuorEvent::Type::NoteOn, note, (juce::uint8) velocity, 1));
        out.clear();

        {
            const juce::ScopedLock sl (mc.getAudioLockSection());
            s.renderNextBlock (out, events);
        }

        return juce::roundToInt (out.getSample (0, 256) * 16.0f);
    }
};
} // namespace sfz_layering_tests

using namespace sfz_layering_tests;

TEST_F (SfzLayering, EveryNoteAndVelocityPlaysItsOneSample)
{
    if (! test::isProgramAvailable ({ "sox", "--version" }))
        GTEST_SKIP() << "sox is not installed";

    const char* names[] = { "soft_low.wav", "soft_mid.wav", "soft_high.wav", "loud_low.wav", "loud_mid.wav", "loud_high.wav", "rr1.wav", "rr2.wav" };

    for (int i = 0; i < 8; ++i)
        constantWav (names[i], i + 1);

    const auto sfz = folder.getChildFile ("layers.sfz");
    sfz.replaceWithText ("// two velocity layers of three zones, and a round-robin pair\n"
                         "<group> lovel=1 hivel=63\n"
                         "<region> sample=soft_low.wav lokey=c3 hikey=b3 pitch_keycenter=c3\n"
                         "<region> sample=soft_mid.wav lokey=c4 hikey=b4 pitch_keycenter=c4\n"
                         "<region> sample=soft_high.wav lokey=c5 hikey=b5 pitch_keycenter=c5\n"
                         "<group> lovel=64 hivel=127\n"
                         "<region> sample=loud_low.wav lokey=48 hikey=59 pitch_keycenter=48\n"
                         "<region> sample=loud_mid.wav lokey=60 hikey=71 pitch_keycenter=60\n"
                         "<region> sample=loud_high.wav lokey=72 hikey=83 pitch_keycenter=72\n"
                         "<group> seq_length=2 key=d6\n"
                         "<region> sample=rr1.wav seq_position=1\n"
                         "<region> sample=rr2.wav seq_position=2\n");

    const auto map = SfzImporter (sfz).importSfzFile();
    ASSERT_EQ (map.getNumChildren(), 8);
    EXPECT_EQ ((int) map["RRGroupAmount"], 2);
    EXPECT_EQ ((int) map.getChild (0)["LoKey"], 48) << "c3 is 48";
    EXPECT_EQ ((int) map.getChild (2)["HiKey"], 83) << "b5 is 83";
    EXPECT_EQ ((int) map.getChild (6)["Root"], 86) << "d6 is 86";

    MainController mc;
    DeletionWaiter waiter;
    auto s = makeSampler (mc, 8);
    s->getSampleMap()->loadUnsavedValueTree (map);
    s->prepareToPlay (48000.0, 512);
    s->setNonRealtime (true);
    startEngine (mc);
    ASSERT_EQ (s->getNumSounds(), 8);
    EXPECT_EQ (s->getRRGroupAmount(), 2);

    // The script's way of choosing the group: the layers play in group 1, the pair in 1 and 2.
    s->enableRoundRobin (false);

    struct Case
    {
        int note, velocity, group, level;
    };

    const Case cases[] = {
        { 48, 1, 1, 1 },   { 59, 63, 1, 1 },  { 60, 30, 1, 2 },  { 65, 63, 1, 2 },  { 71, 63, 1, 2 },  { 72, 10, 1, 3 },
        { 83, 50, 1, 3 },  { 48, 64, 1, 4 },  { 59, 127, 1, 4 }, { 60, 64, 1, 5 },  { 65, 64, 1, 5 },  { 71, 100, 1, 5 },
        { 72, 64, 1, 6 },  { 83, 127, 1, 6 }, { 86, 40, 1, 7 },  { 86, 100, 2, 8 }, { 86, 127, 1, 7 }, { 86, 1, 2, 8 },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (s->setActiveGroup (c.group));
        EXPECT_EQ (playedLevel (mc, *s, c.note, c.velocity), c.level) << "note " << c.note << ", velocity " << c.velocity << ", group " << c.group;
        EXPECT_EQ (s->getNumActiveVoices(), 1) << "note " << c.note << ", velocity " << c.velocity;
    }
}
