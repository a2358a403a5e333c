#include "opt/utility_opt_capture.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "board/board_root.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_pause.h"
#include "opt/device_event.h"
#include "opt/file_opt.h"
#include "opt/kernel_pause_disp.h"
#include "opt/kvx_type.h"
#include "opt/process.h"
#include "opt/utility_opt_palette.h"

namespace {

// The header record; the file takes the signature, then everything from the
// file size on (no gap).
struct BmpHead {
    std::uint16_t type;
    std::uint32_t size;
    std::uint16_t reserved1;
    std::uint16_t reserved2;
    std::uint32_t offBits;
    std::uint32_t headSize;
    std::int32_t width;
    std::int32_t height;
    std::uint16_t planes;
    std::uint16_t bitCount;
    std::uint32_t compression;
    std::uint32_t imageSize;
    std::int32_t xPelsPerMeter;
    std::int32_t yPelsPerMeter;
    std::uint32_t clrUsed;
    std::uint32_t clrImportant;
};

BmpHead m_bmBit24Head{};
int iSaveCnt = 0;

constexpr int kCaptureFolders = 200;
// Larger than the picture and its GIF can be.
constexpr std::size_t kCapturedFileMax = 4u << 20;

void put16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

void show_msg(int id) { get_show_unwavearea_lcd_event_address()->msg.createMsgShowArea(id, 1); }

// One command of the capture; false when it did not succeed (a missing
// converter answers 127).
bool run(std::initializer_list<std::string_view> argv, const ProcessOutput& out = {})
{
    return Process_Run(argv, out) == 0;
}

}  // namespace

void Init_BmpHead()
{
    m_bmBit24Head = BmpHead{0x4D42, CAPTURE_BMP_SIZE, 0, 0, 54, 40, 800, 480, 1, 24, 0, 1152000, 3779, 3779, 0, 0};
}

std::array<std::uint8_t, 54> Utility_BmpHeadBytes()
{
    if (m_bmBit24Head.type == 0) Init_BmpHead();
    const BmpHead& h = m_bmBit24Head;
    std::array<std::uint8_t, 54> b{};
    put16(&b[0], h.type);
    put32(&b[2], h.size);
    put16(&b[6], h.reserved1);
    put16(&b[8], h.reserved2);
    put32(&b[10], h.offBits);
    put32(&b[14], h.headSize);
    put32(&b[18], static_cast<std::uint32_t>(h.width));
    put32(&b[22], static_cast<std::uint32_t>(h.height));
    put16(&b[26], h.planes);
    put16(&b[28], h.bitCount);
    put32(&b[30], h.compression);
    put32(&b[34], h.imageSize);
    put32(&b[38], static_cast<std::uint32_t>(h.xPelsPerMeter));
    put32(&b[42], static_cast<std::uint32_t>(h.yPelsPerMeter));
    put32(&b[46], h.clrUsed);
    put32(&b[50], h.clrImportant);
    return b;
}

int pixel_to_bmp()
{
    if (m_bmBit24Head.type == 0) Init_BmpHead();
    const std::uint8_t* fb = Dev_GetFBBuff();
    if (fb == nullptr) return 0;
    std::FILE* f = board::fopen(CAPTURE_BMP_FILE, "wb");
    if (f == nullptr) return 0;
    const auto head = Utility_BmpHeadBytes();
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    std::array<std::uint8_t, LCD_WIDTH * 3> row{};
    for (std::size_t y = LCD_HEIGHT; ok && y-- > 0;) {
        const std::uint8_t* line = fb + y * LCD_WIDTH;
        for (std::size_t x = 0; x < LCD_WIDTH; ++x) {
            const std::uint32_t e = colors_plat[line[x]];
            row[3 * x] = static_cast<std::uint8_t>(e >> 16);
            row[3 * x + 1] = static_cast<std::uint8_t>(e >> 8);
            row[3 * x + 2] = static_cast<std::uint8_t>(e);
        }
        ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    // A full disk shows at the close: a picture cut short is no capture.
    if (std::fclose(f) != 0) ok = false;
    return ok ? 1 : 0;
}

int prepare_wave_pic(int flag) { return flag == 0 ? pixel_to_bmp() : 0; }

int Get_WavePic()
{
    char brand[32] = {};
    GetBrand(brand, sizeof brand, "/logotype.dis");
    iSaveCnt += 1;
    if (iSaveCnt == kCaptureFolders + 1) iSaveCnt = 1;

    // The picture is the screen at the key, before the message covers it.
    if (pixel_to_bmp() == 0) return -1;
    PauseSysAcq();
    show_msg(MSG_SAVING_SCREEN);
    DoPauseModeWaveDisp();

    const bool older = CheckLinuxKernelIs26304() == 0;
    const std::string mount = older ? "/mnt" : "/mnt/udisk";
    char folder[96];
    if (older) std::snprintf(folder, sizeof folder, "%s%d_%d", brand, Dso_GetDsoStartId(), iSaveCnt);
    else std::snprintf(folder, sizeof folder, "pic_%d_%d", Dso_GetDsoStartId(), iSaveCnt);
    const std::string dir = mount + "/" + folder;
    const std::string stem = dir + "/" + folder;

    // An earlier GIF must not pass for this one when a converter fails.
    Process_Run({"rm", "-f", CAPTURE_PNM_FILE, CAPTURE_GIF_FILE});
    // The pictures land in their folder on the disk as regular files: a link
    // of their name is replaced, a folder link leading off the disk refused.
    bool ok = run({"mkdir", "-p", dir});
    ok = File_CopyWhole(CAPTURE_BMP_FILE, stem + ".bmp", kCapturedFileMax) && ok;
    // A converter that is missing or fails leaves no GIF on the disk (its
    // output file would be empty or cut short).
    const bool converted = run({"bmptoppm", CAPTURE_BMP_FILE}, {.path = CAPTURE_PNM_FILE}) &&
                           run({"ppmtogif", CAPTURE_PNM_FILE}, {.path = CAPTURE_GIF_FILE});
    ok = converted && File_CopyWhole(CAPTURE_GIF_FILE, stem + ".gif", kCapturedFileMax) && ok;
    Process_Run({"sync"});
    Process_Run({"sync"});
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Process_Run({"sync"});

    if (get_dso_address()->textWinOn == 0) ContinueSysAcq();
    return ok ? 0 : -1;
}

int Save_Wave2Usb()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Get_WavePic() == 0 ? 0 : -1;
}

int Utility_GetSaveCnt() { return iSaveCnt; }
