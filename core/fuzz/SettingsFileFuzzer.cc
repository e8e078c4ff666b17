// Fuzzes the reader of "GeneralSettings.xml" and "DeviceSettings.xml": any bytes either give
// a root element or are refused, and the element a value tree or a refusal; nothing recurses
// or allocates without bound, and a settings tree that was accepted is accepted again once
// written back out.

#include "core/settings/GlobalSettingManager.h"
#include "core/settings/SettingsFileReader.h"
#include "tools/platform/OutsideData.h"
#include "tools/fuzz/FuzzTimeout.h"
#include "tools/fuzz/SilentLog.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    quor::fuzz::silenceLog();

    if ((juce::int64) size > quor::SettingsFileReader::maxFileBytes)
        return 0;

    // The file is read the way read() reads it: as bytes, strict UTF-8 checked first.
    const auto xml = quor::SettingsFileReader::parseBytes (data, size, "fuzz.xml");

    if (xml == nullptr)
        return 0;

    // The loader's tree of the element: refused, or a tree of the same root; a binary
    // attribute never reserves more than the file can hold.
    const auto tree = quor::SettingsFileReader::toTree (*xml, "fuzz.xml");

    if (tree.isValid() && tree.getType().toString() != xml->getTagName())
        __builtin_trap();

    // The same element with its text left out, as a reader of any XML a user has reads it:
    // refused, or a tree of the same root, and the tree of a document without text.
    using Reader = quor::SettingsFileReader;
    auto leftOut = quor::outside_data::treeLimitsFor ({ Reader::maxFileBytes, Reader::maxTags, Reader::maxTags });
    leftOut.textElements = quor::BoundedXmlReader::TextElements::leftOut;
    juce::ValueTree withoutText;

    if (quor::BoundedXmlReader::elementToTree (*xml, leftOut, withoutText).wasOk())
    {
        if (withoutText.getType().toString() != xml->getTagName())
            __builtin_trap();

        if (tree.isValid() && ! tree.isEquivalentTo (withoutText))
            __builtin_trap();
    }
    else if (tree.isValid())
    {
        __builtin_trap();
    }

    // The loader's reads of the values must be safe on anything that parsed; the streaming mode is one of the two.
    if (const auto mode = quor::GlobalSettingManager::getStoredDiskMode (*xml); mode != 0 && mode != 1)
        __builtin_trap();

    (void) xml->getDoubleAttribute ("SCALE_FACTOR", 1.0);
    (void) xml->getBoolAttribute ("OPEN_GL", false);

    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";

    if (quor::SettingsFileReader::parse (xml->toString (format), "rewritten.xml") == nullptr)
        __builtin_trap();

    return 0;
}
