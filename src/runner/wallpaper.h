// The live-wallpaper configuration and, with "-wallpaper", the TCP link to the host program on
// this machine: u32 little-endian byte counts each followed by that much JSON text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RValue;
class CInstance;
class vxSocket;

namespace Wallpaper {

constexpr int kBufferSize = 65536;
// The most JSON text one message may carry: the send buffer holds the length word too.
constexpr int kMaxSendText = kBufferSize - 3;

class NetworkManager {
public:
    static NetworkManager* Create();
    ~NetworkManager();

    void InitSocket();
    // Writes the length and the text in one write; -1 without a connection or for a text too long.
    int Send(const char* data, int length);
    void SendPing();
    // Pings when due, then reads what the host sent and handles each whole message.
    void Process();
    void HandleMessage(const char* text);

    vxSocket* m_socket = nullptr;
    std::vector<uint8_t> m_pending;  // bytes of messages not yet complete
    int64_t m_lastPing = 0;
    std::string m_host = "127.0.0.1";
    int m_port = 38183;
    int64_t m_pingInterval = 10000000;
};

extern NetworkManager* manager;
void InitNetworkManager();
NetworkManager* GetNetworkManager();
// Closes the link and forgets the manager.
void FreeNetworkManager();

// Merges a struct of values into the current values and fires other-event 79.
void WallpaperUpdateConfig(RValue* value);
void WallpaperUpdateConfig(const char* json);
void WallpaperResetConfig();
void WallpaperSendCurrentConfigDefinition();
void WallpaperSendCurrentConfig();
// The struct of current values, or null before the first definition.
RValue* CurrentValues();
// Forgets the definition and the values.
void ClearConfig();

// Binds the read-only built-in variable "wallpaper_config".
void InitWallpaperVariables();

}  // namespace Wallpaper

void wallpaper_update_config(const char* json);
void wallpaper_reset_config();

void F_WallpaperSetConfig(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
