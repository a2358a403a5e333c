// The FPGA module: write-register shadow, register primitives, read side.
#include "opt/fpga_event.h"

#include <cstdio>
#include <cstring>

#include "board/devices.h"
#include "opt/model_seam.h"

FpgaEvent e_fpga;

namespace {

FpgaEvent* p_fpga = nullptr;
// The shadow words (the start of the linked table).
std::uint16_t* pt_set_param_array = nullptr;

// The shadow word of a write register. Callers inside the firmware name the
// register by constant; a number outside the shadow is an internal fault.
std::uint16_t& shadow_word(int reg)
{
    DSO_CHECK(pt_set_param_array != nullptr);
    DSO_CHECK(reg >= 0 && reg < FPGA_SHADOW_REGS);
    return pt_set_param_array[reg];
}

std::uint16_t read_reg(int reg)
{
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
    return std::strcmp(GetHardwareVersionItemNum(kHwItemBuf), "3") == 0 ? 7u : 3u;
}

void copy_port(int reg, std::uint16_t* buffer, int count)
{
    if (count <= 0) return;
    DSO_CHECK(buffer != nullptr);
    board::fpga_read_block(Dev_GetFpgaAddr(), static_cast<unsigned>(reg), buffer,
                           static_cast<std::size_t>(count));
}

}  // namespace

int link_fpga_event(FpgaEvent* table)
{
    DSO_CHECK(table != nullptr);
    // Every slot starts as the empty operation; the shadow and the device
    // pointer are kept as they are.
    FpgaEvent linked{
        .shadow = table->shadow,
        .dev = table->dev,
        .Fpga_ReadFifo = Fpga_ReadFifo,
        .Fpga_ReadSingleFifoSaveddotNum = Fpga_ReadSingleFifoSaveddotNum,
        .ReadFpgaTrigSign = ReadFpgaTrigSign,
        .ReadFpgaStoreSign = ReadFpgaStoreSign,
    };
    *table = linked;
    p_fpga = table;
    pt_set_param_array = table->shadow.data();
    return 0;
}

FpgaEvent* get_fpga_event_address()
{
    if (p_fpga == nullptr) std::fputs("the FPGA table was never linked\n", stderr);
    DSO_CHECK(p_fpga != nullptr);
    return p_fpga;
}

// --- primitives ---

int ReadFpgaRet16Bit(int reg)
{
    return static_cast<std::int16_t>(read_reg(reg));
}

std::uint32_t ReadFpgaRet32Bit(int lowReg, int highReg)
{
    const std::uint32_t low = read_reg(lowReg);
    const std::uint32_t high = read_reg(highReg);
    return (high << 16) | low;
}

void WriteFpga16Bit(int reg, std::uint32_t value)
{
    const auto word = static_cast<std::uint16_t>(value & 0xFFFF);
    shadow_word(reg) = word;
    Dev_FpgaWr(reg, word);
}

void WriteFpga32Bit(int lowReg, int highReg, std::uint32_t value)
{
    const auto low = static_cast<std::uint16_t>(value & 0xFFFF);
    const auto high = static_cast<std::uint16_t>((value >> 16) & 0xFFFF);
    shadow_word(lowReg) = low;
    shadow_word(highReg) = high;
    Dev_FpgaWr(lowReg, low);
    Dev_FpgaWr(highReg, high);
}

std::uint16_t set_fpga_switch_param(int reg, int on, std::uint16_t bits)
{
    std::uint16_t& word = shadow_word(reg);
    if (on == 1)
        word = static_cast<std::uint16_t>(word | bits);
    else
        word = static_cast<std::uint16_t>(word & ~bits);
    return word;
}

std::uint16_t write_fpga_switch_param(int reg, int on, std::uint16_t bits)
{
    const std::uint16_t word = set_fpga_switch_param(reg, on, bits);
    Dev_FpgaWr(reg, word);
    return word;
}

std::uint16_t set_fpga_param(int reg, std::uint16_t value, std::uint16_t mask)
{
    std::uint16_t& word = shadow_word(reg);
    // The value is not masked: bits outside the mask are OR-ed in as given.
    word = static_cast<std::uint16_t>((word & ~mask) | value);
    return word;
}

std::uint16_t write_mask_param(int reg, std::uint16_t value, std::uint16_t mask)
{
    const std::uint16_t word = set_fpga_param(reg, value, mask);
    Dev_FpgaWr(reg, word);
    return word;
}

void write_param(int reg, std::uint16_t value)
{
    shadow_word(reg) = value;
    Dev_FpgaWr(reg, value);
}

int WriteFpgaRegParam(int reg, std::uint16_t value)
{
    // The register number comes from the PC: only the shadowed registers
    // may be written, anything else is refused untouched.
    if (reg < 0 || reg >= FPGA_SHADOW_REGS) return -1;
    write_param(reg, value);
    return 0;
}

int CheckMaskParam(int reg, std::uint16_t value, std::uint16_t mask)
{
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
    return (GetFpgaVersionInfo() & FPGA_LOADED_MASK) == FPGA_LOADED_MASK ? 1 : 0;
}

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

int ReadFpgaStoreSign(int* flag)
{
    DSO_CHECK(flag != nullptr);
    const std::uint16_t status = read_reg(FPGA_RD_STATUS);
    *flag = status & FPGA_STAT_STORED;
    return status;
}

void ReadFpgaTrigSign(int* state)
{
    DSO_CHECK(state != nullptr);
    const std::uint16_t status = read_reg(FPGA_RD_STATUS);
    *state = status;
    if (status & FPGA_STAT_TRIGD)
        *state = 0;
    else if (status & FPGA_STAT_ARMED)
        *state = 1;
    else if (status & FPGA_STAT_READY)
        *state = 2;
}

int Fpga_ReadTdc()
{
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
    const std::uint32_t high = read_reg(FPGA_RD_EXT_CNT_HIGH) & extern_high_mask();
    const std::uint32_t low = read_reg(FPGA_RD_EXT_CNT_LOW);
    return (high << 16) + low;
}

void Fpga_SetExternFifoReadAddr(std::uint32_t address)
{
    // Past the shadow: the acquisition thread writes these per block.
    Dev_FpgaWr(FPGA_WR_EXT_ADDR_LOW, static_cast<std::uint16_t>(address & 0xFFFF));
    Dev_FpgaWr(FPGA_WR_EXT_ADDR_HIGH, static_cast<std::uint16_t>((address >> 16) & extern_high_mask()));
}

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
