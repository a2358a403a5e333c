// Fuzzes the PC link: any bytes from the link are either refused or handled by
// one command of the normal or debug set without a read or write outside the
// frame buffers or the setup record. The first input byte chooses between the
// raw bytes and the same bytes wrapped in a well-formed frame (so the command
// handlers see every payload, not only what passes the checksum).
#include <stdlib.h>
#include <sys/prctl.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "board/board_root.h"
#include "host/pc_client.h"
#include "fuzz/fuzz_root.h"
#include "init/dso.h"
#include "opt/fpga_event.h"
#include "opt/pc_uart.h"
#include "opt/process.h"
#include "opt/transform_module.h"

namespace {

std::vector<std::uint8_t> m_request;
DsoSetup m_setup;

int fuzz_read(std::uint8_t* buf)
{
    if (m_request.empty()) return 0;
    const std::size_t n = std::min(m_request.size(), PC_UART_BUF_SIZE);
    std::memcpy(buf, m_request.data(), n);
    m_request.clear();
    return static_cast<int>(n);
}

int fuzz_send(const std::uint8_t*, int len) { return len >= 0 ? 0 : -1; }

// Commands that hand over to the whole running instrument (re-initialisation,
// key dispatch, the shell, the FIFO wait, run control through RUN/STOP's own
// steps) are left to the system tests. `first`: the payload's first byte, -1
// without one.
bool runs_the_instrument(std::uint8_t lead, std::uint8_t cmd, std::size_t payload, int first)
{
    if (cmd == 0x12 && first == 0) return true;
    if (lead == 'S') return cmd == 0x11 && payload == 8;
    return cmd == 0x7F || cmd == 0x43 || cmd == 0x11 || cmd == 0x01 || cmd == 0x40;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzroot::make_root("fuzz-pc-frame");
    // A refused frame makes the link pause a few microseconds; without the
    // host's default timer slack that pause is what was asked, not 50 us more.
    prctl(PR_SET_TIMERSLACK, 1UL);
    set_dso_address(&m_setup);
    link_pc_uart_event(&e_pc_uart);
    e_pc_uart.linkRead = fuzz_read;
    e_pc_uart.linkSend = fuzz_send;
    link_fpga_event(&e_fpga);
    e_pc_uart.regShadow = &e_fpga;
    Trans_InitFromText("[TOTAL] 8\n[START]\n[VERT-CH1-VB] 4\n[TRIG-TYPE] 4\n[END]\n", &m_setup);
    PcUart_SetDebugLinkOn(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3) return 0;
    const bool wrap = (data[0] & 1) != 0;
    const std::uint8_t lead = (data[0] & 2) != 0 ? 'C' : 'S';
    if (wrap) {
        const std::size_t payload = std::min<std::size_t>(size - 2, PC_UART_MAX_PAYLOAD);
        if (runs_the_instrument(lead, data[1], payload, payload > 0 ? data[2] : -1)) return 0;
        m_request = host::pc_build_frame(lead, data[1], {data + 2, payload});
    } else {
        m_request.assign(data + 1, data + size);
        if (m_request.size() >= 4 && runs_the_instrument(m_request[0], m_request[3],
                                                         static_cast<std::size_t>(m_request[1] | (m_request[2] << 8)) - 2,
                                                         m_request.size() >= 5 ? m_request[4] : -1))
            return 0;
    }
    PcUartDoScan();
    // The command runner keeps what each command did; dropped per input, so an
    // input frees what it allocated and the leak check runs only on a real leak.
    Process_ClearHistory();
    return 0;
}
