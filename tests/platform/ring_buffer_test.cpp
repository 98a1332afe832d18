// VXRingBuffer.
#include "platform/ring_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

// A ring of capacity n takes at most n - 1 bytes: here 7 go in, LengthFree drops to 0 and the
// eighth byte is refused.
TEST(VXRingBuffer, CapacityEightHoldsSeven)
{
    VXRingBuffer ring(8);
    EXPECT_EQ(ring.LengthUsed(), 0);
    EXPECT_EQ(ring.LengthFree(), 7);
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(ring.Write(bytes, 7), 7);
    // A full ring answers 0 at once instead of waiting.
    EXPECT_EQ(ring.Write(bytes + 7, 1), 0) << "an eighth byte does not fit";
    EXPECT_EQ(ring.LengthUsed(), 7);
    EXPECT_EQ(ring.LengthFree(), 0);
    uint8_t out[8] = {};
    // Asking for more than is stored gives only the 7 bytes waiting, in the order written.
    EXPECT_EQ(ring.Read(out, 8), 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(out[i], bytes[i]);
    EXPECT_EQ(ring.LengthUsed(), 0);
}

TEST(VXRingBuffer, OverlongWriteIsCut)
{
    VXRingBuffer ring(8);
    const uint8_t bytes[10] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    // A write longer than the free space is cut to the free space, here 7 of 10 bytes.
    EXPECT_EQ(ring.Write(bytes, 10), 7);
    uint8_t out[10] = {};
    EXPECT_EQ(ring.Read(out, 10), 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(out[i], bytes[i]);
}

TEST(VXRingBuffer, WriteAcrossTheEndWrapsAround)
{
    VXRingBuffer ring(8);
    uint8_t scratch[8];
    const uint8_t head[5] = {0, 0, 0, 0, 0};
    ASSERT_EQ(ring.Write(head, 5), 5);
    ASSERT_EQ(ring.Read(scratch, 5), 5);  // both positions at 5
    const uint8_t bytes[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    EXPECT_EQ(ring.Write(bytes, 6), 6);
    // 5 + 6 = 11 wraps to 3 in a storage of 8.
    EXPECT_EQ(ring.m_WritePos, 3);
    // Partly at the end, partly at the start of the storage.
    EXPECT_EQ(ring.m_pData[5], 'a');
    EXPECT_EQ(ring.m_pData[7], 'c');
    EXPECT_EQ(ring.m_pData[0], 'd');
    EXPECT_EQ(ring.m_pData[2], 'f');
    uint8_t out[6] = {};
    EXPECT_EQ(ring.Read(out, 6), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], bytes[i]);
    // The read position wraps the same way, to 3.
    EXPECT_EQ(ring.m_ReadPos, 3);
}

TEST(VXRingBuffer, PartialAndEmptyReads)
{
    VXRingBuffer ring(16);
    uint8_t out[16] = {};
    EXPECT_EQ(ring.Read(out, 4), 0) << "an empty ring gives nothing";
    const uint8_t bytes[3] = {7, 8, 9};
    ASSERT_EQ(ring.Write(bytes, 3), 3);
    EXPECT_EQ(ring.Read(out, 2), 2);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 8);
    EXPECT_EQ(ring.Read(out, 10), 1) << "only what waits";
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(ring.Read(out, 10), 0);
    // Zero-length writes and reads answer 0.
    EXPECT_EQ(ring.Write(bytes, 0), 0);
    EXPECT_EQ(ring.Read(out, 0), 0);
}

TEST(VXRingBuffer, ProducerAndConsumerThreads)
{
    // With 61 slots, writes of 1 to 40 bytes and reads of 1 to 64, the positions cross the end at
    // changing points.
    constexpr int kCapacity = 61;
    constexpr int kTotal = 400000;
    VXRingBuffer ring(kCapacity);
    std::atomic<bool> sizeViolation{false};
    // A deadline for both loops, so a stuck ring ends the test instead of hanging it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);

    std::thread producer([&] {
        uint8_t chunk[40];
        int sent = 0;
        uint32_t seed = 1;
        while (sent < kTotal && std::chrono::steady_clock::now() < deadline) {
            seed = seed * 1664525u + 1013904223u;
            int n = 1 + static_cast<int>((seed >> 16) % 40);
            if (n > kTotal - sent) n = kTotal - sent;
            // Each byte is its stream position modulo 251, which lets the consumer check order.
            for (int i = 0; i < n; ++i) chunk[i] = static_cast<uint8_t>((sent + i) % 251);
            int written = ring.Write(chunk, n);
            // Write must answer a count between 0 and the length it was given.
            if (written < 0 || written > n) sizeViolation = true;
            sent += written;
            // A full ring answers 0; yielding lets the consumer drain it.
            if (written == 0) std::this_thread::yield();
        }
    });

    int received = 0;
    bool inOrder = true;
    uint8_t buffer[64];
    uint32_t seed = 7;
    while (received < kTotal && std::chrono::steady_clock::now() < deadline) {
        int used = ring.LengthUsed();
        // Read while the producer writes, LengthUsed must stay between 0 and 60.
        if (used < 0 || used > kCapacity - 1) sizeViolation = true;
        seed = seed * 1664525u + 1013904223u;
        int want = 1 + static_cast<int>((seed >> 16) % 64);
        int got = ring.Read(buffer, want);
        if (got < 0 || got > want) sizeViolation = true;
        for (int i = 0; i < got; ++i) {
            // Compared with the expected stream position, so a lost, repeated or reordered byte
            // clears inOrder.
            if (buffer[i] != static_cast<uint8_t>((received + i) % 251)) inOrder = false;
        }
        received += got;
        if (got == 0) std::this_thread::yield();
    }
    producer.join();
    EXPECT_EQ(received, kTotal);
    EXPECT_TRUE(inOrder);
    EXPECT_FALSE(sizeViolation.load());
    // Everything written was read, so the ring ends empty.
    EXPECT_EQ(ring.LengthUsed(), 0);
}
