#pragma once

// The actions bed is in tests/support. This header is kept for the tests that still include it
// by its old place; they include "ActionsBed.h" once they are moved over, and it goes.
#include "../support/ActionsBed.h"
