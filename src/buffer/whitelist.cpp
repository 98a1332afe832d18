#include "buffer/whitelist.h"

#include "value/ref_string.h"

VXWhitelistFilename* g_pLoadWhitelist = nullptr;
VXWhitelistFilename* g_pSaveWhitelist = nullptr;

void AddToWhiteList(VXWhitelistFilename** list, const char* path, bool isDirectory)
{
    if (list == nullptr || path == nullptr) return;
    *list = new VXWhitelistFilename{*list, VXStrDup(path), isDirectory};
}
