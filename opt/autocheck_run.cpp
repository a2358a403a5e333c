/*
 * Calibrates the instrument against itself: it forces captures of known levels, averages them, and
 * moves DAC words or computes factors until readings match, writing into the live calibration
 * record. Run_AutoChk starts from the defaults and runs the steps in order, because later ones use
 * earlier results: lane offsets centre the samples, zero words serve the gain step, and gain
 * factors serve the position step. Samples pass through shared buffers, so one measurement may run
 * at a time. Failures are recorded by SetAutoChkErrCode, and any failure or stop request prevents
 * the save. Progress, error and success are atomics, readable from other threads.
 */
#include "opt/autocheck_run.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>

#include "board/board_root.h"
#include "board/host.h"
#include "init/dso.h"
#include "opt/autocheck_param.h"
#include "opt/calculation_dac_volt.h"
#include "opt/data_event.h"
#include "opt/file_opt.h"
#include "opt/fpga_event.h"
#include "opt/i2c.h"
#include "opt/io_event.h"
#include "opt/kernel_run_param.h"
#include "opt/kernel_wiring.h"
#include "opt/pthread_event.h"
#include "opt/signal_analysis.h"
#include "opt/store_depth.h"
#include "opt/sync_event.h"
#include "opt/wave_acq_event.h"

// ---- forced reads ---------------------------------------------------------------------------

int ReadFpgaFifoByForce(std::uint8_t* buffer, int samplesPerChannel)
{
    FpgaEvent* fpga = get_fpga_event_address();
    // Drops an earlier frame, so that the stored sign polled below belongs to a capture forced by
    // this call.
    fpga->Fpga_ClrFifo();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FORCE_READ_LIMIT_MS);
    int stored = 0;
    for (;;) {
        // The force command is repeated on each pass until a frame is stored. The sign is tested
        // before the stop request and the deadline, so a frame that has arrived is still used.
        fpga->SetFpgaTrigTpyeToForce();
        fpga->ReadFpgaStoreSign(&stored);
        if (stored) break;
        if (Pth_StopRequested()) return FORCE_READ_STOPPED;
        if (std::chrono::steady_clock::now() >= deadline) {
            fpga->Fpga_ClrFifo();
            return FORCE_READ_TIMEOUT;
        }
        USleep(200);
    }
    // One loop brings four samples per channel in eight bytes: 4000 samples are 1000 loops and
    // need 8000 bytes of buffer. A null buffer just drops the frame.
    if (buffer != nullptr && samplesPerChannel > 0) fpga->Fpga_ReadFifo(buffer, samplesPerChannel / 4);
    fpga->Fpga_ClrFifo();
    return FORCE_READ_OK;
}

int AutoChk_GetZoomWav(int x, int z)
{
    // The factor has ten fraction bits, so 1024 is 1.0. The magnitude is rounded and the sign put
    // back afterwards, which keeps both polarities symmetric: x = -3 with z = 1536 is -4.5 and
    // gives -5. The 64-bit product keeps large inputs from overflowing.
    const long long m = (static_cast<long long>(std::llabs(x)) * z + 512) >> 10;
    return static_cast<int>(x < 0 ? -m : m);
}

void SeparateChDataFromFifoData(std::int32_t* dst, const std::uint8_t* bytes, int n, int channel)
{
    if (channel != 0 && channel != 1) return;
    if (dst == nullptr || bytes == nullptr || n <= 0) return;
    // Both corrections come from the record being calibrated, so the result depends on which steps
    // have already run. With offset -2, code 130 becomes 0 before the gain is applied.
    const int offset = GetChAdModifyValue(channel);
    const int zoom = SysChk_GetZoomFactor(channel, Dso_CheckedVoltBaseId(Dso_GetChVB(channel)));
    // CH1 in bytes 2, 4, 6, 0 of each group, CH2 in 3, 5, 7, 1.
    static constexpr int kOrder[2][4] = {{2, 4, 6, 0}, {3, 5, 7, 1}};
    // Only whole groups are converted; up to three samples left over stay unwritten in dst.
    const int groups = n / 4;
    for (int g = 0; g < groups; ++g) {
        const std::uint8_t* group = bytes + static_cast<std::ptrdiff_t>(g) * 8;
        for (int i = 0; i < 4; ++i)
            dst[g * 4 + i] = AutoChk_GetZoomWav(group[kOrder[channel][i]] + offset - 128, zoom);
    }
}

void SeparateADDataFromFifoData(std::int32_t* dst, const std::uint8_t* bytes, int n, int lane)
{
    if (lane < 0 || lane > 7 || dst == nullptr || bytes == nullptr) return;
    // Here n counts groups, since a lane has one code in each. Offset and gain are left out
    // because these raw codes are what the offsets are measured from.
    for (int g = 0; g < n; ++g) dst[g] = bytes[static_cast<std::ptrdiff_t>(g) * 8 + lane] - 128;
}

int GetPkPkValue(const std::int32_t* samples, int n)
{
    if (samples == nullptr || n <= 0) return 0;
    std::int32_t lo = samples[0], hi = samples[0];
    for (int i = 1; i < n; ++i) {
        lo = std::min(lo, samples[i]);
        hi = std::max(hi, samples[i]);
    }
    return hi - lo;
}

int GetAverageValue2(const std::int32_t* samples, int n)
{
    if (samples == nullptr || n <= 0) return 0;
    long long sum = 0;
    for (int i = 0; i < n; ++i) sum += samples[i];
    // Rounds away from zero from a fraction of 0.2 on: with ten samples the bias is 8, so a sum of
    // 12 gives 2 while a sum of 11 gives 1.
    const long long bias = 8LL * n / 10;
    return static_cast<int>(sum > 0 ? (sum + bias) / n : (sum - bias) / n);
}

int GetAvgMultFactor(const std::int32_t* samples, int n, int k)
{
    if (samples == nullptr || n <= 0) return 0;
    long long sum = 0;
    for (int i = 0; i < n; ++i) sum += samples[i];
    // Scaling before the division keeps the fraction: sum 7 over four samples with k = 10 gives
    // 18, the mean 1.75 in tenths, rounded half away from zero.
    const long long scaled = sum * k;
    return static_cast<int>(scaled >= 0 ? (scaled + n / 2) / n : (scaled - n / 2) / n);
}

int SetDacValue(int* word, int delta)
{
    if (word == nullptr) return 0;
    // The word is held to 0 through 65536, both ends allowed. A step past an end stores that end
    // and returns nonzero: word 10 with delta -29 becomes 0 and returns -1.
    const long long v = static_cast<long long>(*word) + delta;
    if (v < 0) {
        *word = 0;
        return -1;
    }
    if (v > 65536) {
        *word = 65536;
        return -2;
    }
    *word = static_cast<int>(v);
    return 0;
}

// ---- self-calibration -----------------------------------------------------------------------

namespace {

constexpr const char* CHK_BASE_VOLT_FILE = "/chk_base_volt";

constexpr int kSamples = 4000;
constexpr int kQuietPkPk = 20;
constexpr int kQuietTries = 200;
// A quiet reading that has not come within this long is an error.
constexpr auto kQuietLimit = std::chrono::seconds(20);
// A servo that has not settled within this long reports its error.
constexpr auto kServoLimit = std::chrono::seconds(60);
// Correction of each range relative to the measured range it is derived from; the measured ranges
// 5 and 7 have 1.0.
constexpr std::array<float, CHK_RANGES> CH_ZOOM_FACTOR = {0.99709f, 0.99709f, 1.0f, 1.0f,    1.0f,    1.0f,
                                                          1.0f,     1.0f,     0.98485f, 1.01563f, 0.92857f};

std::atomic<int> m_IsAutoChkOk{0};
std::atomic<int> m_progress{0};
std::atomic<int> m_errCode{0};
// Kept apart from the code so that a caller can test for failure without decoding it.
std::atomic<int> m_errSet{0};
constexpr std::array<int, 6> kDefaultBaseVolt = {128, 320, 400, 800, 2000, 4000};
std::array<int, 6> m_baseVolt = kDefaultBaseVolt;
std::array<std::uint8_t, 32000> fifodata{};
std::array<std::int32_t, kSamples> ch_data{};
std::array<std::int32_t, kSamples> temp_buff{};

// Collects the first ten readings of a measurement, so that no result is accepted before them.
// Nothing is taken out again: once full it stays full until Init_FIFO, and further pushes are
// refused.
struct SampleFifo {
    std::array<int, 10> values{};
    int free = 10;
    int writeIndex = 0;
    int fresh = 1;
    int averageTaken = 0;
};
SampleFifo m_sampleFIFO;

void Init_FIFO() { m_sampleFIFO = SampleFifo{}; }
bool PushFIFO(int v)
{
    SampleFifo& f = m_sampleFIFO;
    if (f.free <= 0) return false;
    if (f.writeIndex >= 10) f.writeIndex = 0;
    f.values[static_cast<std::size_t>(f.writeIndex++)] = v;
    --f.free;
    f.fresh = 0;
    return true;
}
bool CheckFIFOFull() { return m_sampleFIFO.free <= 0; }
int GetAvgFromFIFO()
{
    m_sampleFIFO.averageTaken = 1;
    return GetAverageValue(m_sampleFIFO.values.data(), 10);
}

DataEvent& data() { return *get_data_event_address(); }
AutoCheckParam& rec() { return *get_autocheck_param_address(); }
const AutoCheckParam& defaults() { return *AutoChk_GetDefaultParam(); }
FpgaEvent& fpga() { return *get_fpga_event_address(); }

// The board decides how long the front end takes to settle (the servo's own
// pacing is not a settling pause).
void settle(unsigned us) { USleep(board::settle_pause_us(us)); }

bool stopping() { return Pth_StopRequested() != 0; }

}  // namespace

// The channel field counts from 1 (CH1 1, CH2 2, the trigger stage 3), so
// that no failure, CH1's range 0 zero step among them, codes as 0.
void SetAutoChkErrCode(int channel, int range, int step)
{
    // The code is stored before the flag, so a thread that sees the flag also finds a code.
    // Channel 1, range 5, step 2 gives 2 * 65536 + 5 * 256 + 2 = 132354. A later failure
    // overwrites an earlier one.
    m_errCode = (channel + 1) * 65536 + range * 256 + step;
    m_errSet = 1;
}

namespace {

void IncAutoChkProgress(int n) { m_progress += n; }

bool pcb_1007() { return std::strcmp(GetHardwareVersionItemNum(0), "1007") == 0; }

// Callers run InitHardWareIo after this and write the offset and gain DACs last, so the words
// under test are the ones in place while the input settles.
void set_vb(int c, int id) { data().SetValueToData(&dso().ch[static_cast<std::size_t>(c)].vb, id); }

void write_offset_dac(int c, int word)
{
    if (c == 0) fpga().SetFpgaCh1VerticDac(word);
    else fpga().SetFpgaCh2VerticDac(word);
}
void write_vga(int c, int gain)
{
    if (c == 0) fpga().SetCh1VgaVal(gain);
    else fpga().SetCh2VgaVal(gain);
}
void connect_cal(int c, bool on)
{
    if (c == 0) on ? OpenIoCh1AutoCheckSwitch() : CloseIoCh1AutoCheckSwitch();
    else on ? OpenIoCh2AutoCheckSwitch() : CloseIoCh2AutoCheckSwitch();
}

void reprogram()
{
    InitHardWareIo(0, 0);
    InitFpgaRunParam(0, 0);
    RunSyncAcqParam();
}

// Groups of 8 FIFO bytes that a frame of the current format holds. A forced
// read asks for 1000, but the single-channel 1 GSa/s frame is 508 groups long:
// what the ports give beyond the frame is no sample, so only the frame's
// groups are looked at.
int frame_groups(int wanted)
{
    const int held = Acq_GetUnscanFifoDataCnt(GetAcqFDAT(), Store_GetAcqDepthLib() + ACQ_FIFO_EXTRA);
    // The lower bound of 1 matters: the peak-to-peak of no samples is 0, which quiet_read would
    // accept as a quiet signal.
    return std::clamp(held, 1, wanted);
}

// Samples of the last forced read that belong to its frame: per channel
// (4 a group) and per lane (1 a group).
int m_chSamples = kSamples;
int m_laneCodes = kSamples / 4;

bool forced_read()
{
    // On failure the buffer and both counts keep the values of the previous read, so callers must
    // look at the result first.
    if (ReadFpgaFifoByForce(fifodata.data(), kSamples) != FORCE_READ_OK) return false;
    m_laneCodes = frame_groups(kSamples / 4);
    m_chSamples = m_laneCodes * 4;
    return true;
}

// One forced read of a channel (lane < 0) or of one lane whose peak-to-peak
// is at most 20. False when none came within the tries or the thread is asked
// to stop.
bool quiet_read(int c, int lane = -1, int waitUs = 0)
{
    const auto deadline = std::chrono::steady_clock::now() + kQuietLimit;
    // Tries and time are both limited because a forced read may itself wait until its own timeout;
    // a failed read uses up a try as well.
    for (int i = 0; i < kQuietTries && std::chrono::steady_clock::now() < deadline; ++i) {
        if (stopping()) return false;
        if (forced_read()) {
            int pp;
            if (lane < 0) {
                // On success the samples stay in ch_data, or in temp_buff for a lane, and the
                // callers average that same quiet frame without reading again.
                SeparateChDataFromFifoData(ch_data.data(), fifodata.data(), m_chSamples, c);
                pp = GetPkPkValue(ch_data.data(), m_chSamples);
            } else {
                SeparateADDataFromFifoData(temp_buff.data(), fifodata.data(), m_laneCodes, lane);
                pp = GetPkPkValue(temp_buff.data(), m_laneCodes);
            }
            // For a channel the limit applies to samples after offset and gain, for a lane to the
            // raw codes.
            if (pp <= kQuietPkPk) return true;
        }
        if (waitUs > 0) USleep(static_cast<unsigned>(waitUs));
    }
    return false;
}

void EnterAutoChkSysParamInit()
{
    // Brings both channels, the time base and the trigger to one known state, so that results do
    // not depend on what the user had set. The reference switches are closed on both channels
    // here; a step that needs the reference connects it afterwards.
    DsoSetup& d = dso();
    DataEvent& e = data();
    for (int c = 0; c < 2; ++c) {
        ChannelSetup& ch = d.ch[static_cast<std::size_t>(c)];
        e.SetValueToData(&ch.bwLimit, 1);
        e.SetValueToData(&ch.vb, 5);
        e.SetValueToData(&ch.cntFine, 0);
        e.SetValueToData(&ch.rphase, 0);
    }
    InitHardWareIo(0, 0);
    CloseIoCh1AutoCheckSwitch();
    CloseIoCh2AutoCheckSwitch();
    Kernel_SyncSetupStore(0);
    Kernel_SetupSysTimeBase(9);
    Dso_SetHorizTrigtime(0);
    SetupChWaveShow(0, 1);
    SetupChWaveShow(1, 1);
    SetupChWaveShow(DSO_CH_MATH, 0);
    e.SetValueToData(&d.ch[0].pos, 0);
    e.SetValueToData(&d.ch[1].pos, 0);
    e.SetValueToData(&d.trig.type, 0);
    e.SetValueToData(&d.trigSrc, 0);
    e.SetValueToData(&d.trig.coupling, 0);
    e.SetValueToDataI32s(&d.trig.level, 0);
    // The parameters are passed on after the position and trigger settings above have been stored,
    // and the front end then gets its pause.
    InitFpgaRunParam(0, 0);
    RunSyncAcqParam();
    settle(1000000);
}

namespace {

// The measurement's own settings, and the channel at DC coupling, coarse
// volts/div and position 0.
void prepare_channel(int c)
{
    // Has to come first, as it resets both channels. Callers run InitHardWareIo after this
    // function, which is when the coupling chosen below is followed up.
    EnterAutoChkSysParamInit();
    DataEvent& e = data();
    ChannelSetup& ch = dso().ch[static_cast<std::size_t>(c)];
    e.SetValueToData(&ch.coup, 0);
    e.SetValueToData(&ch.cntFine, 0);
    e.SetValueToData(&ch.pos, 0);
}

}  // namespace

// Stores the mean code of each of the eight lanes, relative to code 128, in dst. Mode 1 shows both
// channels, mode 2 CH1 alone and mode 3 CH2 alone, and the mode is also the row or table index the
// callers store under. A bad mode or a failed read leaves dst as it was.
void GetAdcModifyValue(int coupling, LaneRow& dst, int mode, int position)
{
    DsoSetup& d = dso();
    DataEvent& e = data();
    if (mode < 1 || mode > 3) return;
    SetupChWaveShow(0, mode != 3 ? 1 : 0);
    SetupChWaveShow(1, mode != 2 ? 1 : 0);
    Kernel_SetupSysTimeBase(mode == 1 ? 7 : 6);
    SetupChWaveShow(DSO_CH_MATH, 0);
    for (int c = 0; c < 2; ++c) {
        ChannelSetup& ch = d.ch[static_cast<std::size_t>(c)];
        e.SetValueToData(&ch.coup, coupling);
        e.SetValueToData(&ch.vb, 5);
        e.SetValueToData(&ch.cntFine, 0);
        e.SetValueToData(&ch.pos, position);
    }
    InitHardWareIo(0, 0);
    CloseIoCh1AutoCheckSwitch();
    CloseIoCh2AutoCheckSwitch();
    Kernel_SyncSetupStore(0);
    Dso_SetHorizTrigtime(0);
    InitHardWareIo(0, 0);
    reprogram();
    settle(50000);
    // Lane 0 serves as the sign that the input has settled; the other lanes are not tested.
    if (!quiet_read(0, 0, 1000)) {
        SetAutoChkErrCode(0, 5, 0);
        return;
    }
    std::array<long long, CHK_LANES> total{};
    long long codes = 0;  // per lane, over the ten reads
    for (int r = 0; r < 10 && !stopping(); ++r) {
        if (!forced_read()) {
            SetAutoChkErrCode(0, 5, 0);
            return;
        }
        for (int lane = 0; lane < CHK_LANES; ++lane) {
            SeparateADDataFromFifoData(temp_buff.data(), fifodata.data(), m_laneCodes, lane);
            total[static_cast<std::size_t>(lane)] += std::accumulate(temp_buff.begin(), temp_buff.begin() + m_laneCodes, 0LL);
        }
        // Counted from the real frame length, since a frame may hold fewer groups than were asked
        // for; dividing by a fixed 10000 would pull the mean towards zero.
        codes += m_laneCodes;
    }
    // A stop before the first read leaves nothing to divide by. A stop later still stores the mean
    // of the frames already read.
    if (codes == 0) return;
    // The mean code, rounded half away from zero.
    for (int lane = 0; lane < CHK_LANES; ++lane) {
        const long long t = total[static_cast<std::size_t>(lane)];
        // Half the divisor is added with the sign of the sum: -15 over 10 codes gives -2, and 15
        // gives 2.
        const long long v = t >= 1 ? (t + codes / 2) / codes : (t - codes / 2) / codes;
        dst[static_cast<std::size_t>(lane)] = static_cast<std::int8_t>(std::clamp<long long>(v, -128, 127));
    }
}

// Searches, for each range, the offset-DAC word at which the input without the reference reads the
// target. Every pass takes a quiet reading, moves the word against the error and writes it to both
// the record and the DAC, so the word left at the end is the one that gave the last hit.
void GetVerticVoltZero(int c, int target)
{
    prepare_channel(c);
    for (int r = 10; r >= 0 && !stopping(); --r) {
        VertDacCal& cal = rec().vertDac[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)];
        set_vb(c, r);
        InitHardWareIo(0, 0);
        write_offset_dac(c, cal.zeroDac);
        // The factory gain is written explicitly, so the word is found at a known amplification.
        write_vga(c, defaults().vgaGain[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)]);
        settle(2000000);
        IncAutoChkProgress(1);
        // Ranges 0 and 1 need 2 hits, the others 50. Hits are counted in total, not in a row: a
        // miss in between does not reset the count.
        const int needed = r < 2 ? 2 : 50;
        int onTarget = 0;
        Init_FIFO();
        const auto deadline = std::chrono::steady_clock::now() + kServoLimit;
        for (;;) {
            if (stopping()) return;
            if (std::chrono::steady_clock::now() >= deadline) {
                SetAutoChkErrCode(c, r, 0);
                break;
            }
            USleep(1000);
            if (!quiet_read(c)) {
                SetAutoChkErrCode(c, r, 0);
                break;
            }
            // The mean is taken in tenths of a code, so the word is tuned more finely than one ADC
            // step.
            const int m = GetAvgMultFactor(ch_data.data(), m_chSamples, 10);
            if (!CheckFIFOFull()) {
                // Hits do not count while the first ten readings are collected, but the word is
                // already being corrected during them.
                PushFIFO(m);
            } else {
                if (!m_sampleFIFO.averageTaken) (void)GetAvgFromFIFO();
                if (m == target && ++onTarget >= needed) break;
            }
            int step = 0;
            if (m != target) {
                if (r < 2) {
                    step = m > target ? -1 : 1;
                } else {
                    // About a fortieth of the reading, at least 1: m = 1000 gives 250, then -25,
                    // so the word drops by 25; m = -1000 raises it by 25.
                    const int q = -(m >> 2) / 10;
                    step = m > target ? std::min(q, -1) : std::max(q, 1);
                }
                if (r == 0) {
                    // Range 0 replaces the step by 2 when the reading is 50 codes or more away
                    // from zero and by 1 when closer, with a longer wait for the fine steps so the
                    // input can follow.
                    if (m < -499 || m > 499) {
                        USleep(20000);
                        step = step < 0 ? -2 : 2;
                    } else {
                        USleep(100000);
                        step = step < 0 ? -1 : 1;
                    }
                } else if (m > -200 && m < 200) {
                    // Within 20 codes of zero the step is cut to 1, which keeps the servo from
                    // jumping over the target.
                    USleep(10000);
                    step = step < 0 ? -1 : 1;
                }
            }
            int word = cal.zeroDac;
            // Reaching an end of the DAC range records the error, and the servo goes on from the
            // clamped word until it hits the target or runs out of time.
            if (SetDacValue(&word, step) != 0) SetAutoChkErrCode(c, r, 0);
            cal.zeroDac = word;
            write_offset_dac(c, word);
        }
    }
}

// Measures the gain factor with the reference connected, in ranges 5 and 7 on all boards and also
// in 0 and 1 on board 1007, then derives the remaining ranges. It needs the zero words found
// before, because an offset would be read as a gain error.
void GetChannelZoomVolt(int c)
{
    prepare_channel(c);
    connect_cal(c, true);
    settle(1000000);
    const bool board1007 = pcb_1007();
    auto& zoom = rec().zoomFactor[static_cast<std::size_t>(c)];
    for (int i = 0; i <= 10 && !stopping(); ++i) {
        int base;
        if (i == 0 && board1007) {
            base = m_baseVolt[0];
        } else if (i == 1 && board1007) {
            base = m_baseVolt[1];
            IncAutoChkProgress(1);
        } else if (i == 5) {
            // Entries 2 and 4 are held in sixteenths of the DAC word: the default 400 becomes
            // 6400, and 2000 in range 7 becomes 32000.
            base = 16 * m_baseVolt[2];
            IncAutoChkProgress(1);
        } else if (i == 7) {
            base = 16 * m_baseVolt[4];
            IncAutoChkProgress(1);
        } else {
            continue;
        }
        fpga().SetFpgaAutockBaseDac(base);
        const int expected = 100;  // the base level sits four divisions up
        set_vb(c, i);
        InitHardWareIo(0, 0);
        InitFpgaRunParam(0, 0);
        const VertDacCal& cal = rec().vertDac[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)];
        write_offset_dac(c, cal.zeroDac);
        write_vga(c, defaults().vgaGain[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)]);
        settle(2000000);
        Init_FIFO();
        int a = 0;
        bool read = true;
        for (;;) {
            // Ten settled readings go into the FIFO and the eleventh ends the loop. The average of
            // the ten decides whether the level is plausible, while the eleventh, left in a, sets
            // the factor.
            if (!quiet_read(c)) {
                read = false;
                break;
            }
            a = GetAverageValue2(ch_data.data(), m_chSamples);
            if (CheckFIFOFull()) break;
            PushFIFO(a);
            settle(300000);
        }
        // quiet_read also fails on a stop request, so this test comes first and a stop is not
        // reported as a measuring error.
        if (stopping()) return;
        if (!read) {
            SetAutoChkErrCode(c, i, 2);
            continue;
        }
        const int f = GetAvgFromFIFO();
        const int diff = std::abs(f - expected);
        if (i <= 1) {
            // In ranges 0 and 1 a reading off by 25 or more keeps the present factor without an
            // error. In ranges 5 and 7 a deviation of 20 or more is an error.
            if (diff >= std::abs(expected) / 4) continue;
        } else if (diff >= std::abs(expected) / 5) {
            SetAutoChkErrCode(c, i, 2);
        }
        // The reading was taken with the default factor 1024, that is 1.0, so this is the whole
        // factor and not a correction to one: a reading of 96 gives 102400 / 96 = 1066.
        if (a != 0) zoom[static_cast<std::size_t>(i)] = expected * 1024 / a;
    }
    // Copied before the loop, which rewrites entries 5 and 7 too. Ranges up to 6 follow range 5
    // and the rest range 7: 1024 measured in range 7 gives 950 for range 10. Board 1007 starts at
    // 2 to keep its own factors for 0 and 1.
    const int z5 = zoom[5], z7 = zoom[7];
    for (int r = board1007 ? 2 : 0; r <= 10; ++r) {
        const int z = r <= 6 ? z5 : z7;
        zoom[static_cast<std::size_t>(r)] = static_cast<int>(static_cast<float>(z) * CH_ZOOM_FACTOR[static_cast<std::size_t>(r)]);
    }
    connect_cal(c, false);
}

// Finds how far the offset word must move to bring the reference level to the target, and turns
// that distance into the position gain. One range is measured; the others are computed from it,
// using the factors GetChannelZoomVolt has stored.
void GetVerticVoltFactor(int c, int target)
{
    prepare_channel(c);
    connect_cal(c, true);
    set_vb(c, 5);
    InitHardWareIo(0, 0);
    fpga().SetFpgaAutockBaseDac(16 * m_baseVolt[2]);
    write_offset_dac(c, CalculateChVerticVoltDACOut(c));
    write_vga(c, CalculateChZoomVoltDACOut(c));
    VertDacCal* cal = rec().vertDac[static_cast<std::size_t>(c)].data();
    // The servo works directly on the zero word of range 5, so the calibrated value is saved here
    // and put back after the loop. A stop returns before that, and such a run is not saved.
    const int start = cal[5].zeroDac;
    settle(1000000);
    IncAutoChkProgress(1);
    Init_FIFO();
    const auto deadline = std::chrono::steady_clock::now() + kServoLimit;
    for (;;) {
        if (stopping()) return;
        if (std::chrono::steady_clock::now() >= deadline || !quiet_read(c)) {
            SetAutoChkErrCode(c, 5, 1);
            break;
        }
        USleep(1000);
        const int a = GetAverageValue2(ch_data.data(), m_chSamples);
        // One exact hit is enough here, but not before ten readings have been taken.
        if (!CheckFIFOFull()) PushFIFO(a);
        else if (a == target) break;
        // An eighth of the reading, at least 1: a reading of 100 lowers the word by 12.
        int step = -(a >> 3);
        step = a > target ? std::min(step, -1) : std::max(step, 1);
        int word = cal[5].zeroDac;
        if (SetDacValue(&word, step) != 0) SetAutoChkErrCode(c, 5, 1);
        cal[5].zeroDac = word;
        write_offset_dac(c, word);
    }
    const int moved = start - cal[5].zeroDac;
    cal[5].zeroDac = start;
    // A move of 4400 gives 1.1, and range 0 then gets 0.88. The gain is positive when the word had
    // to go down to cancel the reference.
    const float g = static_cast<float>(moved) / 4000.0f;
    for (int r = 1; r <= 6; ++r) cal[r].posGain = g;
    cal[0].posGain = 0.8f * g;
    const auto& z = rec().zoomFactor[static_cast<std::size_t>(c)];
    const auto& v = rec().vgaGain[static_cast<std::size_t>(c)];
    // Carries the gain over to ranges 7 to 10 by the ratio of total amplification. With equal gain
    // factors and the factory gains 12 and 65 it is 12 * 5 / 65, about 0.92 of g.
    const float high = static_cast<float>(z[5]) * static_cast<float>(v[5]) * 5.0f / static_cast<float>(z[7]) /
                       static_cast<float>(v[7]) * g;
    for (int r = 7; r <= 10; ++r) cal[r].posGain = high;
    connect_cal(c, false);
}

void WriteMultAdcLog(const char* path, int t)
{
    // The table index matches the modes of GetAdcModifyValue: 2 is CH1 alone, 3 is CH2 alone and 1
    // is both.
    const char* prefix = t == 2 ? "ALL AD FOR CH1 " : t == 3 ? "ALL AD FOR CH2 " : t == 1 ? "HALF AD FOR CH " : "";
    const auto& table = rec().adcLinear[static_cast<std::size_t>(t)];
    std::string text;
    for (int i = 0; i < CHK_LEVELS; ++i) {
        const LaneRow& l = table[static_cast<std::size_t>(i)];
        char line[128];
        std::snprintf(line, sizeof line, "%s multAdc\t= [%3d]: %3d.%3d.%3d.%3d.%3d.%3d.%3d.%3d\n", prefix, i, l[0], l[1],
                      l[2], l[3], l[4], l[5], l[6], l[7]);
        text += line;
    }
    AddStrToFile(path, text.c_str());
}

void GetTrigVoltParam(TrigDacCal& dst, int c, int coupling)
{
    IncAutoChkProgress(1);
    // Both entries of the channel start from its factory value whatever the coupling, so a stopped
    // sweep leaves usable numbers in the record.
    dst = defaults().trigDac[static_cast<std::size_t>(c == 0 ? CHK_TRIG_CH1_HF : CHK_TRIG_CH2_HF)];
    EnterAutoChkSysParamInit();
    if (c != 0 && c != 1) return;
    DsoSetup& d = dso();
    DataEvent& e = data();
    e.SetValueToData(&d.trigSrc, c);
    ChannelSetup& ch = d.ch[static_cast<std::size_t>(c)];
    e.SetValueToData(&ch.cntFine, 0);
    e.SetValueToData(&ch.coup, 1);
    e.SetValueToData(&ch.pos, 0);
    e.SetValueToData(&ch.vb, 5);
    e.SetValueToData(&d.trig.type, 0);
    e.SetValueToData(&d.trig.edgeSlope, 0);
    e.SetValueToData(&d.trig.coupling, coupling);
    InitHardWareIo(0, 0);
    connect_cal(c, true);
    // The reference is set to word 0, so it is the trigger DAC that moves and decides when the
    // comparator fires.
    fpga().SetFpgaAutockBaseDac(0);
    fpga().OpenFpgaAutoChkSignSwitch();
    write_offset_dac(c, CalculateChVerticVoltDACOut(c));
    write_vga(c, CalculateChZoomVoltDACOut(c));
    // One sweep: the DAC word at which the comparator first triggers. A sweep
    // that reaches the DAC's end reports the error and stops there.
    auto sweep = [&](int from, int delta, int* at) {
        // The first word gets the full pause, since it may be far from the last one; the small
        // steps after it wait 10 ms. Clearing the FIFO once beforehand makes a stored frame the
        // sign that the comparator fired during this sweep.
        int word = from;
        fpga().SetFpgaTrigVerticDac(word);
        settle(1000000);
        fpga().Fpga_ClrFifo();
        int stored = 0;
        fpga().ReadFpgaStoreSign(&stored);
        while (!stored) {
            if (stopping()) return false;
            // Channel 2 in the code stands for the trigger stage, and the coupling takes the place
            // of the step. The clamped word still counts as the sweep's result; false is returned
            // just for a stop.
            if (SetDacValue(&word, delta) != 0) {
                SetAutoChkErrCode(2, 0, coupling);
                break;
            }
            fpga().SetFpgaTrigVerticDac(word);
            USleep(10000);
            fpga().ReadFpgaStoreSign(&stored);
        }
        fpga().Fpga_ClrFifo();
        *at = word;
        return true;
    };
    int low = 0, high = 0;
    // Sweeping from below and from above finds both edges of the band. A stop in the first sweep
    // skips the second and keeps the factory entry.
    if (!sweep(8000, 29, &low) || !sweep(32000, -29, &high)) return;
    dst.centre = (low + high) >> 1;
    // Edges at 14920 and 23480 give centre 19200 and scale (8560 + 1040) / 9600 = 1.0, the factory
    // entry.
    dst.scale = static_cast<float>(high - low + 1040) / 9600.0f;
    fpga().CloseFpgaAutoChkSignSwitch();
    connect_cal(c, false);
}

}  // namespace

void InitChkBaseVolt()
{
    // Defaults go in first, so an absent file or tag leaves its entry at a usable value.
    m_baseVolt = kDefaultBaseVolt;
    UniqueFile f(board::fopen(CHK_BASE_VOLT_FILE, "rb"));
    if (!f) return;
    // One pass over the file in this order: a missing tag hides the ones
    // after it. Entries 0 and 1 go to the base DAC as they are, 2 and 4 in
    // sixteenths of a millivolt, so each is kept within the DAC's 16 bits.
    struct Item {
        const char* tag;
        std::size_t entry;
        long max;
    };
    constexpr Item kBoard1007[] = {{"[8mv]", 0, 65535}, {"[20mv]", 1, 65535}};
    constexpr Item kAll[] = {{"[400mv]", 2, 65535 / 16}, {"[2000mv]", 4, 65535 / 16}};
    std::array<char, 32> text{};
    auto take = [&](const Item& item) {
        if (GetFileTargetContext(f.get(), item.tag, text) != 1) return;
        // Text without a number reads as 0. A value of 5000 for the 400 mV entry is cut to 4095,
        // which times 16 is 65520 and still fits the DAC.
        const long v = std::strtol(text.data(), nullptr, 10);
        m_baseVolt[item.entry] = static_cast<int>(std::clamp(v, 0L, item.max));
    };
    if (pcb_1007())
        for (const Item& item : kBoard1007) take(item);
    for (const Item& item : kAll) take(item);
}

const std::array<int, 6>& AutoChk_BaseVolt() { return m_baseVolt; }

int chk_autochk_ok() { return m_IsAutoChkOk.load(); }
void Clr_AutoChkOk() { m_IsAutoChkOk = 0; }
int GetAutoChkProgress() { return m_progress.load(); }
int GetAutoChkErrCode() { return m_errCode.load(); }
int AutoChk_HasError() { return m_errSet.load(); }
// The sum of the progress steps: 1 for the lane offsets, 22 for the zero words, 4 for the gain
// factors, 2 for the position gains, 1 for the level tables and 4 for the trigger. Board 1007 adds
// one per channel in the gain step. A change to the IncAutoChkProgress calls must be matched here.
int AutoChk_TotalProgress() { return pcb_1007() ? 36 : 34; }

void AutoChkAdcModifyValue()
{
    IncAutoChkProgress(1);
    auto& rows = rec().laneOffset;
    for (int mode = 1; mode <= 3 && !stopping(); ++mode) {
        GetAdcModifyValue(2, rows[static_cast<std::size_t>(mode)], mode, 0);
        settle(1000000);
    }
    // Row 0 takes CH1's value from lane 0 and CH2's from lane 1 of the two-channel row. This
    // happens before the negation, so row 0 is negated once like the others.
    for (int lane = 0; lane < CHK_LANES; ++lane) rows[0][static_cast<std::size_t>(lane)] = rows[1][static_cast<std::size_t>(lane & 1)];
    // The measured means become corrections to be added: a lane that reads 3 too high gets -3.
    for (LaneRow& row : rows)
        for (std::int8_t& v : row) v = static_cast<std::int8_t>(-v);
}

void AutoChkVerticVoltZero()
{
    GetVerticVoltZero(0, 0);
    if (!stopping()) GetVerticVoltZero(1, 0);
}

void AutoChkChannelZoomVolt()
{
    GetChannelZoomVolt(0);
    if (!stopping()) GetChannelZoomVolt(1);
}

void AutoChkVerticVoltFactor()
{
    GetVerticVoltFactor(0, 0);
    if (!stopping()) GetVerticVoltFactor(1, 0);
}

void AutoChkMultAdcModifyValue()
{
    IncAutoChkProgress(1);
    // WriteMultAdcLog adds to the log after each table, so the log of an earlier run is removed
    // first.
    DeleteFile("/mult_adc.log");
    for (int t = 1; t <= 3; ++t) {
        for (int p = -128; p <= 127; ++p) {
            if (stopping()) return;
            // Position p selects row p + 128, so -128 fills row 0 and 127 fills row 255. The mean
            // codes are stored as measured, without the negation the lane offsets get. Table 0 is
            // not measured and keeps its defaults.
            GetAdcModifyValue(0, rec().adcLinear[static_cast<std::size_t>(t)][static_cast<std::size_t>(p + 128)], t, p);
            settle(20000);
        }
        WriteMultAdcLog("/mult_adc.log", t);
    }
}

void AutoChkTrigVoltParam()
{
    auto& t = rec().trigDac;
    // Coupling 3 is measured for the HF entries and 1 for the AC entries; the order of the calls
    // does not follow the order of the entries in the record.
    GetTrigVoltParam(t[CHK_TRIG_CH1_HF], 0, 3);
    if (!stopping()) GetTrigVoltParam(t[CHK_TRIG_CH1_AC], 0, 1);
    if (!stopping()) GetTrigVoltParam(t[CHK_TRIG_CH2_HF], 1, 3);
    if (!stopping()) GetTrigVoltParam(t[CHK_TRIG_CH2_AC], 1, 1);
}

void* Run_AutoChk(void*)
{
    // Cleared before anything else, so that the success of an earlier run is not taken for this
    // one.
    m_IsAutoChkOk = 0;
    // Starting from the defaults keeps old corrections out of the readings; the lane and gain
    // steps count on offsets of 0 and factors of 1024.
    rec() = defaults();
    m_progress = 0;
    m_errCode = 0;
    m_errSet = 0;
    for (void (*step)() : {AutoChkAdcModifyValue, AutoChkVerticVoltZero, AutoChkChannelZoomVolt,
                           AutoChkVerticVoltFactor, AutoChkMultAdcModifyValue, AutoChkTrigVoltParam}) {
        // Only a stop ends the loop early. After an error the remaining steps still run, and the
        // flag is looked at once they are done.
        if (stopping()) return nullptr;
        step();
    }
    // A stopped or failed run saves nothing: the launcher puts the old record back.
    if (stopping() || m_errSet.load() != 0) return nullptr;
    SaveAutoCheckParam(&rec());
    // The differences are derived from the record, so they are rebuilt now that its contents have
    // changed.
    SysChk_InitZoomVoltDValue();
    settle(1000000);
    // Set last, so whoever polls this flag sees success after the save call and the rebuilt
    // differences.
    m_IsAutoChkOk = 1;
    return nullptr;
}
