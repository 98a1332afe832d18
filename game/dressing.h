// What the character creator and the wardrobe share: the avatar they dress, the empty slot, their
// hover behaviour and the save that follows every choice.
#pragma once

#include "game/button.h"
#include "game/unit.h"

namespace dressing {

inline constexpr int kAvatar = 26;
inline constexpr int kEmptySlot = 102;
inline constexpr int kClick = 0;

// The models, tabs and items grow a little while hovered.
inline constexpr button::Values kHover{std::nullopt, std::nullopt, 1.05, 1.0};

// The current save file is written at once: game_save of the global `filename`, whose result the
// game ignores.
inline void SaveGame(CInstance* self, CInstance* other)
{
    VXRValue& filename = unit::Global(g_VAR_filename);
    VXRValue result;
    unit::Call(self, other, result, g_FUNC_game_save, filename);
}

// A pre-create that runs its parent's first.
struct PreCreate {
    unit::Frame frame;
    PreCreate(const char* name, CInstance* self, CInstance* other);
};

}  // namespace dressing
