#pragma once

#include "components/floating_tiles/FloatingTileContent.h"
#include "components/widgets/CustomKeyboard.h"
#include "core/main_controller/automation/MPEData.h"

#include <atomic>

namespace quor
{

/** The panel "Keyboard": the on-screen keyboard of the main controller, configured by 14
    options after the seven common ones ("CustomGraphics", "KeyWidth", "LowKey", "HiKey",
    "BlackKeyRatio", "DefaultAppearance", "DisplayOctaveNumber", "ToggleMode",
    "MidiChannel", "MPEKeyboard", "MPEStartChannel", "MPEEndChannel", "UseVectorGraphics",
    "UseFlatStyle"). With "DefaultAppearance" on (the default) the keyboard is at most 868
    pixels wide and 72 high, centred, and the panel reports a fixed height of 72; otherwise
    it fills the panel. The panel itself lets clicks through; its keyboard takes them.

    Numbers from outside JSON are read as finite numbers within +-100000 (else the option's
    default), so no key range, width or channel can take the keyboard outside its limits.

    The MPE zone is kept as (start, max (start, end)). The keyboard is an MPEKeyboard while
    "MPEKeyboard" is on and MPE is switched on in the main controller, else a CustomKeyboard;
    a keyboard of the wrong kind is replaced (never turned into the other) when the options
    are applied: on a restore, and after an MPE switch once a layout was restored. An MPE
    keyboard takes the panel's four colours and the MPE zone as its channel range. The flag
    starts as the controller's MPE state when the panel is made.

    Thread contract: message thread, except mpeEnabledChanged, which runs on the thread that
    switches MPE: it only stores the flag (atomic) and triggers the asynchronous updater, so
    the keyboard is replaced on the message thread.
*/
class MidiKeyboardPanel : public juce::Component,
                          public FloatingTileContent,
                          public ComponentWithKeyboard,
                          public MPEData::Listener
{
public:
    enum SpecialPanelIds
    {
        CustomGraphics = FloatingTileContent::numPropertyIds,
        KeyWidth,
        LowKey,
        HiKey,
        BlackKeyRatio,
        DefaultAppearance,
        DisplayOctaveNumber,
        ToggleMode,
        MidiChannel,
        MPEKeyboard,
        MPEStartChannel,
        MPEEndChannel,
        UseVectorGraphics,
        UseFlatStyle,
        numSpecialPanelIds
    };

    static constexpr int defaultWidth = 868;
    static constexpr int defaultHeight = 72;

    explicit MidiKeyboardPanel (FloatingTile* parent);
    ~MidiKeyboardPanel() override;

    static juce::Identifier getPanelId() { return "Keyboard"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
    bool wantsTitleBar() const override { return false; }
    int getFixedHeight() const override { return defaultAppearance ? defaultHeight : 0; }

    juce::var toDynamicObject() const override;
    int fromDynamicObject (const juce::var& object) override;
    juce::var getDefaultProperty (int index) const override;
    int getNumDefaultableProperties() const override { return numSpecialPanelIds; }
    juce::Identifier getDefaultablePropertyId (int index) const override;

    KeyboardBase* getKeyboard() const override { return keyboard.get(); }
    CustomKeyboard* getCustomKeyboard() const { return dynamic_cast<CustomKeyboard*> (keyboard.get()); }

    bool isUsingDefaultAppearance() const noexcept { return defaultAppearance; }
    juce::Range<int> getMpeZone() const noexcept { return { mpeStartChannel, mpeEndChannel }; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    // MPEData::Listener
    void mpeEnabledChanged (bool enabled) override;
    void modulatorConnectionChanged (MPEData::Modulator*, bool) override {}
    void mpeDataRestored() override {}

    /** True while an MPE change waits for the updater. */
    bool isUpdatePending() const { return updater.isUpdatePending(); }

private:
    /** Applies the stored options again after an MPE switch (message thread). */
    struct Updater : public juce::AsyncUpdater
    {
        explicit Updater (MidiKeyboardPanel& p) : panel (p) {}
        void handleAsyncUpdate() override;
        MidiKeyboardPanel& panel;
    };

    void applyOptions (const juce::var& object);
    /** Replaces the keyboard when it is not of the kind the two flags want. */
    void makeKeyboardOfWantedKind();
    MPEData* getMPEData() const;

    Updater updater { *this };
    juce::var restoredObject;
    std::atomic<bool> mpeEnabled { false };
    bool mpeKeyboardWanted = false;
    bool defaultAppearance = true;
    std::unique_ptr<KeyboardBase> keyboard;
    int mpeStartChannel = 2;
    int mpeEndChannel = 16;
};

} // namespace quor
