/*
 * Writes three sine files into a temporary folder, wraps them in a sample map and loads that map
 * into a sampler. The constructor does all the work and records in soxWorked whether each file was
 * made; the map is loaded only then, so a test checks that flag before it asks for a sound.
 */
#pragma once

// A sampler holding a three-sample map made by sox (sines of 0.1, 0.2 and 0.3 s at 48 kHz on
// three key ranges; the first looped from 1000 to 4000 with a 200-sample crossfade) and a
// waveform of its first sound.

#include "frontend/panels/SamplerSoundWaveform.h"

#include "modules/sampler/SampleMap.h"
#include "modules/tests/SamplerTestSupport.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/UniqueTemporaryFolder.h"

namespace sampler_waveform_tests
{
using namespace quor;
using Ids = ModulatorSamplerSound::Ids;

struct ThreeSampleSampler
{
    static constexpr int lengths[3] = { 4800, 9600, 14400 };

    static bool haveSox() { return test::isProgramAvailable ({ "sox", "--version" }); }

    ThreeSampleSampler()
    {
        registerModuleTypes();
        folder = test::createUniqueTemporaryFolder ("sampler_waveform");
        juce::StringArray files;

        for (int i = 0; i < 3; ++i)
        {
            const auto f = folder.getChildFile ("s" + juce::String (i) + ".wav");
            // The length goes to sox in seconds with three decimals: 4800 / 48000.0 becomes
            // "0.100".
            const int code = test::runProgram ({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "16", f.getFullPathName(), "synth",
                                                 juce::String (lengths[i] / 48000.0, 3), "sine", "220", "vol", "0.7" });
            // One failure keeps the flag false for the remaining rounds, though the later files
            // are still attempted.
            soxWorked = soxWorked && code == 0 && f.existsAsFile();
            files.add (f.getFullPathName());
        }

        sampler = sampler_tests::makeSampler (mc, 4);
        auto map = sampler_tests::makeMap (files);

        for (int i = 0; i < 3; ++i)
        {
            // The ranges meet without overlapping: 0 to 39, 40 to 79 and 80 to 119.
            map.getChild (i).setProperty (Ids::LoKey, i * 40, nullptr);
            map.getChild (i).setProperty (Ids::HiKey, i * 40 + 39, nullptr);
        }

        auto first = map.getChild (0);
        first.setProperty (Ids::LoopEnabled, 1, nullptr);
        first.setProperty (Ids::LoopStart, 1000, nullptr);
        first.setProperty (Ids::LoopEnd, 4000, nullptr);
        first.setProperty (Ids::LoopXFade, 200, nullptr);

        if (soxWorked)
            sampler->getSampleMap()->loadUnsavedValueTree (map);
    }

    ~ThreeSampleSampler()
    {
        // The sampler goes before the folder, so that it no longer exists when its sample files
        // are deleted.
        sampler = nullptr;
        folder.deleteRecursively();
    }

    ModulatorSamplerSound* sound (int i) const { return sampler->getSampleMap()->getSound (i); }

    MainController mc;
    sampler_tests::DeletionWaiter waiter;
    juce::File folder;
    bool soxWorked = true;
    std::unique_ptr<ModulatorSampler> sampler;
};

} // namespace sampler_waveform_tests
