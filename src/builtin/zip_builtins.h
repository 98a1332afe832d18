// The zip built-ins: unpacking archives into the save area at once or in the background, and
// building new archives from files in the background. Background work ends in one save/load
// event (72) whose map holds "id" and "status" (0, or -1 on failure).
#pragma once

class CInstance;
struct RValue;

#define ZIP_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
ZIP_BUILTIN(F_ZipUnzip);
ZIP_BUILTIN(F_ZipUnzipAsync);
ZIP_BUILTIN(F_ZipCreate);
ZIP_BUILTIN(F_ZipAddFile);
ZIP_BUILTIN(F_ZipSave);
#undef ZIP_BUILTIN

// Loads the archive (save area, then bundle) and unpacks it into the save-area folder in the
// background; the request id, which the event carries, or -1.
int Command_Unzip_Async(const char* archive, const char* destination);
