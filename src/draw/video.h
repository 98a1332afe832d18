// One video at a time, decoded and timed by the media framework, its sound played by it at the
// video's volume. The game fetches frames itself: video_draw copies the current picture into a
// buffer and from there into a surface of the video's size. Start and end of playback arrive as
// asynchronous event 70 with "type" "video_start" or "video_end".
#pragma once

struct RValue;
class CInstance;

// Playback states as video_get_status reports them.
enum VideoStatus : int {
    VIDEO_CLOSED = 0,
    VIDEO_OPENING = 1,
    VIDEO_PLAYING = 2,
    VIDEO_PAUSED_OR_RESUMED = 3,
};

// The path is looked for in the bundle, in the bundle's "games/", in the working directory and
// as given, in that order.
void VXVideoOpen(const char* path);
void VXVideoClose();
// Copies the newest picture not yet taken into dest as width x height RGBA rows; false when there
// is none (or no video, or the picture is of another size).
bool VXVideoDraw(unsigned char* dest, int width, int height);
double VXVideoW();
double VXVideoH();
// -2 while no pictures come (not yet started, ended, failed), 0 while they do.
double VXVideoStatus();
void VXVideoPause();
void VXVideoResume();
void VXVideoEnableLoop(double loop);
void VXVideoSeekTo(double ms);
double VXVideoGetDuration();
double VXVideoGetPosition();
int VXVideoGetStatus();
bool VXVideoIsLooping();
double VXVideoGetVolume();
void VXVideoSetVolume(double volume);
// Reads what the framework reported since the last call (ready, end, failure) and acts on it;
// the frame's step calls it, and so does every video built-in.
void VXVideoPoll();

#define VX_VIDEO_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
VX_VIDEO_BUILTIN(F_VideoOpen);
VX_VIDEO_BUILTIN(F_VideoClose);
VX_VIDEO_BUILTIN(F_VideoDraw);
VX_VIDEO_BUILTIN(F_VideoSetVolume);
VX_VIDEO_BUILTIN(F_VideoPause);
VX_VIDEO_BUILTIN(F_VideoResume);
VX_VIDEO_BUILTIN(F_VideoEnableLoop);
VX_VIDEO_BUILTIN(F_VideoSeekTo);
VX_VIDEO_BUILTIN(F_VideoGetDuration);
VX_VIDEO_BUILTIN(F_VideoGetPosition);
VX_VIDEO_BUILTIN(F_VideoGetStatus);
VX_VIDEO_BUILTIN(F_VideoGetFormat);
VX_VIDEO_BUILTIN(F_VideoIsLooping);
VX_VIDEO_BUILTIN(F_VideoGetVolume);
#undef VX_VIDEO_BUILTIN
