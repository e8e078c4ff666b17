// Fuzzes the documentation cache readers: a "content.dat" frame (first byte 0) or the value
// tree inside one (any other first byte) either fails cleanly or loads into a database whose
// cache tree, contents JSON and search JSON are well formed: the tree reads back, both JSON
// texts parse, and neither holds a carriage return.

#include "compression/markdown/MarkdownCacheCodec.h"
#include "tools/markdown/MarkdownCacheFiles.h"
#include "tools/markdown/MarkdownDataBase.h"
#include "tools/valuetree/BoundedValueTreeReader.h"
#include "compression/fuzz/DecoderFuzzFlags.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const bool registered = [] { quor::registerMarkdownCacheCodec(); return true; }();
    (void) registered;

    if (size < 1)
        return 0;

    juce::ValueTree tree;
    const juce::MemoryBlock bytes (data + 1, size - 1);
    const auto r = data[0] == 0 ? quor::MarkdownCacheFiles::readTreeFromFrame (bytes, tree)
                                : quor::BoundedValueTreeReader::read (bytes, tree);

    if (r.failed())
        return 0;

    quor::MarkdownDataBase db;
    db.loadRootFromValueTree (tree);

    juce::MemoryOutputStream out;
    db.getRootItem().createValueTree().writeToStream (out);
    juce::ValueTree again;

    if (quor::BoundedValueTreeReader::read (out.getData(), out.getDataSize(), again).failed())
        __builtin_trap();

    const auto toc = db.getTocJson();
    const auto search = db.getSearchJson();

    if (toc.containsChar ('\r') || search.containsChar ('\r') || ! toc.startsWith ("var rootDb = "))
        __builtin_trap();

    juce::var parsed;

    if (juce::JSON::parse (toc.fromFirstOccurrenceOf ("var rootDb = ", false, false).dropLastCharacters (2), parsed).failed()
        || juce::JSON::parse (search, parsed).failed())
        __builtin_trap();

    return 0;
}
