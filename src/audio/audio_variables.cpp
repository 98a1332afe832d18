/*
 * Registers the read-only audio_bus_main built-in variable, which reads the mixer's main bus.
 */
#include "audio/audio_variables.h"

#include "audio/audio_bus.h"
#include "script/builtin_variable_rows.h"

namespace {

// Read-only; undefined while there is no mixer (audio off).
bool GV_AudioBusMain(CInstance*, int, RValue* out)
{
    AudioBus* bus = g_pAudioMixer != nullptr ? g_pAudioMixer.load()->GetMainBus() : nullptr;
    if (bus == nullptr) BuiltinRow::SetKind(out, VALUE_UNDEFINED, 0);
    else BuiltinRow::SetKind(out, VALUE_OBJECT, reinterpret_cast<int64_t>(bus));
    return true;
}

}  // namespace

void InitAudioVariables()
{
    // The null setter makes the variable read-only.
    Variable_BuiltIn_Add("audio_bus_main", GV_AudioBusMain, nullptr, false);
}
