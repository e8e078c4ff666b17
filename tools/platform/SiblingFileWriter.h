#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace quor
{

/** Writes a file so that a failure never costs the file that was there: the bytes go into a
    hidden sibling in the same folder, which then takes the target's place with one rename.
    A full disk, a read-only folder or a failing writer leave the old file as it was, remove
    the sibling and are reported with the target's path and the system's reason.

    A target that is a symbolic link is saved as a text editor saves it: the link stays, and
    the file it names (through a chain of links) gets the new content, written beside that
    file. A link that names nothing yet writes the file it names when that file's folder is
    there; a link into a missing folder, or links that lead round in a loop, are refused.
    A link's text is read as the system reads it (a ".." after a link steps up from where that
    link leads), so callers that keep their writes inside a folder check the place written
    when they check the resolved place (ResolvedPath).

    Thread contract: stateless, any thread but the audio thread (it writes to disk).
*/
struct SiblingFileWriter
{
    /** Writes the content into the stream; false when it could not. */
    using WriteFunction = std::function<bool (juce::OutputStream& out)>;

    /** Writes the target through its sibling. The target's folder is created when missing
        (not the folder a link names); a target that exists and is not a regular file (a
        folder, a device, a FIFO, a link to one of them) is refused before anything is written. */
    static juce::Result write (const juce::File& target, const WriteFunction& writeContent);

    /** The file a write of the target makes or replaces: the target itself, or the file its
        chain of links names, in that file's folder with every link resolved (the part not made
        yet as it is). A link's text is read as the system reads it. A link into a folder that
        does not exist names the file there, which write refuses until that folder is made (by
        another write, say). Fails, saying why, for links that lead round in a loop, a link that
        cannot be read and a link to a folder. Writes nothing; the target need not exist. */
    static juce::Result findLinkedPlace (const juce::File& target, juce::File& place);

    /** One file of a set that writeAll writes together. */
    struct FileContent
    {
        juce::File target;
        WriteFunction writeContent;
    };

    /** Writes every target as write does, all or nothing: every file goes into its own sibling
        first, and only once all of them are written do they take their targets' places. A
        refused target or a failed write leaves every target as it was; a rename that fails
        part way puts back the files already replaced (the old ones are kept under hidden
        names, as hard links where the file system has them, until the set is in place). No
        sibling and no kept old file is left either way. */
    static juce::Result writeAll (const std::vector<FileContent>& files);

    /** Appends what the function writes to the end of the target (made when missing), for a
        file that grows, such as a log, where writing the whole file again each time would
        cost too much. The file holds every byte that went in, or, when the function or the
        disk fails part way, what it held before: the appended part is cut off again and a file
        the append made is removed. A failure says the target's path and the reason. */
    static juce::Result append (const juce::File& target, const WriteFunction& writeContent);

    /** write with a text (UTF-8, no byte-order mark). */
    static juce::Result writeText (const juce::File& target, const juce::String& text);

    /** A text (UTF-8, no byte-order mark) in place of the target whose folder is there: a
        missing folder is refused, never made. The line ends are written as lineEnd ("\n" or
        "\r\n"; nullptr keeps them as they are in the text). */
    static juce::Result replaceText (const juce::File& target, const juce::String& text, const char* lineEnd);

    /** A copy of the source, a regular file (links followed), in place of the target whose
        folder is there: a missing folder is refused, never made. A copy onto itself is done
        at once. The source is opened once, without blocking, and checked on that open (as
        RegularFile does), so a FIFO put in its place is refused, never waited for. Unlike
        juce::File::copyFileTo, which removes the target first and does not look at what its
        writes did, a copy that fails keeps the target as it was. */
    static juce::Result copy (const juce::File& source, const juce::File& target);

    /** Moves a file (not a folder) into the target's place, whose folder is there. On one
        volume that is one rename: a file at the target is replaced at once, never removed
        first. Across volumes the source is copied as copy copies it (every byte checked, the
        target kept as it was on a failure) and removed only once the copy is in place. Unlike
        juce::File::moveFileTo, which removes the target first and, across volumes, takes a
        copy that a full disk cut short for whole and then removes the source, a move that
        fails keeps both files as they were. */
    static juce::Result moveFile (const juce::File& source, const juce::File& target);

    /** The words a caller gives a write of the target that failed: "Can't write <path>: <reason>",
        the start users know, with the reason (the writer's text, or the caller's own) after it.
        A reason that starts by naming the same path (the writer's "<path> could not be
        written: ") does not say it twice. */
    static juce::String describeFailure (const juce::File& target, const juce::String& reason);

    /** The reason a write into the file stream failed, for describeFailure: the system's words
        the stream kept (its getStatus(): "No space left on device", "Not a directory"), or,
        where a write took only part of its bytes with no error from the system (a disk that
        fills up part way), that the file took only part of the content. */
    static juce::String describeStreamFailure (const juce::FileOutputStream& out);

    /** Flushes the stream and gives the reason the file it wrote is not whole, for
        describeFailure, or an empty text when it is: a stream that did not open or whose
        system call failed (describeStreamFailure), or a file that holds fewer bytes than went
        into the stream. JUCE's stream keeps no status for a write the system took only part
        of (a disk that fills up at the last bytes), and its flush says nothing of it, so the
        file's size is what tells. For a stream that wrote its file from the start, or from its
        end (an append): its position is then where the file must end. */
    static juce::String finishStream (juce::FileOutputStream& out);

    /** The reason a folder could not be made (made: the answer of its createDirectory), for
        describeFailure: where a file stands in its place or in the place of a folder above it,
        the system's words for that and which file ("Not a directory: a file is in the place
        of its folder <path>", or "...: a file is where the folder "<name>" goes" for the folder itself, where
        JUCE says "File exists"); else JUCE's reason. */
    static juce::String describeFolderFailure (const juce::File& folder, const juce::Result& made);

    /** The reason a move of a file into the target's place failed, for describeFailure, given
        the errno the failing call left: a folder in the target's place, a missing folder, or
        the system's words. */
    static juce::String describeMoveFailure (const juce::File& target, int error);

    /** Puts a written temporary file in its target's place, as
        juce::TemporaryFile::overwriteTargetFileWithTemporary does; a failure says which file
        and why as describeFailure says it. A folder in the target's place is refused at once
        (no rename replaces a folder with a file), and left as it was. */
    static juce::Result putTemporaryInPlace (const juce::TemporaryFile& temp);

    /** The most files and folders one copyFolder walks. */
    static constexpr int maxFolderEntries = 1000000;

    /** Copies the folder's content into target (created), each file through copy: a copy
        that fails stops the walk and keeps that file as it was. A symbolic link is followed
        only when it leads to a place inside the source (others are skipped and logged), a
        folder reached a second time is not walked again (link loops end), devices and FIFOs
        are skipped, and shouldStop (when given) is asked before every entry. A place in the
        target that a link there leads out of the target is refused, never written through.
        A file or folder that could not be written is said as describeFailure says it. */
    static juce::Result copyFolder (const juce::File& source, const juce::File& target, const std::function<bool()>& shouldStop,
                                    const std::function<void (const juce::String&)>& log);
};

} // namespace quor
