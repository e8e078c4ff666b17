#pragma once

#include "components/floating_tiles/FloatingTileContent.h"
#include "components/widgets/RLottieDevComponent.h"

namespace quor
{

/** The panel "RLottieDevPanel": the Lottie development component, made with the main
    controller's Lottie manager and filling the whole panel. It has the common panel
    properties only, no fixed size, and the default title bar. Message thread only. */
class RLottieFloatingTile : public FloatingTileContent,
                            public juce::Component
{
public:
    explicit RLottieFloatingTile (FloatingTile* parent);

    static juce::Identifier getPanelId() { return "RLottieDevPanel"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }

    RLottieDevComponent& getDevComponent() noexcept { return devComponent; }

    void resized() override { devComponent.setBounds (getLocalBounds()); }

private:
    RLottieDevComponent devComponent;
};

} // namespace quor
