// Fuzzes the one way outside XML text becomes a value tree (outside_data::parseXmlTree, and the
// same element converted with text left out, as the script's XML file reader converts it):
// whatever the bytes, a read either gives a valid tree or fails with a reason and leaves the
// tree as it was, and leaving text out never refuses what refusing text accepts. Binary
// attributes that claim sizes the document cannot hold are refused before JUCE's decoder.

#include "tools/fuzz/FuzzTimeout.h"
#include "tools/fuzz/SilentLog.h"
#include "tools/platform/OutsideData.h"
#include "tools/valuetree/BoundedXmlReader.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    quor::fuzz::silenceLog();
    juce::String text;

    if (size > 65536 || quor::outside_data::toText (data, size, text).failed())
        return 0;

    const quor::BoundedXmlReader::Limits limits { 65536, 2000, 64 };
    const juce::ValueTree untouched ("Untouched");
    auto tree = untouched;
    const auto read = quor::outside_data::parseXmlTree (text, limits, tree);

    if (read.wasOk() ? ! tree.isValid() : (tree != untouched || read.getErrorMessage().isEmpty()))
        __builtin_trap();

    std::unique_ptr<juce::XmlElement> xml;

    if (quor::outside_data::parseXml (text, limits, xml).failed())
        return 0;

    auto treeLimits = quor::outside_data::treeLimitsFor (limits);
    treeLimits.textElements = quor::BoundedXmlReader::TextElements::leftOut;
    auto lenient = untouched;
    const auto leftOut = quor::BoundedXmlReader::elementToTree (*xml, treeLimits, lenient);

    if ((read.wasOk() && leftOut.failed()) || (leftOut.wasOk() && ! lenient.isValid()))
        __builtin_trap();

    // A document without text gives the same tree either way.
    if (read.wasOk() && ! tree.isEquivalentTo (lenient))
        __builtin_trap();

    return 0;
}
