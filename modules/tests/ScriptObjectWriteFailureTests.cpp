// The script objects that write a user's file through a temporary sibling, made to fail as a
// user meets it (a folder in the file's place, a read-only folder, a full disk): each says
// which file and why, and the file that was there stays as it was.
#include "SamplerScriptTestSupport.h"

#include "core/processors/ModuleCreation.h"
#include "modules/ModuleTypes.h"
#include "quor_test/FullDisk.h"
#include "quor_test/ReadOnlyPlace.h"

#include <functional>

namespace sampler_script_tests
{

/** The sampler of the fixture and a MIDI player "Player" beside it, for a script that holds
    every object that writes a file. */
struct WritingScriptObjects : public ScriptedSampler
{
    void SetUp() override
    {
        ScriptedSampler::SetUp();
        registerModuleTypes();
        auto* player = createModuleInChain (mc->getMainSynthChain(), "MidiPlayer", ModulatorSynth::MidiProcessor);
        ASSERT_NE (player, nullptr);
        player->setId ("Player");
        player->prepareToPlay (48000.0, 512);

        compile ("const var mp = Synth.getMidiPlayer(\"Player\");\n"
                 "mp.create(4, 4, 2);\n"
                 "const var input = Buffer.create(4096);\n"
                 "for (i = 0; i < 4096; i++) input[i] = Math.sin(i * 0.3);\n"
                 "const var fft = Engine.createFFT();\n"
                 "fft.setEnableSpectrum2D(true);\n"
                 "fft.prepare(1024, 1);\n"
                 "fft.process(input);\n"
                 "const var events = [];\n"
                 "for (i = 0; i < 16; i++) {\n"
                 "  var on = Engine.createMessageHolder(); on.setType(1); on.setChannel(1); on.setNoteNumber(60 + i);\n"
                 "  on.setVelocity(100); on.setTimestamp(i * 960); events.push(on);\n"
                 "  var off = on.clone(); off.setType(2); off.setTimestamp(i * 960 + 480); events.push(off);\n"
                 "}\n"
                 "const var replacement = [Buffer.create(4096)];\n"
                 "function file(path) { return FileSystem.fromAbsolutePath(path); }");
    }

    /** A sampler map of one sample, the file at the place (in the sample folder). */
    void loadSampleAt (const juce::File& place)
    {
        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", "One", nullptr);
        juce::ValueTree s ("sample");
        s.setProperty (Ids::Root, 60, nullptr);
        s.setProperty (Ids::LoKey, 0, nullptr);
        s.setProperty (Ids::HiKey, 127, nullptr);
        s.setProperty (Ids::LoVel, 0, nullptr);
        s.setProperty (Ids::HiVel, 127, nullptr);
        s.setProperty (Ids::FileName, "{PROJECT_FOLDER}" + place.getRelativePathFrom (samples).replace ("\\", "/"), nullptr);
        map.addChild (s, -1, nullptr);
        sampler->getSampleMap()->loadUnsavedValueTree (map);
        ASSERT_EQ (numSounds(), 1);
    }

    /** Extracts a zip of one entry, named as the place, into the place's folder and gives the
        error of the end call. The archive is made at the first call (before any disk fills). */
    juce::String extractInto (const juce::File& place)
    {
        const auto archive = folder.getChildFile ("entry.zip");
        juce::MemoryOutputStream zipBytes;

        if (! archive.existsAsFile())
        {
            juce::ZipFile::Builder builder;
            juce::String text;

            for (int i = 0; i < 64; ++i)
                text << "line " << i << " of the entry\n";

            builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 9, place.getFileName(),
                              juce::Time::getCurrentTime());
            builder.writeToStream (zipBytes, nullptr);

            if (! archive.replaceWithData (zipBytes.getData(), zipBytes.getDataSize()))
                return "no archive";
        }

        out->removeProperty ("zipError");
        run ("file(\"" + archive.getFullPathName() + "\").extractZipFile(\"" + place.getParentDirectory().getFullPathName()
             + "\", true, function(obj) { if (obj.Status == 2) Out.zipError = obj.Error; });");

        if (! waitFor ([this] { return out->hasProperty ("zipError"); }, 30000))
            return "no end call";

        return out->getProperty ("zipError").toString();
    }

    /** The console's report that names the place, from the call's start on. */
    juce::String reportOf (const juce::File& place, const juce::String& start)
    {
        const auto named = start + "Can't write " + place.getFullPathName();
        const auto lines = console();

        for (const auto& line : lines)
            if (line.contains (named))
                return line.fromFirstOccurrenceOf (named, true, false);

        return "no report in:\n" + lines.joinIntoString ("\n");
    }
};

TEST_F (WritingScriptObjects, AWriteThatFailsSaysWhichFileAndWhyAndKeepsTheOldFile)
{
    struct Writer
    {
        const char* name;
        const char* fileName;
        const char* start; ///< what the report says before "Can't write <path>: "
        std::function<juce::String (const juce::File& place)> write; ///< the report of the failure
    };

    const auto scriptCall = [this] (const char* name, const char* fileName, const char* start, const char* call) {
        return Writer { name, fileName, start, [this, start, call] (const juce::File& place) {
                           const auto answer = eval (juce::String (call).replace ("$path", place.getFullPathName()));
                           return (bool) answer ? juce::String ("answered true") : reportOf (place, start);
                       } };
    };

    const Writer writers[] = {
        scriptCall ("MidiPlayer.saveAsMidiFile", "take.mid", "MidiPlayer.saveAsMidiFile: ", "mp.saveAsMidiFile(\"$path\", 1)"),
        scriptCall ("FFT.dumpSpectrum", "spectrum.png", "FFT.dumpSpectrum: ", "fft.dumpSpectrum(file(\"$path\"), false)"),
        scriptCall ("File.writeAudioFile", "audio.wav", "File.writeAudioFile: ", "file(\"$path\").writeAudioFile([input], 44100.0, 16)"),
        scriptCall ("File.writeMidiFile", "song.mid", "File.writeMidiFile: ", "file(\"$path\").writeMidiFile(events, {})"),
        scriptCall ("Sample.replaceAudioFile", "sample.wav", "Sample.replaceAudioFile: ",
                    "Sampler.createSelectionFromIndexes(0)[0].replaceAudioFile(replacement)"),
        { "File.extractZipFile", "entry.txt", "", [this] (const juce::File& place) { return extractInto (place); } },
    };

    enum class Way { folderInItsPlace, readOnlyFolder, fullDisk };
    const std::pair<Way, const char*> ways[] = { { Way::folderInItsPlace, "a folder in its place" },
                                                 { Way::readOnlyFolder, "a read-only folder" },
                                                 { Way::fullDisk, "a full disk" } };

    for (const auto& w : writers)
    {
        for (const auto& [way, wayName] : ways)
        {
            SCOPED_TRACE (juce::String (w.name) + ", " + wayName);
            const auto place = samples.getChildFile (juce::String (w.name).replaceCharacter ('.', '-')).getChildFile (wayName).getChildFile (w.fileName);
            ASSERT_TRUE (place.getParentDirectory().createDirectory().wasOk());

            // The file that is there: a sound, so that the sampler loads it as its sample.
            juce::AudioBuffer<float> old (1, 2000);
            old.clear();
            old.setSample (0, 7, 0.5f);
            writeWav (place, old);
            juce::MemoryBlock oldBytes;
            ASSERT_TRUE (place.loadFileAsData (oldBytes));
            loadSampleAt (place);
            console();

            juce::String message;

            if (way == Way::folderInItsPlace)
            {
                ASSERT_TRUE (place.deleteFile());
                ASSERT_TRUE (place.getChildFile ("inside").create().wasOk());
                message = w.write (place);
            }
            else if (way == Way::readOnlyFolder)
            {
                const test::ReadOnlyPlace readOnly (place.getParentDirectory());

                if (! readOnly.isEnforced())
                    continue; // a file system or user that writes anywhere shows nothing here

                message = w.write (place);
            }
            else
            {
                const test::FullDisk full (16);
                message = w.write (place);
            }

            const auto named = juce::String (w.start) + "Can't write " + place.getFullPathName() + ": ";
            EXPECT_TRUE (message.startsWith (named)) << message;
            const auto why = message.fromFirstOccurrenceOf (named, false, false);
            EXPECT_TRUE (why.isNotEmpty() && ! why.contains ("Can't write")) << message;

            if (way == Way::folderInItsPlace)
            {
                EXPECT_TRUE (why.contains ("folder")) << message;
                EXPECT_TRUE (place.getChildFile ("inside").existsAsFile()) << "the folder is left as it was";
                EXPECT_EQ (place.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "nothing is left beside it";
                continue;
            }

            if (way == Way::readOnlyFolder)
            {
                EXPECT_TRUE (test::ReadOnlyPlace::refusals().contains (why)) << message;
            }

            juce::MemoryBlock nowBytes;
            place.loadFileAsData (nowBytes);
            EXPECT_TRUE (nowBytes == oldBytes) << "the old file is untouched";
            EXPECT_EQ (place.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "nothing is left beside it";
        }
    }
}

} // namespace sampler_script_tests
