// Built-ins that ask the player: message, question, text and login dialogs (modal and
// asynchronous) and the file dialogs.
#pragma once

#include "value/rvalue.h"

class CInstance;

#define VX_DIALOG_NATIVE(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
VX_DIALOG_NATIVE(F_ShowMessage)
VX_DIALOG_NATIVE(F_ShowMessageASync)
VX_DIALOG_NATIVE(F_ShowQuestion)
VX_DIALOG_NATIVE(F_ShowQuestionASync)
VX_DIALOG_NATIVE(F_ShowError)
VX_DIALOG_NATIVE(F_ShowInfo)
VX_DIALOG_NATIVE(F_LoadInfo)
VX_DIALOG_NATIVE(F_GetString)
VX_DIALOG_NATIVE(F_GetStringAsync)
VX_DIALOG_NATIVE(F_GetInteger)
VX_DIALOG_NATIVE(F_GetIntegerAsync)
VX_DIALOG_NATIVE(F_GetLoginAsync)
VX_DIALOG_NATIVE(F_GetOpenFileName)
VX_DIALOG_NATIVE(F_GetSaveFileName)
VX_DIALOG_NATIVE(F_GetOpenFileNameExt)
VX_DIALOG_NATIVE(F_GetSaveFileNameExt)
#undef VX_DIALOG_NATIVE
