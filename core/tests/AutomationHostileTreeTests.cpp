/*
 * Feeds randomly built, ill-typed trees to the loaders for MIDI automation, macros and MPE data,
 * and checks that what they restore stays within bounds. hostileValue() supplies the bad values
 * and hostileTree() arranges them under the names a loader looks for. One fixture serves all
 * rounds, so a load also meets the state left by earlier ones, and at the end an ordinary learn
 * must still work.
 */
#include "AutomationTestSupport.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;

namespace
{
/** Values a crafted tree may carry where a number is expected. */
juce::var hostileValue (juce::Random& r)
{
    switch (r.nextInt (9))
    {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return std::numeric_limits<double>::infinity();
        case 2: return -1.0e300;
        // The upper end of a juce::Range is excluded, so this gives -300 to 299.
        case 3: return r.nextInt ({ -300, 300 });
        case 4: return r.nextDouble() * 4.0 - 2.0;
        case 5: return "text";
        case 6: return juce::String();
        // 2^40 does not fit in a 32-bit int, so it tries any narrowing conversion.
        case 7: return (juce::int64) 1 << 40;
        default: return r.nextBool();
    }
}

// Builds a root with 0 to 39 children, in which a key may be absent, hold a bad value or, now and
// then, sit on a child of the wrong type. The ids list must not be empty, as an entry is drawn
// from it for each child.
juce::ValueTree hostileTree (juce::Random& r, const juce::Identifier& rootType, const juce::Identifier& childType,
                             const juce::StringArray& keys, const juce::StringArray& ids)
{
    juce::ValueTree root (rootType);
    root.setProperty ("Enabled", hostileValue (r), nullptr);
    const int numChildren = r.nextInt (40);

    for (int i = 0; i < numChildren; ++i)
    {
        juce::ValueTree c (r.nextInt (10) == 0 ? juce::Identifier ("Other") : childType);

        for (const auto& k : keys)
            if (r.nextBool())
                c.setProperty (k, hostileValue (r), nullptr);

        const auto id = ids[r.nextInt (ids.size())];

        // The same id goes under all three spellings, so the child names one target whichever of
        // them a loader reads.
        for (const auto* idKey : { "Processor", "id", "ID" })
            c.setProperty (idKey, id, nullptr);

        c.setProperty ("Attribute", r.nextBool() ? juce::var (ids[r.nextInt (ids.size())]) : hostileValue (r), nullptr);
        c.setProperty ("parameter_name", juce::StringArray ({ "Gain", "Q", "Nope", "" })[r.nextInt (4)], nullptr);

        if (r.nextInt (4) == 0)
            c.appendChild (juce::ValueTree ("controlled_parameter"), nullptr);

        root.appendChild (c, nullptr);
    }

    return root;
}
} // namespace

TEST (AutomationHostileTrees, CraftedTreesRestoreWithinBoundsAndStayUsable)
{
    AutomationFixture f;
    auto* mpeModulator = f.add<TestMPEModulator> ("MPEGlide");
    // The modulator only has to exist in the tree, so that the id "MPEGlide" can find something.
    juce::ignoreUnused (mpeModulator);

    const juce::StringArray ids { "Gain1", "Filter1", "Master Chain", "MPEGlide", "Missing", "" };
    // The fixed seed makes a failing round repeatable.
    juce::Random r (0x5eed);

    for (int round = 0; round < 300; ++round)
    {
        f.midi().loadFromValueTree (hostileTree (r, "MidiAutomation", "Controller",
                                                 { "Controller", "MacroIndex", "Start", "End", "FullStart", "FullEnd", "Skew", "Interval", "Inverted", "Converter" },
                                                 ids));

        for (int i = 0; i < f.midi().getNumEntries(); ++i)
        {
            const auto a = f.midi().getEntryAt (i);
            ASSERT_TRUE (juce::isPositiveAndBelow (a.ccNumber, 128));
            ASSERT_TRUE (a.macroIndex >= -1 && a.macroIndex < 8);
            // NaN fails this comparison, but an infinite end would pass it, hence the isfinite
            // checks that follow.
            ASSERT_TRUE (a.parameterRange.start <= a.parameterRange.end);
            ASSERT_TRUE (std::isfinite (a.parameterRange.start) && std::isfinite (a.parameterRange.end));
            // JUCE's range conversion divides by the skew, so zero must not get through.
            ASSERT_GT (a.parameterRange.skew, 0.0);
        }

        // Sends values to controllers 0, 7, 14 and so on to 126, so restored entries are used and
        // not just inspected.
        for (int cc = 0; cc < 128; cc += 7)
            f.midi().handleControllerEvent (cc, r.nextInt (128));

        juce::ValueTree parent ("Processor");
        parent.appendChild (hostileTree (r, "macro_controls", "macro", { "name", "value", "midi_cc" }, ids), nullptr);

        // A ValueTree is a handle to shared data, so appending to this copy changes the tree under
        // parent. The inner limit is drawn anew on each pass, which gives 0 to 3 connections per
        // macro.
        for (auto macro : parent.getChild (0))
            for (int k = 0; k < r.nextInt (4); ++k)
            {
                auto c = hostileTree (r, "controlled_parameter", "x", {}, ids);
                for (const auto* key : { "parameter", "min", "max", "low", "high", "skew", "step", "inverted", "readonly" })
                    c.setProperty (key, hostileValue (r), nullptr);
                c.setProperty ("id", ids[r.nextInt (ids.size())], nullptr);
                macro.appendChild (c, nullptr);
            }

        f.root->loadMacrosFromValueTree (parent, r.nextBool());

        for (int m = 0; m < 8; ++m)
        {
            auto* macro = f.root->getMacroControlData (m);
            ASSERT_TRUE (std::isfinite (macro->getValue()));
            // Moving the macro drives whatever was connected to it, which is why the gain's
            // attributes are checked only after this loop.
            macro->setValue ((float) r.nextInt (128));
        }

        for (int p = 0; p < 2; ++p)
            ASSERT_TRUE (std::isfinite (f.gain->getAttribute (p)));

        f.midi().getMPEData().loadFromValueTree (hostileTree (r, "MPEData", "Processor", { "Intensity", "SmoothingTime", "Bypassed" }, ids));
        // The fixture holds one MPE modulator, so even a tree that names it many times may connect
        // it once at most.
        ASSERT_LE (f.midi().getMPEData().getNumConnected(), 1);
    }

    // Still usable afterwards.
    f.midi().clear();
    // Learning takes two steps: the parameter is armed first, then controller 5 is assigned to it.
    // On the range 0 to 1, the highest value, 127, must give exactly 1.
    f.midi().learnParameter (f.gain, 0, makeRange (0, 1), {});
    f.midi().assignLearnedController (5);
    EXPECT_TRUE (f.midi().handleControllerEvent (5, 127));
    EXPECT_EQ (f.gain->getAttribute (0), 1.0f);
}
