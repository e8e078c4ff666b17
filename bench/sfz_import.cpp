// SFZ import against a plain read of the same file's bytes: one group and 100000 regions of
// distinct samples (the layout of the importer's scale test), written to a temporary file
// once. The median of import time / read time over paired rounds is printed, and beside it
// what building the same value tree alone (no file, no parsing) costs against the read:
// the floor that any import into a sample-map tree has.

#include "bench/PairedRatio.h"
#include "modules/sampler/SfzImporter.h"

#include <cstdio>

namespace
{
constexpr int numRegions = 100000;
constexpr int rounds = 9;

juce::String makeRegions()
{
    juce::MemoryOutputStream out;
    out << "<group> lovel=1 hivel=127\n";

    for (int i = 0; i < numRegions; ++i)
    {
        const int key = i % 128;
        out << "<region> sample=samples/note_" << juce::String (i).paddedLeft ('0', 6) << ".wav lokey=" << key << " hikey=" << key
            << " pitch_keycenter=" << key << " volume=-" << (i % 12) << "\n";
    }

    return out.toString();
}
} // namespace

int main()
{
    const juce::TemporaryFile file (".sfz");
    file.getFile().replaceWithText (makeRegions(), false, false, "\n");

    int samples = 0;
    size_t bytes = 0;

    auto plainRead = [&] {
        juce::MemoryBlock mb;
        file.getFile().loadFileAsData (mb);
        bytes = mb.getSize();
    };

    auto import = [&] {
        samples = quor::SfzImporter (file.getFile()).importSfzFile().getNumChildren();
    };

    const auto ratio = quor::bench::medianPairedRatio (rounds, plainRead, import);
    std::printf ("SFZ import of %d regions (%zu bytes) / plain read of the file: %.2f (target <= 20)\n", samples, bytes, ratio);

    const auto imported = quor::SfzImporter (file.getFile()).importSfzFile();

    auto treeOnly = [&] {
        juce::ValueTree map (imported.getType());

        for (const auto& child : imported)
        {
            juce::ValueTree sample (child.getType());

            for (int i = 0; i < child.getNumProperties(); ++i)
                sample.setProperty (child.getPropertyName (i), child.getProperty (child.getPropertyName (i)), nullptr);

            map.appendChild (sample, nullptr);
        }
    };

    const auto floor = quor::bench::medianPairedRatio (rounds, plainRead, treeOnly);
    std::printf ("building the same tree alone / plain read: %.2f (import / tree alone: %.2f)\n", floor, ratio / floor);
    return samples == numRegions ? 0 : 1;
}
