#include "PluginStateCheck.h"

#include "tools/valuetree/BoundedXmlReader.h"

#include <cstring>

namespace quor::host
{
// The state is JUCE's container: an XML text with one part per VST3 interface, each
// "size.letters". JUCE reserves a part's claimed size before it decodes the letters, so a
// negative size threw out of the restore and a vast one took gigabytes, and bytes that are no
// container were ignored without a word.
juce::String whyNotAState (const juce::MemoryBlock& state)
{
    const auto notAState = "it is not a plug-in state a VST3 host saved (" + juce::String ((juce::int64) state.getSize()) + " bytes)";

    // JUCE's binary XML (AudioProcessor::copyXmlToBinary): a magic number, the text's length,
    // the text, a NUL. JUCE's reader hands the text (its claimed length, or what the bytes
    // hold, up to a NUL) to an XML parser that never returns from a processing instruction
    // inside an element. So the bytes must be exactly what JUCE's writer makes (below), and the
    // text is read by the bounded reader first: JUCE's hosting parses it again only after it
    // read here.
    const auto* bytes = static_cast<const char*> (state.getData());
    constexpr juce::uint32 magicXmlNumber = 0x21324356;

    if (state.getSize() <= 8 || juce::ByteOrder::littleEndianInt (bytes) != magicXmlNumber)
        return notAState;

    const auto claimed = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (claimed <= 0)
        return notAState;

    // JUCE's writer makes exactly the header, the text of the claimed length and one NUL, and
    // nothing after it; its reader takes the text up to the claim or the first NUL and ignores
    // the rest. So bytes that do not end there (a second state after the first, other data, a
    // text cut by a NUL) were never written by it, and would be lost without a word.
    const auto* xmlText = bytes + 8;
    const auto expectedSize = (juce::uint64) claimed + 9;
    const auto size = (juce::uint64) state.getSize();

    if (size < expectedSize)
        return "it is cut short: its text claims " + juce::String (claimed) + " bytes where " + juce::String ((juce::int64) size - 8) + " follow";

    if (const auto* nul = static_cast<const char*> (std::memchr (xmlText, 0, (size_t) claimed)); nul != nullptr)
        return "its text ends at a zero byte after " + juce::String ((juce::int64) (nul - xmlText)) + " of the " + juce::String (claimed)
               + " bytes it claims";

    if (xmlText[claimed] != 0)
        return "its text of " + juce::String (claimed) + " bytes does not end with the zero byte of JUCE's container";

    if (size > expectedSize)
        return "it holds " + juce::String ((juce::int64) (size - expectedSize))
               + " bytes after its state (a second state or other data), which a saved state never has";

    const auto textBytes = (size_t) claimed;

    std::unique_ptr<juce::XmlElement> xml;
    constexpr BoundedXmlReader::Limits containerLimits { maxPluginStateBytes, 1000000, 256 };

    if (const auto r = BoundedXmlReader::parseBytes (xmlText, textBytes, containerLimits, xml); r.failed())
        return "its text does not read: " + r.getErrorMessage();

    if (! xml->hasTagName ("VST3PluginState"))
        return notAState;

    if (xml->getChildByName ("IComponent") == nullptr)
        return "it holds no state of the plug-in's component";

    for (const auto* partName : { "IComponent", "IEditController" })
    {
        const auto* part = xml->getChildByName (partName);

        if (part == nullptr)
            continue;

        // Six bits a letter: the letters after the dot hold at most this many bytes.
        const auto text = part->getAllSubText();
        const auto dot = text.indexOfChar ('.');
        const auto sizeText = text.substring (0, dot);
        const auto held = (juce::int64) (text.length() - dot - 1) * 6 / 8;

        if (dot < 1 || sizeText.length() > 10 || ! sizeText.containsOnly ("0123456789"))
            return juce::String ("its ") + partName + " part does not start with a size";

        if (sizeText.getLargeIntValue() > held)
            return juce::String ("its ") + partName + " part claims " + sizeText + " bytes where its text holds " + juce::String (held);
    }

    return {};
}
} // namespace quor::host
