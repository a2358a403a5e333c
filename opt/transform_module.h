// The settings-transfer layout: the PC exchanges the setup as a keyed buffer
// whose byte ranges the layout file binds to setup fields; each value is
// converted by its slot (its place in the file). Also the virtual keys the PC
// presses.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "init/dso.h"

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
// Stores the virtual key (index into g_ucVirtualKeyArray, low byte) for the key
// thread, replacing one still pending; an index of 50 or more leaves no key.
void SetVKey(int index);
// The key id of a virtual-key index, 0 for none.
int Trans_VirtualKeyIndexToKeyId(int index);
// Hands a virtual key to the key thread: 1 when stored, 0 when the slot still
// holds a key the key thread has not taken yet (the caller tries again later,
// so no key is lost), -1 for a key id outside 1..53.
int Trans_PutVirtualKey(int key);
// The PC's key press: stores the key id as the pending virtual key, replacing
// one the key thread has not taken yet (the newest press wins); 0, a press of
// no key, leaves none pending. 1 stored, -1 for a key id outside 0..53 (the
// slot is left as it was).
int Trans_SetVirtualKey(int key);
// The pending virtual key (0 when none); the slot is emptied in the same step.
int Trans_VirtualKeyToDsoKey();

// ---- words of the shared setup record ----
// Words are taken whole (Dso_LoadWord). The PC link touches the record only
// under the key and display mutexes (opt/pc_uart.cpp); the acquisition thread
// reads some words with neither, and sees each old or new.
// Copies a record of whole words (4-byte aligned, size a multiple of 4) word by word.
inline void Trans_CopyWords(void* dst, const void* src, std::size_t bytes)
{
    auto* d = static_cast<std::int32_t*>(dst);
    auto* s = static_cast<const std::int32_t*>(src);
    for (std::size_t i = 0; i < bytes / 4; ++i) Dso_StoreWord(d[i], Dso_LoadWord(s[i]));
}
// Copies raw bytes into a record: whole words as words, a tail byte by byte.
inline void Trans_CopyBytesIn(void* dst, const std::uint8_t* src, std::size_t bytes)
{
    auto* d = static_cast<std::int32_t*>(dst);
    std::size_t i = 0;
    for (; i + 4 <= bytes; i += 4) {
        std::int32_t v;
        std::memcpy(&v, src + i, 4);
        Dso_StoreWord(d[i / 4], v);
    }
    for (; i < bytes; ++i)
        std::atomic_ref<std::uint8_t>(static_cast<std::uint8_t*>(dst)[i]).store(src[i], std::memory_order_relaxed);
}
