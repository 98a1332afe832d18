// The rollback_* built-in functions (Part 21.110); only their registration is built so far.
#pragma once

namespace Rollback {
// Registers the 20 rollback_* built-ins.
void InitMultiplayerFunctions();
}  // namespace Rollback
