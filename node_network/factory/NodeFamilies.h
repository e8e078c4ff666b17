#pragma once

#include "nodeflow/factory/NodeFactory.h"
#include "node_network/factory/LibraryFactory.h"
#include "node_network/routing/RoutingFactory.h"
