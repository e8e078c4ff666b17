#pragma once

#include "nodeflow/factory/NodeFactory.h"
#include "nodeflow/network/factory/LibraryFactory.h"
#include "nodeflow/network/routing/RoutingFactory.h"
