#include "components/floating_tiles/FloatingTileContainer.h"
#include "components/panels/EmptyComponent.h"
#include "components/panels/InterfaceContentPanel.h"

namespace quor
{

namespace
{

/** The registered types this build has no panel for yet: title bar, fixed sizes and the
    default colours their panels set (-1 keeps the base default). */
struct PlaceholderType
{
    PlaceholderPanel::Info info;
    juce::int64 colours[5];
};

constexpr juce::int64 keep = -1;

const PlaceholderType placeholderTypes[] = {
    { { "VisibilityToggleBar", false, 32, 26 }, { keep, keep, keep, keep, keep } },                                     // 0
    { { "Tabs", false, 0, 0 }, { 0xff515151, 0xffffffff, 0xff666666, keep, keep } },                                    // 1
    { { "Note", true, 0, 150 }, { keep, keep, keep, keep, keep } },                                                     // 2
    { { "RLottieDevPanel", true, 0, 0 }, { keep, keep, keep, keep, keep } },                                            // 3
    { { "ExpansionEditBar", true, 0, 28 }, { keep, keep, keep, keep, keep } },                                          // 4
    { { "ImagePool", true, 0, 0 }, { keep, keep, keep, keep, keep } },                                                  // 5
    { { "MidiFilePool", true, 0, 0 }, { keep, keep, keep, keep, keep } },                                               // 6
    { { "AudioFilePool", true, 0, 0 }, { keep, keep, keep, keep, keep } },                                              // 7
    { { "SampleMapPool", true, 0, 0 }, { keep, keep, keep, keep, keep } },                                              // 8
    { { "PresetBrowser", false, 0, 0 }, { 0xf7000000, 0xffffffff, 0xff90ffb1, keep, keep } },                           // 9
    { { "AboutPagePanel", true, 0, 0 }, { 0xff000000, 0xffffffff, 0xffffffff, keep, keep } },                           // 10
    { { "Keyboard", false, 0, 72 }, { keep, keep, keep, keep, keep } },                                                 // 11
    { { "PerformanceLabel", false, 0, 0 }, { keep, keep, keep, keep, keep } },                                          // 12
    { { "MidiOverlayPanel", true, 0, 0 }, { 0x25000000, 0xffffffff, 0xff888888, 0xff444444, 0xffffffff } },             // 13
    { { "ActivityLed", true, 0, 0 }, { keep, keep, keep, keep, keep } },                                                // 14
    { { "CustomSettings", false, 0, 0 }, { keep, keep, keep, keep, keep } },                                            // 15
    { { "MidiSources", false, 0, 0 }, { keep, keep, keep, keep, keep } },                                               // 16
    { { "MidiChannelList", true, 0, 0 }, { keep, keep, keep, keep, keep } },                                            // 17
    { { "TooltipPanel", false, 0, 30 }, { 0xff383838, 0xccffffff, 0x33ffffff, keep, keep } },                           // 18
    { { "MidiLearnPanel", true, 0, 0 }, { 0x00000000, 0x80ffffff, 0x80ffffff, 0x80ffffff, 0x80ffffff } },               // 19
    { { "FrontendMacroPanel", true, 0, 0 }, { 0x00000000, 0x80ffffff, 0x80ffffff, 0x80ffffff, 0x80ffffff } },           // 20
    { { "Plotter", true, 0, 0 }, { 0x00000000, 0xffffffff, 0x88ffffff, 0x44ffffff, 0x00ffffff } },                      // 21
    { { "AudioAnalyser", true, 0, 0 }, { 0xff333333, keep, 0xff888888, 0xff444444, keep } },                            // 22
    { { "Waveform", true, 0, 0 }, { 0x00000000, keep, 0xffffffff, 0x80ffffff, keep } },                                 // 23
    { { "FilterDisplay", true, 0, 0 }, { 0xff333333, 0xffffffff, 0xffffffff, 0x80ffffff, 0x33ffffff } },                // 24
    { { "DraggableFilterPanel", true, 0, 0 }, { 0x00000000, 0xffffffff, 0x80ffffff, 0x33000000, keep } },               // 25
    { { "WavetableWaterfall", true, 0, 0 }, { 0xff222222, 0x80ffffff, 0xffffffff, 0x0dffffff, keep } },                 // 26
    { { "MPEPanel", true, 0, 0 }, { keep, keep, keep, keep, keep } },                                                   // 27
    { { "AHDSRGraph", true, 0, 0 }, { 0x00000000, keep, 0x1affffff, 0x80ffffff, 0x0dffffff } },                         // 28
    { { "MarkdownPanel", true, 0, 0 }, { 0x00000000, 0xffffffff, 0xff90ffb1, 0xff708090, 0xff222222 } },                // 29
    { { "MatrixPeakMeter", true, 0, 0 }, { 0xff000000, 0xffffffff, 0xff555555, 0xff222222, keep } },                   // 30
    { { "SampleMapBrowser", true, 0, 0 }, { keep, keep, keep, keep, keep } },                                           // 31
    { { "GlobalConnectorStreamingSampler", false, 0, 18 }, { keep, keep, keep, keep, keep } },                          // 32
    { { "TableEditor", true, 0, 0 }, { keep, keep, keep, keep, keep } },                                                // 33
    { { "SliderPackEditor", true, 0, 0 }, { keep, keep, keep, keep, keep } },                                           // 34
};

template <int N>
FloatingTileContent* createPlaceholder (FloatingTile* parent)
{
    const auto& t = placeholderTypes[N];
    auto* p = new PlaceholderPanel (parent, t.info);

    for (int i = 0; i < 5; ++i)
        if (t.colours[i] >= 0)
            p->setDefaultColour (i, juce::Colour ((juce::uint32) t.colours[i]));

    return p;
}

template <class T>
FloatingTileContent* create (FloatingTile* parent)
{
    return new T (parent);
}

} // namespace

void FloatingTileContent::Factory::registerLayoutPanelTypes()
{
    registerType (2, "Spacer", create<SpacerPanel>);
    registerType (3, "VisibilityToggleBar", createPlaceholder<0>);
    registerType (5, "HorizontalTile", create<HorizontalTile>);
    registerType (6, "VerticalTile", create<VerticalTile>);
    registerType (7, "Tabs", createPlaceholder<1>);
}

void FloatingTileContent::Factory::registerFrontendPanelTypes()
{
    registerType (1, "Empty", create<EmptyComponent>);
    registerType (15, "PresetBrowser", createPlaceholder<9>);
    registerType (60, "AboutPagePanel", createPlaceholder<10>);
    registerType (12, "Keyboard", createPlaceholder<11>);
    registerType (51, "PerformanceLabel", createPlaceholder<12>);
    registerType (13, "MidiOverlayPanel", createPlaceholder<13>);
    registerType (52, "ActivityLed", createPlaceholder<14>);
    registerType (56, "CustomSettings", createPlaceholder<15>);
    registerType (58, "MidiSources", createPlaceholder<16>);
    registerType (59, "MidiChannelList", createPlaceholder<17>);
    registerType (57, "TooltipPanel", createPlaceholder<18>);
    registerType (11, "MidiLearnPanel", createPlaceholder<19>);
    registerType (14, "FrontendMacroPanel", createPlaceholder<20>);
    registerType (29, "Plotter", createPlaceholder<21>);
    registerType (30, "AudioAnalyser", createPlaceholder<22>);
    registerType (62, "Waveform", createPlaceholder<23>);
    registerType (67, "FilterDisplay", createPlaceholder<24>);
    registerType (68, "DraggableFilterPanel", createPlaceholder<25>);
    registerType (69, "WavetableWaterfall", createPlaceholder<26>);
    registerType (70, "MPEPanel", createPlaceholder<27>);
    registerType (63, "AHDSRGraph", createPlaceholder<28>);
    registerType (66, "MarkdownPanel", createPlaceholder<29>);
    registerType (53, "MatrixPeakMeter", createPlaceholder<30>);
}

void FloatingTileContent::Factory::registerAllPanelTypes()
{
    registerLayoutPanelTypes();
    registerType (8, "Note", createPlaceholder<2>);
    registerType (33, "RLottieDevPanel", createPlaceholder<3>);
    registerType (42, "ExpansionEditBar", createPlaceholder<4>);
    registerType (46, "ImagePool", createPlaceholder<5>);
    registerType (50, "MidiFilePool", createPlaceholder<6>);
    registerType (47, "AudioFilePool", createPlaceholder<7>);
    registerType (49, "SampleMapPool", createPlaceholder<8>);
    registerFrontendPanelTypes();
    registerType (26, "InterfacePanel", create<InterfaceContentPanel>);
    registerType (61, "SampleMapBrowser", createPlaceholder<31>);
    registerType (16, "GlobalConnectorStreamingSampler", createPlaceholder<32>);
    registerType (27, "TableEditor", createPlaceholder<33>);
    registerType (28, "SliderPackEditor", createPlaceholder<34>);
}

} // namespace quor
