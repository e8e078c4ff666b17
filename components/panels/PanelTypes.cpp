#include "components/floating_tiles/FloatingTabComponent.h"
#include "components/floating_tiles/FloatingTileContainer.h"
#include "components/panels/ComplexDataEditorPanels.h"
#include "components/panels/ConnectionTablePanels.h"
#include "components/panels/EmptyComponent.h"
#include "components/panels/ExpansionEditBar.h"
#include "components/panels/AboutPagePanel.h"
#include "components/panels/InterfaceContentPanel.h"
#include "components/panels/MarkdownPreviewPanel.h"
#include "components/panels/MatrixPeakMeter.h"
#include "components/panels/MidiKeyboardPanel.h"
#include "components/panels/StatusPanels.h"
#include "components/panels/VisibilityToggleBar.h"
#include "components/panels/MidiOverlayPanel.h"
#include "components/panels/PresetBrowserPanel.h"
#include "components/panels/RLottieFloatingTile.h"
#include "components/panels/SampleMapBrowser.h"
#include "components/settings/CustomSettingsWindowPanel.h"
#include "components/settings/MidiPanels.h"
#include "components/markdown/MarkdownEditorPanel.h"
#include "components/panels/ExternalFileTable.h"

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
    { { "RLottieDevPanel", true, 0, 0 }, { keep, keep, keep, keep, keep } },                                            // 3 (unused: RLottieFloatingTile)
    { { "ExpansionEditBar", true, 0, 28 }, { keep, keep, keep, keep, keep } },                                          // 4 (unused: ExpansionEditBar)
    { { "ImagePool", true, 0, 0 }, { keep, keep, keep, keep, keep } },                                                  // 5 (unused: ExternalFileTableBase)
    { { "MidiFilePool", true, 0, 0 }, { keep, keep, keep, keep, keep } },                                               // 6 (unused: ExternalFileTableBase)
    { { "AudioFilePool", true, 0, 0 }, { keep, keep, keep, keep, keep } },                                              // 7 (unused: ExternalFileTableBase)
    { { "SampleMapPool", true, 0, 0 }, { keep, keep, keep, keep, keep } },                                              // 8 (unused: ExternalFileTableBase)
    { { "AboutPagePanel", true, 0, 0 }, { 0xff000000, 0xffffffff, 0xffffffff, keep, keep } },                           // 9
    { { "Keyboard", false, 0, 72 }, { keep, keep, keep, keep, keep } },                                                 // 10
    { { "PerformanceLabel", false, 0, 0 }, { keep, keep, keep, keep, keep } },                                          // 11
    { { "ActivityLed", true, 0, 0 }, { keep, keep, keep, keep, keep } },                                                // 12
    { { "TooltipPanel", false, 0, 30 }, { 0xff383838, 0xccffffff, 0x33ffffff, keep, keep } },                           // 13
    { { "MidiLearnPanel", true, 0, 0 }, { 0x00000000, 0x80ffffff, 0x80ffffff, 0x80ffffff, 0x80ffffff } },               // 14 (unused: MidiLearnPanel)
    { { "FrontendMacroPanel", true, 0, 0 }, { 0x00000000, 0x80ffffff, 0x80ffffff, 0x80ffffff, 0x80ffffff } },           // 15 (unused: FrontendMacroPanel)
    { { "Plotter", true, 0, 0 }, { 0x00000000, 0xffffffff, 0x88ffffff, 0x44ffffff, 0x00ffffff } },                      // 16 (unused: PlotterPanel)
    { { "AudioAnalyser", true, 0, 0 }, { 0xff333333, keep, 0xff888888, 0xff444444, keep } },                            // 17
    { { "Waveform", true, 0, 0 }, { 0x00000000, keep, 0xffffffff, 0x80ffffff, keep } },                                 // 18
    { { "FilterDisplay", true, 0, 0 }, { 0xff333333, 0xffffffff, 0xffffffff, 0x80ffffff, 0x33ffffff } },                // 19
    { { "DraggableFilterPanel", true, 0, 0 }, { 0x00000000, 0xffffffff, 0x80ffffff, 0x33000000, keep } },               // 20
    { { "WavetableWaterfall", true, 0, 0 }, { 0xff222222, 0x80ffffff, 0xffffffff, 0x0dffffff, keep } },                 // 21
    { { "MPEPanel", true, 0, 0 }, { keep, keep, keep, keep, keep } },                                                   // 22
    { { "AHDSRGraph", true, 0, 0 }, { 0x00000000, keep, 0x1affffff, 0x80ffffff, 0x0dffffff } },                         // 23
    { { "MarkdownPanel", true, 0, 0 }, { 0x00000000, 0xffffffff, 0xff90ffb1, 0xff708090, 0xff222222 } },                // 24 (unused: MarkdownPreviewPanel)
    { { "MatrixPeakMeter", true, 0, 0 }, { 0xff000000, 0xffffffff, 0xff555555, 0xff222222, keep } },                   // 25
    { { "SampleMapBrowser", true, 0, 0 }, { keep, keep, keep, keep, keep } },                                           // 26 (unused: SampleMapBrowser)
    { { "GlobalConnectorStreamingSampler", false, 0, 18 }, { keep, keep, keep, keep, keep } },                          // 27
    { { "TableEditor", true, 0, 0 }, { keep, keep, keep, keep, keep } },                                                // 28 (unused: TableEditorPanel)
    { { "SliderPackEditor", true, 0, 0 }, { keep, keep, keep, keep, keep } },                                           // 29 (unused: SliderPackPanel)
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
    registerType (3, "VisibilityToggleBar", create<VisibilityToggleBar>);
    registerType (5, "HorizontalTile", create<HorizontalTile>);
    registerType (6, "VerticalTile", create<VerticalTile>);
    registerType (7, "Tabs", create<FloatingTabComponent>);
}

void FloatingTileContent::Factory::registerFrontendPanelTypes()
{
    registerType (1, "Empty", create<EmptyComponent>);
    registerType (15, "PresetBrowser", create<PresetBrowserPanel>);
    registerType (60, "AboutPagePanel", create<AboutPagePanel>);
    registerType (12, "Keyboard", create<MidiKeyboardPanel>);
    registerType (51, "PerformanceLabel", create<PerformanceLabelPanel>);
    registerType (13, "MidiOverlayPanel", create<MidiOverlayPanel>);
    registerType (52, "ActivityLed", create<ActivityLedPanel>);
    registerType (56, "CustomSettings", create<CustomSettingsWindowPanel>);
    registerType (58, "MidiSources", create<MidiSourcePanel>);
    registerType (59, "MidiChannelList", create<MidiChannelPanel>);
    registerType (57, "TooltipPanel", create<TooltipPanel>);
    registerType (11, "MidiLearnPanel", create<MidiLearnPanel>);
    registerType (14, "FrontendMacroPanel", create<FrontendMacroPanel>);
    registerType (29, "Plotter", create<PlotterPanel>);
    registerType (30, "AudioAnalyser", createPlaceholder<17>);
    registerType (62, "Waveform", createPlaceholder<18>);
    registerType (67, "FilterDisplay", createPlaceholder<19>);
    registerType (68, "DraggableFilterPanel", createPlaceholder<20>);
    registerType (69, "WavetableWaterfall", createPlaceholder<21>);
    registerType (70, "MPEPanel", createPlaceholder<22>);
    registerType (63, "AHDSRGraph", createPlaceholder<23>);
    registerType (66, "MarkdownPanel", create<MarkdownPreviewPanel>);
    registerType (53, "MatrixPeakMeter", create<MatrixPeakMeter>);
}

void FloatingTileContent::Factory::registerAllPanelTypes()
{
    registerLayoutPanelTypes();
    registerType (8, "Note", create<Note>);
    registerType (33, "RLottieDevPanel", create<RLottieFloatingTile>);
    registerType (42, "ExpansionEditBar", create<ExpansionEditBar>);
    registerType (46, "ImagePool", create<ImagePoolTable>);
    registerType (50, "MidiFilePool", create<MidiFilePoolTable>);
    registerType (47, "AudioFilePool", create<AudioFilePoolTable>);
    registerType (49, "SampleMapPool", create<SampleMapPoolTable>);
    registerFrontendPanelTypes();
    registerType (26, "InterfacePanel", create<InterfaceContentPanel>);
    registerType (61, "SampleMapBrowser", create<SampleMapBrowser>);
    registerType (16, "GlobalConnectorStreamingSampler", createPlaceholder<27>);
    registerType (27, "TableEditor", create<TableEditorPanel>);
    registerType (28, "SliderPackEditor", create<SliderPackPanel>);
}

void FloatingTileContent::Factory::registerDevelopmentPanelTypes()
{
    registerType (71, "Markdown Editor", create<MarkdownEditorPanel>);
}

} // namespace quor
