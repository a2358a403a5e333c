/*
 * Emulates the LCD's framebuffer and contrast devices, with an ordinary file as screen memory.
 * Installing creates one LcdState that all framebuffer devices share; the firmware sets the depth
 * by ioctl and then maps the file, which mmap resizes to fit. Pictures from sim_lcd_put_picture16
 * go into the same file and show up in the firmware's shared mapping. The global lock protects
 * just the pointer to the state, while the state's own lock covers depth, file size and mapping
 * count.
 */
#include "board/sim_lcd.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "board/board_root.h"
#include "board/devices.h"
#include "board/sim_log.h"

namespace board {
namespace {

constexpr std::uint32_t kWidth = 800;
constexpr std::uint32_t kHeight = 480;
// One frame at 16 bits per pixel, 800 * 480 * 2 = 768000 bytes, the largest mapping accepted.
constexpr std::size_t kMaxMapBytes = std::size_t{kWidth} * kHeight * 2;
constexpr unsigned long kGetVarInfo = 0x4600;
constexpr unsigned long kPutVarInfo = 0x4601;
// The older kernel's driver requests around the first map and clear.
constexpr unsigned long kOldBeforeMap = 0;
constexpr unsigned long kOldAfterFill = 1;

struct LcdState {
    std::mutex lock;
    std::string file;
    std::uint32_t bpp = 8;
    // Mappings currently held through all the devices together; while it is above zero the file
    // must not shrink.
    int live_maps = 0;
};

std::mutex m_lock;
std::shared_ptr<LcdState> m_state;

void log(const char* device, const char* op, unsigned long request = 0, std::int64_t value = 0,
         std::vector<std::uint8_t> bytes = {})
{
    sim_log_add({device, op, request, value, std::move(bytes)});
}

class LcdDevice : public SimDevice {
public:
    explicit LcdDevice(std::shared_ptr<LcdState> state) : m_lcd(std::move(state)) { log(kSimLcdPath, "open"); }
    ~LcdDevice() override { log(kSimLcdPath, "close"); }

    ssize_t write(const void* buf, std::size_t len) override
    {
        // The older kernel takes the contrast as one int on this descriptor.
        std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(buf),
                                        static_cast<const std::uint8_t*>(buf) + len);
        std::int32_t value = 0;
        // Copied rather than cast, as the caller's buffer need not be aligned for an int. A write
        // of another length is logged with value 0 and its raw bytes, and still succeeds.
        if (len == sizeof value) std::memcpy(&value, buf, sizeof value);
        log(kSimLcdPath, "contrast", 0, value, std::move(bytes));
        return static_cast<ssize_t>(len);
    }

    int ioctl(unsigned long request, std::uintptr_t arg) override
    {
        // These two requests have no effect beyond the log entry, which keeps the argument as its
        // value.
        if (request == kOldBeforeMap || request == kOldAfterFill) {
            log(kSimLcdPath, "ioctl", request, static_cast<std::int64_t>(arg));
            return 0;
        }
        if (request == kGetVarInfo || request == kPutVarInfo) {
            auto* info = reinterpret_cast<fb_var_screeninfo*>(arg);
            if (info == nullptr) {
                errno = EFAULT;
                return -1;
            }
            std::lock_guard lock(m_lcd->lock);
            if (request == kGetVarInfo) {
                *info = fb_var_screeninfo{};
                // Only geometry and depth are filled in; the other fields read as zero from the
                // reset above.
                info->xres = info->xres_virtual = kWidth;
                info->yres = info->yres_virtual = kHeight;
                info->bits_per_pixel = m_lcd->bpp;
                log(kSimLcdPath, "ioctl", request, m_lcd->bpp);
                return 0;
            }
            // Logged ahead of the check, so a refused depth leaves a trace as well.
            log(kSimLcdPath, "ioctl", request, info->bits_per_pixel);
            if (info->bits_per_pixel != 8 && info->bits_per_pixel != 16) {
                errno = EINVAL;
                return -1;
            }
            // Depth is the one field taken over from the caller. The file keeps its size until the
            // next mmap asks for another length.
            m_lcd->bpp = info->bits_per_pixel;
            return 0;
        }
        errno = ENOTTY;
        return -1;
    }

    void* mmap(std::size_t len) override
    {
        if (len == 0 || len > kMaxMapBytes) {
            errno = EINVAL;
            return MAP_FAILED;
        }
        // Held until the mapping is counted, so that two callers cannot both decide on the file
        // size from the same old count.
        std::lock_guard lock(m_lcd->lock);
        int fd = open_own_state(kSimLcdPath, O_RDWR);
        if (fd < 0) return MAP_FAILED;
        struct stat st{};
        const bool sized = ::fstat(fd, &st) == 0;
        const auto size = sized ? static_cast<std::size_t>(st.st_size) : 0;
        // Grow to the mapping; shrink (8 bits per pixel again) only when no
        // other mapping could still reach past the new end.
        if (sized && (size < len || (size > len && m_lcd->live_maps == 0)))
            if (::ftruncate(fd, static_cast<off_t>(len)) != 0) {
                ::close(fd);
                return MAP_FAILED;
            }
        void* p = ::mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        // The close that follows may overwrite errno, and the caller needs the one from mmap. The
        // mapping itself stays valid without the descriptor.
        int saved = errno;
        ::close(fd);
        errno = saved;
        if (p != MAP_FAILED) ++m_lcd->live_maps;
        log(kSimLcdPath, "mmap", 0, static_cast<std::int64_t>(len));
        return p;
    }

    int munmap(void* addr, std::size_t len) override
    {
        std::lock_guard lock(m_lcd->lock);
        int rc = ::munmap(addr, len);
        // Only a successful unmap counts, and the count never drops below zero.
        if (rc == 0 && m_lcd->live_maps > 0) --m_lcd->live_maps;
        log(kSimLcdPath, "munmap", 0, static_cast<std::int64_t>(len));
        return rc;
    }

private:
    std::shared_ptr<LcdState> m_lcd;
};

// The newer kernel's contrast device: one int per write.
class LcdContrastDevice : public SimDevice {
public:
    LcdContrastDevice() { log(kSimLcdContrastPath, "open"); }
    ~LcdContrastDevice() override { log(kSimLcdContrastPath, "close"); }

    ssize_t write(const void* buf, std::size_t len) override
    {
        // The bytes are copied because the log entry outlives the caller's buffer.
        std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(buf),
                                        static_cast<const std::uint8_t*>(buf) + len);
        std::int32_t value = 0;
        if (len == sizeof value) std::memcpy(&value, buf, sizeof value);
        log(kSimLcdContrastPath, "contrast", 0, value, std::move(bytes));
        return static_cast<ssize_t>(len);
    }
};

}  // namespace

bool sim_lcd_install()
{
    auto state = std::make_shared<LcdState>();
    state->file = path(kSimLcdPath);
    // The board's own file: never written through a link of its name.
    int fd = open_own_state(kSimLcdPath, O_RDWR);
    if (fd < 0) return false;
    struct stat st{};
    bool ok = ::fstat(fd, &st) == 0;
    // A new, empty file gets one frame at 8 bits per pixel, 384000 bytes, matching the initial
    // depth. A file with content keeps both its size and its picture.
    if (ok && st.st_size == 0) ok = ::ftruncate(fd, static_cast<off_t>(kWidth * kHeight)) == 0;
    ::close(fd);
    if (!ok) return false;
    {
        std::lock_guard lock(m_lock);
        m_state = state;
    }
    // The factory keeps its own reference to the state, so devices opened before sim_lcd_uninstall
    // go on working with it.
    register_device(kSimLcdPath, [state](int) { return std::make_unique<LcdDevice>(state); });
    register_device(kSimLcdContrastPath, [](int) { return std::make_unique<LcdContrastDevice>(); });
    return true;
}

void sim_lcd_uninstall()
{
    unregister_device(kSimLcdPath);
    unregister_device(kSimLcdContrastPath);
    std::lock_guard lock(m_lock);
    m_state.reset();
}

// Takes a reference under the global lock and lets go of that lock before taking the state's, so
// the two are never held together here. The reference also keeps the state, and the mutex inside
// it, alive if an uninstall comes in between. Returns 0 when no LCD is installed.
std::uint32_t sim_lcd_bits_per_pixel()
{
    std::shared_ptr<LcdState> state;
    {
        std::lock_guard lock(m_lock);
        state = m_state;
    }
    if (!state) return 0;
    std::lock_guard lock(state->lock);
    return state->bpp;
}

std::string sim_lcd_file()
{
    std::lock_guard lock(m_lock);
    // Needs no state lock: the name is set before the state is published and does not change
    // afterwards.
    return m_state ? m_state->file : path(kSimLcdPath);
}

}  // namespace board

namespace board {

// Clips the picture to the screen and writes it row by row. True means that the whole visible part
// was stored; a picture entirely off screen gives false, as does a missing LCD or a depth other
// than 16.
bool sim_lcd_put_picture16(int x, int y, int width, int height, const std::uint16_t* pixels)
{
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    // A picture 100 wide at x = -10 gets left 0 and right 90.
    const int left = std::max(x, 0), right = std::min(x + width, static_cast<int>(kWidth));
    const int top = std::max(y, 0), bottom = std::min(y + height, static_cast<int>(kHeight));
    if (left >= right || top >= bottom) return false;
    std::shared_ptr<LcdState> state;
    {
        std::lock_guard lock(m_lock);
        state = m_state;
    }
    if (!state) return false;
    // Under the device's lock the depth cannot change meanwhile; the file is
    // written only once the firmware's mapping has grown it to 16 bits.
    std::lock_guard lock(state->lock);
    if (state->bpp != 16) return false;
    int fd = open_state(kSimLcdPath, O_WRONLY);
    if (fd < 0) return false;
    struct stat st{};
    // The file must already hold a full 16-bit frame. As the rows are clipped to the screen, no
    // write can then extend it.
    bool ok = ::fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) >= kMaxMapBytes;
    const auto bytes = static_cast<std::size_t>(right - left) * 2;
    for (int row = top; ok && row < bottom; ++row) {
        // The full width remains the row stride in the source, even when clipped; left - x skips
        // the hidden pixels, 10 in the example above.
        const std::uint16_t* from = pixels + static_cast<std::ptrdiff_t>(row - y) * width + (left - x);
        // Byte offset at two bytes per pixel: row 2, column 5 starts at (2 * 800 + 5) * 2 = 3210.
        const off_t at = (static_cast<off_t>(row) * kWidth + left) * 2;
        // A short or failed write ends the loop through ok; rows already written stay on the
        // screen.
        ok = ::pwrite(fd, from, bytes, at) == static_cast<ssize_t>(bytes);
    }
    ::close(fd);
    return ok;
}

}  // namespace board
