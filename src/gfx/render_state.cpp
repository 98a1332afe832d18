/*
 * Caches render and sampler states so that a device call happens only when a value really changes.
 * Setters record a requested value, and set or clear a dirty bit by comparing it with the last
 * applied value. Flush sends each dirty state to Graphics in index order, Force resends
 * everything, and Reset loads the default tables and marks all states dirty. SaveStates and
 * RestoreStates keep a fixed-depth stack of requested values and texture pointers; a restore goes
 * back through the request path, so only differences are sent. Sampler states for all stages share
 * one flat array of slots, stage * eSS_MAX + state, tracked by two 64-bit dirty words.
 */
#include "gfx/render_state.h"

#include <bit>
#include <cstring>

#include "buffer/buffer.h"
#include "gfx/state_translate.h"
#include "gfx/texture.h"
#include "gfx/vertex_batch.h"
#include "platform/console.h"

namespace {

// Float-valued states keep the float's bit pattern because every state value is an unsigned word.
constexpr unsigned kFloatOne = 0x3F800000u;
constexpr unsigned kFloatSixteen = 0x41800000u;
// kAll sets bits past the last state too; ForEachBit's limit skips them.
constexpr uint64_t kAll = ~0ull;

// Defaults after Reset; state 0 keeps whatever was applied.
constexpr unsigned kRenderDefaults[eRS_MAX] = {
    0, 0, 3, 2, 1, 0, eBlend_SrcAlpha, eBlend_InvSrcAlpha, eCull_None, eCmp_LessEqual,  // 0-9
    0, eCmp_Greater, 1, 0, 0, 0, 1, 0, kFloatOne, 0,                                    // 10-19
    0, 0, 0, 3, 15, 0, eStencil_Keep, eStencil_Keep, eStencil_Keep, eCmp_Always,        // 20-29
    0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, eBlend_SrcAlpha, eBlend_InvSrcAlpha,                // 30-35
};

// These are one stage's defaults, repeated for every stage through slot % eSS_MAX.
constexpr unsigned kSamplerDefaults[eSS_MAX] = {1, 1, 1, 1, 1, 0, kFloatSixteen, 0, 16, 2};

// For out-of-range arguments, setters do nothing and getters return 0.
bool ValidState(int state) { return state >= 0 && state < eRS_MAX; }
bool ValidSampler(int stage, int state) { return stage >= 0 && stage < kTextureStages && state >= 0 && state < eSS_MAX; }
bool ValidStage(int stage) { return stage >= 0 && stage < kTextureStages; }

void SetBit(uint64_t& word, int bit, bool on)
{
    if (on) word |= 1ull << bit;
    else word &= ~(1ull << bit);
}

// Calls f(bit) for each set bit below limit, lowest first.
template <typename F> void ForEachBit(uint64_t word, int limit, F&& f)
{
    while (word != 0) {
        const int bit = std::countr_zero(word);
        // Bits come out in ascending order, so once one reaches the limit no lower bit remains.
        if (bit >= limit) return;
        f(bit);
        word &= word - 1;
    }
}

}  // namespace

// Constructed ahead of every other static initialiser of the program: start-up code may request
// states before main runs.
RenderStateManager g_States __attribute__((init_priority(101)));

RenderStateManager::RenderStateManager()
{
    m_samplerDirty[0] = m_samplerDirty[1] = kAll;
    m_depth = 0;
    Reset();
}

void RenderStateManager::UpdatePending()
{
    // m_pending carries the render dirty bits, plus one bit that stands for any sampler dirty bit.
    m_pending = m_renderDirty | ((m_samplerDirty[0] | m_samplerDirty[1]) != 0 ? 1u : 0u);
}

void RenderStateManager::RequestRender(int state, unsigned value)
{
    // Example: with 1 applied, a request for 0 sets the bit. A later request for 1 clears it
    // again, so nothing is sent.
    if (m_requested[state] == value) return;
    SetBit(m_renderDirty, state, value != m_applied[state]);
    m_requested[state] = value;
    UpdatePending();
}

void RenderStateManager::RequestSampler(int slot, unsigned value)
{
    if (m_requestedSampler[slot] == value) return;
    // Example: slot 70 is bit 6 of word 1.
    SetBit(m_samplerDirty[slot / 64], slot % 64, value != m_appliedSampler[slot]);
    m_requestedSampler[slot] = value;
    UpdatePending();
}

void RenderStateManager::SetRenderState(eRenderState state, unsigned value)
{
    if (ValidState(state)) RequestRender(state, value);
}

unsigned RenderStateManager::GetRenderState(eRenderState state) const
{
    // This returns the requested value, which may not be applied yet. GetCurrentSamplerState
    // returns the applied value instead.
    return ValidState(state) ? m_requested[state] : 0;
}

void RenderStateManager::SetSamplerState(int stage, eSamplerState state, unsigned value)
{
    // Example: stage 2, state 3 is slot 2 * eSS_MAX + 3.
    if (ValidSampler(stage, state)) RequestSampler(stage * eSS_MAX + state, value);
}

unsigned RenderStateManager::GetSamplerState(int stage, eSamplerState state) const
{
    return ValidSampler(stage, state) ? m_requestedSampler[stage * eSS_MAX + state] : 0;
}

unsigned RenderStateManager::GetCurrentSamplerState(int stage, eSamplerState state) const
{
    return ValidSampler(stage, state) ? m_appliedSampler[stage * eSS_MAX + state] : 0;
}

void RenderStateManager::SetTexture(int stage, void* texture)
{
    // Only the pointer is recorded here; no device binding happens.
    if (ValidStage(stage)) m_textures[stage] = texture;
}

void* RenderStateManager::GetTexture(int stage) const
{
    return ValidStage(stage) ? m_textures[stage] : nullptr;
}

void RenderStateManager::ClearTexture(void* texture)
{
    if (texture == nullptr) return;
    for (void*& t : m_textures)
        if (t == texture) t = nullptr;
    // The saved levels are cleared too, so a later restore cannot rebind a texture that was
    // removed.
    for (int level = 0; level < m_depth; ++level)
        for (void*& t : m_stack[level].textures)
            if (t == texture) t = nullptr;
}

void RenderStateManager::SaveStates()
{
    Level& level = m_stack[m_depth];
    // Requested values are saved, so changes not yet flushed are kept as well.
    std::memcpy(level.render, m_requested, sizeof level.render);
    std::memcpy(level.sampler, m_requestedSampler, sizeof level.sampler);
    std::memcpy(level.textures, m_textures, sizeof level.textures);
    // The last level is only ever a scratch copy: at most kStateStackDepth - 1 levels are held.
    if (m_depth >= kStateStackDepth - 1) {
        dbg_csol->Output("GPU state stack has run out of space\n");
        return;
    }
    ++m_depth;
}

void RenderStateManager::RestoreStates(bool restoreTextures)
{
    // An unmatched pop keeps the current states: there is no saved level to go back to, and
    // re-requesting the never-written bottom level would zero blending and the colour mask.
    if (m_depth < 1) {
        dbg_csol->Output("Attempting to drop below bottom of GPU state stack\n");
        return;
    }
    --m_depth;
    const Level& level = m_stack[m_depth];
    // Because the restore goes through RequestRender, only values that differ from the applied
    // ones become dirty, and nothing reaches the device before Flush.
    for (int state = 0; state < eRS_MAX; ++state) RequestRender(state, level.render[state]);
    for (int slot = 0; slot < kSamplerSlots; ++slot) RequestSampler(slot, level.sampler[slot]);
    if (!restoreTextures) return;
    // The batch is flushed before rebinding, so queued drawing still uses the old textures.
    Graphics::Flush();
    for (int stage = 0; stage < kTextureStages; ++stage)
        Graphics::SetTexture(stage, static_cast<Texture*>(level.textures[stage]));
}

unsigned RenderStateManager::PeekPrevState(eRenderState state) const
{
    if (m_depth < 1) {
        dbg_csol->Output("RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n");
        return 0;
    }
    // This is the top saved level, the one the next RestoreStates returns to.
    return ValidState(state) ? m_stack[m_depth - 1].render[state] : 0;
}

unsigned RenderStateManager::PeekPrevSamplerState(int stage, eSamplerState state) const
{
    if (m_depth < 1) {
        dbg_csol->Output("RenderStateManager::PeekPrevSamplerState() - state stack is empty so nothing to read\n");
        return 0;
    }
    return ValidSampler(stage, state) ? m_stack[m_depth - 1].sampler[stage * eSS_MAX + state] : 0;
}

void RenderStateManager::Flush()
{
    // The applied copy is updated before the device call, so that the texture binder, which
    // reads applied sampler values while a sampler state is applied, sees the new one.
    if (m_renderDirty != 0) {
        ForEachBit(m_renderDirty, eRS_MAX, [this](int state) {
            m_applied[state] = m_requested[state];
            Graphics::SetRenderState(static_cast<eRenderState>(state), m_requested[state]);
        });
        m_renderDirty = 0;
    }
    if ((m_samplerDirty[0] | m_samplerDirty[1]) != 0) {
        for (int word = 0; word < 2; ++word)
            ForEachBit(m_samplerDirty[word], kSamplerSlots - word * 64, [this, word](int bit) {
                const int slot = word * 64 + bit;
                m_appliedSampler[slot] = m_requestedSampler[slot];
                // The slot index is split back into its stage and state.
                Graphics::SetSamplerState(slot / eSS_MAX, static_cast<eSamplerState>(slot % eSS_MAX),
                                          m_requestedSampler[slot]);
            });
        m_samplerDirty[0] = m_samplerDirty[1] = 0;
    }
    m_pending = 0;
}

void RenderStateManager::Force()
{
    // Every bit is set whatever the applied values are, so Flush sends each valid state once.
    m_renderDirty = m_samplerDirty[0] = m_samplerDirty[1] = m_pending = kAll;
    Flush();
}

void RenderStateManager::Reset()
{
    for (int state = 1; state < eRS_MAX; ++state) m_requested[state] = m_applied[state] = kRenderDefaults[state];
    // State 0's requested value matches the applied one. Its dirty bit is still set below, so the
    // next Flush resends that value.
    m_requested[0] = m_applied[0];
    for (int slot = 0; slot < kSamplerSlots; ++slot)
        m_requestedSampler[slot] = m_appliedSampler[slot] = kSamplerDefaults[slot % eSS_MAX];
    // Texture pointers are cleared, but the stack depth and the saved levels stay as they are.
    for (void*& t : m_textures) t = nullptr;
    m_renderDirty = m_samplerDirty[0] = m_samplerDirty[1] = m_pending = kAll;
}

int RenderStateManager::WriteStatesToBuffer(Buffer_Standard* buffer) const
{
    if (buffer == nullptr) return 0;
    // The requested values of states 1 onward are written, and the count written is returned.
    for (int state = 1; state < eRS_MAX; ++state) {
        RValue word = RealRValue(m_requested[state]);
        buffer->Write(eBuffer_U32, &word);
    }
    return eRS_MAX - 1;
}
