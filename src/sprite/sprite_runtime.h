// The sprite table's run-time side: sprites added from files and downloads, replaced, copied and
// assigned. New slots are named "__newsprite<index>".
#pragma once

struct HTTP_REQ_CONTEXT;

// Marks the running room's instances that show a sprite for a box update; the instances stand
// above sprites and install it at start-up.
using SpriteInstancesDirty = void (*)(int sprite);
void Sprite_SetInstancesDirtyHook(SpriteInstancesDirty hook);

// A file (save area, then bundle) or an "http://" / "https://" URL into a new slot; its index, or
// -1 (the slot given back) for a null path, a file found nowhere or one that does not decode. A
// URL answers at once with an empty sprite; asynchronous event 60 follows ("filename", "id",
// "http_status", "status"), and with placeholder a failed download leaves a disc in the draw colour.
int Sprite_Add(const char* path, int frames, bool precise, bool removeBackground, bool smooth, bool preload,
               int xorig, int yorig, bool placeholder);
// Reloads an index (an empty slot gets a sprite). The load's result for a file; false for a URL,
// whose image follows, and outside the table.
bool Sprite_Replace(int index, const char* path, int frames, bool precise, bool removeBackground, bool smooth,
                    bool preload, int xorig, int yorig);
// A copy in a new slot with bitmaps, textures and entries of its own; -1 for no sprite.
int Sprite_Duplicate(int index);
// False unless the source holds a sprite and the destination lies inside the table.
bool Sprite_Assign(int destination, int source);
// Gives the slot's sprite a 64 x 64 disc in the draw colour; -1 when no surface could be drawn on.
int Sprite_CreatePlaceholder(int index);

// Completions of a download started by Sprite_Add, for the request queue and for extensions.
int ASYNCFunc_SpriteAdd(HTTP_REQ_CONTEXT* request, void* userData, int* mapOut);
int ASYNCFunc_SpriteAddOrCreatePlaceholder(HTTP_REQ_CONTEXT* request, void* userData, int* mapOut);
void ASYNCFunc_SpriteCleanup(HTTP_REQ_CONTEXT* request);
// An empty sprite slot (its index in *index) and the load record that ASYNCFunc_SpriteAdd and
// ASYNCFunc_SpriteCleanup take, for a native extension's own HTTP request.
void* CreateSpriteAsync(int* index, int xorig, int yorig, int frames, int options);
