// The analogue front end: relays and switches through write registers 64 and 65.
#include "opt/io_event.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "opt/fpga_event.h"

namespace {

// Null until link_io_event runs. It points at the caller's own table, so that table must stay
// alive as long as anyone uses it.
IoEvent* p_io = nullptr;

// One step of a switching sequence: the register 64 bit to change, and whether it ends up set or
// cleared.
struct SwitchStep {
    std::uint16_t bits;
    bool on;
};

// After the channel switches the trigger path word goes out again with the
// serial selector bits clear.
void resend_trig_path()
{
    // The word comes from the shadow, so the coupling and source bits last stored there go out
    // unchanged. With bits 8-10 zero, register 65 takes it as the trigger path word and not as LED
    // or gain data.
    const std::uint16_t word = Fpga_ShadowWord(FPGA_WR_TRIG_PATH);
    Dev_FpgaWr(FPGA_WR_TRIG_PATH, static_cast<std::uint16_t>(word & ~IO_SERIAL_MASK));
}

// One register 64 write per switched bit, in the given order, then the
// trigger path word.
template <std::size_t N>
void switch_channel(const std::array<SwitchStep, N>& steps)
{
    // Array order is switching order: the register passes through each intermediate combination,
    // so reordering the steps changes which ones appear.
    for (const SwitchStep& s : steps) write_fpga_switch_param(FPGA_WR_FRONT_END, s.on ? 1 : 0, s.bits);
    resend_trig_path();
}

void switch_one(std::uint16_t bits, bool on)
{
    switch_channel(std::array{SwitchStep{bits, on}});
}

// Register 65 coupling bits: set these, clear the rest, one write.
void write_trig_coupling(std::uint16_t set)
{
    // The mask 0x3C covers just the coupling bits, so the source bits 0xC0 in the same register
    // are outside this write. HF reject, for example, passes 0x28, which leaves 0x14 cleared.
    write_mask_param(FPGA_WR_TRIG_PATH, set, IO_TRIG_COUPLE_MASK);
}

// A trigger source spans two registers: the /5 divider bit in register 64 and the two source bits
// in register 65. The divider is written on every change, so leaving the EXT/5 source also clears
// it.
void write_trig_source(bool extDiv5, std::uint16_t sourceBits)
{
    write_fpga_switch_param(FPGA_WR_FRONT_END, extDiv5 ? 1 : 0, IO_EXT_DIV5);
    write_mask_param(FPGA_WR_TRIG_PATH, sourceBits, IO_TRIG_SRC_MASK);
}

// The low byte carries the value and overlaps the coupling and source bits, which is why the
// shadow must not see this word: a later trigger path write would pick up gain or LED bits as
// settings. Values are cut to 8 bits, so a CH1 gain of 0x150 goes out as 0x0250.
void write_serial(std::uint16_t selector, int value)
{
    // Past the shadow: it keeps the trigger path word.
    Dev_FpgaWr(FPGA_WR_TRIG_PATH, static_cast<std::uint16_t>(selector | (value & 0xFF)));
}

}  // namespace

IoEvent e_io;

// Fills the whole table and can be repeated. The right-hand side is built in full before it is
// assigned, so the four data pointers are read from the old contents and survive, while slots not
// named here go back to nop.
int link_io_event(IoEvent* table)
{
    DSO_CHECK(table != nullptr);
    *table = IoEvent{
        .CloseIoCh1MaxSpsSwitch = CloseIoCh1MaxSpsSwitch,
        .OpenIoCh1MaxSpsSwitch = OpenIoCh1MaxSpsSwitch,
        .CloseIoCh2MaxSpsSwitch = CloseIoCh2MaxSpsSwitch,
        .OpenIoCh2MaxSpsSwitch = OpenIoCh2MaxSpsSwitch,
        .CloseIoCh1BandwidthLimitSwitch = CloseIoCh1BandwidthLimitSwitch,
        .OpenIoCh1BandwidthLimitSwitch = OpenIoCh1BandwidthLimitSwitch,
        .CloseIoCh2BandwidthLimitSwitch = CloseIoCh2BandwidthLimitSwitch,
        .OpenIoCh2BandwidthLimitSwitch = OpenIoCh2BandwidthLimitSwitch,
        .CloseIoCh1InputDiv25Switch = CloseIoCh1InputDiv25Switch,
        .OpenIoCh1InputDiv25Switch = OpenIoCh1InputDiv25Switch,
        .CloseIoCh2InputDiv25Switch = CloseIoCh2InputDiv25Switch,
        .OpenIoCh2InputDiv25Switch = OpenIoCh2InputDiv25Switch,
        .CloseIoCh1InputDiv10Switch = CloseIoCh1InputDiv10Switch,
        .OpenIoCh1InputDiv10Switch = OpenIoCh1InputDiv10Switch,
        .CloseIoCh1InputDiv50Switch = CloseIoCh1InputDiv50Switch,
        .OpenIoCh1InputDiv50Switch = OpenIoCh1InputDiv50Switch,
        .CloseIoCh1AutoCheckSwitch = CloseIoCh1AutoCheckSwitch,
        .OpenIoCh1AutoCheckSwitch = OpenIoCh1AutoCheckSwitch,
        .CloseIoCh2AutoCheckSwitch = CloseIoCh2AutoCheckSwitch,
        .OpenIoCh2AutoCheckSwitch = OpenIoCh2AutoCheckSwitch,
        .SetIoCh1CoupleToDc = SetIoCh1CoupleToDc,
        .SetIoCh1CoupleToAc = SetIoCh1CoupleToAc,
        .SetIoCh1CoupleToGnd = SetIoCh1CoupleToGnd,
        .SetIoCh2CoupleToDc = SetIoCh2CoupleToDc,
        .SetIoCh2CoupleToAc = SetIoCh2CoupleToAc,
        .SetIoCh2CoupleToGnd = SetIoCh2CoupleToGnd,
        .SetIoTrigCoupleToDc = SetIoTrigCoupleToDc,
        .SetIoTrigCoupleToAc = SetIoTrigCoupleToAc,
        .SetIoTrigCoupleToLfReject = SetIoTrigCoupleToLfReject,
        .SetIoTrigCoupleToHfReject = SetIoTrigCoupleToHfReject,
        .SetIoTrigCoupleToVideoPos = SetIoTrigCoupleToVideoPos,
        .SetIoTrigCoupleToVideoNeg = SetIoTrigCoupleToVideoNeg,
        .SetIoTrigSrcToCh1 = SetIoTrigSrcToCh1,
        .SetIoTrigSrcToCh2 = SetIoTrigSrcToCh2,
        .SetIoTrigSrcToExt = SetIoTrigSrcToExt,
        .SetIoTrigSrcToExt5 = SetIoTrigSrcToExt5,
        .SetIoTrigSrcToAc = SetIoTrigSrcToAc,
        // 42..45 are the start-up wiring's to fill.
        .ch1Vb = table->ch1Vb,
        .ch2Vb = table->ch2Vb,
        .ch1CntFine = table->ch1CntFine,
        .ch2CntFine = table->ch2CntFine,
        .SyncCh1InputSignReduceSwitch = SyncCh1InputSignReduceSwitch,
        .SyncCh2InputSignReduceSwitch = SyncCh2InputSignReduceSwitch,
    };
    // Stored after the fill, so the getter does not hand out a table whose operations are still
    // being set.
    p_io = table;
    return 0;
}

// Never returns null: with no linked table it prints a message and ends the process with a failure
// status.
IoEvent* get_io_event_address()
{
    if (p_io == nullptr) {
        std::fputs("the front-end table was never linked\n", stderr);
        std::exit(EXIT_FAILURE);
    }
    return p_io;
}

// Turns a position into a member pointer and reads that slot from the table passed in, so it does
// not need the linked one. CH2 AC coupling, for instance, is 25 + 3 x 1 + 1 = 29, which gives
// SetIoCh2CoupleToAc.
void (*Io_SlotAt(const IoEvent& table, int pos))()
{
    using Slot = void (*IoEvent::*)();
    // Must list the members in the order IoEvent declares them. Moving a slot in one place only
    // would make callers that index by position run the wrong switch.
    static constexpr std::array<Slot, 48> kSlots = {
        &IoEvent::unused0, &IoEvent::CloseIoCh1MaxSpsSwitch, &IoEvent::OpenIoCh1MaxSpsSwitch,
        &IoEvent::CloseIoCh2MaxSpsSwitch, &IoEvent::OpenIoCh2MaxSpsSwitch,
        &IoEvent::CloseIoCh1BandwidthLimitSwitch, &IoEvent::OpenIoCh1BandwidthLimitSwitch,
        &IoEvent::CloseIoCh2BandwidthLimitSwitch, &IoEvent::OpenIoCh2BandwidthLimitSwitch,
        &IoEvent::CloseIoCh1InputDiv25Switch, &IoEvent::OpenIoCh1InputDiv25Switch,
        &IoEvent::CloseIoCh2InputDiv25Switch, &IoEvent::OpenIoCh2InputDiv25Switch,
        &IoEvent::CloseIoCh1InputDiv10Switch, &IoEvent::OpenIoCh1InputDiv10Switch, &IoEvent::unused15,
        &IoEvent::unused16, &IoEvent::CloseIoCh1InputDiv50Switch, &IoEvent::OpenIoCh1InputDiv50Switch,
        &IoEvent::unused19, &IoEvent::unused20, &IoEvent::CloseIoCh1AutoCheckSwitch,
        &IoEvent::OpenIoCh1AutoCheckSwitch, &IoEvent::CloseIoCh2AutoCheckSwitch, &IoEvent::OpenIoCh2AutoCheckSwitch,
        &IoEvent::SetIoCh1CoupleToDc, &IoEvent::SetIoCh1CoupleToAc, &IoEvent::SetIoCh1CoupleToGnd,
        &IoEvent::SetIoCh2CoupleToDc, &IoEvent::SetIoCh2CoupleToAc, &IoEvent::SetIoCh2CoupleToGnd,
        &IoEvent::SetIoTrigCoupleToDc, &IoEvent::SetIoTrigCoupleToAc, &IoEvent::SetIoTrigCoupleToLfReject,
        &IoEvent::SetIoTrigCoupleToHfReject, &IoEvent::SetIoTrigCoupleToVideoPos,
        &IoEvent::SetIoTrigCoupleToVideoNeg, &IoEvent::SetIoTrigSrcToCh1, &IoEvent::SetIoTrigSrcToCh2,
        &IoEvent::SetIoTrigSrcToExt, &IoEvent::SetIoTrigSrcToExt5, &IoEvent::SetIoTrigSrcToAc,
        nullptr, nullptr, nullptr, nullptr,  // 42..45 hold data
        &IoEvent::SyncCh1InputSignReduceSwitch, &IoEvent::SyncCh2InputSignReduceSwitch,
    };
    DSO_CHECK(pos >= 0 && pos < static_cast<int>(kSlots.size()));
    const Slot slot = kSlots[static_cast<std::size_t>(pos)];
    // Positions 42 to 45 pass the range check but hold data pointers, so their null entries are
    // caught here.
    DSO_CHECK(slot != nullptr);
    return table.*slot;
}

void CloseIoCh1MaxSpsSwitch() { switch_one(IO_CH1_MAX_SPS, false); }
// The other channel's bit is cleared first, so the two maximum-rate bits are not set together even
// between the writes.
void OpenIoCh1MaxSpsSwitch() { switch_channel(std::array{SwitchStep{IO_CH2_MAX_SPS, false}, SwitchStep{IO_CH1_MAX_SPS, true}}); }
void CloseIoCh2MaxSpsSwitch() { switch_one(IO_CH2_MAX_SPS, false); }
void OpenIoCh2MaxSpsSwitch() { switch_channel(std::array{SwitchStep{IO_CH1_MAX_SPS, false}, SwitchStep{IO_CH2_MAX_SPS, true}}); }

// The bit means "limit off", so Close sets it here, the reverse of the maximum-rate and /25
// switches. The control DAC word must change along with the bit.
void CloseIoCh1BandwidthLimitSwitch()
{
    switch_one(IO_CH1_BW_OFF, true);
    SetFpgaCh1_20MhzVolt(IO_BW_DAC_LIMIT_OFF);
}

void OpenIoCh1BandwidthLimitSwitch()
{
    switch_one(IO_CH1_BW_OFF, false);
    SetFpgaCh1_20MhzVolt(IO_BW_DAC_LIMIT_ON);
}

void CloseIoCh2BandwidthLimitSwitch()
{
    switch_one(IO_CH2_BW_OFF, true);
    SetFpgaCh2_20MhzVolt(IO_BW_DAC_LIMIT_OFF);
}

void OpenIoCh2BandwidthLimitSwitch()
{
    switch_one(IO_CH2_BW_OFF, false);
    SetFpgaCh2_20MhzVolt(IO_BW_DAC_LIMIT_ON);
}

void CloseIoCh1InputDiv25Switch() { switch_one(IO_CH1_DIV25, false); }
void OpenIoCh1InputDiv25Switch() { switch_one(IO_CH1_DIV25, true); }
void CloseIoCh2InputDiv25Switch() { switch_one(IO_CH2_DIV25, false); }
void OpenIoCh2InputDiv25Switch() { switch_one(IO_CH2_DIV25, true); }
// The /10 and /50 attenuators are not fitted.
void CloseIoCh1InputDiv10Switch() {}
// These empty bodies keep table positions 13, 14, 17 and 18 callable.
void OpenIoCh1InputDiv10Switch() {}
void CloseIoCh1InputDiv50Switch() {}
void OpenIoCh1InputDiv50Switch() {}
void CloseIoCh1AutoCheckSwitch() { switch_one(IO_CH1_AUTOCHK, false); }
void OpenIoCh1AutoCheckSwitch() { switch_one(IO_CH1_AUTOCHK, true); }
void CloseIoCh2AutoCheckSwitch() { switch_one(IO_CH2_AUTOCHK, false); }
void OpenIoCh2AutoCheckSwitch() { switch_one(IO_CH2_AUTOCHK, true); }

// Coupling is coded in three switches, SW1 to SW3: DC is 1-1-1, AC 1-1-0 and ground 1-0-0. All
// three are written each time, so the result does not depend on the previous coupling.
void SetIoCh1CoupleToDc()
{
    switch_channel(std::array{SwitchStep{IO_CH1_COUPLE_SW1, true}, SwitchStep{IO_CH1_COUPLE_SW2, true},
                              SwitchStep{IO_CH1_COUPLE_SW3, true}});
}

void SetIoCh1CoupleToAc()
{
    switch_channel(std::array{SwitchStep{IO_CH1_COUPLE_SW1, true}, SwitchStep{IO_CH1_COUPLE_SW2, true},
                              SwitchStep{IO_CH1_COUPLE_SW3, false}});
}

void SetIoCh1CoupleToGnd()
{
    // Coming from DC, SW2 drops before SW3, so the register briefly holds 1-0-1.
    switch_channel(std::array{SwitchStep{IO_CH1_COUPLE_SW1, true}, SwitchStep{IO_CH1_COUPLE_SW2, false},
                              SwitchStep{IO_CH1_COUPLE_SW3, false}});
}

void SetIoCh2CoupleToDc()
{
    switch_channel(std::array{SwitchStep{IO_CH2_COUPLE_SW1, true}, SwitchStep{IO_CH2_COUPLE_SW2, true},
                              SwitchStep{IO_CH2_COUPLE_SW3, true}});
}

void SetIoCh2CoupleToAc()
{
    switch_channel(std::array{SwitchStep{IO_CH2_COUPLE_SW1, true}, SwitchStep{IO_CH2_COUPLE_SW2, true},
                              SwitchStep{IO_CH2_COUPLE_SW3, false}});
}

void SetIoCh2CoupleToGnd()
{
    switch_channel(std::array{SwitchStep{IO_CH2_COUPLE_SW1, true}, SwitchStep{IO_CH2_COUPLE_SW2, false},
                              SwitchStep{IO_CH2_COUPLE_SW3, false}});
}

void SetIoTrigCoupleToDc() { write_trig_coupling(IO_TRIG_COUPLE_DC); }
void SetIoTrigCoupleToAc() { write_trig_coupling(IO_TRIG_COUPLE_AC); }
// HF reject is DC coupling plus the filter bit, 0x28. LF reject below is the state with all four
// coupling bits clear.
void SetIoTrigCoupleToHfReject() { write_trig_coupling(IO_TRIG_COUPLE_HF | IO_TRIG_COUPLE_DC); }
void SetIoTrigCoupleToLfReject() { write_trig_coupling(0); }
// Writes the same word as AC coupling, 0x04; the negative polarity adds 0x10 to make 0x14.
void SetIoTrigCoupleToVideoPos() { write_trig_coupling(IO_TRIG_COUPLE_AC); }
void SetIoTrigCoupleToVideoNeg() { write_trig_coupling(IO_TRIG_COUPLE_AC | IO_TRIG_COUPLE_VNEG); }

// CH1 is the source when both source bits are clear, and the AC source is both set, 0xC0.
void SetIoTrigSrcToCh1() { write_trig_source(false, 0); }
void SetIoTrigSrcToCh2() { write_trig_source(false, IO_TRIG_SRC_CH2); }
void SetIoTrigSrcToExt() { write_trig_source(false, IO_TRIG_SRC_EXT); }
void SetIoTrigSrcToExt5() { write_trig_source(true, IO_TRIG_SRC_EXT); }
void SetIoTrigSrcToAc() { write_trig_source(false, IO_TRIG_SRC_EXT | IO_TRIG_SRC_CH2); }

// Channels other than 0 and 1 are ignored.
void OpenIoChInputDiv25Switch(int ch)
{
    if (ch == 0) OpenIoCh1InputDiv25Switch();
    else if (ch == 1) OpenIoCh2InputDiv25Switch();
}

void CloseIoChInputDiv25Switch(int ch)
{
    if (ch == 0) CloseIoCh1InputDiv25Switch();
    else if (ch == 1) CloseIoCh2InputDiv25Switch();
}

// Sets the /25 attenuator from the channel's current volts/div id, writing the switch even when it
// is unchanged. An invalid channel returns before the table is fetched, so it cannot trigger the
// unlinked exit.
void SyncChannelInputSignReduceSwitch(int ch)
{
    if (ch != 0 && ch != 1) return;
    const IoEvent* io = get_io_event_address();
    const DataItem* vb = ch == 0 ? io->ch1Vb : io->ch2Vb;
    DSO_CHECK(vb != nullptr);  // the start-up wiring fills it before any sync
    // The limit itself stays on the direct path: id 6 closes the attenuator and id 7 opens it.
    if (vb->value > IO_DIV25_ABOVE_VB)
        OpenIoChInputDiv25Switch(ch);
    else
        CloseIoChInputDiv25Switch(ch);
}

// Table slots take no arguments, so each channel needs its own wrapper.
void SyncCh1InputSignReduceSwitch() { SyncChannelInputSignReduceSwitch(0); }
void SyncCh2InputSignReduceSwitch() { SyncChannelInputSignReduceSwitch(1); }

// The LED and gain words share register 65 with the trigger path and differ just in their selector
// bit.
void SetIoLed(int bits) { write_serial(IO_SERIAL_LED, bits); }
void SetCh1VgaVal(int gain) { write_serial(IO_SERIAL_CH1_VGA, gain); }
void SetCh2VgaVal(int gain) { write_serial(IO_SERIAL_CH2_VGA, gain); }
void IO_CtrlChCAP(int /*ch*/, int /*on*/) {}
