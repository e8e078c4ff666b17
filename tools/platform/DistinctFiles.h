#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace quor::distinct_files
{

/** A file or folder a program was given, with the argument that named it ("--output", "IN"). */
struct NamedFile
{
    juce::String argument;
    juce::File file;   ///< juce::File() when the argument was not given
};

/** Whether the two paths name one file: the same device and inode once links are followed
    (a symbolic link to it, or a second hard link, is that file), or, for paths that name
    nothing yet, the same name in the same folder once the folders' links are followed
    ("linked/out.wav" is "real/out.wav" when linked is a link to real). A symbolic link that
    names nothing yet is the file it names, as SiblingFileWriter writes through it ("a/out.wav"
    is "b/x.wav" when it is a link to "../b/x.wav", also while folder b is not made yet); links
    that lead round in a loop are only the same file as the same path. */
bool isSameFile (const juce::File& a, const juce::File& b);

/** Checks a file a program is about to write against the files it reads or writes besides:
    fails with "<argument> is the same file as <other argument> (<path>)" for the first of
    others that is the same file, where the write would replace what was read (or what the
    other write put there). Arguments that were not given are skipped. Reads no file. */
juce::Result checkOutput (const NamedFile& output, const std::vector<NamedFile>& others);

/** Checks a folder a program was given to read from: fails with "<argument> <path> is not a
    folder: <why>" (what it is: a file, a FIFO or a device, a dangling link, nothing; or, where
    the path cannot be looked at, the system's reason) unless the path, links followed, names
    an existing folder. Reads nothing in it. */
juce::Result checkFolder (const NamedFile& folder);

} // namespace quor::distinct_files
