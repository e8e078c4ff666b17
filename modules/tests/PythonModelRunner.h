#pragma once

// The modules' models run through the shared python runner.
#include "quor_test/PythonModel.h"
