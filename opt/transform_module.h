// The settings-transfer layout: the PC exchanges the setup as a keyed buffer
// whose byte ranges the layout file binds to setup fields; each value is
// converted by its slot (its place in the file). Also the virtual keys the PC
// presses.
#pragma once

#include <cstdint>
#include <string_view>

struct DsoSetup;

inline constexpr const char* TRANS_LAYOUT_PATH = "/protocol.inf";
inline constexpr int TRANS_SLOT_CNT = 128;
inline constexpr int TRANS_LINE_MAX = 511;

enum TransKind : int { TRANS_KIND_32 = 0, TRANS_KIND_64 = 1, TRANS_KIND_TEXT = 2 };

struct TransItem {
    int offset = 0;
    int size = 0;
    int kind = TRANS_KIND_32;
    int writable = 0;       // 2 when the PC may write it
    void* field = nullptr;  // inside the bound setup record; null: binds nothing
    void* extra = nullptr;
};

// Reads the layout file (firmware path) for the setup record: -1 no file,
// 0 no "[TOTAL]", "[START]" or "[END]" line, 1 table built.
int Trans_Init(const char* path, DsoSetup* setup);
// The same from the layout text (the file's whole content).
int Trans_InitFromText(std::string_view text, DsoSetup* setup);
// Forgets the table and the buffer (tests, before another Trans_Init).
void Trans_Reset();

int Trans_ItemCount();
const TransItem* Trans_Item(int slot);
int Trans_BufferSize();

// Fills the transfer buffer from the bound setup record.
const std::uint8_t* Trans_dsoToPCdata(int* outSize);
// Applies a PC buffer to the bound setup record: 1 applied, 0 refused (wrong
// length) with nothing changed.
int Trans_PCdataTodso(const std::uint8_t* data, int length);
// The same into another setup record (a copy of the bound one), so a caller
// can see what a write would do before it touches the live record.
int Trans_PCdataToSetup(const std::uint8_t* data, int length, DsoSetup* target);

// ---- virtual keys ----
inline constexpr std::uint8_t VKEY_NONE = 255;
inline constexpr int VKEY_COUNT = 50;
inline constexpr int VKEY_RUN_STOP = 19;
extern const std::uint8_t g_ucVirtualKeyArray[VKEY_COUNT];
// Stores the virtual key (index into g_ucVirtualKeyArray) for the key thread.
void SetVKey(int index);
// The key id of a virtual-key index, 0 for none.
int Trans_VirtualKeyIndexToKeyId(int index);
