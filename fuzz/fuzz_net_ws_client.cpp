// The WebSocket client's frame reader over any bytes after a correct upgrade answer: messages lie
// within what arrived and nothing crashes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/websocket.h"
#include "platform/console.h"

namespace {

// A stream whose peer answers the upgrade correctly and then sends the fuzz bytes in pieces.
class FuzzStream final : public RawWebSocketClient::Stream {
public:
    // The payload excludes the selector byte, and chunk caps every later read, so the client meets
    // frames split at arbitrary points.
    FuzzStream(const uint8_t* data, size_t size, size_t chunk) : m_data(data), m_size(size), m_chunk(chunk) {}
    int ProcessConnection() override { return 1; }
    // Stays true while the upgrade answer is pending or fuzz bytes remain; the entry's loop stops
    // once it turns false.
    bool ReadWaiting() override { return !m_answer.empty() || m_at < m_size; }
    int Read(void* buffer, int size) override
    {
        auto* out = static_cast<uint8_t*>(buffer);
        // The upgrade answer is served first, in pieces no larger than the caller's buffer, and is
        // erased as it goes out.
        if (!m_answer.empty()) {
            const int n = std::min<int>(size, static_cast<int>(m_answer.size()));
            std::copy(m_answer.begin(), m_answer.begin() + n, out);
            m_answer.erase(0, static_cast<size_t>(n));
            return n;
        }
        // Each read is capped by the buffer, the chunk and what remains: with chunk 5 and 12 bytes
        // left, a 1024-byte read gets 5; once everything is fed it returns 0.
        const size_t n = std::min({static_cast<size_t>(size), m_chunk, m_size - m_at});
        std::copy(m_data + m_at, m_data + m_at + n, out);
        m_at += n;
        return static_cast<int>(n);
    }
    int Write(const void* data, int length) override
    {
        const std::string text(static_cast<const char*>(data), static_cast<size_t>(length));
        // The answer is built from the client's own request: 19 is the length of
        // "Sec-WebSocket-Key: ", and the value runs to the next CRLF. A write without that header
        // leaves the answer unchanged.
        const size_t key = text.find("Sec-WebSocket-Key: ");
        if (key != std::string::npos) {
            const std::string value = text.substr(key + 19, text.find("\r\n", key) - key - 19);
            m_answer = "HTTP/1.1 101 Switching Protocols\r\nSec-WebSocket-Accept: " + WebSocketUtil::AcceptKey(value) +
                       "\r\n\r\n";
        }
        // Every write reports full success, so the client never sees a short write.
        return length;
    }
    size_t Fed() const { return m_at; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_chunk;
    size_t m_at = 0;
    std::string m_answer;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    dbg_csol->m_silent = true;
    // Chunk size ranges over 1 to 128: a first byte of 200 gives 200 % 128 + 1 = 73.
    auto* stream = new FuzzStream(data + 1, size - 1, 1 + data[0] % 128);
    const WebSocketURL url("ws://fuzz/", WebSocketURL::ws);
    RawWebSocketClient client(0, url, stream, nullptr);
    // The stream always answers the key correctly, so a failed handshake is a fault in the client.
    if (client.ProcessConnection() != 1) std::abort();
    const uint8_t* message = nullptr;
    size_t length = 0;
    bool text = false;
    // The round cap bounds the work even if the client keeps the connection open without consuming
    // bytes.
    for (int rounds = 0; rounds < 10000 && !client.ConnectionClosed() && stream->ReadWaiting(); ++rounds) {
        while (client.ReceiveMessage(&message, &length, &text)) {
            // A message can never be longer than the whole input.
            if (length > size) std::abort();
            // Touching every byte through a volatile sum makes a sanitizer report any message that
            // points outside received data.
            volatile uint8_t sum = 0;
            for (size_t i = 0; i < length; ++i) sum = sum + message[i];
        }
    }
    return 0;
}
