/*
 * Owns the descriptors and memory mappings of the board's devices and turns calls into opens,
 * register accesses, ioctls and byte transfers through the board layer. link_dev_event fills the
 * table through which other modules reach these functions; an open has to precede the transfers on
 * most devices. init_kernel_release must run before the USB and LCD functions, because they pick
 * their path by the variant flag it caches. The FPGA window and the frame buffer are shared as raw
 * addresses, and remapping or closing makes an address saved earlier stale.
 */
#include "opt/device_event.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/mman.h>
#include <termios.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "board/board_root.h"
#include "disp/color_scheme.h"
#include "opt/get_key.h"
#include "opt/process.h"
#include "opt/wave_area_buf_opt.h"

DevEvent e_dev;
std::uint8_t* bufpt = nullptr;

namespace {

constexpr const char* kFpgaPath = "/dev/dso-fpga";
constexpr const char* kLcdPath = "/dev/dso-lcd";
constexpr const char* kLcdContrastPath = "/dev/dso-lcd1";
constexpr const char* kSpiPath = "/dev/dso-spi";
constexpr const char* kUsbPath = "/dev/misc/usb_char";
constexpr const char* kUartPath = "/dev/dso-uart";
constexpr const char* kI2cPath = "/dev/dso-i2c";
constexpr const char* kBuzzerPath = "/dev/dso-buzzer";
constexpr const char* kRtcPath = "/dev/misc/rtc";
constexpr const char* kGpioPath = "/dev/dso-iobank";
constexpr const char* kKernelReleaseFile = "/ker_rel_tmp_file";

DevEvent* m_dev = nullptr;

int arm_fpga_fd = -1;
// Null means no window is mapped; the descriptor can still be open then, as after UnMapFpgaDev.
board::FpgaWindow* pt_arm_fpga = nullptr;
int lcd_fd = -1;
// Also bounds fills and snapshots, and is what Dev_GetFBBitsPerPixel derives the colour depth
// from.
std::size_t m_fb_len = 0;  // bytes mapped at bufpt
int spi_fd = -1;
int usbd_fd = -1;
// Shared by both USB read paths; a frame is gathered here and then copied to the caller.
std::array<std::uint8_t, USBD_RECV_BUF_SIZE> usbd_recv_buf{};
int uart_fd = -1;
int fd_i2c = -1;
int fd_buzzer = -1;
int fd_rtc = -1;
int fd_gpio = -1;
int kernel_release = 0;

void sleep_us(long us)
{
    if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
}

// The message, then the system's error text of the failure just seen.
void print_error(const char* text)
{
    // Saved first, since the library calls below may change errno.
    const int err = errno;
    const std::size_t n = std::strlen(text);
    // A message ending in a newline puts the error text on the next line; otherwise ": " joins the
    // two.
    const bool own_line = n > 0 && text[n - 1] == '\n';
    std::fprintf(stderr, "%s%s%s\n", text, own_line ? "" : ": ", std::strerror(err));
}

// The common close of the devices that report "not open" as -1.
int close_fd(int& fd)
{
    // Descriptor 0 counts as not open. Resetting the caller's variable to -1 makes a second close
    // return -1 instead of closing a number the system may have handed out again.
    if (fd <= 0) return -1;
    board::dev_close(fd);
    fd = -1;
    return 0;
}

bool fpga_reg_ok(int reg)
{
    return pt_arm_fpga != nullptr && reg >= 0 && reg < FPGA_WINDOW_REGS;
}

void* map_fb(std::size_t len)
{
    void* p = board::dev_mmap(lcd_fd, len);
    // A failed mapping leaves bufpt and m_fb_len as they were; dev_lcd_change_bpp unmaps first, so
    // there both end up cleared.
    if (p == MAP_FAILED) return nullptr;
    bufpt = static_cast<std::uint8_t*>(p);
    m_fb_len = len;
    return p;
}

void unmap_fb()
{
    // The length must be the one used for mapping, which is why map_fb stores the two together.
    // Repeated calls do nothing.
    if (bufpt != nullptr) board::dev_munmap(bufpt, m_fb_len);
    bufpt = nullptr;
    m_fb_len = 0;
}

// One combined transfer at the EEPROM's bus address.
int i2c_transfer(I2cMessage* msgs, std::uint32_t count)
{
    // The request just points at the messages, and these at their data, so both must stay alive
    // until the ioctl returns.
    I2cRdwrRequest request{msgs, count};
    return board::dev_ioctl(fd_i2c, I2C_REQ_RDWR, &request);
}

}  // namespace

// ---- table access ----

int link_dev_event(DevEvent* table)
{
    // Keeps the address, so the table must outlive its users. The designated initialisers have to
    // follow the member order of DevEvent, and a member not named here takes its default.
    m_dev = table;
    *table = DevEvent{
        .open_key_device = open_key_device,
        .close_key_device = close_key_device,
        .init_key_device = init_key_device,
        .get_key = get_key,
        .set_keyboard_jitter_time = set_keyboard_jitter_time,
        .fpga =
            {
                .open_fpga_device = open_fpga_device,
                .close_fpga_device = close_fpga_device,
                .init_fpga_device = init_fpga_device,
                .read_fpga_device = read_fpga_device,
                .write_fpga_device = write_fpga_device,
            },
        .open_teminal_uart_device = open_teminal_uart_device,
        .close_teminal_uart_device = close_teminal_uart_device,
        .init_teminal_uart_device = init_teminal_uart_device,
        .open_downloadfpga_spi_device = open_downloadfpga_spi_device,
        .close_downloadfpga_spi_device = close_downloadfpga_spi_device,
        .send_downloadfpga_spi_device = send_downloadfpga_spi_device,
        .init_downloadfpga_spi_device = init_downloadfpga_spi_device,
        .open_undownloadfpga_spi_device = open_undownloadfpga_spi_device,
        .close_undownloadfpga_spi_device = close_undownloadfpga_spi_device,
        .send_undownloadfpga_spi_device = send_undownloadfpga_spi_device,
        .init_undownloadfpga_spi_device = init_undownloadfpga_spi_device,
        .open_slave_usb_device = open_slave_usb_device,
        .close_slave_usb_device = close_slave_usb_device,
        .init_slave_usb_device = init_slave_usb_device,
        .read_slave_usb_device = read_slave_usb_device,
        .send_slave_usb_device = send_slave_usb_device,
        .open_lcd_device = open_lcd_device,
        .close_lcd_device = close_lcd_device,
        .fill_lcd_color = fill_lcd_color,
        .set_lcd_type = set_lcd_type,
        .get_lcd_snaphost = get_lcd_snaphost,
        .get_fb_addr = get_fb_addr,
        .set_lcd_contrast = set_lcd_contrast,
        .i2c =
            {
                .open_i2c_device = open_i2c_device,
                .close_i2c_device = close_i2c_device,
                .read_i2c = read_i2c,
                .write_i2c = write_i2c,
            },
        .open_buzzer_device = open_buzzer_device,
        .close_buzzer_device = close_buzzer_device,
        .write_buzzer = write_buzzer,
        .open_gpio_device = open_gpio_device,
        .close_gpio_device = close_gpio_device,
        .write_gpio_device = write_gpio_device,
    };
    return 0;
}

DevEvent* get_dev_event_address()
{
    if (m_dev == nullptr) {
        std::fprintf(stderr, "device table used before it was linked\n");
        Dso_FatalStop("((void *)0) != m_dev", __FILE__, __LINE__, __func__);
    }
    return m_dev;
}

// ---- kernel variant ----

int get_kernel_release()
{
    // Removes a leftover file first, so an old answer cannot be read if uname fails to run.
    board::unlink_entry(kKernelReleaseFile);
    ProcessOutput out;
    out.path = kKernelReleaseFile;
    // The file is read straight afterwards, which relies on uname having finished when this
    // returns.
    Process_Run({"uname", "-r"}, out);

    std::FILE* f = board::fopen(kKernelReleaseFile, "r");
    // No readable answer counts as 0, the same result as for 2.6.13 and for text that matches
    // neither version.
    if (f == nullptr) return 0;
    int result = 0;
    std::array<char, 50> line{};  // lines of at most 49 characters
    while (std::fgets(line.data(), static_cast<int>(line.size()), f) != nullptr) {
        if (std::strstr(line.data(), "2.6.30.4") != nullptr) {
            result = 1;
            break;
        }
        if (std::strstr(line.data(), "2.6.13") != nullptr) {
            result = 0;
            break;
        }
    }
    std::fclose(f);
    board::unlink_entry(kKernelReleaseFile);
    return result;
}

int init_kernel_release()
{
    // Cached, so later variant checks read a variable instead of starting a process.
    kernel_release = get_kernel_release();
    return 0;
}

int CheckLinuxKernelIs26304()
{
    return kernel_release;
}

// ---- keys ----

int open_key_device()
{
    // No descriptor is opened for keys; the KeyScan functions do the work.
    KeyScan_Init();
    KeyScan_ClearFpgaBuf();
    return 0;
}

int close_key_device()
{
    return 0;
}

int init_key_device()
{
    KeyScan_ClearFpgaBuf();
    return 0;
}

int get_key()
{
    // Keeps the low byte: 0x141 would come back as 0x41, and a negative code as a positive number
    // up to 255.
    return KeyScan_GetCode() & 0xFF;
}

void drop_unreported_keys()
{
    KeyScan_DropUnreported();
}

int set_keyboard_jitter_time(int)
{
    // The time is accepted and ignored.
    return 0;
}

// ---- FPGA register window ----

int open_fpga_device()
{
    arm_fpga_fd = board::dev_open(kFpgaPath, O_RDWR);
    if (arm_fpga_fd < 0) return -1;
    void* p = board::dev_mmap(arm_fpga_fd, FPGA_WINDOW_BYTES);
    // After -2 the descriptor stays open, so ReMapFpgaDev can try the mapping again or
    // close_fpga_device can release it.
    if (p == MAP_FAILED) {
        pt_arm_fpga = nullptr;
        return -2;
    }
    pt_arm_fpga = static_cast<board::FpgaWindow*>(p);
    return 0;
}

int close_fpga_device()
{
    // Mapping and descriptor are tested separately, so this also works after a half-completed open
    // or a second close.
    if (pt_arm_fpga != nullptr) board::dev_munmap(pt_arm_fpga, FPGA_WINDOW_BYTES);
    pt_arm_fpga = nullptr;
    if (arm_fpga_fd >= 0) board::dev_close(arm_fpga_fd);
    arm_fpga_fd = -1;
    return 0;
}

int init_fpga_device()
{
    return 0;
}

int read_fpga_device(int reg, std::uint16_t* out)
{
    // On -1 the output word is left unwritten.
    if (!fpga_reg_ok(reg) || out == nullptr) return -1;
    *out = board::fpga_read(pt_arm_fpga, static_cast<unsigned>(reg));
    return 0;
}

int write_fpga_device(int reg, std::uint16_t value)
{
    // A missing window is fatal here, whereas Dev_FpgaWr returns -1 for it. This test must come
    // before fpga_reg_ok, which would turn the same case into a plain -1.
    if (pt_arm_fpga == nullptr)
        Dso_FatalStop("((void *)0) != (pt_arm_fpga+addr)", __FILE__, __LINE__, __func__);
    if (!fpga_reg_ok(reg)) return -1;
    board::fpga_write(pt_arm_fpga, static_cast<unsigned>(reg), value);
    return 0;
}

board::FpgaWindow* Dev_GetFpgaAddr()
{
    // Null while unmapped. Fetch the address again after ReOpenFpgaDev, ReMapFpgaDev or
    // UnMapFpgaDev.
    return pt_arm_fpga;
}

int Dev_FpgaWr(int reg, std::uint16_t value)
{
    if (!fpga_reg_ok(reg)) return -1;
    board::fpga_write(pt_arm_fpga, static_cast<unsigned>(reg), value);
    return 0;
}

// Same read as read_fpga_device, with the arguments in the opposite order.
int Dev_FpgaRd(std::uint16_t* out, int reg)
{
    if (!fpga_reg_ok(reg) || out == nullptr) return -1;
    *out = board::fpga_read(pt_arm_fpga, static_cast<unsigned>(reg));
    return 0;
}

// ---- terminal UART ----

int open_teminal_uart_device()
{
    uart_fd = board::dev_open(kUartPath, O_RDWR);
    if (uart_fd < 0) return -1;
    board::dev_ioctl(uart_fd, UART_REQ_OPEN, std::uintptr_t{0});
    return 0;
}

int close_teminal_uart_device()
{
    if (uart_fd < 0) return -1;
    // Has to go out before the close, as the request needs the open descriptor.
    board::dev_ioctl(uart_fd, UART_REQ_CLOSE, std::uintptr_t{0});
    board::dev_close(uart_fd);
    uart_fd = -1;
    return 0;
}

int init_teminal_uart_device()
{
    return 0;
}

// ---- FPGA configuration SPI ----

int open_downloadfpga_spi_device()
{
    // The download and undownload pairs share this one descriptor. A second open reuses it and
    // nothing counts the users, so a close through either pair ends it for both.
    if (spi_fd != -1) return 0;
    spi_fd = board::dev_open(kSpiPath, O_RDWR);
    return spi_fd < 0 ? -1 : 0;
}

int close_downloadfpga_spi_device()
{
    return close_fd(spi_fd);
}

int send_downloadfpga_spi_device(SpiTransferRecord* record)
{
    // The caller gets the ioctl result unchanged.
    return board::dev_ioctl(spi_fd, SPI_REQ_TRANSFER, record);
}

int init_downloadfpga_spi_device()
{
    return 0;
}

int open_undownloadfpga_spi_device()
{
    return open_downloadfpga_spi_device();
}

int close_undownloadfpga_spi_device()
{
    return close_fd(spi_fd);
}

int send_undownloadfpga_spi_device(std::uint8_t byte)
{
    board::dev_write(spi_fd, &byte, 1);
    return 0;
}

int init_undownloadfpga_spi_device()
{
    return 0;
}

// ---- USB device link ----

int open_slave_usb_device_26304()
{
    // The descriptor is returned rather than kept in usbd_fd; the read and send functions for this
    // variant open one per transfer and close it themselves.
    int fd = board::dev_open(kUsbPath, O_RDWR);
    if (fd < 0) return -1;
    struct termios attrs{};
    board::dev_tcgetattr(fd, &attrs);
    attrs.c_cc[VTIME] = 2;  // 0.2 s read timeout
    // Drops input still queued, so bytes from before this open are not taken for the new transfer.
    board::dev_tcflush(fd, TCIFLUSH);
    board::dev_tcsetattr(fd, TCSANOW, &attrs);
    // Lets the reader poll for the rest of a frame without hanging in a read.
    board::dev_set_nonblocking(fd, true);
    sleep_us(10);
    return fd;
}

int open_slave_usb_device()
{
    if (CheckLinuxKernelIs26304()) return open_slave_usb_device_26304();
    usbd_fd = board::dev_open(kUsbPath, O_RDWR);
    if (usbd_fd < 0) return -1;
    board::dev_ioctl(usbd_fd, USBD_REQ_ARM, std::uintptr_t{0});
    return 0;
}

int close_slave_usb_device()
{
    return close_fd(usbd_fd);
}

int init_slave_usb_device()
{
    // This variant opens the device afresh for each transfer, so there is no lasting descriptor to
    // arm.
    if (CheckLinuxKernelIs26304()) return 0;
    board::dev_ioctl(usbd_fd, USBD_REQ_ARM, std::uintptr_t{0});
    return 0;
}

int read_slave_usb_device_26304(std::uint8_t* buf)
{
    // Returns the byte count, 0 when the wait failed, -1 for a failed open or a null buffer, and
    // -2 or -3 when the close failed.
    int fd = open_slave_usb_device_26304();
    if (fd <= 0) return -1;
    if (buf == nullptr) {
        board::dev_close(fd);
        return -1;
    }
    if (board::dev_wait_readable(fd, 2000) < 0) {
        print_error("no data read\n");
        return board::dev_close(fd) < 0 ? -2 : 0;
    }
    // Zeroed so the header test below cannot match bytes left over from an earlier frame.
    usbd_recv_buf.fill(0);
    ssize_t got = board::dev_read(fd, usbd_recv_buf.data(), usbd_recv_buf.size());
    std::size_t count = got > 0 ? static_cast<std::size_t>(got) : 0;

    if (usbd_recv_buf[0] == 'S' && usbd_recv_buf[3] == 0x11) {
        // The length is little-endian and excludes the three leading bytes: 0x10, 0x01 gives
        // 0x0110 = 272, so 275 bytes are expected in total.
        std::size_t expected = (usbd_recv_buf[1] | (usbd_recv_buf[2] << 8)) + 3u;
        if (count < expected) {
            for (int i = 0; i < 25; ++i) {
                // Pauses grow from 0 to 2400 microseconds, about 30 ms over all 25 tries; the loop
                // ends at the first read that brings data.
                sleep_us(100L * i);
                std::size_t room = usbd_recv_buf.size() - count;
                // With the buffer full, room is 0 and no read is made past its end.
                ssize_t more = room > 0 ? board::dev_read(fd, usbd_recv_buf.data() + count, room) : 0;
                if (more > 0) {
                    count += static_cast<std::size_t>(more);
                    break;
                }
            }
        }
    }
    // No size is passed in, so the caller's buffer must be able to hold USBD_RECV_BUF_SIZE bytes.
    std::memcpy(buf, usbd_recv_buf.data(), count);
    if (board::dev_close(fd) < 0) return -3;
    return static_cast<int>(count);
}

int read_slave_usb_device(std::uint8_t* buf)
{
    if (CheckLinuxKernelIs26304()) return read_slave_usb_device_26304(buf);
    if (buf == nullptr) return -1;

    // Byte-wise: a frame ends when three retries in a row bring nothing.
    constexpr std::array<long, 3> kRetrySleepUs = {0, 100, 200};
    std::size_t count = 0;
    for (;;) {
        std::uint8_t byte = 0;
        ssize_t got = board::dev_read(usbd_fd, &byte, 1);
        // The first retry is immediate, the next two wait 100 and 200 microseconds. A byte that
        // arrives starts the three tries afresh for the next one.
        for (std::size_t retry = 0; got <= 0 && retry < kRetrySleepUs.size(); ++retry) {
            sleep_us(kRetrySleepUs[retry]);
            got = board::dev_read(usbd_fd, &byte, 1);
        }
        if (got <= 0) break;
        // Bytes beyond the buffer are counted but dropped, so the whole frame is drained from the
        // device. The count then exceeds the buffer size and yields -2 with the caller's buffer
        // untouched.
        if (count < usbd_recv_buf.size()) usbd_recv_buf[count] = byte;
        ++count;
    }
    if (count > usbd_recv_buf.size()) return -2;
    if (count > 0) std::memcpy(buf, usbd_recv_buf.data(), count);
    return static_cast<int>(count);
}

int send_slave_usb_device26304(const std::uint8_t* data, int len)
{
    int fd = open_slave_usb_device_26304();
    if (fd <= 0) return -1;
    int result = 0;
    if (len < 0) {
        result = -1;
    } else if (len > 0) {
        std::size_t left = static_cast<std::size_t>(len);
        const std::uint8_t* p = data;
        // A short write continues where it stopped: 100 bytes written as 60 and then 40 finish on
        // the second attempt. A write of 0 bytes uses up an attempt too.
        for (int attempt = 0; attempt < 3 && left > 0; ++attempt) {
            ssize_t wrote = board::dev_write(fd, p, left);
            sleep_us(10);
            if (wrote < 0) {
                sleep_us(10);
                result = -3;
                break;
            }
            p += wrote;
            left -= static_cast<std::size_t>(wrote);
        }
        // Three attempts were not enough: -2, as distinct from -3 for a write error.
        if (result == 0 && left > 0) {
            sleep_us(10);
            result = -2;
        }
    }
    // A failed close replaces the transfer's own result.
    if (board::dev_close(fd) < 0) return -1;
    return result;
}

int send_slave_usb_device(const std::uint8_t* data, int len)
{
    if (CheckLinuxKernelIs26304()) return send_slave_usb_device26304(data, len);
    if (len < 0) return -1;
    // Returns without touching the device, whereas the other variant still opens and closes it for
    // an empty send.
    if (len == 0) return 0;
    std::size_t left = static_cast<std::size_t>(len);
    const std::uint8_t* p = data;
    for (int attempt = 0; attempt < 3 && left > 0; ++attempt) {
        ssize_t wrote = board::dev_write(usbd_fd, p, left);
        // Result codes match the other variant: -3 for a write error, -2 for bytes left after
        // three attempts.
        if (wrote < 0) return -3;
        p += wrote;
        left -= static_cast<std::size_t>(wrote);
    }
    return left > 0 ? -2 : 0;
}

// ---- LCD frame buffer ----

int open_lcd_device()
{
    lcd_fd = board::dev_open(kLcdPath, O_RDWR);
    if (lcd_fd < 0) {
        print_error("cannot open lcd\n");
        return -1;
    }
    if (!CheckLinuxKernelIs26304()) board::dev_ioctl(lcd_fd, LCD_REQ_BEFORE_MAP, std::uintptr_t{0});
    if (map_fb(LCD_FB_SIZE_8BPP) == nullptr) return -1;
    // At 8 bits per pixel a byte is a pixel, so memset can paint the clear colour.
    std::memset(bufpt, Show_GetColor(COLOR_ROLE_SCREEN_CLEAR), LCD_FB_SIZE_8BPP);
    if (!CheckLinuxKernelIs26304()) board::dev_ioctl(lcd_fd, LCD_REQ_AFTER_FILL, std::uintptr_t{0});
    return 0;
}

int close_lcd_device()
{
    unmap_fb();
    if (lcd_fd >= 0) board::dev_close(lcd_fd);
    lcd_fd = -1;
    return 0;
}

int fill_lcd_color(int colour)
{
    if (bufpt == nullptr) return -1;
    // The smaller of the two sizes keeps the fill inside the mapping.
    std::memset(bufpt, colour & 0xFF, std::min(LCD_FB_SIZE_8BPP, m_fb_len));
    // Reported after the fill, and not when the call returned early with nothing written.
    WaveArea_NoteScreenWritten();
    return 0;
}

int set_lcd_type(int)
{
    return 0;
}

int get_lcd_snaphost(std::uint8_t* target, int len)
{
    // The sign is tested before the cast, as a negative length would turn into a huge unsigned
    // one.
    if (bufpt == nullptr || target == nullptr || len < 0 || static_cast<std::size_t>(len) > m_fb_len) return -1;
    std::memcpy(target, bufpt, static_cast<std::size_t>(len));
    return 0;
}

std::uint8_t* get_fb_addr()
{
    if (bufpt == nullptr) {
        std::fprintf(stderr, "no frame buffer is mapped\n");
        // std::_Exit need not flush open streams, so the message and other pending output are
        // flushed first.
        std::fflush(nullptr);
        std::_Exit(-1);
    }
    return bufpt;
}

std::uint8_t* Dev_GetFBBuff()
{
    // Returns null while nothing is mapped, where get_fb_addr ends the program.
    return bufpt;
}

int Dev_GetFBBitsPerPixel()
{
    if (bufpt == nullptr) return 0;
    // Judged from the mapped size, not by asking the driver.
    return m_fb_len >= LCD_FB_SIZE_16BPP ? 16 : 8;
}

int set_lcd_contrast(int level)
{
    // The level may come from a stored setup: only the panel's own steps.
    constexpr int kContrastSteps = 15;
    // Steps 0 to 15 become 0 to 105: level 10 sends 70, level 20 is held at 15 and sends 105, and
    // -3 sends 0.
    const std::int32_t value = std::clamp(level, 0, kContrastSteps) * 7;
    if (CheckLinuxKernelIs26304()) {
        // This variant has a separate contrast device, opened just for the write; the other one
        // writes to lcd_fd, so the LCD must be open.
        int fd = board::dev_open(kLcdContrastPath, O_RDWR);
        if (fd < 0) {
            std::printf("cannot open lcd\n");
            return 0;
        }
        board::dev_write(fd, &value, sizeof value);
        board::dev_close(fd);
        return 0;
    }
    board::dev_write(lcd_fd, &value, sizeof value);
    return 0;
}

int dev_lcd_change_bpp(int to16)
{
    struct fb_var_screeninfo info{};
    if (board::dev_ioctl(lcd_fd, FB_REQ_GET_VSCREENINFO, &info) < 0) return -1;
    const std::uint32_t wanted = to16 ? 16 : 8;
    // Already at the wanted depth: the mapping stays and saved addresses remain valid.
    if (info.bits_per_pixel == wanted) return 0;
    info.bits_per_pixel = wanted;
    if (board::dev_ioctl(lcd_fd, FB_REQ_PUT_VSCREENINFO, &info) < 0) return -2;
    // Done after the driver has accepted the new depth, so a refusal (-2) leaves the old mapping
    // usable. From here on addresses fetched earlier are stale, and after -3 bufpt is null.
    unmap_fb();
    if (to16) {
        if (map_fb(LCD_FB_SIZE_16BPP) == nullptr) return -3;
        std::memset(bufpt, 0, LCD_FB_SIZE_16BPP);
    } else {
        if (map_fb(LCD_FB_SIZE_8BPP) == nullptr) return -3;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return 0;
}

int change_bpp_to_eight()
{
    return dev_lcd_change_bpp(0);
}

// ---- I2C ----

int open_i2c_device()
{
    fd_i2c = board::dev_open(kI2cPath, O_RDWR);
    return fd_i2c < 0 ? -1 : 0;
}

int close_i2c_device()
{
    return close_fd(fd_i2c);
}

int read_i2c(std::uint8_t* buf, int addr)
{
    if (buf == nullptr) return -1;
    // This plain write path sends the low address byte first: 0x1234 goes out as 0x34, 0x12. The
    // message-based functions below send the high byte first.
    const std::array<std::uint8_t, 2> address = {static_cast<std::uint8_t>(addr & 0xFF),
                                                 static_cast<std::uint8_t>((addr >> 8) & 0xFF)};
    if (board::dev_write(fd_i2c, address.data(), address.size()) < 2) return -1;
    board::dev_read(fd_i2c, buf, 1);
    return 0;
}

int write_i2c(std::uint8_t byte, int addr)
{
    // Address and data go out in a single write, low address byte first as in read_i2c.
    const std::array<std::uint8_t, 3> frame = {static_cast<std::uint8_t>(addr & 0xFF),
                                               static_cast<std::uint8_t>((addr >> 8) & 0xFF), byte};
    board::dev_write(fd_i2c, frame.data(), frame.size());
    return 0;
}

int write_i2c_byte(std::uint8_t byte, int addr)
{
    // High address byte first: address 0x0123 gives 0x01, 0x23 and then the data byte.
    std::array<std::uint8_t, 3> frame = {static_cast<std::uint8_t>((addr >> 8) & 0xFF),
                                         static_cast<std::uint8_t>(addr & 0xFF), byte};
    I2cMessage msg{EEPROM_I2C_ADDR, 0, static_cast<std::uint16_t>(frame.size()), frame.data()};
    return i2c_transfer(&msg, 1);
}

int clre2promPage(int addr)
{
    // Zero-initialised, so filling in the address is enough to clear 32 bytes in one transfer.
    std::array<std::uint8_t, 34> frame{};  // address, then 32 zero bytes
    frame[0] = static_cast<std::uint8_t>((addr >> 8) & 0xFF);
    frame[1] = static_cast<std::uint8_t>(addr & 0xFF);
    I2cMessage msg{EEPROM_I2C_ADDR, 0, static_cast<std::uint16_t>(frame.size()), frame.data()};
    return i2c_transfer(&msg, 1);
}

int read_e2_seq(std::uint8_t* buf, int addr, int len)
{
    // The message length field has 16 bits; a length of 70000 would be cut to 4464.
    if (buf == nullptr || len < 0 || len > 0xFFFF) return -1;
    std::array<std::uint8_t, 2> address = {static_cast<std::uint8_t>((addr >> 8) & 0xFF),
                                           static_cast<std::uint8_t>(addr & 0xFF)};
    // Address write and data read travel in one request, so the read follows directly on the
    // address just set.
    std::array<I2cMessage, 2> msgs = {{
        {EEPROM_I2C_ADDR, 0, 2, address.data()},
        {EEPROM_I2C_ADDR, I2C_MSG_READ, static_cast<std::uint16_t>(len), buf},
    }};
    i2c_transfer(msgs.data(), msgs.size());
    return 0;
}

int read_i2c_byte(std::uint8_t* buf, int addr)
{
    // One message: the address write, then the data byte read back into it.
    std::array<std::uint8_t, 2> frame = {static_cast<std::uint8_t>((addr >> 8) & 0xFF),
                                         static_cast<std::uint8_t>(addr & 0xFF)};
    I2cMessage msg{EEPROM_I2C_ADDR, 0, 2, frame.data()};
    // This transfer sets the address and i2c_read_raw then reads without one, relying on the
    // EEPROM to keep it. A failure here returns before a byte from some other address could be
    // read.
    if (i2c_transfer(&msg, 1) < 0) return -1;
    return i2c_read_raw(buf, 1);
}

int i2c_read_raw(std::uint8_t* buf, int len)
{
    if (buf == nullptr || len < 0 || len > 0xFFFF) return -1;
    // Carries no address: reading starts wherever the EEPROM's own address counter stands.
    I2cMessage msg{EEPROM_I2C_ADDR, I2C_MSG_READ, static_cast<std::uint16_t>(len), buf};
    return i2c_transfer(&msg, 1) < 0 ? -1 : 0;
}

// ---- buzzer ----

int open_buzzer_device()
{
    fd_buzzer = board::dev_open(kBuzzerPath, O_RDWR);
    // A failed open is printed, not returned: the result is 0 either way and the descriptor stays
    // negative.
    if (fd_buzzer < 0) print_error("<0>open BUZZER");
    return 0;
}

int close_buzzer_device()
{
    return close_fd(fd_buzzer);
}

int write_buzzer(int arg)
{
    // The argument travels as the ioctl value itself, not as a pointer to it.
    return board::dev_ioctl(fd_buzzer, BUZZER_REQ, static_cast<std::uintptr_t>(arg));
}

// ---- real-time clock ----

int OpenRtcDevice()
{
    fd_rtc = board::dev_open(kRtcPath, O_RDWR);
    return fd_rtc < 0 ? -1 : 0;
}

int DeviceRtcSet(const RtcTime* time)
{
    // The clock may still be coming up: retry the open, but not for ever.
    constexpr int kOpenTries = 1000;
    // At most 1000 tries with 1 ms after each failure, so roughly a second before giving up.
    for (int i = 0; i < kOpenTries && (fd_rtc = board::dev_open(kRtcPath, O_RDWR)) < 0; ++i) sleep_us(1000);
    if (fd_rtc < 0) return -1;
    int rc = board::dev_ioctl(fd_rtc, RTC_REQ_SET_TIME, const_cast<RtcTime*>(time));
    if (rc < 0) {
        // A refused time skips the hwclock step, so the system time is left as it was.
        close_fd(fd_rtc);
        return rc;
    }
    // Closed before hwclock runs, leaving the clock device free for it.
    close_fd(fd_rtc);
    sleep_us(1000);
    // Copies the hardware clock into the system time, so both show the value just set.
    Process_Run({"hwclock", "-s"});
    sleep_us(1000);
    return 0;
}

int DeviceRtcRead(RtcTime* time)
{
    fd_rtc = board::dev_open(kRtcPath, O_RDWR);
    if (fd_rtc < 0) return -1;
    int rc = board::dev_ioctl(fd_rtc, RTC_REQ_RD_TIME, time);
    close_fd(fd_rtc);
    // The caller's record is meaningful just when this returns 0; an ioctl error is passed on.
    return rc < 0 ? rc : 0;
}

int CloseRtcDevice()
{
    return close_fd(fd_rtc);
}

// ---- GPIO bank ----

int open_gpio_device()
{
    fd_gpio = board::dev_open(kGpioPath, O_RDWR);
    if (fd_gpio < 0) print_error("<0>open GPIO_DEVICE_NAME");
    return 0;
}

int close_gpio_device()
{
    return close_fd(fd_gpio);
}

int write_gpio_device(int on, int bank, int pin)
{
    // Bank goes to bits 8 to 11 and pin to bits 0 to 4: bank 2, pin 5 gives 0x205. The masks wrap
    // larger numbers, so bank 17 would address bank 1.
    const std::uintptr_t arg = static_cast<std::uintptr_t>(((bank & 0xF) << 8) | (pin & 0x1F));
    return board::dev_ioctl(fd_gpio, on ? GPIO_REQ_ON : GPIO_REQ_OFF, arg);
}

// ---- debug and maintenance ----

int Devices_OpenDebug()
{
    // The results of the single opens are not passed on; this returns 0 regardless.
    open_fpga_device();
    open_key_device();
    open_slave_usb_device();
    open_downloadfpga_spi_device();
    return 0;
}

int Devices_CloseDebug()
{
    close_fpga_device();
    close_key_device();
    close_slave_usb_device();
    close_downloadfpga_spi_device();
    return 0;
}

int Devices_GetKey()
{
    return KeyScan_GetCode() & 0xFF;
}

int ReOpenFpgaDev()
{
    // Unlike ReMapFpgaDev this renews the descriptor as well as the mapping.
    close_fpga_device();
    sleep_us(100);
    return open_fpga_device();
}

int ReMapFpgaDev()
{
    if (pt_arm_fpga != nullptr) board::dev_munmap(pt_arm_fpga, FPGA_WINDOW_BYTES);
    // Reuses the open descriptor, so open_fpga_device must have succeeded at least that far.
    void* p = board::dev_mmap(arm_fpga_fd, FPGA_WINDOW_BYTES);
    pt_arm_fpga = p == MAP_FAILED ? nullptr : static_cast<board::FpgaWindow*>(p);
    return pt_arm_fpga == nullptr ? -2 : 0;
}

int UnMapFpgaDev()
{
    if (pt_arm_fpga != nullptr) board::dev_munmap(pt_arm_fpga, FPGA_WINDOW_BYTES);
    // The descriptor stays open for ReMapFpgaDev. Until then register reads return -1 and
    // write_fpga_device stops the program.
    pt_arm_fpga = nullptr;
    sleep_us(100);
    return 0;
}
