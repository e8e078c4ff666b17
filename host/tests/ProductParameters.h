#pragma once

// The acceptance tests read the product's parameter table from the project's own tests.
#include "project/tests/ProductParameterTable.h"

namespace acceptance
{
using product_test::ProductParameter;
using product_test::productParameter;
using product_test::productParameters;
} // namespace acceptance
