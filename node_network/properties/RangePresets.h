#pragma once

#include "nodeflow/core/InvertibleParameterRange.h"
#include "tools/helpers/RestorableObject.h"

namespace nodeflow
{

/** The named value ranges that parameter editors offer ("0-1", "Decibel Gain", "Osc Freq"
    ...), kept in "RangePresets.xml" in the framework folder of the application-data root.

    Construction reads the file; when it is missing, unreadable, not XML, too large or
    nested too deeply, the ten built-in presets are made and the file is (re)written with
    them. Presets added with addPreset live only in this list; createPreset also writes the file.

    File: root "Ranges", one child "Range" per preset with "ID" (the name) and "MinValue",
    "MaxValue", "StepSize", "SkewFactor"; an inverted range has its ends exchanged. At most
    maxNumPresets children are read.

    Thread contract: the message thread (the editors build a list each).
*/
class RangePresets
{
public:
    struct Preset : public quor::RestorableObject
    {
        juce::ValueTree saveToValueTree() const override;
        void loadFromValueTree (const juce::ValueTree& v) override;

        InvertibleParameterRange range;
        juce::String name;
        int index = 0;
    };

    /** The most presets a file may hold; further children are ignored. */
    static constexpr int maxNumPresets = 1000;

    /** The largest file that is read (bigger ones count as unreadable). */
    static constexpr juce::int64 maxFileBytes = 1 << 20;

    /** Reads the file of the framework folder (made with the built-ins when needed). */
    RangePresets();

    /** Appends a preset; a centre value inside [start, max (start, end)) sets the skew so
        that the centre sits at the middle (a centre on the start keeps the given skew). */
    void addPreset (const juce::String& name, const InvertibleParameterRange& range, double centreValue);

    /** Appends the preset (as addPreset) and writes the whole list to the file, so it is
        offered again next time; false for an empty name, a full list or a failed write. */
    bool createPreset (const juce::String& name, const InvertibleParameterRange& range, double centreValue);

    /** Writes the list to the file (root "Ranges"). */
    bool writeToFile() const;

    const juce::Array<Preset>& getPresets() const noexcept { return presets; }
    const juce::File& getFile() const noexcept { return file; }

    /** "RangePresets.xml" in the framework folder (the folder is made when missing). */
    static juce::File getPresetFile();

    /** Reads presets from the text of a presets file (bounded: size, nesting, count).
        False when the text is no usable XML. */
    static bool readPresets (const juce::String& text, juce::Array<Preset>& result);

    /** The centre value callers pass when they have none. */
    static constexpr double noCentre = -10000000.0;

private:
    void createDefaultPresets();

    juce::File file;
    juce::Array<Preset> presets;
};

} // namespace nodeflow
