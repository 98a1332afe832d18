// Paths outside the save area that the game may open anyway: files the player chose in a file
// dialog (and entries native extensions add).
#pragma once

struct VXWhitelistFilename {
    VXWhitelistFilename* m_pNext;
    char* m_pPath;  // owned copy
    bool m_bIsDirectory;
};

extern VXWhitelistFilename* g_pLoadWhitelist;
extern VXWhitelistFilename* g_pSaveWhitelist;

// Puts a new entry at the head of the list; entries live until the process ends.
void AddToWhiteList(VXWhitelistFilename** list, const char* path, bool isDirectory);

// A directory entry that is a prefix of the path, or a file entry equal to it ignoring case.
bool IsFilenameInWhiteList(const VXWhitelistFilename* list, const char* path);
// A directory entry that is a prefix of the path.
bool IsDirectoryInWhitelist(const VXWhitelistFilename* list, const char* path);
