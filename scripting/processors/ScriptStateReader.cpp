/*
 * Checks script state from outside before the rest of the program uses it, and packs and unpacks
 * the compressed script form. Each reader tests kind and size before the costlier steps, reports
 * the first problem as a failed result and hands the text out through a reference parameter that
 * it empties at the start. Decoding is the longest path: declared count, base-64 bytes, zlib
 * stream, UTF-8 text, with a limit at each growth step. Nothing is kept between calls.
 */
#include "scripting/processors/ScriptStateReader.h"
#include "scripting_base/engine/ScriptTextFile.h"
#include "tools/text/Utf8.h"

namespace quor
{

namespace
{
// The node count is shared by the whole recursion, so its limit holds for the tree, while the
// depth is counted per branch. The root has depth 0: a node 64 steps below it passes, one at 65
// fails before its own children are visited, which also bounds the recursion.
juce::Result checkTree (const juce::ValueTree& t, int depth, int& numNodes)
{
    if (depth > ScriptStateReader::maxInterfaceDepth)
        return juce::Result::fail ("nested deeper than " + juce::String (ScriptStateReader::maxInterfaceDepth) + " levels");

    if (++numNodes > ScriptStateReader::maxInterfaceNodes)
        return juce::Result::fail ("more than " + juce::String (ScriptStateReader::maxInterfaceNodes) + " nodes");

    for (const auto& child : t)
    {
        auto r = checkTree (child, depth + 1, numNodes);

        if (r.failed())
            return r;
    }

    return juce::Result::ok();
}
} // namespace

bool ScriptStateReader::isValidUtf8 (const char* data, size_t numBytes)
{
    return ScriptTextFile::isValidUtf8 (data, numBytes);
}

juce::Result ScriptStateReader::readScriptFile (const juce::File& file, juce::String& text)
{
    text = {};

    // A missing file stays an empty script here (a connected file not written yet).
    if (! file.exists())
        return juce::Result::ok();

    return ScriptTextFile::read (file, text);
}

juce::Result ScriptStateReader::readScriptText (const juce::var& property, juce::String& text)
{
    text = {};

    if (property.isVoid() || property.isUndefined())
        return juce::Result::ok();

    // A number or an object is refused here, since toString below would turn it into text without
    // complaint.
    if (! property.isString())
        return juce::Result::fail ("not text");

    // The raw bytes: juce::String::getNumBytesAsUTF8 decodes them, and stops early at an
    // overlong zero, so the check would see only the part before it.
    const auto s = property.toString();
    const auto numBytes = std::strlen (s.toRawUTF8());

    if (numBytes > maxScriptBytes)
        return juce::Result::fail ("larger than 16 MB");

    if (! isValidUtf8 (s.toRawUTF8(), numBytes))
        return juce::Result::fail ("not valid UTF-8");

    text = s;
    return juce::Result::ok();
}

juce::Result ScriptStateReader::checkInterfaceData (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return juce::Result::ok();

    if (tree.hasType ("UIData"))
        for (const auto& child : tree)
            if (! child.hasType ("ContentProperties"))
                return juce::Result::fail ("unexpected child \"" + child.getType().toString() + "\"");

    int numNodes = 0;
    return checkTree (tree, 0, numNodes);
}

juce::Result ScriptStateReader::decodeCompressedScript (const juce::String& content, juce::String& text)
{
    text = {};

    // The memory-block text form: the byte count, ".", then the base-64 bytes.
    const auto declared = content.upToFirstOccurrenceOf (".", false, false).getLargeIntValue();

    // The test for the dot is needed because upToFirstOccurrenceOf gives the whole string when
    // there is none, so a plain "123" would pass as a count. Text without a leading number reads
    // as 0 and is refused too.
    if (! content.containsChar ('.') || declared <= 0 || declared > (juce::int64) maxScriptBytes)
        return juce::Result::fail ("not a compressed script");

    // Four characters per three bytes: fewer characters than the count needs is a cut-off file.
    const auto encodedLength = (juce::int64) content.fromFirstOccurrenceOf (".", false, false).length();

    // The division rounds up: 10 bytes need (40 + 2) / 3 = 14 characters. The test comes before
    // fromBase64Encoding, which allocates the declared size whatever the length of the text.
    if (encodedLength < (declared * 4 + 2) / 3)
        return juce::Result::fail ("the compressed script is cut off");

    juce::MemoryBlock compressed;

    if (! compressed.fromBase64Encoding (content) || compressed.getSize() == 0)
        return juce::Result::fail ("not a compressed script");

    juce::MemoryInputStream source (compressed, false);
    juce::GZIPDecompressorInputStream zlib (&source, false, juce::GZIPDecompressorInputStream::zlibFormat);

    juce::MemoryOutputStream expanded;
    char buffer[8192];

    for (;;)
    {
        const auto n = zlib.read (buffer, (int) sizeof (buffer));

        if (n <= 0)
            break;

        // The declared count covers the compressed bytes only, so the expanded size needs its own
        // limit, tested before each block is written.
        if (expanded.getDataSize() + (size_t) n > maxScriptBytes)
            return juce::Result::fail ("expands beyond 16 MB");

        expanded.write (buffer, (size_t) n);
    }

    if (expanded.getDataSize() == 0)
        return juce::Result::fail ("the compressed script does not expand");

    if (utf8::toText (expanded.getData(), expanded.getDataSize(), text).failed())
        return juce::Result::fail ("not valid UTF-8");

    return juce::Result::ok();
}

juce::String ScriptStateReader::encodeCompressedScript (const juce::String& text)
{
    juce::MemoryOutputStream compressed;

    {
        // The inner scope matters: the compressor writes the end of its stream when it is
        // destroyed, so the block must be read after that.
        juce::GZIPCompressorOutputStream zlib (compressed, 9); // window bits 15, zlib form
        zlib.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    return compressed.getMemoryBlock().toBase64Encoding();
}

} // namespace quor
