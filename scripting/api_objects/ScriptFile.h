#pragma once

#include "scripting_base/api/ScriptingObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor
{
class QuorMidiSequence;
}

namespace quor::ScriptingObjects
{

/** "File": a script's handle on one path (which need not exist). Navigation makes new File
    objects; the path of an object never changes. Reads of missing or unreadable files give
    "", void or zeros (a file that is there and refused, such as a folder, a FIFO, a link that
    leads round in a loop or to nothing, or a file too large, with a console line naming it
    and the reason); failed writes, moves and deletions give false, never an error.

    Deliberate deviations from the older behaviour:
    - deleteFileOrDirectory refuses (false, reported) the user-preset folder, the product's
      data folder, the user's home and application-data folders, a file-system root, and
      any folder that holds one of them.
    - writeAsXmlFile with a value from which no tree can be made writes nothing and gives
      false.
    - Reads are bounded: loadAsString, loadAsObject, loadFromXmlFile and loadEncryptedObject
      give "" or void for files above maxReadBytes, JSON nested deeper than maxJsonDepth
      gives void, XML goes through the bounded XML reader and enciphered text through the
      bounded base-64 reader. Audio headers that claim more than the engine reads whole, and
      MIDI files that lie about their chunks or hold more than 1024 tracks, give void with a
      console line naming the file and the reason.
    - writeAudioFile and writeMidiFile check their data first and write a hidden sibling that
      replaces the target only when complete: a refused call leaves an old file as it was.
      (The older writeAudioFile read past short channels and deleted the target before a
      writer existed; writeMidiFile deleted it before its move.) NaN, infinities and
      denormals become 0 in Buffers too, not only in arrays of numbers.
    - writeMidiFile without bars takes them from the latest event, not the last in the list.
    - Zip extraction: see extractZipFile.
    - show and startAsProcess do nothing (false) without a desktop to show on.

    Threads: the thread that runs the script call, blocked for the whole file operation; no
    lock. The path is immutable, so callbacks on several threads may share an object.
*/
class ScriptFile : public ConstScriptingObject
{
public:
    static constexpr juce::int64 maxReadBytes = 64 * 1024 * 1024;
    static constexpr int maxJsonDepth = 256;

    ScriptFile (ScriptObjectOwner* owner, const juce::File& file);
    ~ScriptFile() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("File"); return id; }
    juce::String getDebugValue() const override { return f.getFullPathName(); }

    const juce::File& getFile() const noexcept { return f; }

    /** The file a script value holds when it is a File object, else null. */
    static ScriptFile* fromVar (const juce::var& v);

    /** Whether deleting this path is refused (see the class comment). */
    static bool isProtectedFolder (const juce::File& file);

    juce::var getParentDirectory();
    juce::var getChildFile (juce::String name);
    juce::var createDirectory (juce::String name);
    juce::int64 getSize();
    juce::String getHash();
    juce::String toString (int formatType);
    bool isFile();
    juce::int64 getBytesFreeOnVolume();
    bool setExecutePermission (bool) { return false; }
    bool startAsProcess (juce::String parameters);
    bool isDirectory();
    bool deleteFileOrDirectory();
    bool hasWriteAccess();
    bool writeObject (juce::var value);
    bool writeString (juce::String text);
    bool writeEncryptedObject (juce::var value, juce::String key);
    juce::String loadAsString();
    juce::var loadAsObject();
    juce::var loadEncryptedObject (juce::String key);
    bool rename (juce::String newName);
    bool move (juce::var target);
    bool copy (juce::var target);
    void show();
    bool isChildOf (juce::var otherFile, bool checkSubdirectories);
    bool isSameFileAs (juce::var otherFile);
    juce::var getNonExistentSibling();
    void setReadOnly (bool shouldBeReadOnly, bool applyRecursively);
    juce::String getRelativePathFrom (juce::var otherFile);
    juce::var loadFromXmlFile();
    bool writeAsXmlFile (juce::var value, juce::String tagName);
    juce::var getRedirectedFolder();
    juce::String toReferenceString (juce::String folderType);

    // Audio and MIDI files (ScriptFileMedia.cpp)
    juce::var loadAudioMetadata();
    juce::var loadAsAudioFile();
    bool writeAudioFile (juce::var audioData, double sampleRate, int bitDepth);
    juce::var loadMidiMetadata();
    juce::var loadAsMidiFile (int trackIndex);
    bool writeMidiFile (juce::var eventList, juce::var metadataObject);

    // Zip archives (ScriptFileZip.cpp)
    int getNumZippedItems();

    /** Unpacks every entry into the target folder on the sample-loading thread (at once on
        the calling thread without a controller) and tells the function about each step with
        its own copy of the progress object. Entries that would land outside the target (an
        absolute or ".." name, a folder link already there that leads out) and symbolic-link
        entries end the extraction with an "Error"; a target that is not an absolute path or a
        File object extracts nothing. Each entry is written beside its target and moved over
        it when complete. Reports of an entry above 200 MiB come from the extracting thread
        every 200 ms. */
    void extractZipFile (juce::var target, bool overwriteFiles, juce::var callback);

    /** Whether the system has a desktop that can show a file browser or start a file. */
    static bool hasDesktop();

private:
    juce::var makeFile (const juce::File& other) const;
    /** The file's text through the bounded reader; a refusal goes to the console as
        reportRefusedRead says, after the call's name. */
    bool readText (const char* call, juce::String& text) const;

    /** A read that failed, as "<call>: <path> can't be read: <reason>" on the console; a
        missing file (whose read gives nothing, as before) says nothing. */
    void reportRefusedRead (const char* call, const juce::Result& read) const;

    /** The file through the bounded MIDI reader; false (and a console line) when refused. */
    bool readMidiSequence (QuorMidiSequence& sequence) const;

    /** Outside bytes that a reader refused: a console line naming the file and the reason. */
    void reportBadInput (const juce::String& what) const;

    /** Puts the sibling written for this file in its place; a write that failed (its reason
        in written) or a move that fails goes to the console as "<call>Can't write <path>:
        <reason>". False on failure. */
    bool placeWrittenSibling (const char* call, const juce::TemporaryFile& sibling, const juce::Result& written) const;

    const juce::File f;
};

} // namespace quor::ScriptingObjects
