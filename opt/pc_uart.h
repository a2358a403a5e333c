// The PC link over the USB device port: frames, their validation, the answers,
// the 1 ms poll of the PC-link thread, the panel lock the PC may set and its
// automatic release, and the two command sets (lead "S" normal, "C" debug).
// Frames, the poll and the lock are in opt/pc_uart.cpp; the command sets in
// opt/pc_uart_normal.cpp and opt/pc_uart_debug.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "opt/module_table.h"

struct DsoGroup;
struct FpgaEvent;

inline constexpr std::size_t PC_UART_BUF_SIZE = 10240;
inline constexpr int PC_UART_MAX_PAYLOAD = 10235;
inline constexpr int PC_UART_DATA_CHUNK = 10208;
inline constexpr int PC_UART_WAVE_PACKET = 10000;

enum PcLead : std::uint8_t { PC_LEAD_NORMAL = 0x53, PC_LEAD_DEBUG = 0x43 };

enum PcCmd : std::uint8_t {
    PC_CMD_ECHO = 0x00,
    PC_CMD_READ_SETUP = 0x01,
    PC_CMD_WAVE = 0x02,
    PC_CMD_READ_FILE = 0x10,
    PC_CMD_WRITE_SETUP = 0x11,
    PC_CMD_RUN_LOCK = 0x12,
    PC_CMD_VKEY = 0x13,
    PC_CMD_SET_RTC = 0x14,
    PC_CMD_SNAPSHOT = 0x20,
    PC_CMD_GET_RTC = 0x21,
};

enum PcDbgCmd : std::uint8_t {
    PC_DBG_FPGA_READ = 0x00,
    PC_DBG_FIFO_READ = 0x01,
    PC_DBG_SETUP_RAW = 0x02,
    PC_DBG_CALIB_RAW = 0x03,
    PC_DBG_READ_FILE = 0x10,
    PC_DBG_SHELL = 0x11,
    PC_DBG_WRITE_SETUP_RAW = 0x40,
    PC_DBG_WRITE_CALIB_RAW = 0x41,
    PC_DBG_FPGA_WRITE = 0x42,
    PC_DBG_KEY = 0x43,
    PC_DBG_BUZZER = 0x44,
    PC_DBG_PHASE = 0x45,
    PC_DBG_UPLOAD = 0x50,
    PC_DBG_REWRITE = 0x60,
    PC_DBG_RECALL_INIT = 0x7F,
};

struct PcUartEvent {  // e_pc_uart
    std::array<std::uint8_t, PC_UART_BUF_SIZE> recvBuf{};
    std::array<std::uint8_t, PC_UART_BUF_SIZE> sendBuf{};
    std::int32_t reserved = 0;
    DsoGroup* group = nullptr;
    FpgaEvent* regShadow = nullptr;
    int (*readReg)(int reg, std::uint16_t* out) = nullptr;
    FpgaEvent* fpga = nullptr;
    int (*linkRead)(std::uint8_t* buf) = nullptr;
    int (*linkSend)(const std::uint8_t* data, int len) = nullptr;
    void (*init)() = nullptr;
    void (*poll)() = nop;  // PcUartDoScan
};
static_assert(offsetof(PcUartEvent, sendBuf) == PC_UART_BUF_SIZE);

extern PcUartEvent e_pc_uart;

int link_pc_uart_event(PcUartEvent* table);
PcUartEvent* get_pc_uart_event_address();
// Fills the table from the group, FPGA and device tables, then runs its init.
void InitPcUartEvent();
// Reads the settings-transfer layout "/protocol.inf" for the live setup record.
void InitPcUartTransInf();

void InitPcUart();
void PcUartDoScan();

int CheckRecDataRight(std::span<const std::uint8_t> frame);
int CheckProtocolIsNormal();
int CheckProtocolIsDebug();
unsigned GetSum(const std::uint8_t* bytes, int count);
int SendToPcUart(std::uint8_t* frame);
int PcUartSendBuf(const std::uint8_t* data, int count, int offset);

void CtrlPcUartLed(int on);
void CtrlKeyboardKey(int lock);
int CheckPcIsLock();
void ChangePcIsCon(int step);
// The key thread's job every 500 ticks: count down and release the panel.
void PcUart_PanelLockJob();

void PausePthreadForTranFile();
void ContinuePthreadForTranFile();
int ChkPhaseMdyFlag();

// Around every panel or virtual key the key thread handles: a key during a
// waveform packet sends the key notice and ends the transfer.
void PcUart_StopComm();
void PcUart_ContinueComm();

void Uart_SetWaveDataKey();
void Uart_ReleaseWaveDataKey();
int Uart_CheckWaveDataKey();

// The debug command set is served only while this setting is on. It is off at
// power-on unless the board root holds the factory marker "/pclink_debug.on";
// tests and the factory tools switch it on.
void PcUart_SetDebugLinkOn(bool on);
bool PcUart_DebugLinkOn();

// The command sets (called by the poll with a validated frame in the receive buffer).
void DoNormalProtocol();
void DoDebugProtocol();

// Number of frames refused by validation since start (service counter).
int PcUart_RefusedFrames();
