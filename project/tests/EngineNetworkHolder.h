#pragma once

// A network holder inside the product's engine, outside any processor, for the tests of the
// product's networks.

#include "core/main_controller/MainController.h"
#include "node_network/core/NetworkHolder.h"

namespace project_test
{
struct EngineNetworkHolder : public nodeflow::NetworkHolder
{
    explicit EngineNetworkHolder (quor::MainController& m) : mc (m) {}
    ~EngineNetworkHolder() override { clearAllNetworks(); }
    quor::MainController* getMainControllerForNetworks() const override { return &mc; }
    quor::MainController& mc;
};
} // namespace project_test
