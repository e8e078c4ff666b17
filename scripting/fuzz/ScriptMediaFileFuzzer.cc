// Fuzzes the readers of files that scripts open as audio, MIDI or zip archives: the first byte
// picks the reader, the rest becomes the file. Audio goes through the bounded reader
// (loadAudioMetadata, loadAsAudioFile), MIDI through the sequence's bounded reader
// (loadMidiMetadata, loadAsMidiFile), zip archives are counted and extracted into a fresh
// folder (synchronously: a file object without a processor runs its job at once); the fourth
// choice reads the rest as a download's Content-Range header and resume reply.

#include "scripting/api_objects/DownloadTarget.h"
#include "tools/platform/UniqueFolder.h"
#include "scripting/api_objects/ScriptFile.h"
#include "tools/fuzz/FuzzTimeout.h"
#include "tools/fuzz/SilentLog.h"
#include "tools/text/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    quor::fuzz::silenceLog();

    if (size < 1)
        return 0;

    // A folder of its own, removed when the process ends.
    static const quor::ScopedUniqueFolder own ("quor-media-fuzz");
    static const juce::File folder = own.get();
    static const juce::File audio = folder.getChildFile ("in.wav");
    static const juce::File midi = folder.getChildFile ("in.mid");
    static const juce::File zip = folder.getChildFile ("in.zip");
    static const juce::File target = folder.getChildFile ("out");

    folder.createDirectory();
    using quor::ScriptingObjects::ScriptFile;

    try
    {
        switch (data[0] % 4)
        {
            case 0:
            {
                audio.replaceWithData (data + 1, size - 1);
                juce::ReferenceCountedObjectPtr<ScriptFile> f (new ScriptFile (nullptr, audio));
                f->loadAudioMetadata();
                f->loadAsAudioFile();
                break;
            }
            case 1:
            {
                midi.replaceWithData (data + 1, size - 1);
                juce::ReferenceCountedObjectPtr<ScriptFile> f (new ScriptFile (nullptr, midi));
                f->loadMidiMetadata();
                f->loadAsMidiFile (0);
                f->loadAsMidiFile (1);
                break;
            }
            case 3:
            {
                // Header text reaches the download as checked UTF-8 (the transfer layer replaces bad bytes).
                juce::String text;

                if (quor::utf8::toText (data + 1, size - 1, text).failed())
                    break;

                quor::ScriptingObjects::DownloadTarget::ContentRange::parse (text);
                quor::ScriptingObjects::DownloadTarget::checkResumeReply (206, text, 1000);
                break;
            }
            default:
            {
                zip.replaceWithData (data + 1, size - 1);
                juce::ReferenceCountedObjectPtr<ScriptFile> f (new ScriptFile (nullptr, zip));
                f->getNumZippedItems();
                f->extractZipFile (target.getFullPathName(), true, juce::var());
                target.deleteRecursively();
                break;
            }
        }
    }
    catch (const juce::String&)
    {
        // The audio loader's "can not be opened" ends a script call: a result, not a crash.
    }

    return 0;
}
