/*
 * Fills the panel factory with the known panel types, each as a number, a name and a function that
 * makes the panel. The types come in groups: layout tiles, front-end panels, the full set, which
 * includes the first two groups, and a development group that is registered by its own call. A
 * type whose function is null here is still registered under its number and name, so the front end
 * can supply the function later. The numbers are given explicitly and do not follow the order of
 * the calls.
 */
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

// Each instantiation is a plain function with the signature the factory stores, so a panel class
// needs no factory code, just a constructor that takes the parent tile. The new object is returned
// as a raw pointer, and the caller has to take ownership.
template <class T>
FloatingTileContent* create (FloatingTile* parent)
{
    return new T (parent);
}

// The panels that show modules of the module library: the front end sets their create
// functions (setCreateFunctionOfHigherArea); until it does, the type makes an empty panel.
constexpr FloatingTileContent::Factory::CreateFunction builtByTheFrontEnd = nullptr;

} // namespace

void FloatingTileContent::Factory::registerLayoutPanelTypes()
{
    registerType (2, "Spacer", create<SpacerPanel>);
    registerType (3, "VisibilityToggleBar", create<VisibilityToggleBar>);
    registerType (5, "HorizontalTile", create<HorizontalTile>);
    registerType (6, "VerticalTile", create<VerticalTile>);
    registerType (7, "Tabs", create<FloatingTabComponent>);
}

// The layout tiles are not part of this group. A caller that wants "Tabs" or "Spacer" beside these
// panels has to call registerLayoutPanelTypes too.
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
    // This entry and the five after it reserve number and name with a null function; their panel
    // classes are not named here, so this code does not depend on them.
    registerType (30, "AudioAnalyser", builtByTheFrontEnd);
    registerType (62, "Waveform", builtByTheFrontEnd);
    registerType (67, "FilterDisplay", builtByTheFrontEnd);
    registerType (68, "DraggableFilterPanel", builtByTheFrontEnd);
    registerType (69, "WavetableWaterfall", builtByTheFrontEnd);
    registerType (70, "MPEPanel", builtByTheFrontEnd);
    registerType (63, "AHDSRGraph", builtByTheFrontEnd);
    registerType (66, "MarkdownPanel", create<MarkdownPreviewPanel>);
    registerType (53, "MatrixPeakMeter", create<MatrixPeakMeter>);
}

// Calls both other groups, so a new layout or front-end type belongs in its group and reaches the
// full set from there. Adding it here as well would register it twice.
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
    registerType (16, "GlobalConnectorStreamingSampler", builtByTheFrontEnd);
    registerType (27, "TableEditor", create<TableEditorPanel>);
    registerType (28, "SliderPackEditor", create<SliderPackPanel>);
}

// Kept out of registerAllPanelTypes, so the Markdown editor is available just where this is called
// in addition.
void FloatingTileContent::Factory::registerDevelopmentPanelTypes()
{
    registerType (71, "Markdown Editor", create<MarkdownEditorPanel>);
}

} // namespace quor
