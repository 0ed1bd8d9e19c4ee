#pragma once
// Saved keys of the player's own options, which the game adds beside its progress ("opt." and a name, so
// that none can be one of the progress keys). The table is the platform's (platform/option_keys.h): the
// window reads most of them; the game's code names them through this header.
#include "platform/option_keys.h"

using OptionKeys = cf::OptionKeys;
