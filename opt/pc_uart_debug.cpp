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

void PcUartWriteObjFile()
{
    if (payload_len() < 1) return;
    const int phase = rx()[4];
    const int n = frame_len(rx()) - 3;
    if (phase == 0) {
        PausePthreadForTranFile();
        std::string path;
        if (!request_path(path)) return;
        if (!upload_target_allowed(path)) {
            m_upload = FileTransfer{};
            SendToPcUartWriteError(1);
            return;
        }
        std::FILE* f = board::fopen("/tmpp", "wb");
        if (f == nullptr) return;
        std::fclose(f);
        m_upload = FileTransfer{.open = true, .target = path, .sum = 0, .data = {}};
        SendToPcUartWriteOk();
    } else if (phase == 1) {
        if (!m_upload.open) return;  // no name frame: no file is touched
        PausePthreadForTranFile();
        if (!append_file("/tmpp", rx() + 5, n)) m_upload.lost = true;
        m_upload.sum += GetSum(rx() + 5, n);
        SendToPcUartWriteOk();
    } else if (phase == 2) {
        if (!m_upload.open) return;
        if (n >= 1 && rx()[5] == (m_upload.sum & 0xFF) && !m_upload.lost) {
            Process_Run({"chmod", "777", "/tmpp"});
            // The name comes from the PC: "--" keeps a leading "-" from being an option.
            // A file that could not be put in place is an upload refused, not done.
            if (Process_Run({"mv", "--", "/tmpp", m_upload.target}) == 0) {
                SendToPcUartWriteOk();
                init_slave_usb_device();
            } else {
                SendToPcUartWriteError(1);
            }
        } else {
            SendToPcUartWriteError(1);
        }
        m_upload = FileTransfer{};
        ContinuePthreadForTranFile();
    }
}

void PcUartChangeFileContent()
{
    if (payload_len() < 1) return;
    const int phase = rx()[4];
    const int n = frame_len(rx()) - 3;
    if (phase == 0) {
        PausePthreadForTranFile();
        std::string path;
        if (!request_path(path)) return;
        if (CheckFileIsExist(path.c_str()) == 0) {
            m_rewrite = FileTransfer{};
            SendToPcUartWriteError(17);
            return;
        }
        m_rewrite = FileTransfer{.open = true, .target = path, .sum = 0, .data = {}};
        SendToPcUartWriteOk();
    } else if (phase == 1) {
        if (!m_rewrite.open) return;
        PausePthreadForTranFile();
        // Kept until the end frame: the file changes only when the sum is right,
        // and then holds every data frame.
        if (n > 0) m_rewrite.data.insert(m_rewrite.data.end(), rx() + 5, rx() + 5 + n);
        m_rewrite.sum += GetSum(rx() + 5, n);
        SendToPcUartWriteOk();
    } else if (phase == 2) {
        if (!m_rewrite.open) return;
        if (n >= 1 && rx()[5] == (m_rewrite.sum & 0xFF) &&
            changeFileContent(m_rewrite.target.c_str(), m_rewrite.data.data(),
                              static_cast<long>(m_rewrite.data.size())) >= 0) {
            SendToPcUartWriteOk();
            init_slave_usb_device();
        } else {
            SendToPcUartWriteError(17);
        }
        m_rewrite = FileTransfer{};
        ContinuePthreadForTranFile();
    }
}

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
