#include "node_network/properties/RangePresets.h"
#include "tools/platform/OutsideData.h"

#include "tools/platform/ApplicationDataFolder.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/valuetree/BoundedXmlReader.h"

#include <cmath>

namespace nodeflow
{

namespace rangepresets_detail
{
const juce::Identifier rangesType ("Ranges"), rangeType ("Range"), presetId ("ID");
} // namespace rangepresets_detail

using namespace rangepresets_detail;

//==============================================================================
juce::ValueTree RangePresets::Preset::saveToValueTree() const
{
    juce::ValueTree v (rangeType);
    v.setProperty (presetId, name, nullptr);
    InvertibleParameterRange::storeInTree (this->range, v);
    return v;
}

void RangePresets::Preset::loadFromValueTree (const juce::ValueTree& v)
{
    range = InvertibleParameterRange::fromTree (v);
    range.updateIdentity();
    name = v[presetId].toString();
}

//==============================================================================
juce::File RangePresets::getPresetFile()
{
    auto folder = quor::ApplicationDataFolder::getFrameworkFolder();

    if (! folder.isDirectory())
        folder.createDirectory();

    return folder.getChildFile ("RangePresets").withFileExtension ("xml");
}

bool RangePresets::readPresets (const juce::String& text, juce::Array<Preset>& result)
{
    // The file comes from outside: JUCE's parser only sees text the bounded reader accepts
    // (it never returns from some processing instructions, and recurses per nesting level).
    // 1 MiB cannot hold more meaningful elements than these limits allow.
    constexpr quor::BoundedXmlReader::Limits limits { maxFileBytes, 1 << 17, 16 };
    constexpr quor::BoundedXmlReader::TreeLimits treeLimits { 1 << 17, 64, 1024 };

    std::unique_ptr<juce::XmlElement> xml;
    juce::ValueTree tree;

    if (quor::BoundedXmlReader::parse (text, limits, xml).failed()
        || quor::BoundedXmlReader::elementToTree (*xml, treeLimits, tree).failed())
        return false;

    result.clearQuick();

    for (const auto& child : tree)
    {
        if (result.size() >= maxNumPresets)
            break;

        Preset p;
        p.range = InvertibleParameterRange (0.0, 1.0);
        p.loadFromValueTree (child);
        p.index = result.size() + 1;
        result.add (p);
    }

    return true;
}

RangePresets::RangePresets()
    : file (getPresetFile())
{
    if (juce::String text; quor::outside_data::readText (file, (juce::int64) maxFileBytes, text).wasOk() && readPresets (text, presets))
        return;

    presets.clearQuick();
    createDefaultPresets();
    writeToFile(); // a failed write is not reported: the built-ins are still offered
}

bool RangePresets::writeToFile() const
{
    juce::ValueTree root (rangesType);

    for (const auto& p : presets)
        root.appendChild (p.saveToValueTree(), nullptr);

    if (auto xml = root.createXml())
    {
        juce::XmlElement::TextFormat format;
        format.newLineChars = "\n";
        const auto text = xml->toString (format);

        // Through a sibling whose write is checked: JUCE's replaceWithText would put a list cut
        // by a full disk in place of the file and count it as written. No folder is made for it;
        // the lines end as they always did in this file.
        return quor::SiblingFileWriter::replaceText (file, text, "\r\n").wasOk();
    }

    return false;
}

bool RangePresets::createPreset (const juce::String& name, const InvertibleParameterRange& range, double centreValue)
{
    if (name.trim().isEmpty() || presets.size() >= maxNumPresets)
        return false;

    addPreset (name.trim(), range, centreValue);
    return writeToFile();
}

void RangePresets::addPreset (const juce::String& name, const InvertibleParameterRange& r, double centre)
{
    Preset p;
    p.name = name;
    p.range = r;
    p.index = presets.size() + 1;

    const auto start = r.rng.start, end = r.rng.end;

    // A centre on the start would give a skew of 0, which no range can use: the given
    // skew stays then.
    if (std::isfinite (centre) && start < centre && centre < juce::jmax (start, end) && end != start)
    {
        const auto skew = std::log (0.5) / std::log ((centre - start) / (end - start));

        if (std::isfinite (skew) && skew > 0.0)
        {
            p.range.rng.symmetricSkew = false;
            p.range.rng.skew = skew;
        }
    }

    p.range.updateIdentity();
    presets.add (p);
}

void RangePresets::createDefaultPresets()
{
    using R = InvertibleParameterRange;

    addPreset ("0-1", R (0.0, 1.0), 0.5);
    addPreset ("Inverted 0-1", R (0.0, 1.0, 0.0, 1.0, true), -1.0);
    addPreset ("Decibel Gain", R (-100.0, 0.0, 0.1), -12.0);
    addPreset ("1-16 steps", R (1.0, 16.0, 1.0), noCentre);
    addPreset ("Osc LFO", R (0.0, 10.0), noCentre);
    addPreset ("Osc Freq", R (20.0, 20000.0), 1000.0);
    addPreset ("Linear 0-20k Hz", R (0.0, 20000.0), noCentre);
    addPreset ("Freq Ratio Harmonics", R (1.0, 16.0, 1.0), noCentre);
    addPreset ("Freq Ratio Detune Coarse", R (0.5, 2.0), 1.0);
    addPreset ("Freq Ratio Detune Fine", R (1.0 / 1.1, 1.1), 1.0);
}

} // namespace nodeflow
