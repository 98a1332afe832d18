// Native extension packages: the lookups the function table makes of them.
#pragma once

// The id of the extension function with that name, searching the packages in order, or -1.
int Extension_Function_GetId(const char* name);
// The argument count of extension function id, or -100 when no package has it.
int Extension_Function_GetArguments(int id);
