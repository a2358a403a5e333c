// The FPGA module: the write-register shadow, the register primitives, the
// read-side operations and the operation table `e_fpga`.
//
// Write registers cannot be read back, so every write that keeps its value
// goes through the shadow held at the start of the table: a bit-field change
// is a read-modify-write of the shadow word followed by a write of the whole
// word. The read registers are a separate file reached through the device
// layer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "opt/device_event.h"
#include "opt/module_table.h"

// Write registers kept in the shadow (0..79).
inline constexpr int FPGA_SHADOW_REGS = 80;

// Read register numbers the module names.
inline constexpr int FPGA_RD_FIFO_PORT0 = 0;  // 0..3: FIFO data ports
inline constexpr int FPGA_RD_FIFO_PORT1 = 1;
inline constexpr int FPGA_RD_FIFO_PORT2 = 2;
inline constexpr int FPGA_RD_FIFO_PORT3 = 3;
// Plain 16-bit counts have one register each, while the values below named LOW and HIGH are spread
// over two.
inline constexpr int FPGA_RD_FIFO_DOT_CNT = 6;
inline constexpr int FPGA_RD_FIFO2_DOT_CNT = 7;
inline constexpr int FPGA_RD_TDC = 10;
inline constexpr int FPGA_RD_STATUS = 13;
inline constexpr int FPGA_RD_KEY_WORD = 14;
inline constexpr int FPGA_RD_TAC_LOW = 15;
inline constexpr int FPGA_RD_TAC_HIGH = 16;
// The halves of the version word sit apart, low at 19 and high at 64, so the high register number
// can't be derived as low + 1. This is why ReadFpgaRet32Bit takes both numbers.
inline constexpr int FPGA_RD_VERSION_LOW = 19;
inline constexpr int FPGA_RD_AFTER_TRIG_LOW = 20;
inline constexpr int FPGA_RD_AFTER_TRIG_HIGH = 21;
inline constexpr int FPGA_RD_VERSION_HIGH = 64;
inline constexpr int FPGA_RD_EXT_CNT_LOW = 65;
inline constexpr int FPGA_RD_EXT_CNT_HIGH = 66;

// Status bits of read register 13.
inline constexpr int FPGA_STAT_STORED = 0x01;
// Each status constant is a one-bit mask and several can be set at once: a status word of 0x0D
// holds stored, triggered and armed together. Test with a mask, since comparing the whole word
// with one constant fails as soon as another bit is set. Bit 0x02 has no name here.
inline constexpr int FPGA_STAT_TRIGD = 0x04;
inline constexpr int FPGA_STAT_ARMED = 0x08;
inline constexpr int FPGA_STAT_READY = 0x10;
inline constexpr int FPGA_STAT_KEY_WAITING = 0x20;
inline constexpr int FPGA_STAT_SIGN_TRIG = 0x40;

// Write registers of the external RAM read address (past the shadow).
inline constexpr int FPGA_WR_EXT_ADDR_LOW = 67;
inline constexpr int FPGA_WR_EXT_ADDR_HIGH = 68;

// The download test: all these bits set in the version word.
inline constexpr std::uint32_t FPGA_LOADED_MASK = 0x55008000u;

// The table. The shadow comes first (index = register number), then the
// device layer's FPGA operations, then the operation slots in fixed order.
struct FpgaEvent {
    // Starts at zero, so a bit-field change on a register not yet written builds on 0, whatever
    // the hardware holds. Valid indexes are 0 to 79, and operator[] does no range check. Assigning
    // an element changes memory only; the FPGA sees nothing until the word is written through a
    // primitive. Other threads program these words too, which is why Fpga_ShadowWord exists for
    // reading one.
    std::array<std::uint16_t, FPGA_SHADOW_REGS> shadow{};
    // Null until it is set. It sits between the shadow and the slots, and the layout asserts below
    // depend on that place.
    DevFpgaOps* dev = nullptr;
    // The trailing number is the slot's position, which the asserts after the struct repeat. Slots
    // 0 to 17 alternate, with Close on the even number and Open on the odd one. The default nop is
    // used for slots with different parameters and return types, so it has to convert to each of
    // those pointer types.
    void (*Fpga_CloseFpgaOverFreqSwitch)() = nop;  // 0
    void (*Fpga_OpenFpgaOverFreqSwitch)() = nop;  // 1
    void (*CloseFpgaSingleChMaxspsSwitch)() = nop;  // 2
    void (*OpenFpgaSingleChMaxspsSwitch)() = nop;  // 3
    void (*Fpga_CloseFpga125MhzSpsSwitch)() = nop;  // 4
    void (*Fpga_OpenFpga125MhzSpsSwitch)() = nop;  // 5
    void (*CloseFpgaChannelCtrlEnbleSwitch)() = nop;  // 6
    void (*OpenFpgaChannelCtrlEnbleSwitch)() = nop;  // 7
    void (*CloseFpgaDacCtrlEnbleSwitch)() = nop;  // 8
    void (*OpenFpgaDacCtrlEnbleSwitch)() = nop;  // 9
    void (*CloseFpgaScanSwitch)() = nop;  // 10
    void (*OpenFpgaScanSwitch)() = nop;  // 11
    void (*CloseFpgaLargeStoreSwitch)() = nop;  // 12
    void (*OpenFpgaLargeStoreSwitch)() = nop;  // 13
    void (*CloseFpgaEquSpsSwitch)() = nop;  // 14
    void (*OpenFpgaEquSpsSwitch)() = nop;  // 15
    void (*CloseFpgaAutoChkSignSwitch)() = nop;  // 16
    void (*OpenFpgaAutoChkSignSwitch)() = nop;  // 17
    void (*Fpga_SetFpgaFifoToLE100MHzStore)() = nop;  // 18
    void (*Fpga_SetFpgaFifoToOverFreqStore)() = nop;  // 19
    void (*Fpga_SetFpgaFifoToPeakAcq)() = nop;  // 20
    void (*Fpga_SetFpgaShortStore)() = nop;  // 21
    void (*Fpga_SetFpgaLongStoreEq500MHz)() = nop;  // 22
    void (*Fpga_SetFpgaLongStoreLe250Mhz)() = nop;  // 23
    // A single slot with an on argument, unlike the Close/Open pairs above, so the caller passes
    // the state instead of picking a slot.
    void (*Fpga_SetChFullStore)(int on) = nop;  // 24
    void (*SetFpgaTrigTpyeToEdge)() = nop;  // 25
    void (*SetFpgaTrigTpyeToPulse)() = nop;  // 26
    void (*SetFpgaTrigTpyeToVideo)() = nop;  // 27
    void (*SetFpgaTrigTpyeToSlope)() = nop;  // 28
    void (*SetFpgaTrigTpyeToOvertime)() = nop;  // 29
    void (*SetFpgaTrigTpyeToForce)() = nop;  // 30
    void (*SetFpgaTrigEdgeToUp)() = nop;  // 31
    void (*SetFpgaTrigEdgeToDown)() = nop;  // 32
    void (*SetFpgaTrigVideoToAllLines)() = nop;  // 33
    void (*SetFpgaTrigVideoToOddFields)() = nop;  // 34
    void (*SetFpgaTrigVideoToEvenFields)() = nop;  // 35
    void (*SetFpgaTrigVideoToAllFields)() = nop;  // 36
    void (*SetFpgaTrigVideoLines)(int code) = nop;  // 37
    void (*SetFpgaTrigVideoToPositive)() = nop;  // 38
    void (*SetFpgaTrigVideoToNegative)() = nop;  // 39
    void (*SetFpgaPulseTimeLen)(std::uint32_t count) = nop;  // 40
    void (*SetFpgaTrigPulseToPositive)() = nop;  // 41
    void (*SetFpgaTrigPulseToNegative)() = nop;  // 42
    void (*SetFpgaTrigPulseToWhenGt)() = nop;  // 43
    void (*SetFpgaTrigPulseToWhenLt)() = nop;  // 44
    void (*SetFpgaTrigPulseToWhenEt)() = nop;  // 45
    void (*SetFpgaTrigPulseToWhenNet)() = nop;  // 46
    void (*SetFpgaTrigPulseHwidth)(std::uint32_t count) = nop;  // 47
    void (*SetFpgaTrigPulseLwidth)(std::uint32_t count) = nop;  // 48
    void (*SetFpgaSlopeTimeLen)(std::uint32_t count) = nop;  // 49
    void (*SetFpgaTrigSlopeToPositive)() = nop;  // 50
    void (*SetFpgaTrigSlopeToNegative)() = nop;  // 51
    void (*SetFpgaTrigSlopeToWhenGt)() = nop;  // 52
    void (*SetFpgaTrigSlopeToWhenLt)() = nop;  // 53
    void (*SetFpgaTrigSlopeToWhenEt)() = nop;  // 54
    void (*SetFpgaTrigSlopeToWhenNet)() = nop;  // 55
    void (*SetFpgaTrigSlopeHwidth)(std::uint32_t count) = nop;  // 56
    void (*SetFpgaTrigSlopeLwidth)(std::uint32_t count) = nop;  // 57
    void (*SetFpgaTrigSlopeV1)(int code) = nop;  // 58
    void (*SetFpgaTrigSlopeV2)(int code) = nop;  // 59
    void (*CloseFpgaTrigSwitch)() = nop;  // 60
    void (*OpenFpgaTrigSwitch)() = nop;  // 61
    // A 48-bit count passed in two parts: 0x000123456789 goes in as low32 = 0x23456789 and high16
    // = 0x0001. Slots 63 and 64 use the same split. Passing a 64-bit count as low32 alone would
    // silently lose the top 16 bits.
    void (*SetFpgaPreTrigCounter)(std::uint32_t low32, std::uint16_t high16) = nop;  // 62
    void (*SetFpgaDelayTrigCounter)(std::uint32_t low32, std::uint16_t high16) = nop;  // 63
    void (*SetFpgaAcqDataCounter)(std::uint32_t low32, std::uint16_t high16) = nop;  // 64
    void (*SetFpgaTrigHoldCounter)(std::uint32_t count) = nop;  // 65
    void (*Fpga_SetFgapDivFreqFactor)(std::uint32_t count) = nop;  // 66
    void (*SetFpgaFreqCntTimer)(std::uint32_t count) = nop;  // 67
    void (*SetFpgaCh1VerticDac)(int code) = nop;  // 68
    void (*SetFpgaCh2VerticDac)(int code) = nop;  // 69
    // Takes a gain, while the neighbouring DAC slots take a code, so a value prepared for
    // SetFpgaCh1VgaDac does not belong here.
    void (*SetCh1VgaVal)(int gain) = nop;  // 70
    void (*SetCh2VgaVal)(int gain) = nop;  // 71
    void (*SetFpgaTrigVerticDac)(int code) = nop;  // 72
    void (*SetFpgaVideoTrigDac)(int code) = nop;  // 73
    void (*SetFpgaEdgeSensiDac)(int code) = nop;  // 74
    void (*SetFpgaInvertVgaDac)(int code) = nop;  // 75
    void (*SetFpgaAutockBaseDac)(int code) = nop;  // 76
    void (*SetFpgaTimeAmplificationDac)(int code) = nop;  // 77
    void (*ClrFpgaTrig)() = nop;  // 78
    void (*Fpga_ClrFifo)() = nop;  // 79
    void (*ClrFpgaTrigHold)() = nop;  // 80
    // The size is given in groups, not bytes, and the buffer's capacity is not passed, so the
    // caller has to provide enough room for the groups it asks for.
    void (*Fpga_ReadFifo)(std::uint8_t* buffer, int groups) = nop;  // 81
    std::uint32_t (*ReadFpgaEdgeFreq)() = nop;  // 82
    std::uint32_t (*ReadFpgaPulseFreq)() = nop;  // 83
    std::uint32_t (*ReadFpgaLowFreq)() = nop;  // 84
    void (*Fpga_ReadSingleFifoSaveddotNum)(std::uint16_t* count) = nop;  // 85
    // Holds position 86 so that the three slots after it stay at 87 to 89. Removing it would shift
    // them and break the position checks and the slot count.
    void (*reserved86)() = nop;  // 86  // never filled, never called
    std::uint32_t (*ReadFpgaEquSpsCnt)() = nop;  // 87
    void (*ReadFpgaTrigSign)(int* state) = nop;  // 88
    int (*ReadFpgaStoreSign)(int* flag) = nop;  // 89
};

// Byte offset of slot 0. With 8-byte pointers the shadow takes 160 bytes and dev 8 more, which
// gives 168.
inline constexpr std::size_t FPGA_SLOT_BASE = offsetof(FpgaEvent, Fpga_CloseFpgaOverFreqSwitch);
static_assert(offsetof(FpgaEvent, shadow) == 0);
// Requires that no padding falls between the shadow and dev. With 80 registers the shadow ends at
// byte 160, which suits pointer alignment; 81 registers would end at 162, the compiler would pad,
// and this assert would stop the build.
static_assert(offsetof(FpgaEvent, dev) == 2 * FPGA_SHADOW_REGS);
static_assert(FPGA_SLOT_BASE == module_slot(1, offsetof(FpgaEvent, dev)));
// 90 slots, numbered 0 to 89. With 8-byte pointers they run from byte 168 up to 888. Adding or
// removing a slot means changing the struct, this count and the position list below together.
MODULE_SLOT_COUNT(FpgaEvent, 90, FPGA_SLOT_BASE);
// Supplies the struct and the base, so each entry below gives just a name and a position. With
// 8-byte pointers slot 62 lies at 168 + 62 * 8 = 664. A slot inserted in the middle moves all
// later ones, and their numbers here have to follow.
#define FPGA_SLOT_AT(name, pos) MODULE_SLOT_AT(FpgaEvent, name, pos, FPGA_SLOT_BASE)
FPGA_SLOT_AT(Fpga_CloseFpgaOverFreqSwitch, 0);
FPGA_SLOT_AT(Fpga_OpenFpgaOverFreqSwitch, 1);
FPGA_SLOT_AT(CloseFpgaSingleChMaxspsSwitch, 2);
FPGA_SLOT_AT(OpenFpgaSingleChMaxspsSwitch, 3);
FPGA_SLOT_AT(Fpga_CloseFpga125MhzSpsSwitch, 4);
FPGA_SLOT_AT(Fpga_OpenFpga125MhzSpsSwitch, 5);
FPGA_SLOT_AT(CloseFpgaChannelCtrlEnbleSwitch, 6);
FPGA_SLOT_AT(OpenFpgaChannelCtrlEnbleSwitch, 7);
FPGA_SLOT_AT(CloseFpgaDacCtrlEnbleSwitch, 8);
FPGA_SLOT_AT(OpenFpgaDacCtrlEnbleSwitch, 9);
FPGA_SLOT_AT(CloseFpgaScanSwitch, 10);
FPGA_SLOT_AT(OpenFpgaScanSwitch, 11);
FPGA_SLOT_AT(CloseFpgaLargeStoreSwitch, 12);
FPGA_SLOT_AT(OpenFpgaLargeStoreSwitch, 13);
FPGA_SLOT_AT(CloseFpgaEquSpsSwitch, 14);
FPGA_SLOT_AT(OpenFpgaEquSpsSwitch, 15);
FPGA_SLOT_AT(CloseFpgaAutoChkSignSwitch, 16);
FPGA_SLOT_AT(OpenFpgaAutoChkSignSwitch, 17);
FPGA_SLOT_AT(Fpga_SetFpgaFifoToLE100MHzStore, 18);
FPGA_SLOT_AT(Fpga_SetFpgaFifoToOverFreqStore, 19);
FPGA_SLOT_AT(Fpga_SetFpgaFifoToPeakAcq, 20);
FPGA_SLOT_AT(Fpga_SetFpgaShortStore, 21);
FPGA_SLOT_AT(Fpga_SetFpgaLongStoreEq500MHz, 22);
FPGA_SLOT_AT(Fpga_SetFpgaLongStoreLe250Mhz, 23);
FPGA_SLOT_AT(Fpga_SetChFullStore, 24);
// The names must match the struct members letter for letter, including spellings such as Tpye and
// Fgap.
FPGA_SLOT_AT(SetFpgaTrigTpyeToEdge, 25);
FPGA_SLOT_AT(SetFpgaTrigTpyeToPulse, 26);
FPGA_SLOT_AT(SetFpgaTrigTpyeToVideo, 27);
FPGA_SLOT_AT(SetFpgaTrigTpyeToSlope, 28);
FPGA_SLOT_AT(SetFpgaTrigTpyeToOvertime, 29);
FPGA_SLOT_AT(SetFpgaTrigTpyeToForce, 30);
FPGA_SLOT_AT(SetFpgaTrigEdgeToUp, 31);
FPGA_SLOT_AT(SetFpgaTrigEdgeToDown, 32);
FPGA_SLOT_AT(SetFpgaTrigVideoToAllLines, 33);
FPGA_SLOT_AT(SetFpgaTrigVideoToOddFields, 34);
FPGA_SLOT_AT(SetFpgaTrigVideoToEvenFields, 35);
FPGA_SLOT_AT(SetFpgaTrigVideoToAllFields, 36);
FPGA_SLOT_AT(SetFpgaTrigVideoLines, 37);
FPGA_SLOT_AT(SetFpgaTrigVideoToPositive, 38);
FPGA_SLOT_AT(SetFpgaTrigVideoToNegative, 39);
FPGA_SLOT_AT(SetFpgaPulseTimeLen, 40);
FPGA_SLOT_AT(SetFpgaTrigPulseToPositive, 41);
FPGA_SLOT_AT(SetFpgaTrigPulseToNegative, 42);
FPGA_SLOT_AT(SetFpgaTrigPulseToWhenGt, 43);
FPGA_SLOT_AT(SetFpgaTrigPulseToWhenLt, 44);
FPGA_SLOT_AT(SetFpgaTrigPulseToWhenEt, 45);
FPGA_SLOT_AT(SetFpgaTrigPulseToWhenNet, 46);
FPGA_SLOT_AT(SetFpgaTrigPulseHwidth, 47);
FPGA_SLOT_AT(SetFpgaTrigPulseLwidth, 48);
FPGA_SLOT_AT(SetFpgaSlopeTimeLen, 49);
FPGA_SLOT_AT(SetFpgaTrigSlopeToPositive, 50);
FPGA_SLOT_AT(SetFpgaTrigSlopeToNegative, 51);
FPGA_SLOT_AT(SetFpgaTrigSlopeToWhenGt, 52);
FPGA_SLOT_AT(SetFpgaTrigSlopeToWhenLt, 53);
FPGA_SLOT_AT(SetFpgaTrigSlopeToWhenEt, 54);
FPGA_SLOT_AT(SetFpgaTrigSlopeToWhenNet, 55);
FPGA_SLOT_AT(SetFpgaTrigSlopeHwidth, 56);
FPGA_SLOT_AT(SetFpgaTrigSlopeLwidth, 57);
FPGA_SLOT_AT(SetFpgaTrigSlopeV1, 58);
FPGA_SLOT_AT(SetFpgaTrigSlopeV2, 59);
FPGA_SLOT_AT(CloseFpgaTrigSwitch, 60);
FPGA_SLOT_AT(OpenFpgaTrigSwitch, 61);
FPGA_SLOT_AT(SetFpgaPreTrigCounter, 62);
FPGA_SLOT_AT(SetFpgaDelayTrigCounter, 63);
FPGA_SLOT_AT(SetFpgaAcqDataCounter, 64);
FPGA_SLOT_AT(SetFpgaTrigHoldCounter, 65);
FPGA_SLOT_AT(Fpga_SetFgapDivFreqFactor, 66);
FPGA_SLOT_AT(SetFpgaFreqCntTimer, 67);
FPGA_SLOT_AT(SetFpgaCh1VerticDac, 68);
FPGA_SLOT_AT(SetFpgaCh2VerticDac, 69);
FPGA_SLOT_AT(SetCh1VgaVal, 70);
FPGA_SLOT_AT(SetCh2VgaVal, 71);
FPGA_SLOT_AT(SetFpgaTrigVerticDac, 72);
FPGA_SLOT_AT(SetFpgaVideoTrigDac, 73);
FPGA_SLOT_AT(SetFpgaEdgeSensiDac, 74);
FPGA_SLOT_AT(SetFpgaInvertVgaDac, 75);
FPGA_SLOT_AT(SetFpgaAutockBaseDac, 76);
FPGA_SLOT_AT(SetFpgaTimeAmplificationDac, 77);
FPGA_SLOT_AT(ClrFpgaTrig, 78);
FPGA_SLOT_AT(Fpga_ClrFifo, 79);
FPGA_SLOT_AT(ClrFpgaTrigHold, 80);
FPGA_SLOT_AT(Fpga_ReadFifo, 81);
FPGA_SLOT_AT(ReadFpgaEdgeFreq, 82);
FPGA_SLOT_AT(ReadFpgaPulseFreq, 83);
FPGA_SLOT_AT(ReadFpgaLowFreq, 84);
FPGA_SLOT_AT(Fpga_ReadSingleFifoSaveddotNum, 85);
FPGA_SLOT_AT(reserved86, 86);
FPGA_SLOT_AT(ReadFpgaEquSpsCnt, 87);
FPGA_SLOT_AT(ReadFpgaTrigSign, 88);
FPGA_SLOT_AT(ReadFpgaStoreSign, 89);
#undef FPGA_SLOT_AT

// The one table shared by all code that includes this header. Using it directly skips the check
// for a linked table that get_fpga_event_address makes.
extern FpgaEvent e_fpga;

// Has to run before the first call of get_fpga_event_address, which otherwise ends the program.
int link_fpga_event(FpgaEvent* table);
// The linked table; stops the program when it was never linked.
FpgaEvent* get_fpga_event_address();

// --- primitives (register numbers; writes go through the shadow) ---
int ReadFpgaRet16Bit(int reg);                       // sign-extended
// Low register first, then high: 0x8000 and 0x5500 make 0x55008000. Joining two ReadFpgaRet16Bit
// results by hand would need the low one masked to 16 bits first, because its sign extension turns
// 0x8000 into 0xFFFF8000 and floods the upper half.
std::uint32_t ReadFpgaRet32Bit(int lowReg, int highReg);
// The parameter is 32 bits wide but a shadow word holds 16, so bits above 15 have no place in the
// register.
void WriteFpga16Bit(int reg, std::uint32_t value);
// Splits one value over two registers: 120000000 is 0x07270E00, so the low word is 0x0E00 and the
// high word 0x0727.
void WriteFpga32Bit(int lowReg, int highReg, std::uint32_t value);
std::uint16_t set_fpga_switch_param(int reg, int on, std::uint16_t bits);
std::uint16_t write_fpga_switch_param(int reg, int on, std::uint16_t bits);
// Value comes before mask, and both have the same type, so swapping them still compiles. The
// switch variants above take an on state and the bits instead.
std::uint16_t set_fpga_param(int reg, std::uint16_t value, std::uint16_t mask);
std::uint16_t write_mask_param(int reg, std::uint16_t value, std::uint16_t mask);
// The shadow word of write register reg (0..79), read whole while other threads program it.
std::uint16_t Fpga_ShadowWord(int reg);
void write_param(int reg, std::uint16_t value);
// The PC link's raw write: 0 done; -1 refused (register outside the shadow),
// nothing written.
int WriteFpgaRegParam(int reg, std::uint16_t value);
int CheckMaskParam(int reg, std::uint16_t value, std::uint16_t mask);

// --- read side ---
std::uint32_t GetFpgaVersionInfo();
// Every bit of FPGA_LOADED_MASK has to be set, so a nonzero masked result is not enough. The mask
// covers bits 15, 24, 26, 28 and 30: 0x55008001 meets it, 0x55000001 does not, as bit 15 is clear.
// Bit 15 comes from the low version register and the rest from the high one, so both halves
// matter.
int Fpga_CheckSoftDownLoad();
// Takes the FPGA_STAT_ masks, not bit numbers: 0x08 for armed, not 3.
int FpgaCheckFlag(int mask);
int Fpga_CheckTrigdFlag();
int Fpga_CheckArmedFlag();
int Fpga_CheckReadyFlag();
int Fpga_CheckSignTrigFlag();
int ReadFpgaStoreSign(int* flag);
// Waits at most timeoutUs for the FPGA's frame-ready notification: 1 once a
// frame is stored, 0 at the time limit.
int Fpga_WaitFrameStored(int timeoutUs);
void ReadFpgaTrigSign(int* state);
int Fpga_ReadTdc();
// FPGA_RD_TAC_LOW and FPGA_RD_TAC_HIGH are registers 15 and 16, the same pair that
// ReadFpgaEquSpsCnt reads.
std::uint32_t Fpga_ReadTac();
std::uint32_t Fpga_GetExtDataCntAfterTrig();
// Stores through a 16-bit pointer, while the similarly named ReadFpgaSingleFifoSaveddotNum below
// stores through an int pointer. Casting one pointer type to the other would leave half of an int
// unset or write past a 16-bit variable.
void Fpga_ReadSingleFifoSaveddotNum(std::uint16_t* count);
void ReadFpgaFIFO1Cnt(int* count);
void ReadFpgaFIFO1DotCnt(int* count);
void ReadFpgaSingleFifoSaveddotNum(int* count);
void ReadFpgaFIFO2Cnt(int* count);
void ReadFpgaFIFO2DotCnt(int* count);
// Returns 32 bits, so its result should not be kept in the 16-bit variable that suits
// Fpga_ReadSingleFifoSaveddotNum.
std::uint32_t Fpga_ReadExternFifoSaveddotNum();
// The address is spread over write registers 67 and 68: 0x00012345 gives 0x2345 for the low one
// and 0x0001 for the high one. Set it before Fpga_ReadExternFifo, which has no address parameter
// of its own.
void Fpga_SetExternFifoReadAddr(std::uint32_t address);
void Fpga_ReadFifo(std::uint8_t* buffer, int groups);
// Unlike Fpga_ReadFifo, this reader and those below fill 16-bit elements. None is told the
// buffer's capacity, so count must not exceed what the caller allocated.
void Fpga_ReadFifo13(std::uint16_t* buffer, int count);
void Fpga_ReadFifo24(std::uint16_t* buffer, int count);
void Fpga_ReadFifo57(std::uint16_t* buffer, int count);
void Fpga_ReadFifo68(std::uint16_t* buffer, int count);
void Fpga_ReadFifo2(std::uint16_t* buffer, int count);
void Fpga_ReadFifo3(std::uint16_t* buffer, int count);
void Fpga_ReadExternFifo(std::uint16_t* buffer, int count);

// --- acquisition and trigger programming (the operation slots) ---

// Write register numbers the operations name.
inline constexpr int FPGA_WR_CTRL = 0;          // trigger engine, store modes
inline constexpr int FPGA_WR_CLOCK = 1;         // ADC clock, trigger paths, full store
// Pairs are named by their low register alone; the high one is the next number, here 3.
inline constexpr int FPGA_WR_DIV_LOW = 2;       // 2/3 sample-clock division
// One pair serves the pulse, slope and over-time triggers, so programming the time for one
// replaces the time of another.
inline constexpr int FPGA_WR_TIME_LOW = 4;      // 4/5 pulse/slope/over-time count
inline constexpr int FPGA_WR_UPPER_LOW = 6;     // 6/7 upper width limit
inline constexpr int FPGA_WR_LOWER_LOW = 8;     // 8/9 lower width limit
inline constexpr int FPGA_WR_HOLD_LOW = 10;     // 10/11 hold-off count
inline constexpr int FPGA_WR_VIDEO = 12;        // video line and sync
// Three 16-bit registers hold one 48-bit count, matching the low32 and high16 arguments of the
// counter setters. The delay and acquisition counts follow in the same form, so the three blocks
// fill 13 to 21 without a gap.
inline constexpr int FPGA_WR_PRETRIG = 13;      // 13..15
inline constexpr int FPGA_WR_DELAY = 16;        // 16..18
inline constexpr int FPGA_WR_ACQ_CNT = 19;      // 19..21
// Eight pairs start here at every even number from 22 to 36, so the last one ends at register 37.
inline constexpr int FPGA_WR_DAC_AUTOCK = 22;   // DAC word pairs, low register
inline constexpr int FPGA_WR_DAC_TRIG = 24;
inline constexpr int FPGA_WR_DAC_VIDEO = 26;
inline constexpr int FPGA_WR_DAC_CH1_BW = 28;
inline constexpr int FPGA_WR_DAC_CH2_BW = 30;
// Channel order is not regular: for the offsets channel 2 is at 32 and channel 1 at 36, while the
// BW pairs have channel 1 at 28 and channel 2 at 30. Use the names, as no fixed step leads from
// one channel to the other.
inline constexpr int FPGA_WR_DAC_CH2_OFFSET = 32;
inline constexpr int FPGA_WR_DAC_SENSE = 34;
inline constexpr int FPGA_WR_DAC_CH1_OFFSET = 36;
inline constexpr int FPGA_WR_FREQ_GATE_LOW = 43;  // 43/44
inline constexpr int FPGA_WR_STROBE = 45;
inline constexpr int FPGA_WR_AUTO_TRIG = 46;
// Register 64 is also the high half of the version word on the read side. The two files are
// separate, so equal numbers do not mean the same register.
inline constexpr int FPGA_WR_FRONT_END = 64;
inline constexpr int FPGA_WR_TRIG_PATH = 65;
inline constexpr int FPGA_WR_MISC = 66;

// Read register pairs of the trigger counters.
inline constexpr int FPGA_RD_EDGE_CNT_LOW = 4;    // 4/5
inline constexpr int FPGA_RD_PERIOD_CNT_LOW = 8;  // 8/9
inline constexpr int FPGA_RD_PULSE_CNT_LOW = 11;  // 11/12

// The high register of every DAC word.
inline constexpr std::uint16_t FPGA_DAC_COMMAND = 0x0030;
// The frequency-counter gate at divider id 0 (clock periods).
inline constexpr std::uint32_t FPGA_FREQ_GATE_BASE = 120000000u;

// These functions carry the names of the table slots. A plain call by name runs the function
// directly, while a call through an FpgaEvent object runs whatever the slot holds at that moment,
// which is nop until it is filled.
void Fpga_CloseFpgaOverFreqSwitch();
void Fpga_OpenFpgaOverFreqSwitch();
void CloseFpgaSingleChMaxspsSwitch();
void OpenFpgaSingleChMaxspsSwitch();
void Fpga_CloseFpga125MhzSpsSwitch();
void Fpga_OpenFpga125MhzSpsSwitch();
void CloseFpgaChannelCtrlEnbleSwitch();
void OpenFpgaChannelCtrlEnbleSwitch();
void CloseFpgaDacCtrlEnbleSwitch();
void OpenFpgaDacCtrlEnbleSwitch();
void CloseFpgaScanSwitch();
void OpenFpgaScanSwitch();
void CloseFpgaLargeStoreSwitch();
void OpenFpgaLargeStoreSwitch();
void CloseFpgaEquSpsSwitch();
void OpenFpgaEquSpsSwitch();
void CloseFpgaAutoChkSignSwitch();
void OpenFpgaAutoChkSignSwitch();
void Fpga_SetFpgaFifoToLE100MHzStore();
void Fpga_SetFpgaFifoToOverFreqStore();
void Fpga_SetFpgaFifoToPeakAcq();
void Fpga_SetFpgaShortStore();
void Fpga_SetFpgaLongStoreEq500MHz();
void Fpga_SetFpgaLongStoreLe250Mhz();
int Fpga_CheckIsShortStore();
void Fpga_SetChFullStore(int on);
// Register 1 bit 5: the sample clock runs free of the trigger, so repeated
// frames fall at different places between two samples (equivalent time).
void Fpga_SetEqualSampleClock(int on);
// Write registers cannot be read back, so the answer has to come from the software's own record,
// not from the FPGA.
int Fpga_CheckEqualSampleClock();
// This function and the ones down to CancelFpgaAutoTrig have no slot in FpgaEvent, so they are
// called by name.
void Fpga_SetOneChipSpsEQ125M();
void Fpga_SetOneChipSpsLE100M();
int CheckFpgaIs125MSps();
void SetFpgaIs125MSpsPrev(int state);
int FPGA_CheckOneChipIs125MSpsPrev();
void EnableFpgaAutoTrig();
void CancelFpgaAutoTrig();

void SetFpgaTrigTpyeToEdge();
void SetFpgaTrigTpyeToPulse();
void SetFpgaTrigTpyeToVideo();
void SetFpgaTrigTpyeToSlope();
void SetFpgaTrigTpyeToOvertime();
void SetFpgaTrigTpyeToForce();
void SetFpgaTrigEdgeToUp();
void SetFpgaTrigEdgeToDown();
void SetFpgaTrigVideoToAllLines();
// Has no slot, although the other video selections, all lines and odd, even or all fields, have
// slots 33 to 36.
void SetFpgaTrigVideoToLineNum();
void SetFpgaTrigVideoToOddFields();
void SetFpgaTrigVideoToEvenFields();
void SetFpgaTrigVideoToAllFields();
// Expects the register's line code, not a line number; Fpga_VideoLineCode converts a standard and
// a line into such a code.
void SetFpgaTrigVideoLines(int code);
void SetFpgaTrigVideoToPositive();
void SetFpgaTrigVideoToNegative();
void SetFpgaPulseTimeLen(std::uint32_t count);
void SetFpgaTrigPulseToPositive();
void SetFpgaTrigPulseToNegative();
void SetFpgaTrigPulseToWhenGt();
void SetFpgaTrigPulseToWhenLt();
void SetFpgaTrigPulseToWhenEt();
void SetFpgaTrigPulseToWhenNet();
void SetFpgaTrigPulseHwidth(std::uint32_t count);
void SetFpgaTrigPulseLwidth(std::uint32_t count);
// Shares write registers 4 and 5 with the pulse and over-time counts, so the time has to be
// programmed again after a change between these trigger types.
void SetFpgaSlopeTimeLen(std::uint32_t count);
void SetFpgaTrigSlopeToPositive();
void SetFpgaTrigSlopeToNegative();
void SetFpgaTrigSlopeToWhenGt();
void SetFpgaTrigSlopeToWhenLt();
void SetFpgaTrigSlopeToWhenEt();
void SetFpgaTrigSlopeToWhenNet();
void SetFpgaTrigSlopeHwidth(std::uint32_t count);
void SetFpgaTrigSlopeLwidth(std::uint32_t count);
void SetFpgaTrigSlopeV1(int code);
void SetFpgaTrigSlopeV2(int code);
void CloseFpgaTrigSwitch();
void OpenFpgaTrigSwitch();

void SetFpgaPreTrigCounter(std::uint32_t low32, std::uint16_t high16);
void SetFpgaDelayTrigCounter(std::uint32_t low32, std::uint16_t high16);
void SetFpgaAcqDataCounter(std::uint32_t low32, std::uint16_t high16);
void SetFpgaTrigHoldCounter(std::uint32_t count);
// The slot calls this parameter count; parameter names are not part of the function type, so the
// function still fits it.
void Fpga_SetFgapDivFreqFactor(std::uint32_t factor);
// The count is unsigned 32-bit, which limits how far FPGA_FREQ_GATE_BASE can be scaled: 35 times
// the base is 4200000000 and fits, 36 times would wrap around.
void SetFpgaFreqCntTimer(std::uint32_t count);

// A DAC word: code clamped to 0..65535, high register FPGA_DAC_COMMAND.
void SetFpgaDacParam(int lowReg, int highReg, int code);
// Codes are signed ints so that an out-of-range result can reach the clamp in SetFpgaDacParam
// intact: -5 becomes 0 and 70000 becomes 65535. Narrowing to 16 bits beforehand would turn 70000
// into 4464.
void SetFpgaCh1VerticDac(int code);
void SetFpgaCh2VerticDac(int code);
void SetFpgaTrigVerticDac(int code);
void SetFpgaVideoTrigDac(int code);
void SetFpgaEdgeSensiDac(int code);
void SetFpgaInvertVgaDac(int code);
void SetFpgaAutockBaseDac(int code);
void SetFpgaTimeAmplificationDac(int code);
void SetFpgaCh1_20MhzVolt(int code);
void SetFpgaCh2_20MhzVolt(int code);
void SetFpgaCh1VgaDac(int code);
void SetFpgaCh2VgaDac(int code);

void ClrFpgaTrig();
void ClrTrigFreqTimer();
void Fpga_ClrFifo();
void ClrFpgaTrigHold();
void SetFpgaClrFifoFlag(int on);

std::uint32_t ReadFpgaEdgeFreq();   // read 4/5
std::uint32_t ReadFpgaPulseFreq();  // read 11/12
std::uint32_t ReadFpgaLowFreq();    // read 8/9
std::uint32_t ReadFpgaEquSpsCnt();  // read 15/16

// Composite operations called by name.
void SetTrigPulseTime_Org(std::int64_t timePs);
// Has no parameter, so the time comes from settings kept elsewhere, as with the slope, over-time
// and hold-off calls below. SetTrigPulseTime_Org gets the time directly in picoseconds, and needs
// 64 bits because a signed 32-bit picosecond value ends near 2.1 ms.
void SetTrigPulseTime();
void SetTrigSlopeTime();
void SetTrigOverTime();
void Fpga_SetTrigHoldTime();
void SetFpgaVideoTrigSyn(int selection);
// A line outside the standard gives code 0, as Fpga_VideoLineCode describes, so that function can
// be used to check a line beforehand.
void SetFpgaVideoScanLines(int standard, int line);
// The line code SetFpgaVideoScanLines writes (0 outside the standard).
int Fpga_VideoLineCode(int standard, int line);
// Takes a divider id, not a gate length; id 0 stands for FPGA_FREQ_GATE_BASE clock periods. The id
// is remembered for Fpga_GetTrigFreqCntTimer, since a count only becomes a frequency together with
// the gate it was taken over.
void SetFpgaTrigFreqCntTimer(int id);
// The gate id last programmed.
int Fpga_GetTrigFreqCntTimer();
std::uint32_t Fpga_GetEdgeTrigFreq();
// The frequency comes back through out, and the int return is a separate result.
int GetTrigFreq(std::uint32_t* out, int mode);
// Returns a signed 64-bit value, as GetTrigFreqByAuto does, while GetTrigFreqByAddUpPulse returns
// an unsigned 32-bit one. Storing this result in 32 unsigned bits would drop the upper half and
// turn -1 into 4294967295.
std::int64_t GetTrigFreqByMeasurePulse(int mode);
std::uint32_t GetTrigFreqByAddUpPulse();
std::int64_t GetTrigFreqByAuto();
int CheckTrigFreqReady();
