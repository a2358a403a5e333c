// The debug command set (lead "C"), served only while the debug link is on:
// raw registers, the FIFO, the setup and calibration records, the shell line,
// keys, the buzzer, the phase table and file upload and rewrite.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/board_root.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "init/dso_pause.h"
#include "opt/autocheck_param.h"
#include "opt/device_event.h"
#include "opt/file_opt.h"
#include "opt/fpga_event.h"
#include "opt/kernel_key.h"
#include "opt/kernel_recall.h"
#include "opt/lagrange.h"
#include "opt/pc_uart_internal.h"
#include "opt/process.h"
#include "opt/save_recall.h"
#include "opt/transform_module.h"

using namespace pc_link;

namespace {

constexpr int kShellMax = 120;
constexpr int kFifoMax = 4096;
constexpr int kStoreWaitTries = 2000;  // 1 ms apart: the FIFO wait gives up after about 2 s
// Upload and rewrite state.
struct FileTransfer {
    bool open = false;
    std::string target;
    unsigned sum = 0;
    std::vector<std::uint8_t> data;  // rewrite: the new content, kept until the end frame
    bool lost = false;               // upload: a chunk could not be stored
};
FileTransfer m_upload;
FileTransfer m_rewrite;

void PcUartReadSysParam(const void* record, int size)
{
    Trans_CopyWords(tx() + 4, record, static_cast<std::size_t>(size));
    send_payload(size);
}

void PcUartReadDsoData()
{
    {
        SetupHold hold;
        if (!hold.held()) return;
        Trans_CopyWords(tx() + 4, get_dso_address(), sizeof(DsoSetup));
    }
    send_payload(static_cast<int>(sizeof(DsoSetup)));
}

void PcUartReadFpgaReg()
{
    if (payload_len() < 3) return;
    const int mode = rx()[4], first = rx()[5], count = rx()[6];
    if (mode == 0) {
        std::uint16_t v = 0;
        if (table().readReg != nullptr) table().readReg(first, &v);
        put32(tx() + 4, v);
        send_payload(4);
    } else if (mode == 1) {
        if (first + count > 79 || table().regShadow == nullptr) return;
        for (int i = 0; i < count; ++i) put32(tx() + 4 + 4 * i, table().regShadow->shadow[static_cast<std::size_t>(first + i)]);
        send_payload(4 * count);
    } else {
        send_payload(0);
    }
}

void PcUartReadFpgaFifo()
{
    if (payload_len() < 2) return;
    const int count = rx()[4] | (rx()[5] << 8);
    if (count > kFifoMax || count % 4 != 0) return;
    Fpga_ClrFifo();
    bool done = false;
    for (int i = 0; i < kStoreWaitTries && !done; ++i) {
        SetFpgaTrigTpyeToForce();
        int flag = 0;
        ReadFpgaStoreSign(&flag);
        done = flag != 0;
        if (!done) sleep_us(1000);
    }
    if (!done) return;  // no store within the limit: no answer
    std::array<std::uint8_t, kFifoMax> buf{};
    const int groups = (count + 7) / 8;
    if (groups > 0) Fpga_ReadFifo(buf.data(), groups);
    Fpga_ClrFifo();
    std::memcpy(tx() + 4, buf.data(), static_cast<std::size_t>(count));
    send_payload(count);
}

void PcUartRemoteCtrl()
{
    const int n = payload_len();
    if (n < 0 || n > kShellMax) return;
    std::string line(reinterpret_cast<const char*>(rx() + 4), static_cast<std::size_t>(n));
    line = line.c_str();  // up to the first zero byte
    line += "  > msg";
    // The previous line's output never answers this one: a line the runner
    // refuses answers its own, empty, output.
    DeleteFile("/msg");
    // A line from outside: only the file utilities and the stand-ins run, and
    // every path stays inside the board root.
    Process_RunLine(line, ProcessScope::utilities);
    std::vector<std::uint8_t> out;
    if (CheckFileIsExist("/msg") == 0 || !read_whole_file("/msg", out, PC_UART_MAX_PAYLOAD)) out.clear();
    const int size = std::min<int>(static_cast<int>(out.size()), PC_UART_MAX_PAYLOAD);
    if (size > 0) std::memcpy(tx() + 4, out.data(), static_cast<std::size_t>(size));
    send_payload(size);
}

void PcUartWriteDsoData()
{
    const int n = payload_len();
    if (n < 0 || n > static_cast<int>(sizeof(DsoSetup))) return;
    {
        SetupHold hold;
        if (!hold.held()) return;
        PauseSysAcq();
        // Bounded as a recalled setup file is before the record takes it.
        DsoSetup taken;
        Trans_CopyWords(&taken, get_dso_address(), sizeof taken);
        std::memcpy(&taken, rx() + 4, static_cast<std::size_t>(n));
        Save_BoundSetupImage(&taken);
        Trans_CopyBytesIn(get_dso_address(), reinterpret_cast<const std::uint8_t*>(&taken), sizeof taken);
        // The pause ends with the write: it marks the record busy meanwhile.
        ContinueSysAcq();
    }
    SendToPcUartWriteOk();
}

void PcUartWriteAutoChkData()
{
    if (frame_len(rx()) != static_cast<int>(AUTOCHECK_PARAM_SIZE) + 2 || table().group == nullptr) return;
    Trans_CopyBytesIn(&table().group->autoCheck, rx() + 4, AUTOCHECK_PARAM_SIZE);
    SendToPcUartWriteOk();
}

void PcUartWriteFpgaReg()
{
    if (payload_len() < 5) return;
    const int reg = rx()[4];
    const std::uint32_t value = rx()[5] | (rx()[6] << 8) | (rx()[7] << 16) | (std::uint32_t{rx()[8]} << 24);
    if (WriteFpgaRegParam(reg, static_cast<std::uint16_t>(value & 0xFFFF)) < 0) return;
    SendToPcUartWriteOk();
}

void PcUartWriteKeyVal()
{
    if (payload_len() < 2) return;
    const int key = rx()[4], count = rx()[5];
    if (key < 1 || key > 53) return;
    // The handlers take the display mutex themselves.
    SetupHold hold(SetupHold::Scope::keys);
    if (!hold.held()) return;
    // A stop request (the autoset stops this thread) ends a long run of presses.
    for (int i = 0; i < count && !Pth_StopRequested(); ++i) Kernel_DoInputKey(key);
    SendToPcUartWriteOk();
}

void PcUartCmdBuzzer()
{
    if (payload_len() < 1) return;
    write_buzzer(rx()[4]);
    SendToPcUartWriteOk();
}

void PcUartWriteMdfPhase()
{
    if (payload_len() < 18) return;
    auto s16 = [](const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); };
    std::array<std::int16_t, 8> margins{};
    for (int i = 0; i < 8; ++i) margins[static_cast<std::size_t>(i)] = s16(rx() + 6 + 2 * i);
    Lagr_Init();
    Lagr_SetParam(s16(rx() + 4), margins.data(), 8);
    SendToPcUartWriteOk();
}

bool append_file(const char* path, const std::uint8_t* data, int n)
{
    std::FILE* f = board::fopen(path, "ab");
    if (f == nullptr) return false;
    const bool ok = n <= 0 || std::fwrite(data, 1, static_cast<std::size_t>(n), f) == static_cast<std::size_t>(n);
    std::fclose(f);
    return ok;
}

// An upload lands on a file name: not the root or a folder (the file would
// end up beside it), and nothing but a regular file is replaced (never the
// live link socket or a device).
bool upload_target_allowed(const std::string& path)
{
    const std::string host = board::path(path);
    if (host.empty() || host == board::path("/")) return false;
    const std::string base = path.substr(path.find_last_of('/') + 1);
    if (base.empty() || base == "." || base == "..") return false;
    struct stat st{};
    if (::stat(host.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

// What sets the two file commands apart; the frames are the same. The name
// frame (phase 0) opens the transfer when `accept` takes the name and `open`
// has prepared its store (no answer when it cannot), each data frame
// (phase 1) is kept and summed, and the end frame (phase 2) with the right
// 8-bit sum has `commit` put the file in place. A refused name or a failed
// end answers `refusal`.
struct TransferSteps {
    std::uint8_t refusal;
    bool (*accept)(const std::string& path);
    bool (*open)();
    void (*keep)(FileTransfer& t, const std::uint8_t* data, int n);
    bool (*commit)(FileTransfer& t);
};

void serve_transfer(FileTransfer& t, const TransferSteps& steps)
{
    if (payload_len() < 1) return;
    const int phase = rx()[4];
    const int n = frame_len(rx()) - 3;
    if (phase == 0) {
        PausePthreadForTranFile();
        std::string path;
        if (!request_path(path)) return;
        if (!steps.accept(path)) {
            t = FileTransfer{};
            SendToPcUartWriteError(steps.refusal);
            return;
        }
        if (!steps.open()) return;
        t = FileTransfer{.open = true, .target = path, .sum = 0, .data = {}};
        SendToPcUartWriteOk();
    } else if (phase == 1) {
        if (!t.open) return;  // no name frame: no file is touched
        PausePthreadForTranFile();
        steps.keep(t, rx() + 5, n);
        t.sum += GetSum(rx() + 5, n);
        SendToPcUartWriteOk();
    } else if (phase == 2) {
        if (!t.open) return;
        if (n >= 1 && rx()[5] == (t.sum & 0xFF) && steps.commit(t)) {
            SendToPcUartWriteOk();
            init_slave_usb_device();
        } else {
            SendToPcUartWriteError(steps.refusal);
        }
        t = FileTransfer{};
        ContinuePthreadForTranFile();
    }
}

// An upload goes to "/tmpp" chunk by chunk and is moved onto its name at the end.
constexpr TransferSteps kUpload{
    .refusal = 1,
    .accept = upload_target_allowed,
    .open =
        [] {
            std::FILE* f = board::fopen("/tmpp", "wb");
            if (f == nullptr) return false;
            std::fclose(f);
            return true;
        },
    .keep =
        [](FileTransfer& t, const std::uint8_t* data, int n) {
            if (!append_file("/tmpp", data, n)) t.lost = true;
        },
    .commit =
        [](FileTransfer& t) {
            if (t.lost) return false;
            // A file the PC sends is data: it lands without execute bits.
            Process_Run({"chmod", "644", "/tmpp"});
            // The name comes from the PC: "--" keeps a leading "-" from being an option.
            // A file that could not be put in place is an upload refused, not done.
            return Process_Run({"mv", "--", "/tmpp", t.target}) == 0;
        },
};

// A rewrite replaces the content of a file that exists. The new content is
// kept until the end frame: the file changes only when the sum is right, and
// then holds every data frame.
constexpr TransferSteps kRewrite{
    .refusal = 17,
    .accept = [](const std::string& path) { return CheckFileIsExist(path.c_str()) != 0; },
    .open = [] { return true; },
    .keep =
        [](FileTransfer& t, const std::uint8_t* data, int n) {
            if (n > 0) t.data.insert(t.data.end(), data, data + n);
        },
    .commit =
        [](FileTransfer& t) {
            return changeFileContent(t.target.c_str(), t.data.data(), static_cast<long>(t.data.size())) >= 0;
        },
};

void PcUartWriteObjFile() { serve_transfer(m_upload, kUpload); }
void PcUartChangeFileContent() { serve_transfer(m_rewrite, kRewrite); }

}  // namespace

void DoDebugProtocol()
{
    // Raw register, memory and file access for service tools only.
    if (!m_debugLinkOn) return;
    switch (rx()[3]) {
    case PC_DBG_FPGA_READ: PcUartReadFpgaReg(); break;
    case PC_DBG_FIFO_READ: PcUartReadFpgaFifo(); break;
    case PC_DBG_SETUP_RAW: PcUartReadDsoData(); break;
    case PC_DBG_CALIB_RAW:
        if (table().group != nullptr) PcUartReadSysParam(&table().group->autoCheck, AUTOCHECK_PARAM_SIZE);
        break;
    case PC_DBG_READ_FILE: PcUartReadFile(); break;
    case PC_DBG_SHELL: PcUartRemoteCtrl(); break;
    case PC_DBG_WRITE_SETUP_RAW: PcUartWriteDsoData(); break;
    case PC_DBG_WRITE_CALIB_RAW: PcUartWriteAutoChkData(); break;
    case PC_DBG_FPGA_WRITE: PcUartWriteFpgaReg(); break;
    case PC_DBG_KEY: PcUartWriteKeyVal(); break;
    case PC_DBG_BUZZER: PcUartCmdBuzzer(); break;
    case PC_DBG_PHASE: PcUartWriteMdfPhase(); break;
    case PC_DBG_UPLOAD: PcUartWriteObjFile(); break;
    case PC_DBG_REWRITE: PcUartChangeFileContent(); break;
    case PC_DBG_RECALL_INIT: {
        SetupHold hold;
        if (!hold.held()) break;
        Main_RecallInit();
        SendToPcUartWriteOk();
        break;
    }
    default: break;
    }
}
