// The debug overlay's windows: the console log, the frame-time plots of the timing blocks and the
// audio mixer's buffers with the playing sources. Each window is tied to bits of the overlay's
// display flags, so the flags and the window's open state follow each other.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <mutex>

// A ring of at most maxSize points: appends until full, then overwrites the oldest.
struct ScrollingBuffer {
    explicit ScrollingBuffer(int maxSize = 2000);
    void AddPoint(float x, float y);
    void Erase();

    int MaxSize;
    int Offset = 0;
    ImVector<ImVec2> Data;
};

class QSDebugWindowBase {
public:
    QSDebugWindowBase(const char* name, uint32_t mask);
    // Not deleted through the base: the windows live until the process ends.
    virtual void BeginRender();
    virtual void Render() = 0;
    virtual void EndRender();

    QSDebugWindowBase* m_pNext = nullptr;
    char* m_pName;
    bool m_open = false;
    uint32_t m_mask;

protected:
    ~QSDebugWindowBase() = default;
};

class QSLogWindow final : public QSDebugWindowBase {
public:
    QSLogWindow() : QSDebugWindowBase("Log", 0) {}
    void Render() override;
    bool m_scrollToBottom = true;
};

class QSFPSWindow final : public QSDebugWindowBase {
public:
    QSFPSWindow() : QSDebugWindowBase("FPS", 0x40000002u) {}
    void Render() override;

    ScrollingBuffer* m_pSeries = nullptr;
    int m_numSeries = 0;
    double m_yTop = 0.0;
    float m_time = 0.0f;
    float m_history = 10.0f;
    bool m_stacked = false;
    int m_skip = 5;
    int m_fpsColormap = -1;
    int m_barColormap = -1;
};

class QSAudioWindow final : public QSDebugWindowBase {
public:
    QSAudioWindow() : QSDebugWindowBase("Audio", 0x40000010u) {}
    void Render() override;

    static int ms_channel;
    static float ms_minValue, ms_maxValue;
};

// The windows in list order (FPS, Log, Audio); null until the overlay starts.
extern QSDebugWindowBase* g_pDebugWindows;
// Every line the consoles print once the overlay has started; any thread may print, so the log is
// touched under g_ImGuiTextBuffLock.
extern ImGuiTextBuffer g_ImGuiTextBuff;
extern std::mutex g_ImGuiTextBuffLock;

// The sample of QSAudioWindow::ms_channel in frame i of a mix block (f32 or s16 samples, else
// 0); widens the window's value range.
ImVec2 MyDataGetter(int i, const void* block, int channels, int bytesPerSample);
