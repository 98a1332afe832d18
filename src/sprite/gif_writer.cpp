/*
 * Records animated GIFs into growable buffers for script builtins. gif_open takes a free slot in a
 * table of open files and starts a giflib encoder, whose writes go through WriteGif into the
 * slot's buffer. gif_add_surface copies a window of an RGBA surface and maps it to 256 colours,
 * either through the fixed 3-3-2 palette or through a NeuQuant network trained on that frame
 * alone. It then appends the result as a saved image with its own colour map, loop extension and
 * delay. gif_save and gif_save_buffer call Finish, which encodes every frame in one pass, frees
 * them and empties the slot for reuse.
 */
#include "sprite/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "buffer/buffer.h"
#include "buffer/buffer_manager.h"
#include "draw/surface.h"
#include "gfx/texture_direct.h"
#include "image/bitmap.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "script/arg_getters.h"
#include "script/result.h"

namespace {

// ---- The learned palette: a self-organising network of 256 colours ----

constexpr int kNetSize = 256;
// Entries 0 to 2 are never trained, because Contest starts its search at 3 and MoveNeighbours
// stops above 2. Black, white and the first sampled colour therefore stay exact.
constexpr int kReserved = 3;  // black, white, background
constexpr int kCycles = 100;
// One pixel in 30 is sampled, so 30000 pixels give 1000 samples.
constexpr int kSampling = 30;
constexpr int kRadiusBiasShift = 6;
// Radii carry 6 fractional bits, so 32 << 6 is a radius of 32 neurons.
constexpr int kInitRadius = 32 << kRadiusBiasShift;
constexpr int kRadiusDec = 30;
// The learning rate is fixed-point with 10 fractional bits; Learn divides by this value, which
// gives a move factor of 1 at the start.
constexpr int kInitAlpha = 1 << 10;
// Each contest decays every frequency by 1/1024 and gives the plainly nearest neuron 1/1024 back.
constexpr double kBeta = 1.0 / 1024.0;
constexpr double kBetaGamma = 1.0;

// Trains 253 free neurons toward sampled pixels, then sorts them into a green-ordered map for
// nearest-colour lookups. Learn must run before Build, and Build before Search. Channels are held
// as doubles in blue, green, red order.
class NeuQuant {
public:
    NeuQuant(const uint8_t* rgba, int count) : m_pixels(rgba), m_count(count)
    {
        // Black, white and (until the first sample) black for the background.
        Set(0, 0, 0, 0);
        Set(1, 255, 255, 255);
        Set(2, 0, 0, 0);
        // The free neurons start as an even grey ramp: neuron 3 is black and the last is about
        // 254.
        for (int i = 0; i < kNetSize - kReserved; ++i) {
            const double grey = i * 255.0 / (kNetSize - kReserved);
            Set(kReserved + i, grey, grey, grey);
        }
        // Every neuron starts with an equal frequency and no bias.
        std::fill(std::begin(m_freq), std::end(m_freq), 1.0 / kNetSize);
        std::fill(std::begin(m_bias), std::end(m_bias), 0.0);
    }

    void Learn()
    {
        // For example, 30000 pixels give 1000 samples and a delta of 10, so the rate and radius
        // shrink after every 10th sample.
        const int samples = m_count / kSampling;
        // Below 3000 pixels the schedule would step every 0 samples: it steps every sample instead.
        const int delta = std::max(samples / kCycles, 1);
        // The stride is the first of 499, 491 or 487 that does not divide the count, else 503. In
        // the first three cases the prime stride is coprime with the count, so no pixel is sampled
        // twice. For 30000 pixels the stride is 499.
        const int step = m_count % 499 != 0 ? 499 : m_count % 491 != 0 ? 491 : m_count % 487 != 0 ? 487 : 503;
        int alpha = kInitAlpha;
        int radius = kInitRadius;
        int rad = RadiusOf(radius);
        int64_t pos = 0;
        for (int i = 0; i < samples;) {
            const uint8_t* p = m_pixels + pos * 4;
            const double r = p[0], g = p[1], b = p[2];
            // The first sample, pixel 0, becomes background entry 2. Any pixel equal to a reserved
            // colour then leaves the network untouched.
            if (i == 0) Set(2, r, g, b);
            if (!IsReserved(r, g, b)) {
                const int j = Contest(r, g, b);
                // alpha starts at 1024, a factor of 1, so the first winner jumps onto its colour.
                const double a = alpha / static_cast<double>(kInitAlpha);
                Move(j, a, r, g, b);
                if (rad > 0) MoveNeighbours(rad, j, a, r, g, b);
            }
            pos = (pos + step) % m_count;
            ++i;
            if (i % delta == 0) {
                // Each step takes 1/39 off alpha and 1/30 off the radius. For example, 1024
                // becomes 998, and 2048 (radius 32) becomes 1980, which is rad 30.
                alpha -= alpha / (30 + (kSampling - 1) / 3);
                radius -= radius / kRadiusDec;
                rad = RadiusOf(radius);
            }
        }
    }

    // The network as whole colours, sorted by green, with the green index for searches.
    void Build(GifQuantised& out)
    {
        // Each neuron is rounded to whole channels. Column 3 keeps the network index because the
        // sort below reorders the rows. The palette is written before the sort, so a palette index
        // equals a network index.
        for (int i = 0; i < kNetSize; ++i) {
            for (int c = 0; c < 3; ++c) {
                const int v = static_cast<int>(m_net[i][c] + 0.5);
                m_map[i][c] = std::clamp(v, 0, 255);
            }
            m_map[i][3] = i;
            // The network holds blue, green, red.
            out.palette[i][0] = static_cast<uint8_t>(m_map[i][2]);
            out.palette[i][1] = static_cast<uint8_t>(m_map[i][1]);
            out.palette[i][2] = static_cast<uint8_t>(m_map[i][0]);
        }
        int previous = 0, start = 0;
        // This is a selection sort by green. m_index[g] becomes the middle of the run of entries
        // with green g, and a green with no entries points at the first entry above it.
        for (int i = 0; i < kNetSize; ++i) {
            int smallest = i;
            for (int j = i + 1; j < kNetSize; ++j)
                if (m_map[j][1] < m_map[smallest][1]) smallest = j;
            std::swap(m_map[i], m_map[smallest]);
            const int green = m_map[i][1];
            if (green != previous) {
                m_index[previous] = (start + i) >> 1;
                for (int j = previous + 1; j < green; ++j) m_index[j] = i;
                previous = green, start = i;
            }
        }
        // Closes the last run; every green above the largest one points at the last entry.
        m_index[previous] = (start + kNetSize - 1) >> 1;
        for (int j = previous + 1; j < 256; ++j) m_index[j] = kNetSize - 1;
    }

    // The closest colour's index, searching outward from the green index.
    int Search(int r, int g, int b) const
    {
        // Distance is the sum of absolute channel differences. The starting value of 1000 is above
        // the largest possible distance of 765, so the first entry considered always becomes the
        // best.
        int best = -1, bestd = 1000;
        int i = m_index[g], j = i - 1;
        auto consider = [&](const int* p, int greenDistance) {
            int dist = greenDistance + std::abs(p[0] - b);
            if (dist >= bestd) return;
            dist += std::abs(p[2] - r);
            if (dist < bestd) bestd = dist, best = p[3];
        };
        // Walks up from the green index and down from the entry below it. A side stops once its
        // green difference alone reaches the best distance, because the map is sorted by green and
        // nothing further on that side can be closer.
        while (i < kNetSize || j >= 0) {
            if (i < kNetSize) {
                const int d = m_map[i][1] - g;
                if (d >= bestd) i = kNetSize;
                else consider(m_map[i++], std::abs(d));
            }
            if (j >= 0) {
                const int d = g - m_map[j][1];
                if (d >= bestd) j = -1;
                else consider(m_map[j--], std::abs(d));
            }
        }
        return best;
    }

private:
    // Drops the 6 fractional bits; a radius of 1 or less means no neighbours move.
    static int RadiusOf(int radius)
    {
        const int rad = radius >> kRadiusBiasShift;
        return rad <= 1 ? 0 : rad;
    }
    void Set(int i, double r, double g, double b)
    {
        m_net[i][0] = b, m_net[i][1] = g, m_net[i][2] = r;
    }
    // Compares exact doubles, so only a pixel that matches a reserved entry channel for channel is
    // skipped.
    bool IsReserved(double r, double g, double b) const
    {
        for (int i = 0; i < kReserved; ++i)
            if (m_net[i][0] == b && m_net[i][1] == g && m_net[i][2] == r) return true;
        return false;
    }
    // The least biased distance wins; frequencies and biases follow every contest.
    int Contest(double r, double g, double b)
    {
        // bestPos, the plainly nearest neuron, only feeds the frequency statistics. The returned
        // winner is the nearest after subtracting bias, and frequent winners lose bias, so they
        // are handicapped. For example, distances 10 and 12 with biases 0 and 3 pick the second,
        // since 9 < 10.
        float bestd = FLT_MAX, bestBiasd = FLT_MAX;
        int bestPos = kReserved, bestBiasPos = kReserved;
        for (int i = kReserved; i < kNetSize; ++i) {
            const double* n = m_net[i];
            const auto dist = static_cast<float>(std::fabs(n[0] - b) + std::fabs(n[1] - g) + std::fabs(n[2] - r));
            if (dist < bestd) bestd = dist, bestPos = i;
            const auto biasd = static_cast<float>(dist - m_bias[i]);
            if (biasd < bestBiasd) bestBiasd = biasd, bestBiasPos = i;
            m_freq[i] -= kBeta * m_freq[i];
            m_bias[i] += kBetaGamma * m_freq[i];
        }
        m_freq[bestPos] += kBeta;
        m_bias[bestPos] -= kBetaGamma;
        return bestBiasPos;
    }
    // Moves the neuron a fraction a of the way to the colour: 1 puts it on the colour, 0.5 halfway
    // there.
    void Move(int i, double a, double r, double g, double b)
    {
        double* n = m_net[i];
        n[0] -= a * (n[0] - b), n[1] -= a * (n[1] - g), n[2] -= a * (n[2] - r);
    }
    void MoveNeighbours(int rad, int i, double alpha, double r, double g, double b)
    {
        // Neighbours are network indices within rad of the winner, never below 3 nor past 255. The
        // pair q + 1 away gets alpha scaled by (rad² - q²) / rad², so the adjacent pair moves as
        // far as the winner. With rad 30, the pair 11 away moves 8/9 as far.
        const int lo = std::max(i - rad, kReserved - 1), hi = std::min(i + rad, kNetSize);
        const double rad2 = static_cast<double>(rad) * rad;
        int j = i + 1, k = i - 1;
        for (int q = 0; j < hi || k > lo; ++q) {
            const double a = alpha * (rad2 - static_cast<double>(q) * q) / rad2;
            if (j < hi) Move(j++, a, r, g, b);
            if (k > lo) Move(k--, a, r, g, b);
        }
    }

    const uint8_t* m_pixels;
    int m_count;
    double m_net[kNetSize][3] = {};  // blue, green, red
    double m_freq[kNetSize] = {};
    double m_bias[kNetSize] = {};
    int m_map[kNetSize][4] = {};     // blue, green, red, network index
    // For each green value from 0 to 255, the row of m_map where Search starts.
    int m_index[256] = {};
};

// ---- Open GIFs ----

constexpr int kMinQuantisedPixels = 503;
constexpr int kLargestSide = 16384;

// One open GIF: the encoder and the id of the growable buffer its bytes go to. A null gif marks a
// free slot.
struct OpenGif {
    GifFileType* gif = nullptr;
    int buffer = -1;
};

// Indexed by the handle gif_open returns. Slots are reused once Finish empties them, and the
// vector only grows.
std::vector<OpenGif> g_gifs;

// The encoder's output callback. UserData carries a buffer id, not a pointer, and the callback
// reports 0 bytes written when that buffer no longer exists.
int WriteGif(GifFileType* gif, const GifByteType* bytes, int length)
{
    IBuffer* buffer = GetIBuffer(static_cast<int>(reinterpret_cast<intptr_t>(gif->UserData)));
    if (buffer == nullptr) return 0;
    return buffer->Write(bytes, 1, static_cast<unsigned long>(length));
}

// The fixed palette's index bits are rrrgggbb, and each level sits in the middle of its band. Red
// and green give (2k+1)·255/16, from 15 to 239; blue gives (2k+1)·255/8, from 31 to 223. White
// maps to index 255, drawn as 239, 239, 223.
ColorMapObject* FixedPalette()
{
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i].Red = static_cast<GifByteType>((2 * (i >> 5) + 1) * 255 / 16);
        colours[i].Green = static_cast<GifByteType>((2 * ((i >> 2) & 7) + 1) * 255 / 16);
        colours[i].Blue = static_cast<GifByteType>((2 * (i & 3) + 1) * 255 / 8);
    }
    return GifMakeMapObject(256, colours);
}

// Argument 0 as an open slot; null for an out-of-range handle or one already finished.
OpenGif* GifArg(const RValue* args)
{
    const int index = VXGetInt32(args, 0);
    if (index < 0 || index >= static_cast<int>(g_gifs.size()) || g_gifs[index].gif == nullptr) return nullptr;
    return &g_gifs[index];
}

// Encodes the GIF into its buffer and empties the slot; the buffer id, or -1 when encoding failed.
int Finish(OpenGif* open)
{
    const int buffer = open->buffer;
    // The encoder closes the file but leaves the frames and the screen's palette (it writes from
    // a copy of that), which are ours to free.
    SavedImage* frames = open->gif->SavedImages;
    const int count = open->gif->ImageCount;
    ColorMapObject* palette = open->gif->SColorMap;
    const bool written = EGifSpew(open->gif) == GIF_OK;
    // A failed write leaves the file open.
    int error = 0;
    if (!written) EGifCloseFile(open->gif, &error);
    // Each frame's colour map, raster and extension blocks are released one by one, before the
    // frame array itself.
    for (int i = 0; i < count; ++i) {
        GifFreeMapObject(frames[i].ImageDesc.ColorMap);
        std::free(frames[i].RasterBits);
        GifFreeExtensions(&frames[i].ExtensionBlockCount, &frames[i].ExtensionBlocks);
    }
    std::free(frames);
    GifFreeMapObject(palette);
    *open = OpenGif{};
    if (!written) {
        FreeIBuffer(buffer);
        return -1;
    }
    return buffer;
}

// giflib copies the bytes into a block of its own, so a const literal can be passed.
void AddExtension(SavedImage* frame, int function, int length, const void* bytes)
{
    GifAddExtensionBlock(&frame->ExtensionBlockCount, &frame->ExtensionBlocks, function, static_cast<unsigned>(length),
                         static_cast<unsigned char*>(const_cast<void*>(bytes)));
}

}  // namespace

// Trains on this pixel array, then maps every pixel to its nearest entry, ignoring alpha. indices
// must hold count bytes. A count below 30 gives no samples, so nothing is learned.
void GifQuantise(const uint8_t* rgba, int count, GifQuantised& out, uint8_t* indices)
{
    NeuQuant quant(rgba, count);
    quant.Learn();
    quant.Build(out);
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = rgba + static_cast<size_t>(i) * 4;
        indices[i] = static_cast<uint8_t>(quant.Search(p[0], p[1], p[2]));
    }
}

#define VX_ARGS RValue& result, CInstance*, CInstance*, int argc, RValue* args

void F_GifOpen(VX_ARGS)
{
    // Every early return leaves -1 as the result; the slot index is set only at the end.
    SetResultReal(result, -1.0);
    if (argc < 2) return VXErrorC("gif_open: must specify dimensions for gif");
    const int width = VXGetInt32(args, 0), height = VXGetInt32(args, 1);
    // The frames are width x height bytes each: sizes are bounded before anything is allocated.
    if (width < 1 || height < 1 || width > kLargestSide || height > kLargestSide) {
        dbg_csol->Output("gif_open: %d x %d is not a size a gif can be (1 to %d a side)\n", width, height, kLargestSide);
        return;
    }
    // Takes the first free slot. Otherwise the table doubles (0 becomes 1), and slot is then the
    // first new entry.
    int slot = 0;
    while (slot < static_cast<int>(g_gifs.size()) && g_gifs[slot].gif != nullptr) ++slot;
    if (slot == static_cast<int>(g_gifs.size())) g_gifs.resize(std::max<size_t>(1, g_gifs.size() * 2));
    const int buffer = CreateBuffer(16384, eBuffer_Format_Grow, 1);
    int error = 0;
    // The buffer id reaches WriteGif as the encoder's user data.
    GifFileType* gif = EGifOpen(reinterpret_cast<void*>(static_cast<intptr_t>(buffer)), WriteGif, &error);
    if (gif == nullptr) {
        FreeIBuffer(buffer);
        return;
    }
    gif->SWidth = width;
    gif->SHeight = height;
    gif->SColorResolution = 8;
    gif->SBackGroundColor = 0;
    // The screen carries the fixed palette. With a third argument, the background index becomes
    // that colour's fixed-palette entry, with red read from the low byte.
    gif->SColorMap = FixedPalette();
    if (argc > 2) {
        const uint32_t colour = static_cast<uint32_t>(VXGetInt32(args, 2));
        gif->SBackGroundColor = GifFixedPaletteIndex(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    }
    g_gifs[slot] = {gif, buffer};
    SetResultReal(result, slot);
}

void F_GifAddSurface(VX_ARGS)
{
    // The arguments are the handle, the surface and the delay, then x and y offsets (used only
    // when there are at least five arguments), then a quantise flag that defaults to true.
    SetResultReal(result, -1.0);
    OpenGif* open = GifArg(args);
    const int surface = VXGetInt32(args, 1);
    const int delay = VXGetInt32(args, 2);
    const int xoff = argc >= 5 ? VXGetInt32(args, 3) : 0, yoff = argc >= 5 ? VXGetInt32(args, 4) : 0;
    const bool quantise = argc >= 6 ? VXGetReal(args, 5) != 0.0 : true;
    if (open == nullptr || !GR_Surface_Exists(surface)) return;
    // Only format 6 is accepted, and its pixels are then read 4 bytes each.
    if (GR_Surface_Get_Format(surface) != 6) {
        dbg_csol->Output("gif_add_surface - can't add surface with format %s, must be %s\n",
                         GetSurfaceFormatName(GR_Surface_Get_Format(surface)), GetSurfaceFormatName(6));
        return;
    }
    GifFileType* gif = open->gif;
    const int width = gif->SWidth, height = gif->SHeight;
    const size_t count = static_cast<size_t>(width) * height;
    // Quantising needs at least 503 pixels: 22 × 22 (484) raises an error, while 23 × 22 (506)
    // passes.
    if (quantise && count < kMinQuantisedPixels) return VXErrorC("Gif too small");

    // The window of the surface at the offsets; pixels outside stay transparent black.
    const int sw = GR_Surface_Get_Width(surface), sh = GR_Surface_Get_Height(surface);
    IBitmap* shot = GR_Surface_Screenshot_Part(surface, 0, 0, sw, sh);
    if (shot == nullptr) return;
    int stride = 0;
    const auto* rows = static_cast<const uint8_t*>(shot->LockBits(0, nullptr, &stride));
    // window has the GIF's size, not the surface's: pixel (x, y) comes from surface pixel (x +
    // xoff, y + yoff). With offsets 10, 0 on a 100-wide surface, GIF columns 90 and up stay empty.
    std::vector<uint8_t> window(count * 4, 0);
    std::vector<bool> inside(count, false);
    for (int y = 0; y < height; ++y) {
        const int sy = y + yoff;
        if (sy < 0 || sy >= sh) continue;
        for (int x = 0; x < width; ++x) {
            const int sx = x + xoff;
            if (sx < 0 || sx >= sw) continue;
            std::memcpy(&window[(static_cast<size_t>(y) * width + x) * 4], rows + static_cast<ptrdiff_t>(sy) * stride + sx * 4, 4);
            inside[static_cast<size_t>(y) * width + x] = true;
        }
    }
    shot->UnlockBits(const_cast<uint8_t*>(rows));
    delete shot;

    // The raster is malloc'd because Finish releases it with free after encoding.
    auto* raster = static_cast<GifByteType*>(std::malloc(count));
    ColorMapObject* map = nullptr;
    // The learned path maps every pixel, including those outside the surface, which are black. The
    // fixed path gives those pixels the background index instead.
    if (quantise) {
        GifQuantised q;
        GifQuantise(window.data(), static_cast<int>(count), q, raster);
        GifColorType colours[256];
        for (int i = 0; i < 256; ++i) colours[i] = {q.palette[i][0], q.palette[i][1], q.palette[i][2]};
        map = GifMakeMapObject(256, colours);
    } else {
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* p = &window[i * 4];
            raster[i] = static_cast<GifByteType>(inside[i] ? GifFixedPaletteIndex(p[0], p[1], p[2]) : gif->SBackGroundColor);
        }
        // Every frame carries its own colour map, the fixed one included.
        map = FixedPalette();
    }
    // GifMakeSavedImage appends the frame and raises ImageCount. On failure the raster and map are
    // not yet attached, so they are freed here.
    SavedImage* frame = GifMakeSavedImage(gif, nullptr);
    if (frame == nullptr) {
        std::free(raster);
        GifFreeMapObject(map);
        return;
    }
    // The frame covers the whole screen from (0, 0), not interlaced.
    frame->ImageDesc = {0, 0, width, height, false, map};
    frame->RasterBits = raster;
    static const unsigned char kLoopForever[] = {1, 0, 0};
    // Added to every frame, not only the first.
    AddExtension(frame, APPLICATION_EXT_FUNC_CODE, 11, "NETSCAPE2.0");
    AddExtension(frame, CONTINUE_EXT_FUNC_CODE, 3, kLoopForever);
    // The delay goes into the graphics control block as given; GIF counts it in hundredths of a
    // second. ImageCount - 1 is the frame just appended.
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, delay, NO_TRANSPARENT_COLOR};
    EGifGCBToSavedExtension(&control, gif, gif->ImageCount - 1);
    SetResultReal(result, 0.0);
}

void F_GifSave(VX_ARGS)
{
    SetResultReal(result, -1.0);
    // Finish runs whatever the name, so the GIF is closed and its slot freed even when saving
    // fails. The buffer is freed either way.
    OpenGif* open = GifArg(args);
    if (open == nullptr) return;
    const char* name = VXGetString(args, 1);
    const int buffer = Finish(open);
    if (buffer < 0) return;
    IBuffer* b = GetIBuffer(buffer);
    // The name is mapped into the save area by the buffer's writer.
    const bool saved = b != nullptr && b->Save(name, 0, -1);
    FreeIBuffer(buffer);
    if (saved) SetResultReal(result, 0.0);
}

void F_GifSaveBuffer(VX_ARGS)
{
    // Returns the buffer id, or -1, and leaves the buffer with the caller. The slot is emptied
    // either way.
    SetResultReal(result, -1.0);
    if (OpenGif* open = GifArg(args)) SetResultReal(result, Finish(open));
}
