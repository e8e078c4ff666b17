/*
 * Looks up the Lottie manager through the already constructed FloatingTileContent base and passes
 * it, or null without a main controller, to the development component.
 */
#include "components/panels/RLottieFloatingTile.h"

#include "core/main_controller/MainController.h"

namespace quor
{

namespace
{
RLottieManager* managerOf (FloatingTileContent& panel)
{
    auto* mc = panel.getMainController();
    return mc != nullptr ? mc->getRLottieManager() : nullptr;
}
} // namespace

RLottieFloatingTile::RLottieFloatingTile (FloatingTile* parent)
    : FloatingTileContent (parent),
      devComponent (managerOf (*this))
{
    addAndMakeVisible (devComponent);
}

} // namespace quor
