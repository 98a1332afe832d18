// Rollback input: the game's declared inputs as a fixed bit layout, the local devices polled into
// it each frame, the per-player buffers, and the decoding of a player's bits into a struct.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class VXObjectBase;
class CInstance;

namespace Rollback {

class InputBuffer {
public:
    // Replaced by n zero bytes when the size differs.
    void SetSize(int n);
    void Clear();
    void SetBit(int bit, bool on);
    bool GetBit(int bit) const;
    uint8_t* GetBuffer() { return _bytes.data(); }
    const uint8_t* GetBuffer() const { return _bytes.data(); }
    int GetSize() const { return int(_bytes.size()); }

private:
    std::vector<uint8_t> _bytes;
};

struct InputEntry {
    std::string label;
    int code;
};

extern std::vector<InputEntry> definition;
extern int input_size;
extern std::map<int, std::vector<InputEntry>> input_mocks;

// Bits a code takes in the layout.
int GetInputBits(int code);
bool compareInput(const InputEntry& a, const InputEntry& b);
int BitsNeeded(unsigned n);

// Builds the definition from the struct's variables (a code or an array of codes each).
void SetInputDefinition(VXObjectBase* def);
void SetMockInputDefinition(int player, VXObjectBase* def);
void MakeDefaultInputDefinition();
void SortInputDefinitions();
// Forgets the definition (a new game may declare another).
void ClearInputDefinition();

void InitInputBuffers(int players);
void ResetInputBuffers();
// The local devices along the definition.
InputBuffer* PollInput();
// Moves the synchronised inputs (GetInputBuffer) into place for the frame.
void CommitInputBuffer();
// A player's input as a struct of reals; mock entries read the local devices in a sync test.
VXObjectBase* CreateInputStruct(int player, bool sync_test);
// Reads the code's width at bit (most significant first) and advances bit.
int ReadBits(const InputBuffer& buffer, int code, int& bit);
void WriteLocalBits(int value, int width, int bit);

int GetInputSize();
int GetNumPlayers();
InputBuffer& GetInputBuffer();
InputBuffer& GetInputState();
InputBuffer& GetPlayerInput(int player);

}  // namespace Rollback
