// The rollback_* built-in functions; only their registration is built so far.
#pragma once

namespace Rollback {
// Registers the 20 rollback_* built-ins.
void InitMultiplayerFunctions();
}  // namespace Rollback
