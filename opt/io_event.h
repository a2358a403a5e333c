// The analogue front end: channel relays and switches (write register 64),
// the trigger coupling and source word (write register 65) and the serial
// words carried by register 65 (LEDs, VGA gains). The front end keeps no state
// of its own: the register 64 and 65 words live in the FPGA shadow.
#pragma once

#include <cstddef>
#include <cstdint>

#include "opt/data_event.h"
#include "opt/module_table.h"

// Register 64: channel switches.
inline constexpr std::uint16_t IO_CH2_MAX_SPS = 0x0001;
inline constexpr std::uint16_t IO_CH1_COUPLE_SW1 = 0x0002;  // set for DC, AC and ground
inline constexpr std::uint16_t IO_CH1_COUPLE_SW2 = 0x0004;  // set for DC and AC
inline constexpr std::uint16_t IO_CH1_BW_OFF = 0x0008;      // 0 limit on
inline constexpr std::uint16_t IO_CH1_MAX_SPS = 0x0010;
inline constexpr std::uint16_t IO_CH1_DIV25 = 0x0020;
inline constexpr std::uint16_t IO_CH1_AUTOCHK = 0x0040;
inline constexpr std::uint16_t IO_CH1_COUPLE_SW3 = 0x0080;  // set for DC only
inline constexpr std::uint16_t IO_CH2_COUPLE_SW1 = 0x0200;
inline constexpr std::uint16_t IO_CH2_COUPLE_SW2 = 0x0400;
inline constexpr std::uint16_t IO_CH2_BW_OFF = 0x0800;
inline constexpr std::uint16_t IO_CH2_DIV25 = 0x1000;
inline constexpr std::uint16_t IO_CH2_AUTOCHK = 0x2000;
inline constexpr std::uint16_t IO_CH2_COUPLE_SW3 = 0x4000;
inline constexpr std::uint16_t IO_EXT_DIV5 = 0x8000;

// Register 65 with bits 8-10 zero: trigger path word.
inline constexpr std::uint16_t IO_TRIG_COUPLE_AC = 0x04;
inline constexpr std::uint16_t IO_TRIG_COUPLE_DC = 0x08;
inline constexpr std::uint16_t IO_TRIG_COUPLE_VNEG = 0x10;
inline constexpr std::uint16_t IO_TRIG_COUPLE_HF = 0x20;
inline constexpr std::uint16_t IO_TRIG_COUPLE_MASK = 0x3C;
inline constexpr std::uint16_t IO_TRIG_SRC_EXT = 0x40;
inline constexpr std::uint16_t IO_TRIG_SRC_CH2 = 0x80;
inline constexpr std::uint16_t IO_TRIG_SRC_MASK = 0xC0;
// Register 65 serial-word selectors (bits 8-10).
inline constexpr std::uint16_t IO_SERIAL_MASK = 0x0700;
inline constexpr std::uint16_t IO_SERIAL_LED = 0x0100;
inline constexpr std::uint16_t IO_SERIAL_CH1_VGA = 0x0200;
inline constexpr std::uint16_t IO_SERIAL_CH2_VGA = 0x0400;

// Bandwidth-control DAC words.
inline constexpr int IO_BW_DAC_LIMIT_ON = 60800;
inline constexpr int IO_BW_DAC_LIMIT_OFF = 43200;
// Volts/div ids above this one go through the /25 attenuator.
inline constexpr int IO_DIV25_ABOVE_VB = 6;

// e_io: 48 words in fixed order. Callers index it per channel by position.
struct IoEvent {
    void (*unused0)() = nop;                             // 0
    void (*CloseIoCh1MaxSpsSwitch)() = nop;              // 1
    void (*OpenIoCh1MaxSpsSwitch)() = nop;               // 2
    void (*CloseIoCh2MaxSpsSwitch)() = nop;              // 3
    void (*OpenIoCh2MaxSpsSwitch)() = nop;               // 4
    void (*CloseIoCh1BandwidthLimitSwitch)() = nop;      // 5 limit off
    void (*OpenIoCh1BandwidthLimitSwitch)() = nop;       // 6 limit on
    void (*CloseIoCh2BandwidthLimitSwitch)() = nop;      // 7
    void (*OpenIoCh2BandwidthLimitSwitch)() = nop;       // 8
    void (*CloseIoCh1InputDiv25Switch)() = nop;          // 9
    void (*OpenIoCh1InputDiv25Switch)() = nop;           // 10
    void (*CloseIoCh2InputDiv25Switch)() = nop;          // 11
    void (*OpenIoCh2InputDiv25Switch)() = nop;           // 12
    void (*CloseIoCh1InputDiv10Switch)() = nop;          // 13
    void (*OpenIoCh1InputDiv10Switch)() = nop;           // 14
    void (*unused15)() = nop;                            // 15 CH2 /10
    void (*unused16)() = nop;                            // 16
    void (*CloseIoCh1InputDiv50Switch)() = nop;          // 17
    void (*OpenIoCh1InputDiv50Switch)() = nop;           // 18
    void (*unused19)() = nop;                            // 19 CH2 /50
    void (*unused20)() = nop;                            // 20
    void (*CloseIoCh1AutoCheckSwitch)() = nop;           // 21
    void (*OpenIoCh1AutoCheckSwitch)() = nop;            // 22
    void (*CloseIoCh2AutoCheckSwitch)() = nop;           // 23
    void (*OpenIoCh2AutoCheckSwitch)() = nop;            // 24
    void (*SetIoCh1CoupleToDc)() = nop;                  // 25
    void (*SetIoCh1CoupleToAc)() = nop;                  // 26
    void (*SetIoCh1CoupleToGnd)() = nop;                 // 27
    void (*SetIoCh2CoupleToDc)() = nop;                  // 28
    void (*SetIoCh2CoupleToAc)() = nop;                  // 29
    void (*SetIoCh2CoupleToGnd)() = nop;                 // 30
    void (*SetIoTrigCoupleToDc)() = nop;                 // 31
    void (*SetIoTrigCoupleToAc)() = nop;                 // 32
    void (*SetIoTrigCoupleToLfReject)() = nop;           // 33
    void (*SetIoTrigCoupleToHfReject)() = nop;           // 34
    void (*SetIoTrigCoupleToVideoPos)() = nop;           // 35
    void (*SetIoTrigCoupleToVideoNeg)() = nop;           // 36
    void (*SetIoTrigSrcToCh1)() = nop;                   // 37
    void (*SetIoTrigSrcToCh2)() = nop;                   // 38
    void (*SetIoTrigSrcToExt)() = nop;                   // 39
    void (*SetIoTrigSrcToExt5)() = nop;                  // 40
    void (*SetIoTrigSrcToAc)() = nop;                    // 41
    DataItem* ch1Vb = nullptr;                           // 42 ChannelSetup.vb of CH1
    DataItem* ch2Vb = nullptr;                           // 43
    DataItem* ch1CntFine = nullptr;                      // 44 ChannelSetup.cntFine of CH1
    DataItem* ch2CntFine = nullptr;                      // 45
    void (*SyncCh1InputSignReduceSwitch)() = nop;        // 46
    void (*SyncCh2InputSignReduceSwitch)() = nop;        // 47
};

extern IoEvent e_io;

int link_io_event(IoEvent* table);
// The linked table; waits for one console character and exits 0 when it was
// never linked.
IoEvent* get_io_event_address();

MODULE_SLOT_COUNT(IoEvent, 48);
MODULE_SLOT_AT(IoEvent, SetIoCh1CoupleToDc, 25);
MODULE_SLOT_AT(IoEvent, SetIoTrigCoupleToDc, 31);
MODULE_SLOT_AT(IoEvent, SetIoTrigSrcToAc, 41);
MODULE_SLOT_AT(IoEvent, ch1Vb, 42);
MODULE_SLOT_AT(IoEvent, ch2CntFine, 45);
MODULE_SLOT_AT(IoEvent, SyncCh2InputSignReduceSwitch, 47);

// Positions callers index per channel (ch 0 or 1).
inline constexpr int IO_POS_MAX_SPS_CLOSE = 1;   // + 2 x ch
inline constexpr int IO_POS_BW_LIMIT_OFF = 5;    // + 2 x ch; limit on one past
inline constexpr int IO_POS_AUTOCHK_OFF = 21;    // + 2 x ch; on one past
inline constexpr int IO_POS_COUPLE = 25;         // + 3 x ch + coupling code
inline constexpr int IO_POS_SYNC_REDUCE = 46;    // + ch
// The operation at a position of the table (positions 42..45 hold data).
void (*Io_SlotAt(const IoEvent& table, int pos))();

void CloseIoCh1MaxSpsSwitch();
void OpenIoCh1MaxSpsSwitch();
void CloseIoCh2MaxSpsSwitch();
void OpenIoCh2MaxSpsSwitch();
void CloseIoCh1BandwidthLimitSwitch();
void OpenIoCh1BandwidthLimitSwitch();
void CloseIoCh2BandwidthLimitSwitch();
void OpenIoCh2BandwidthLimitSwitch();
void CloseIoCh1InputDiv25Switch();
void OpenIoCh1InputDiv25Switch();
void CloseIoCh2InputDiv25Switch();
void OpenIoCh2InputDiv25Switch();
void CloseIoCh1InputDiv10Switch();
void OpenIoCh1InputDiv10Switch();
void CloseIoCh1InputDiv50Switch();
void OpenIoCh1InputDiv50Switch();
void CloseIoCh1AutoCheckSwitch();
void OpenIoCh1AutoCheckSwitch();
void CloseIoCh2AutoCheckSwitch();
void OpenIoCh2AutoCheckSwitch();
void SetIoCh1CoupleToDc();
void SetIoCh1CoupleToAc();
void SetIoCh1CoupleToGnd();
void SetIoCh2CoupleToDc();
void SetIoCh2CoupleToAc();
void SetIoCh2CoupleToGnd();
void SetIoTrigCoupleToDc();
void SetIoTrigCoupleToAc();
void SetIoTrigCoupleToLfReject();
void SetIoTrigCoupleToHfReject();
void SetIoTrigCoupleToVideoPos();
void SetIoTrigCoupleToVideoNeg();
void SetIoTrigSrcToCh1();
void SetIoTrigSrcToCh2();
void SetIoTrigSrcToExt();
void SetIoTrigSrcToExt5();
void SetIoTrigSrcToAc();
void SyncCh1InputSignReduceSwitch();
void SyncCh2InputSignReduceSwitch();
void SyncChannelInputSignReduceSwitch(int ch);
void OpenIoChInputDiv25Switch(int ch);
void CloseIoChInputDiv25Switch(int ch);
void SetIoLed(int bits);
void SetCh1VgaVal(int gain);
void SetCh2VgaVal(int gain);
void IO_CtrlChCAP(int ch, int on);
