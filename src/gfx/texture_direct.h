// Textures made from 32-bit bitmaps.
#pragma once

class CBitmap32;

// A new rgba8 texture with the bitmap's pixels; -1 without a valid, non-empty bitmap.
int GR_Texture_Create_Direct(CBitmap32* bitmap);

// The script name of a texture format ("surface_rgba8unorm" for 6); "surface_unknown" for others.
const char* GetSurfaceFormatName(int format);
