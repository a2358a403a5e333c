// The FPGA module: write-register shadow, register primitives, read side.
#include "opt/fpga_event.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "board/devices.h"
#include "init/dso.h"
#include "opt/io_event.h"
#include "opt/i2c.h"
#include "opt/kvx_type.h"

// Defining the table does not link it: the register functions work on whichever table
// link_fpga_event received last.
FpgaEvent e_fpga;

namespace {

// Set together with pt_set_param_array by link_fpga_event. Neither pointer owns the table, so it
// must outlive every register access.
FpgaEvent* p_fpga = nullptr;
// The shadow words (the start of the linked table).
std::uint16_t* pt_set_param_array = nullptr;
// The 125 MSa/s state the acquisition sequence remembers between frames; key
// handlers read it for the sample period.
std::atomic<int> s_PrevFpgaIs125MSps{0};
// Divider id of the frequency-counter gate.
int m_iTrigFreqCntDivID = 0;

// Several threads program the FPGA (key handlers, the display thread's roll
// job, the acquisition restart, the PC link): a read-modify-write of a shadow
// word and its write to the device are one step, or one thread's bits are lost.
// Innermost lock: nothing else is taken while it is held.
std::recursive_mutex m_shadowLock;
using ShadowLock = std::lock_guard<std::recursive_mutex>;

// The shadow word of a write register. Callers inside the firmware name the
// register by constant; a number outside the shadow is an internal fault.
std::uint16_t& shadow_word(int reg)
{
    // A register access through the shadow before link_fpga_event has run stops here.
    DSO_CHECK(pt_set_param_array != nullptr);
    DSO_CHECK(reg >= 0 && reg < FPGA_SHADOW_REGS);
    // The result is a reference into the shared shadow, so a caller must hold m_shadowLock for as
    // long as it uses it.
    return pt_set_param_array[reg];
}

std::uint16_t read_reg(int reg)
{
    // Reads ask the device, not the shadow, and take no lock.
    std::uint16_t value = 0;
    Dev_FpgaRd(&value, reg);
    return value;
}

// Hardware-version item "[buf]": "3" on boards with the larger external RAM.
constexpr int kHwItemBuf = 7;

// Bits 16.. of the external RAM address and count: one bit more on the
// larger RAM.
std::uint32_t extern_high_mask()
{
    // The mask 7 keeps address bits 16 to 18, for addresses up to 524287; the mask 3 keeps bits 16
    // and 17, for addresses up to 262143.
    return std::strcmp(GetHardwareVersionItemNum(kHwItemBuf), "3") == 0 ? 7u : 3u;
}

void copy_port(int reg, std::uint16_t* buffer, int count)
{
    // An empty request returns before the pointer check, so a null buffer is accepted with a count
    // of 0. It also keeps a negative count from becoming a huge size in the cast below.
    if (count <= 0) return;
    DSO_CHECK(buffer != nullptr);
    board::fpga_read_block(Dev_GetFpgaAddr(), static_cast<unsigned>(reg), buffer,
                           static_cast<std::size_t>(count));
}

}  // namespace

// Fills the operation slots and makes the table the one that all register functions use. Nothing
// is written to the device. Designated initializers must follow the member order of FpgaEvent, so
// a new slot has to be inserted at its declared place.
int link_fpga_event(FpgaEvent* table)
{
    DSO_CHECK(table != nullptr);
    // Every slot is filled except 86, which stays the empty operation; the
    // shadow and the device pointer are kept as they are.
    FpgaEvent linked{
        .shadow = table->shadow,
        .dev = table->dev,
        .Fpga_CloseFpgaOverFreqSwitch = Fpga_CloseFpgaOverFreqSwitch,
        .Fpga_OpenFpgaOverFreqSwitch = Fpga_OpenFpgaOverFreqSwitch,
        .CloseFpgaSingleChMaxspsSwitch = CloseFpgaSingleChMaxspsSwitch,
        .OpenFpgaSingleChMaxspsSwitch = OpenFpgaSingleChMaxspsSwitch,
        .Fpga_CloseFpga125MhzSpsSwitch = Fpga_CloseFpga125MhzSpsSwitch,
        .Fpga_OpenFpga125MhzSpsSwitch = Fpga_OpenFpga125MhzSpsSwitch,
        .CloseFpgaChannelCtrlEnbleSwitch = CloseFpgaChannelCtrlEnbleSwitch,
        .OpenFpgaChannelCtrlEnbleSwitch = OpenFpgaChannelCtrlEnbleSwitch,
        .CloseFpgaDacCtrlEnbleSwitch = CloseFpgaDacCtrlEnbleSwitch,
        .OpenFpgaDacCtrlEnbleSwitch = OpenFpgaDacCtrlEnbleSwitch,
        .CloseFpgaScanSwitch = CloseFpgaScanSwitch,
        .OpenFpgaScanSwitch = OpenFpgaScanSwitch,
        .CloseFpgaLargeStoreSwitch = CloseFpgaLargeStoreSwitch,
        .OpenFpgaLargeStoreSwitch = OpenFpgaLargeStoreSwitch,
        .CloseFpgaEquSpsSwitch = CloseFpgaEquSpsSwitch,
        .OpenFpgaEquSpsSwitch = OpenFpgaEquSpsSwitch,
        .CloseFpgaAutoChkSignSwitch = CloseFpgaAutoChkSignSwitch,
        .OpenFpgaAutoChkSignSwitch = OpenFpgaAutoChkSignSwitch,
        .Fpga_SetFpgaFifoToLE100MHzStore = Fpga_SetFpgaFifoToLE100MHzStore,
        .Fpga_SetFpgaFifoToOverFreqStore = Fpga_SetFpgaFifoToOverFreqStore,
        .Fpga_SetFpgaFifoToPeakAcq = Fpga_SetFpgaFifoToPeakAcq,
        .Fpga_SetFpgaShortStore = Fpga_SetFpgaShortStore,
        .Fpga_SetFpgaLongStoreEq500MHz = Fpga_SetFpgaLongStoreEq500MHz,
        .Fpga_SetFpgaLongStoreLe250Mhz = Fpga_SetFpgaLongStoreLe250Mhz,
        .Fpga_SetChFullStore = Fpga_SetChFullStore,
        .SetFpgaTrigTpyeToEdge = SetFpgaTrigTpyeToEdge,
        .SetFpgaTrigTpyeToPulse = SetFpgaTrigTpyeToPulse,
        .SetFpgaTrigTpyeToVideo = SetFpgaTrigTpyeToVideo,
        .SetFpgaTrigTpyeToSlope = SetFpgaTrigTpyeToSlope,
        .SetFpgaTrigTpyeToOvertime = SetFpgaTrigTpyeToOvertime,
        .SetFpgaTrigTpyeToForce = SetFpgaTrigTpyeToForce,
        .SetFpgaTrigEdgeToUp = SetFpgaTrigEdgeToUp,
        .SetFpgaTrigEdgeToDown = SetFpgaTrigEdgeToDown,
        .SetFpgaTrigVideoToAllLines = SetFpgaTrigVideoToAllLines,
        .SetFpgaTrigVideoToOddFields = SetFpgaTrigVideoToOddFields,
        .SetFpgaTrigVideoToEvenFields = SetFpgaTrigVideoToEvenFields,
        .SetFpgaTrigVideoToAllFields = SetFpgaTrigVideoToAllFields,
        .SetFpgaTrigVideoLines = SetFpgaTrigVideoLines,
        .SetFpgaTrigVideoToPositive = SetFpgaTrigVideoToPositive,
        .SetFpgaTrigVideoToNegative = SetFpgaTrigVideoToNegative,
        .SetFpgaPulseTimeLen = SetFpgaPulseTimeLen,
        .SetFpgaTrigPulseToPositive = SetFpgaTrigPulseToPositive,
        .SetFpgaTrigPulseToNegative = SetFpgaTrigPulseToNegative,
        .SetFpgaTrigPulseToWhenGt = SetFpgaTrigPulseToWhenGt,
        .SetFpgaTrigPulseToWhenLt = SetFpgaTrigPulseToWhenLt,
        .SetFpgaTrigPulseToWhenEt = SetFpgaTrigPulseToWhenEt,
        .SetFpgaTrigPulseToWhenNet = SetFpgaTrigPulseToWhenNet,
        .SetFpgaTrigPulseHwidth = SetFpgaTrigPulseHwidth,
        .SetFpgaTrigPulseLwidth = SetFpgaTrigPulseLwidth,
        .SetFpgaSlopeTimeLen = SetFpgaSlopeTimeLen,
        .SetFpgaTrigSlopeToPositive = SetFpgaTrigSlopeToPositive,
        .SetFpgaTrigSlopeToNegative = SetFpgaTrigSlopeToNegative,
        .SetFpgaTrigSlopeToWhenGt = SetFpgaTrigSlopeToWhenGt,
        .SetFpgaTrigSlopeToWhenLt = SetFpgaTrigSlopeToWhenLt,
        .SetFpgaTrigSlopeToWhenEt = SetFpgaTrigSlopeToWhenEt,
        .SetFpgaTrigSlopeToWhenNet = SetFpgaTrigSlopeToWhenNet,
        .SetFpgaTrigSlopeHwidth = SetFpgaTrigSlopeHwidth,
        .SetFpgaTrigSlopeLwidth = SetFpgaTrigSlopeLwidth,
        .SetFpgaTrigSlopeV1 = SetFpgaTrigSlopeV1,
        .SetFpgaTrigSlopeV2 = SetFpgaTrigSlopeV2,
        .CloseFpgaTrigSwitch = CloseFpgaTrigSwitch,
        .OpenFpgaTrigSwitch = OpenFpgaTrigSwitch,
        .SetFpgaPreTrigCounter = SetFpgaPreTrigCounter,
        .SetFpgaDelayTrigCounter = SetFpgaDelayTrigCounter,
        .SetFpgaAcqDataCounter = SetFpgaAcqDataCounter,
        .SetFpgaTrigHoldCounter = SetFpgaTrigHoldCounter,
        .Fpga_SetFgapDivFreqFactor = Fpga_SetFgapDivFreqFactor,
        .SetFpgaFreqCntTimer = SetFpgaFreqCntTimer,
        .SetFpgaCh1VerticDac = SetFpgaCh1VerticDac,
        .SetFpgaCh2VerticDac = SetFpgaCh2VerticDac,
        .SetCh1VgaVal = SetCh1VgaVal,
        .SetCh2VgaVal = SetCh2VgaVal,
        .SetFpgaTrigVerticDac = SetFpgaTrigVerticDac,
        .SetFpgaVideoTrigDac = SetFpgaVideoTrigDac,
        .SetFpgaEdgeSensiDac = SetFpgaEdgeSensiDac,
        .SetFpgaInvertVgaDac = SetFpgaInvertVgaDac,
        .SetFpgaAutockBaseDac = SetFpgaAutockBaseDac,
        .SetFpgaTimeAmplificationDac = SetFpgaTimeAmplificationDac,
        .ClrFpgaTrig = ClrFpgaTrig,
        .Fpga_ClrFifo = Fpga_ClrFifo,
        .ClrFpgaTrigHold = ClrFpgaTrigHold,
        .Fpga_ReadFifo = Fpga_ReadFifo,
        .ReadFpgaEdgeFreq = ReadFpgaEdgeFreq,
        .ReadFpgaPulseFreq = ReadFpgaPulseFreq,
        .ReadFpgaLowFreq = ReadFpgaLowFreq,
        .Fpga_ReadSingleFifoSaveddotNum = Fpga_ReadSingleFifoSaveddotNum,
        .ReadFpgaEquSpsCnt = ReadFpgaEquSpsCnt,
        .ReadFpgaTrigSign = ReadFpgaTrigSign,
        .ReadFpgaStoreSign = ReadFpgaStoreSign,
    };
    *table = linked;
    // The pointers are set after the slots are filled. No lock is taken, so linking has to be
    // finished before other threads touch the registers.
    p_fpga = table;
    pt_set_param_array = table->shadow.data();
    return 0;
}

FpgaEvent* get_fpga_event_address()
{
    // The message goes out before the check, so the reason is on stderr when the check stops the
    // program.
    if (p_fpga == nullptr) std::fputs("the FPGA table was never linked\n", stderr);
    DSO_CHECK(p_fpga != nullptr);
    return p_fpga;
}

// --- primitives ---

int ReadFpgaRet16Bit(int reg)
{
    // The cast through a signed 16-bit type extends the sign: a register holding 65535 comes back
    // as -1. Use Fpga_ReadSingleFifoSaveddotNum or a 32-bit read where the full unsigned range
    // matters.
    return static_cast<std::int16_t>(read_reg(reg));
}

std::uint32_t ReadFpgaRet32Bit(int lowReg, int highReg)
{
    // Two separate statements fix the read order, low half first; inside one expression C++ would
    // leave it open. Low 5 and high 2 give 131077.
    const std::uint32_t low = read_reg(lowReg);
    const std::uint32_t high = read_reg(highReg);
    return (high << 16) | low;
}

// Bits above 15 are dropped, so 0x12345 is stored and sent as 0x2345. The whole word is replaced;
// to change some bits of a shared register use the mask or switch functions.
void WriteFpga16Bit(int reg, std::uint32_t value)
{
    const ShadowLock lock(m_shadowLock);
    const auto word = static_cast<std::uint16_t>(value & 0xFFFF);
    shadow_word(reg) = word;
    Dev_FpgaWr(reg, word);
}

void WriteFpga32Bit(int lowReg, int highReg, std::uint32_t value)
{
    const ShadowLock lock(m_shadowLock);
    const auto low = static_cast<std::uint16_t>(value & 0xFFFF);
    const auto high = static_cast<std::uint16_t>((value >> 16) & 0xFFFF);
    // Both shadow words are set before either device write, so a register number outside the
    // shadow stops the program with nothing sent. The value 200000 (0x30D40) becomes low 0x0D40
    // and high 0x0003.
    shadow_word(lowReg) = low;
    shadow_word(highReg) = high;
    Dev_FpgaWr(lowReg, low);
    Dev_FpgaWr(highReg, high);
}

// Changes the shadow only; the device sees the bits with the next write of the same register. Only
// on == 1 sets them, any other value clears them.
std::uint16_t set_fpga_switch_param(int reg, int on, std::uint16_t bits)
{
    const ShadowLock lock(m_shadowLock);
    std::uint16_t& word = shadow_word(reg);
    if (on == 1)
        word = static_cast<std::uint16_t>(word | bits);
    else
        word = static_cast<std::uint16_t>(word & ~bits);
    return word;
}

std::uint16_t write_fpga_switch_param(int reg, int on, std::uint16_t bits)
{
    // The lock is recursive, so the nested call may take it again. Holding it over the device
    // write keeps another thread from sending a newer word first and having it overwritten by this
    // older one.
    const ShadowLock lock(m_shadowLock);
    const std::uint16_t word = set_fpga_switch_param(reg, on, bits);
    Dev_FpgaWr(reg, word);
    return word;
}

std::uint16_t set_fpga_param(int reg, std::uint16_t value, std::uint16_t mask)
{
    const ShadowLock lock(m_shadowLock);
    std::uint16_t& word = shadow_word(reg);
    // The value is not masked: bits outside the mask are OR-ed in as given.
    word = static_cast<std::uint16_t>((word & ~mask) | value);
    return word;
}

// The shadow change of set_fpga_param and the device write in one locked step, for fields wider
// than one bit.
std::uint16_t write_mask_param(int reg, std::uint16_t value, std::uint16_t mask)
{
    const ShadowLock lock(m_shadowLock);
    const std::uint16_t word = set_fpga_param(reg, value, mask);
    Dev_FpgaWr(reg, word);
    return word;
}

// Replaces every bit of the register, including fields that other functions own, so the value must
// be complete.
void write_param(int reg, std::uint16_t value)
{
    const ShadowLock lock(m_shadowLock);
    shadow_word(reg) = value;
    Dev_FpgaWr(reg, value);
}

// The range test comes before write_param because shadow_word treats a bad number as a fatal
// internal fault, while a request from outside should only get -1.
int WriteFpgaRegParam(int reg, std::uint16_t value)
{
    // The register number comes from the PC: only the shadowed registers
    // may be written, anything else is refused untouched.
    if (reg < 0 || reg >= FPGA_SHADOW_REGS) return -1;
    write_param(reg, value);
    return 0;
}

// Gives the last value prepared for the register, which may not have reached the device yet if
// only a set function was used.
std::uint16_t Fpga_ShadowWord(int reg)
{
    const ShadowLock lock(m_shadowLock);
    return shadow_word(reg);
}

// The value must lie inside the mask, or the comparison can never succeed. The answer comes from
// the shadow, so prepared but unsent bits count as well.
int CheckMaskParam(int reg, std::uint16_t value, std::uint16_t mask)
{
    const ShadowLock lock(m_shadowLock);
    return (shadow_word(reg) & mask) == value ? 1 : 0;
}

// --- read side ---

std::uint32_t GetFpgaVersionInfo()
{
    const std::uint32_t high = read_reg(FPGA_RD_VERSION_HIGH);
    const std::uint32_t low = read_reg(FPGA_RD_VERSION_LOW);
    return (high << 16) | low;
}

int Fpga_CheckSoftDownLoad()
{
    // Every bit of the mask must be set; comparing with 0 instead would accept a partial pattern.
    return (GetFpgaVersionInfo() & FPGA_LOADED_MASK) == FPGA_LOADED_MASK ? 1 : 0;
}

// With several bits in the mask, one of them being set is enough for 1.
int FpgaCheckFlag(int mask)
{
    return (read_reg(FPGA_RD_STATUS) & mask) != 0 ? 1 : 0;
}

int Fpga_CheckTrigdFlag()
{
    return FpgaCheckFlag(FPGA_STAT_TRIGD);
}

int Fpga_CheckArmedFlag()
{
    return FpgaCheckFlag(FPGA_STAT_ARMED);
}

int Fpga_CheckReadyFlag()
{
    return FpgaCheckFlag(FPGA_STAT_READY);
}

int Fpga_CheckSignTrigFlag()
{
    return FpgaCheckFlag(FPGA_STAT_SIGN_TRIG);
}

// The flag receives the masked bit itself, so test it for non-zero rather than for 1. The return
// value is the complete status word from the same read.
int ReadFpgaStoreSign(int* flag)
{
    DSO_CHECK(flag != nullptr);
    const std::uint16_t status = read_reg(FPGA_RD_STATUS);
    *flag = status & FPGA_STAT_STORED;
    return status;
}

// Returns 0 when fpga_wait_stored reports false for the given time limit in microseconds.
int Fpga_WaitFrameStored(int timeoutUs)
{
    return board::fpga_wait_stored(Dev_GetFpgaAddr(), timeoutUs) ? 1 : 0;
}

void ReadFpgaTrigSign(int* state)
{
    DSO_CHECK(state != nullptr);
    const std::uint16_t status = read_reg(FPGA_RD_STATUS);
    *state = status;
    // When several bits are set, triggered wins over armed and armed over ready. With none of the
    // three set, the raw status word stays in *state.
    if (status & FPGA_STAT_TRIGD)
        *state = 0;
    else if (status & FPGA_STAT_ARMED)
        *state = 1;
    else if (status & FPGA_STAT_READY)
        *state = 2;
}

int Fpga_ReadTdc()
{
    // Keeps the low six bits, so the result is 0 to 63.
    return read_reg(FPGA_RD_TDC) & 0x3F;
}

std::uint32_t Fpga_ReadTac()
{
    return ReadFpgaRet32Bit(FPGA_RD_TAC_LOW, FPGA_RD_TAC_HIGH);
}

std::uint32_t Fpga_GetExtDataCntAfterTrig()
{
    const std::uint32_t high = read_reg(FPGA_RD_AFTER_TRIG_HIGH);
    const std::uint32_t low = read_reg(FPGA_RD_AFTER_TRIG_LOW);
    return (high << 16) | low;
}

// Keeps the count unsigned, from 0 to 65535; ReadFpgaFIFO1Cnt reads the same register with its
// sign extended.
void Fpga_ReadSingleFifoSaveddotNum(std::uint16_t* count)
{
    DSO_CHECK(count != nullptr);
    *count = read_reg(FPGA_RD_FIFO_DOT_CNT);
}

void ReadFpgaFIFO1Cnt(int* count)
{
    DSO_CHECK(count != nullptr);
    *count = ReadFpgaRet16Bit(FPGA_RD_FIFO_DOT_CNT);
}

void ReadFpgaFIFO1DotCnt(int* count)
{
    ReadFpgaFIFO1Cnt(count);
}

void ReadFpgaSingleFifoSaveddotNum(int* count)
{
    ReadFpgaFIFO1Cnt(count);
}

void ReadFpgaFIFO2Cnt(int* count)
{
    DSO_CHECK(count != nullptr);
    *count = ReadFpgaRet16Bit(FPGA_RD_FIFO2_DOT_CNT);
}

void ReadFpgaFIFO2DotCnt(int* count)
{
    ReadFpgaFIFO2Cnt(count);
}

std::uint32_t Fpga_ReadExternFifoSaveddotNum()
{
    // Bits above the board's address width are cut off, as they would otherwise add multiples of
    // 65536 to the count.
    const std::uint32_t high = read_reg(FPGA_RD_EXT_CNT_HIGH) & extern_high_mask();
    const std::uint32_t low = read_reg(FPGA_RD_EXT_CNT_LOW);
    return (high << 16) + low;
}

void Fpga_SetExternFifoReadAddr(std::uint32_t address)
{
    // Past the shadow: the acquisition thread writes these per block.
    Dev_FpgaWr(FPGA_WR_EXT_ADDR_LOW, static_cast<std::uint16_t>(address & 0xFFFF));
    // Address 0x7ABCD sends 0xABCD and then 7 on the larger RAM, but 3 on the smaller one. No lock
    // joins the two writes, so only one thread at a time may set the address.
    Dev_FpgaWr(FPGA_WR_EXT_ADDR_HIGH, static_cast<std::uint16_t>((address >> 16) & extern_high_mask()));
}

// Unpacks four 16-bit ports into eight bytes per group, so the buffer must hold groups * 8 bytes.
// As with the block copies, a count of 0 or less returns before the pointer is checked.
void Fpga_ReadFifo(std::uint8_t* buffer, int groups)
{
    if (groups <= 0) return;
    DSO_CHECK(buffer != nullptr);
    for (int g = 0; g < groups; ++g) {
        const std::uint16_t p0 = read_reg(FPGA_RD_FIFO_PORT0);
        const std::uint16_t p1 = read_reg(FPGA_RD_FIFO_PORT1);
        const std::uint16_t p2 = read_reg(FPGA_RD_FIFO_PORT2);
        const std::uint16_t p3 = read_reg(FPGA_RD_FIFO_PORT3);
        std::uint8_t* out = buffer + static_cast<std::size_t>(g) * 8;
        // The bytes of ports 0 and 1 alternate: p0 = 0x2211 and p1 = 0x4433 are stored as 11, 33,
        // 22, 44 in hexadecimal. Ports 2 and 3 fill the second half in the same way.
        out[0] = static_cast<std::uint8_t>(p0 & 0xFF);
        out[1] = static_cast<std::uint8_t>(p1 & 0xFF);
        out[2] = static_cast<std::uint8_t>(p0 >> 8);
        out[3] = static_cast<std::uint8_t>(p1 >> 8);
        out[4] = static_cast<std::uint8_t>(p2 & 0xFF);
        out[5] = static_cast<std::uint8_t>(p3 & 0xFF);
        out[6] = static_cast<std::uint8_t>(p2 >> 8);
        out[7] = static_cast<std::uint8_t>(p3 >> 8);
    }
}

// Takes count 16-bit words from port 0 alone, the port whose bytes Fpga_ReadFifo puts at places 0
// and 2 of a group. The buffer size is therefore counted in words, not bytes.
void Fpga_ReadFifo13(std::uint16_t* buffer, int count)
{
    copy_port(FPGA_RD_FIFO_PORT0, buffer, count);
}

void Fpga_ReadFifo24(std::uint16_t* buffer, int count)
{
    copy_port(FPGA_RD_FIFO_PORT1, buffer, count);
}

void Fpga_ReadFifo57(std::uint16_t* buffer, int count)
{
    copy_port(FPGA_RD_FIFO_PORT2, buffer, count);
}

void Fpga_ReadFifo68(std::uint16_t* buffer, int count)
{
    copy_port(FPGA_RD_FIFO_PORT3, buffer, count);
}

void Fpga_ReadFifo2(std::uint16_t* /*buffer*/, int /*count*/) {}

void Fpga_ReadFifo3(std::uint16_t* /*buffer*/, int /*count*/) {}

void Fpga_ReadExternFifo(std::uint16_t* /*buffer*/, int /*count*/) {}

// --- acquisition and trigger programming ---

namespace {

// Register 0 fields.
constexpr std::uint16_t kTrigTypeMask = 0x0007;
// The types are numbers in one three-bit field, not separate flags, so they must be written with
// kTrigTypeMask and never OR-ed together.
constexpr std::uint16_t kTrigTypeEdge = 0, kTrigTypePulse = 1, kTrigTypeVideo = 2, kTrigTypeSlope = 3,
                        kTrigTypeOvertime = 4, kTrigTypeForce = 5;
constexpr std::uint16_t kEdgeFalling = 1u << 3;
constexpr std::uint16_t kPolarityPositive = 1u << 4;
constexpr std::uint16_t kWhenMask = 3u << 5;
constexpr std::uint16_t kScan = 1u << 7;
constexpr std::uint16_t kFifoModeMask = 3u << 8;
constexpr std::uint16_t kSingleChMax = 1u << 11;
constexpr std::uint16_t kOverFreq = 1u << 12;
constexpr std::uint16_t kDepthMask = 3u << 13;
constexpr std::uint16_t kDacEnable = 1u << 15;
// Register 1 fields.
constexpr std::uint16_t kClock125 = 1u << 0;
constexpr std::uint16_t kOvertimePath = 1u << 1;
constexpr std::uint16_t kPulsePath = 1u << 2;
constexpr std::uint16_t kSlopePath = 1u << 3;
constexpr std::uint16_t kFullStore = 1u << 4;
constexpr std::uint16_t kFreeSampleClock = 1u << 5;
// Register 12 fields.
constexpr std::uint16_t kVideoLineMask = 0x03FF;
constexpr std::uint16_t kVideoPositive = 1u << 10;
constexpr std::uint16_t kVideoSynMask = 7u << 11;
// One bit wider than kVideoLineMask, so that a line code of 1024 or more keeps its bit 10, which
// is also the kVideoPositive bit.
constexpr int kVideoCodeBits = 0x07FF;
// Register 45 strobes, register 46 and 66 bits.
constexpr std::uint16_t kStrobeMask = 0x000F;
constexpr std::uint16_t kStrobeClrTrig = 1, kStrobeClrFifo = 2;
constexpr std::uint16_t kAutoTrig = 1u << 0;
constexpr std::uint16_t kHoldClear = 1u << 1;
constexpr std::uint16_t kSsramReset = 1u << 0;
constexpr std::uint16_t kAutoChkSignal = 1u << 1;

// The trigger block the panel works on: the channel's own block while the
// alternate trigger runs, else the common one.
const TrigTypeSetup& trig_in_use()
{
    DsoSetup* dso = get_dso_address();
    // Alternate triggering with a source other than the two channels falls through to the common
    // block. The result refers to the live setup record, not to a copy.
    if (Dso_CheckIsSwapTrig()) {
        const int src = GetTrigSrc();
        if (src == DSO_CH1 || src == DSO_CH2) return dso->swapTrigCh[src];
    }
    return dso->trig;
}

// The code must be 0 to 3: write_mask_param does not trim the value, so 4 would already set bit 7,
// the scan switch.
void write_when(int code)
{
    write_mask_param(FPGA_WR_CTRL, static_cast<std::uint16_t>(code << 5), kWhenMask);
}

void write_trig_type(std::uint16_t type)
{
    write_mask_param(FPGA_WR_CTRL, type, kTrigTypeMask);
}

// The field holds 0 to 7; a larger code would spill into bit 14 of the register, outside the mask.
void write_video_syn(int code)
{
    write_mask_param(FPGA_WR_VIDEO, static_cast<std::uint16_t>(code << 11), kVideoSynMask);
}

// A strobe: the value, then back to 0.
void pulse_strobe(std::uint16_t value)
{
    write_mask_param(FPGA_WR_STROBE, value, kStrobeMask);
    // Without this second write the strobe bits would stay set in both the device and the shadow.
    write_mask_param(FPGA_WR_STROBE, 0, kStrobeMask);
}

// Spreads 48 bits over three registers in a row, lowest part first: low32 = 2 with high16 = 1
// writes 2, 0 and 1.
void write_counter48(int firstReg, std::uint32_t low32, std::uint16_t high16)
{
    WriteFpga32Bit(firstReg, firstReg + 1, low32);
    WriteFpga16Bit(firstReg + 2, high16);
}

// Both the gate length and the count are shifted by this id, and C++ leaves a shift of a 32-bit
// value by 32 or more undefined.
int checked_div_id(int id)
{
    // The gate is a right shift of a 27-bit count: ids past 31 are a caller fault.
    DSO_CHECK(id >= 0 && id < 32);
    return id;
}

}  // namespace

void Fpga_CloseFpgaOverFreqSwitch() { write_fpga_switch_param(FPGA_WR_CTRL, 0, kOverFreq); }
void Fpga_OpenFpgaOverFreqSwitch() { write_fpga_switch_param(FPGA_WR_CTRL, 1, kOverFreq); }
void CloseFpgaSingleChMaxspsSwitch() { write_fpga_switch_param(FPGA_WR_CTRL, 0, kSingleChMax); }
void OpenFpgaSingleChMaxspsSwitch() { write_fpga_switch_param(FPGA_WR_CTRL, 1, kSingleChMax); }
// Works on the same bit as CloseFpgaSingleChMaxspsSwitch, so each pair undoes the other's setting.
// The clock bit of register 1 is switched separately by Fpga_SetOneChipSpsEQ125M and
// Fpga_SetOneChipSpsLE100M.
void Fpga_CloseFpga125MhzSpsSwitch() { write_fpga_switch_param(FPGA_WR_CTRL, 0, kSingleChMax); }
void Fpga_OpenFpga125MhzSpsSwitch() { write_fpga_switch_param(FPGA_WR_CTRL, 1, kSingleChMax); }
// Programs no register; it exists to fill its slot in the linked table, as the other empty
// switches here do.
void CloseFpgaChannelCtrlEnbleSwitch() {}
void OpenFpgaChannelCtrlEnbleSwitch() {}
void CloseFpgaDacCtrlEnbleSwitch() { write_fpga_switch_param(FPGA_WR_CTRL, 0, kDacEnable); }
void OpenFpgaDacCtrlEnbleSwitch() { write_fpga_switch_param(FPGA_WR_CTRL, 1, kDacEnable); }
void CloseFpgaScanSwitch() { write_fpga_switch_param(FPGA_WR_CTRL, 0, kScan); }
void OpenFpgaScanSwitch() { write_fpga_switch_param(FPGA_WR_CTRL, 1, kScan); }
void CloseFpgaLargeStoreSwitch() {}
void OpenFpgaLargeStoreSwitch() {}
void CloseFpgaEquSpsSwitch() {}
void OpenFpgaEquSpsSwitch() {}
void CloseFpgaAutoChkSignSwitch() { write_fpga_switch_param(FPGA_WR_MISC, 0, kAutoChkSignal); }
void OpenFpgaAutoChkSignSwitch() { write_fpga_switch_param(FPGA_WR_MISC, 1, kAutoChkSignal); }
// The three store modes are the numbers 0, 1 and 2 in bits 8 and 9, so choosing one replaces the
// previous mode in a single write.
void Fpga_SetFpgaFifoToLE100MHzStore() { write_mask_param(FPGA_WR_CTRL, 0u << 8, kFifoModeMask); }
void Fpga_SetFpgaFifoToOverFreqStore() { write_mask_param(FPGA_WR_CTRL, 1u << 8, kFifoModeMask); }
void Fpga_SetFpgaFifoToPeakAcq() { write_mask_param(FPGA_WR_CTRL, 2u << 8, kFifoModeMask); }
// The storage depth is also a two-bit number, in bits 13 and 14. Short is 0, which is why
// Fpga_CheckIsShortStore compares the masked field with 0.
void Fpga_SetFpgaShortStore() { write_mask_param(FPGA_WR_CTRL, 0u << 13, kDepthMask); }
void Fpga_SetFpgaLongStoreLe250Mhz() { write_mask_param(FPGA_WR_CTRL, 1u << 13, kDepthMask); }
void Fpga_SetFpgaLongStoreEq500MHz() { write_mask_param(FPGA_WR_CTRL, 2u << 13, kDepthMask); }
int Fpga_CheckIsShortStore() { return CheckMaskParam(FPGA_WR_CTRL, 0, kDepthMask); }

void Fpga_SetChFullStore(int on)
{
    // Values other than 0 and 1 are ignored; passed on, they would clear the bit.
    if (on == 0 || on == 1) write_fpga_switch_param(FPGA_WR_CLOCK, on, kFullStore);
}

void Fpga_SetEqualSampleClock(int on)
{
    if (on == 0 || on == 1) write_fpga_switch_param(FPGA_WR_CLOCK, on, kFreeSampleClock);
}
int Fpga_CheckEqualSampleClock() { return CheckMaskParam(FPGA_WR_CLOCK, kFreeSampleClock, kFreeSampleClock); }

// Sends the whole shadow word of register 1, so trigger path bits that select_trig_path has only
// prepared reach the FPGA with it.
void Fpga_SetOneChipSpsEQ125M() { write_fpga_switch_param(FPGA_WR_CLOCK, 1, kClock125); }
void Fpga_SetOneChipSpsLE100M() { write_fpga_switch_param(FPGA_WR_CLOCK, 0, kClock125); }
int CheckFpgaIs125MSps() { return CheckMaskParam(FPGA_WR_CLOCK, kClock125, kClock125); }
// Kept apart from the clock bit: CheckFpgaIs125MSps tells what the shadow holds now, this tells
// what the caller last noted, so the two may differ after a clock change.
void SetFpgaIs125MSpsPrev(int state) { s_PrevFpgaIs125MSps.store(state); }
int FPGA_CheckOneChipIs125MSpsPrev() { return s_PrevFpgaIs125MSps.load(); }
// The automatic trigger shares its register with the hold clear bit; the switch functions leave
// that bit as it is.
void EnableFpgaAutoTrig() { write_fpga_switch_param(FPGA_WR_AUTO_TRIG, 1, kAutoTrig); }
void CancelFpgaAutoTrig() { write_fpga_switch_param(FPGA_WR_AUTO_TRIG, 0, kAutoTrig); }

namespace {

// The register 1 path bits of each trigger type: the bits it touches and
// those of them it sets (the others are cleared, the rest are left).
struct TrigPath {
    std::uint16_t type;
    std::uint16_t touched;
    // Must be a subset of touched. A bit set here but missing there would be OR-ed in, yet never
    // cleared when another type is chosen through its own touched mask.
    std::uint16_t set;
};
// Clears the slope bit alone; the pulse and overtime bits stay as the previous trigger type left
// them.
constexpr TrigPath kEdgePath{kTrigTypeEdge, kSlopePath, 0};
constexpr TrigPath kVideoPath{kTrigTypeVideo, kSlopePath, 0};
constexpr TrigPath kPulsePathBits{kTrigTypePulse, kPulsePath | kSlopePath | kOvertimePath, kPulsePath};
// A slope trigger needs the pulse and the slope bit together. A register word of 0x0003 becomes
// 0x000D: the clock bit is kept, overtime is cleared, pulse and slope are set.
constexpr TrigPath kSlopePathBits{kTrigTypeSlope, kPulsePath | kSlopePath | kOvertimePath, kPulsePath | kSlopePath};
constexpr TrigPath kOvertimePathBits{kTrigTypeOvertime, kSlopePath | kOvertimePath, kOvertimePath};

// Register 1's path bits reach the FPGA with its next write; the type is written now.
void select_trig_path(const TrigPath& path)
{
    // The path is prepared before the type is sent, so a register 1 write that comes later already
    // carries the bits that match the new type.
    set_fpga_param(FPGA_WR_CLOCK, path.set, path.touched);
    write_trig_type(path.type);
}

}  // namespace

void SetFpgaTrigTpyeToEdge() { select_trig_path(kEdgePath); }
void SetFpgaTrigTpyeToPulse() { select_trig_path(kPulsePathBits); }
void SetFpgaTrigTpyeToVideo() { select_trig_path(kVideoPath); }
void SetFpgaTrigTpyeToSlope() { select_trig_path(kSlopePathBits); }
void SetFpgaTrigTpyeToOvertime() { select_trig_path(kOvertimePathBits); }

void SetFpgaTrigTpyeToForce()
{
    // Held from reading the saved word until it is written back; otherwise a change made by
    // another thread in between would be undone by the restore.
    const ShadowLock lock(m_shadowLock);
    // One forced trigger; the trigger setup is written back unchanged.
    const std::uint16_t saved = shadow_word(FPGA_WR_CTRL);
    write_trig_type(kTrigTypeForce);
    write_param(FPGA_WR_CTRL, saved);
}

// A clear bit means the rising edge, so the upward choice switches the bit off.
void SetFpgaTrigEdgeToUp() { write_fpga_switch_param(FPGA_WR_CTRL, 0, kEdgeFalling); }
void SetFpgaTrigEdgeToDown() { write_fpga_switch_param(FPGA_WR_CTRL, 1, kEdgeFalling); }
void SetFpgaTrigVideoToAllLines() { write_video_syn(0); }
void SetFpgaTrigVideoToLineNum() { write_video_syn(1); }
void SetFpgaTrigVideoToOddFields() { write_video_syn(2); }
void SetFpgaTrigVideoToEvenFields() { write_video_syn(3); }
void SetFpgaTrigVideoToAllFields() { write_video_syn(4); }

void SetFpgaTrigVideoLines(int code)
{
    // Puts the selection field into line mode first, since the write below changes the number
    // only. Code 1036, for example, puts 12 into the ten line bits and sets bit 10.
    SetFpgaTrigVideoToLineNum();
    // Codes of 1024 and more go in whole: they set bit 10 as well. Every
    // code of the line tables fits 11 bits; a negative line from a recalled
    // record must not reach the sync-selection bits.
    write_mask_param(FPGA_WR_VIDEO, static_cast<std::uint16_t>(code & kVideoCodeBits), kVideoLineMask);
}

void SetFpgaTrigVideoToPositive() { write_fpga_switch_param(FPGA_WR_VIDEO, 1, kVideoPositive); }
void SetFpgaTrigVideoToNegative() { write_fpga_switch_param(FPGA_WR_VIDEO, 0, kVideoPositive); }
void SetFpgaPulseTimeLen(std::uint32_t count) { WriteFpga32Bit(FPGA_WR_TIME_LOW, FPGA_WR_TIME_LOW + 1, count); }
void SetFpgaTrigPulseToPositive() { write_fpga_switch_param(FPGA_WR_CTRL, 1, kPolarityPositive); }
void SetFpgaTrigPulseToNegative() { write_fpga_switch_param(FPGA_WR_CTRL, 0, kPolarityPositive); }
// The four conditions are the codes 0 to 3 of one field, so each call replaces the condition
// chosen before.
void SetFpgaTrigPulseToWhenEt() { write_when(0); }
void SetFpgaTrigPulseToWhenNet() { write_when(1); }
void SetFpgaTrigPulseToWhenGt() { write_when(2); }
void SetFpgaTrigPulseToWhenLt() { write_when(3); }
void SetFpgaTrigPulseHwidth(std::uint32_t count) { WriteFpga32Bit(FPGA_WR_UPPER_LOW, FPGA_WR_UPPER_LOW + 1, count); }
void SetFpgaTrigPulseLwidth(std::uint32_t count) { WriteFpga32Bit(FPGA_WR_LOWER_LOW, FPGA_WR_LOWER_LOW + 1, count); }
// Slope timing, polarity, condition and limits use the pulse trigger's registers, so setting up
// one type overwrites the values of the other. They have to be written again when the trigger type
// changes.
void SetFpgaSlopeTimeLen(std::uint32_t count) { SetFpgaPulseTimeLen(count); }
void SetFpgaTrigSlopeToPositive() { SetFpgaTrigPulseToPositive(); }
void SetFpgaTrigSlopeToNegative() { SetFpgaTrigPulseToNegative(); }
void SetFpgaTrigSlopeToWhenGt() { SetFpgaTrigPulseToWhenGt(); }
void SetFpgaTrigSlopeToWhenLt() { SetFpgaTrigPulseToWhenLt(); }
void SetFpgaTrigSlopeToWhenEt() { SetFpgaTrigPulseToWhenEt(); }
void SetFpgaTrigSlopeToWhenNet() { SetFpgaTrigPulseToWhenNet(); }
void SetFpgaTrigSlopeHwidth(std::uint32_t count) { SetFpgaTrigPulseHwidth(count); }
void SetFpgaTrigSlopeLwidth(std::uint32_t count) { SetFpgaTrigPulseLwidth(count); }
// The first slope level goes to the normal trigger DAC and the second to the video trigger DAC, so
// each replaces the level that was set there before.
void SetFpgaTrigSlopeV1(int code) { SetFpgaTrigVerticDac(code); }
void SetFpgaTrigSlopeV2(int code) { SetFpgaVideoTrigDac(code); }
void CloseFpgaTrigSwitch() {}
void OpenFpgaTrigSwitch() {}

void SetFpgaPreTrigCounter(std::uint32_t low32, std::uint16_t high16) { write_counter48(FPGA_WR_PRETRIG, low32, high16); }
void SetFpgaDelayTrigCounter(std::uint32_t low32, std::uint16_t high16) { write_counter48(FPGA_WR_DELAY, low32, high16); }
void SetFpgaAcqDataCounter(std::uint32_t low32, std::uint16_t high16) { write_counter48(FPGA_WR_ACQ_CNT, low32, high16); }
void SetFpgaTrigHoldCounter(std::uint32_t count) { WriteFpga32Bit(FPGA_WR_HOLD_LOW, FPGA_WR_HOLD_LOW + 1, count); }
void Fpga_SetFgapDivFreqFactor(std::uint32_t factor) { WriteFpga32Bit(FPGA_WR_DIV_LOW, FPGA_WR_DIV_LOW + 1, factor); }
void SetFpgaFreqCntTimer(std::uint32_t count) { WriteFpga32Bit(FPGA_WR_FREQ_GATE_LOW, FPGA_WR_FREQ_GATE_LOW + 1, count); }

void SetFpgaDacParam(int lowReg, int highReg, int code)
{
    // Holds the code to 16 bits: -5 becomes 0 and 70000 becomes 65535. Without this, the high bits
    // of such a code would be OR-ed into the command half of the word.
    const auto clamped = static_cast<std::uint32_t>(std::clamp(code, 0, 0xFFFF));
    // The low register gets the code and the high one the command, written in that order by
    // WriteFpga32Bit.
    WriteFpga32Bit(lowReg, highReg, (std::uint32_t{FPGA_DAC_COMMAND} << 16) | clamped);
}

void SetFpgaCh1VerticDac(int code) { SetFpgaDacParam(FPGA_WR_DAC_CH1_OFFSET, FPGA_WR_DAC_CH1_OFFSET + 1, code); }
void SetFpgaCh2VerticDac(int code) { SetFpgaDacParam(FPGA_WR_DAC_CH2_OFFSET, FPGA_WR_DAC_CH2_OFFSET + 1, code); }
void SetFpgaTrigVerticDac(int code) { SetFpgaDacParam(FPGA_WR_DAC_TRIG, FPGA_WR_DAC_TRIG + 1, code); }
void SetFpgaVideoTrigDac(int code) { SetFpgaDacParam(FPGA_WR_DAC_VIDEO, FPGA_WR_DAC_VIDEO + 1, code); }
void SetFpgaEdgeSensiDac(int code) { SetFpgaDacParam(FPGA_WR_DAC_SENSE, FPGA_WR_DAC_SENSE + 1, code); }
void SetFpgaInvertVgaDac(int /*code*/) {}
void SetFpgaAutockBaseDac(int code) { SetFpgaDacParam(FPGA_WR_DAC_AUTOCK, FPGA_WR_DAC_AUTOCK + 1, code); }
void SetFpgaTimeAmplificationDac(int /*code*/) {}
void SetFpgaCh1_20MhzVolt(int code) { SetFpgaDacParam(FPGA_WR_DAC_CH1_BW, FPGA_WR_DAC_CH1_BW + 1, code); }
void SetFpgaCh2_20MhzVolt(int code) { SetFpgaDacParam(FPGA_WR_DAC_CH2_BW, FPGA_WR_DAC_CH2_BW + 1, code); }
void SetFpgaCh1VgaDac(int /*code*/) {}
void SetFpgaCh2VgaDac(int /*code*/) {}

void ClrFpgaTrig() { pulse_strobe(kStrobeClrTrig); }
// Sends the same strobe value as ClrFpgaTrig, so each of the two calls has the full effect of the
// other on the device.
void ClrTrigFreqTimer() { pulse_strobe(kStrobeClrTrig); }

void Fpga_ClrFifo()
{
    // One lock over all four steps keeps another thread from changing the strobe field while the
    // clear is active.
    const ShadowLock lock(m_shadowLock);
    write_mask_param(FPGA_WR_STROBE, kStrobeClrFifo, kStrobeMask);
    // The external SSRAM address reset is pulsed in the shadow only.
    set_fpga_switch_param(FPGA_WR_MISC, 1, kSsramReset);
    // Leaves the reset bit clear in the shadow, so a later write of this register, such as the
    // automatic signal check switch, does not send it set.
    set_fpga_switch_param(FPGA_WR_MISC, 0, kSsramReset);
    write_mask_param(FPGA_WR_STROBE, 0, kStrobeMask);
}

void ClrFpgaTrigHold()
{
    // The bit is raised and then dropped by two separate device writes; the automatic trigger bit
    // in the same register keeps its state.
    write_fpga_switch_param(FPGA_WR_AUTO_TRIG, 1, kHoldClear);
    write_fpga_switch_param(FPGA_WR_AUTO_TRIG, 0, kHoldClear);
}

// Leaves the strobe standing at the chosen level, unlike Fpga_ClrFifo, so a call with a non-zero
// value needs a later call with 0.
void SetFpgaClrFifoFlag(int on) { write_mask_param(FPGA_WR_STROBE, on ? kStrobeClrFifo : 0, kStrobeMask); }

std::uint32_t ReadFpgaEdgeFreq() { return ReadFpgaRet32Bit(FPGA_RD_EDGE_CNT_LOW, FPGA_RD_EDGE_CNT_LOW + 1); }
std::uint32_t ReadFpgaPulseFreq() { return ReadFpgaRet32Bit(FPGA_RD_PULSE_CNT_LOW, FPGA_RD_PULSE_CNT_LOW + 1); }
std::uint32_t ReadFpgaLowFreq() { return ReadFpgaRet32Bit(FPGA_RD_PERIOD_CNT_LOW, FPGA_RD_PERIOD_CNT_LOW + 1); }
std::uint32_t ReadFpgaEquSpsCnt() { return Fpga_ReadTac(); }

// --- composite operations ---

void SetTrigPulseTime_Org(std::int64_t timePs)
{
    // The counts are clock periods of 8000 ps or 10000 ps. The clock bit must be set before this
    // runs, and the time has to be programmed again after the clock changes.
    const std::int64_t period = CheckFpgaIs125MSps() ? 8000 : 10000;
    const std::int64_t n = timePs / period;
    // The products stay in 64 bits; the registers take the low 32 bits.
    SetFpgaPulseTimeLen(static_cast<std::uint32_t>(n));
    // The limits are 5 percent either side, rounded down. A time of 1000000 ps gives 125 with
    // limits 118 and 131 on the faster clock, and 100 with 95 and 105 on the slower one.
    SetFpgaTrigPulseLwidth(static_cast<std::uint32_t>(n * 95 / 100));
    SetFpgaTrigPulseHwidth(static_cast<std::uint32_t>(n * 105 / 100));
}

void SetTrigPulseTime() { SetTrigPulseTime_Org(trig_in_use().pulseTime.value); }
// Takes the time from the setup record itself, while the pulse and overtime versions follow the
// block that trig_in_use selects.
void SetTrigSlopeTime() { SetTrigPulseTime_Org(get_dso_address()->trigSlopeTime.value); }
void SetTrigOverTime() { SetTrigPulseTime_Org(trig_in_use().overtimeTime.value); }

void Fpga_SetTrigHoldTime()
{
    // Picoseconds to 10 ns units, whatever the clock.
    SetFpgaTrigHoldCounter(static_cast<std::uint32_t>(get_dso_address()->trigHoldTime.value / 10000));
    // Pulsed after the count is written, so the new value is already in the registers when the
    // hold is cleared.
    ClrFpgaTrigHold();
}

void SetFpgaVideoTrigSyn(int selection)
{
    // An unknown selection writes nothing and leaves the previous one active. Only selection 1
    // needs more than a code, because it also takes the standard and line number from the trigger
    // block in use.
    switch (selection) {
    case 0: SetFpgaTrigVideoToAllLines(); break;
    case 1: {
        const TrigTypeSetup& trig = trig_in_use();
        SetFpgaVideoScanLines(trig.videoPal.value, trig.videoLine.value);
        break;
    }
    case 2: SetFpgaTrigVideoToOddFields(); break;
    case 3: SetFpgaTrigVideoToEvenFields(); break;
    case 4: SetFpgaTrigVideoToAllFields(); break;
    default: break;
    }
}

// Turns a picture line into the code for the line field. The tests run upwards and each formula
// counts on the earlier ones having failed, so their order matters. Lines of 0 or less take the
// first formula; a line past the end or an unknown standard gives 0.
int Fpga_VideoLineCode(int standard, int line)
{
    if (standard == 0) {  // 525 lines
        if (line <= 4) return 2 * line + 263;
        if (line <= 10) return 2 * line + 1016;
        if (line <= 263) return line + 1026;
        if (line <= 266) return 2 * line + 763;
        if (line <= 272) return 2 * line - 533;
        if (line <= 525) return line - 261;
        return 0;
    }
    if (standard == 1) {  // 625 lines
        if (line <= 1) return 320;
        if (line <= 6) return 2 * line + 1022;
        if (line <= 311) return line + 1028;
        if (line <= 313) return 2 * line + 717;
        if (line <= 318) return 2 * line - 627;
        if (line <= 623) return line - 309;
        if (line <= 625) return 2 * line - 932;
        return 0;
    }
    return 0;
}

void SetFpgaVideoScanLines(int standard, int line)
{
    // Line numbers come from the setup record: keep them clear of int overflow.
    SetFpgaTrigVideoLines(Fpga_VideoLineCode(standard, std::clamp(line, -100000, 100000)));
}

void SetFpgaTrigFreqCntTimer(int id)
{
    // Each step of the id halves the gate, so id 2 counts for a quarter of the base time. The id
    // is checked before anything is written.
    SetFpgaFreqCntTimer(FPGA_FREQ_GATE_BASE >> checked_div_id(id));
    ClrTrigFreqTimer();
    // Kept because Fpga_GetEdgeTrigFreq must shift the count back by the same number of steps that
    // shortened the gate.
    m_iTrigFreqCntDivID = id;
}

int Fpga_GetTrigFreqCntTimer() { return m_iTrigFreqCntDivID; }

std::uint32_t Fpga_GetEdgeTrigFreq()
{
    const std::uint32_t count = ReadFpgaEdgeFreq();
    // The shift makes up for the shortened gate: a count of 1200 with id 2 gives 1000, then 4000.
    // Dividing before shifting drops the fraction first, so the result moves in steps of 4 there.
    return (count * 10u / 12u) << checked_div_id(m_iTrigFreqCntDivID);
}

// Mode 0 takes the edge counter, mode 2 chooses between edge and pulse counter, and other modes
// store 0. The return value is 1 in each case, so it says nothing about a valid reading.
int GetTrigFreq(std::uint32_t* out, int mode)
{
    DSO_CHECK(out != nullptr);
    if (mode == 0) {
        *out = Fpga_GetEdgeTrigFreq();
    } else if (mode == 2) {
        // Read once and reused, so the value compared with the limit is the value returned. At
        // 45000000 or below the pulse counter is used, scaled by 10/12 but without the gate shift.
        const std::uint32_t edge = Fpga_GetEdgeTrigFreq();
        *out = edge > 45000000u ? edge : ReadFpgaPulseFreq() * 10u / 12u;
    } else {
        *out = 0;
    }
    return 1;
}

std::int64_t GetTrigFreqByMeasurePulse(int mode)
{
    std::int64_t count = ReadFpgaLowFreq();
    // A counter of 0 would divide by zero; with 1 the result is the largest value the formula can
    // give.
    if (count == 0) count = 1;
    // Mode 0 gives the same quantity a thousand times finer: a count of 3000 yields 33333 in the
    // other modes and 33333333 in mode 0.
    return mode != 0 ? 100000000 / count : 100000000000 / count;
}

std::uint32_t GetTrigFreqByAddUpPulse() { return 4u * ReadFpgaEdgeFreq(); }

std::int64_t GetTrigFreqByAuto()
{
    // Up to 10000 the period measurement is used, above it the pulse count. A period count of
    // 20000 gives 5000 in the test and 5000000 as the result. The counter is read again for the
    // second call, so the two readings may differ slightly.
    if (GetTrigFreqByMeasurePulse(1) <= 10000) return GetTrigFreqByMeasurePulse(0);
    // Multiplied by 1000 to match the finer scale of mode 0; the cast comes first so that this
    // product is formed in 64 bits.
    return 1000 * static_cast<std::int64_t>(GetTrigFreqByAddUpPulse());
}

int CheckTrigFreqReady()
{
    // Shared by all callers and updated on each call, so a change reported to one is not reported
    // to the next. Two equal counts in a row read as no change, and the first call compares with
    // the start value 43690.
    static std::uint32_t last = 43690;
    const std::uint32_t now = ReadFpgaEdgeFreq();
    const int changed = now != last ? 1 : 0;
    last = now;
    return changed;
}
