#include "runner/game_globals.h"

#include "platform/memory_manager.h"
#include "runner/main_loop.h"
#include "room/room_lifecycle.h"

int32_t Score = 0;
bool Score_ShowCaption = true;
bool Score_ShowCaptionSet = false;
RefString* Score_Caption = nullptr;
int32_t Lives = -1;
bool Lives_ShowCaption = false;
RefString* Lives_Caption = nullptr;
double Health = 100.0;
bool Health_ShowCaption = false;
namespace {
// Made before the memory manager starts: a constant record that keeps a reference of its own, so
// releasing the caption never frees it.
RefString g_HealthText{"Health: ", 2, 8 | RefString::NOT_OWNED};
}  // namespace
RefString* Health_Caption = &g_HealthText;
bool Draw_Automatic = true;
// The frame loop counts it; defined here so that reading it does not bring in the loop.
int32_t Fps = 0;

namespace {

void Release(RefString*& caption)
{
    if (caption != nullptr) caption->dec();
    caption = nullptr;
}

}  // namespace

void FINALIZE_Run_Global()
{
    Release(Score_Caption);
    Release(Lives_Caption);
    Release(Health_Caption);
    MemoryManager::Free(Load_GameName);
    Load_GameName = nullptr;
}
