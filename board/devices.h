// The device facade: the only way firmware code reaches a character device.
// On the instrument these calls are the system calls themselves; on the host a
// path that names a simulated device ("/dev/dso-fpga", "/dev/dso-lcd", ...) is
// served by the stand-in registered for it, and any other path is a plain file
// under the board root.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace board {

// One open handle of a simulated device. Every operation a driver does not
// serve fails like the real call on a device that lacks it.
class SimDevice {
public:
    virtual ~SimDevice() = default;
    virtual ssize_t read(void* buf, std::size_t len);
    virtual ssize_t write(const void* buf, std::size_t len);
    virtual int ioctl(unsigned long request, std::uintptr_t arg);
    virtual void* mmap(std::size_t len);  // MAP_FAILED when it cannot
    virtual int munmap(void* addr, std::size_t len);
    // >0 readable, 0 timed out, <0 error (like select on one descriptor).
    virtual int wait_readable(int timeout_ms);
    virtual int tcgetattr(struct termios* attrs);
    virtual int tcsetattr(int when, const struct termios* attrs);
    virtual int tcflush(int queue);
    virtual int set_nonblocking(bool on);
};

using SimDeviceFactory = std::function<std::unique_ptr<SimDevice>(int flags)>;

// Serve opens of firmware path `path` with `factory` (replaces an earlier one).
// A factory that returns null makes the open fail with ENODEV.
void register_device(std::string path, SimDeviceFactory factory);
void unregister_device(const std::string& path);
void unregister_all_devices();

int dev_open(std::string_view path, int flags);
int dev_close(int fd);
ssize_t dev_read(int fd, void* buf, std::size_t len);
ssize_t dev_write(int fd, const void* buf, std::size_t len);
int dev_ioctl(int fd, unsigned long request, std::uintptr_t arg = 0);
inline int dev_ioctl(int fd, unsigned long request, void* arg)
{
    return dev_ioctl(fd, request, reinterpret_cast<std::uintptr_t>(arg));
}
void* dev_mmap(int fd, std::size_t len);  // shared, read-write, offset 0
int dev_munmap(void* addr, std::size_t len);
int dev_wait_readable(int fd, int timeout_ms);
int dev_tcgetattr(int fd, struct termios* attrs);
int dev_tcsetattr(int fd, int when, const struct termios* attrs);
int dev_tcflush(int fd, int queue);
int dev_set_nonblocking(int fd, bool on);

// The FPGA register window as mapped by dev_mmap on "/dev/dso-fpga". A read and
// a write at the same register number reach different registers, so the window
// is reached only through these accessors (on the instrument: volatile loads
// and stores at byte 2 * reg).
struct FpgaWindow;
std::uint16_t fpga_read(FpgaWindow* window, unsigned reg);
void fpga_write(FpgaWindow* window, unsigned reg, std::uint16_t value);
// `count` successive reads of one register (the FIFO data ports), into dst.
void fpga_read_block(FpgaWindow* window, unsigned reg, std::uint16_t* dst, std::size_t count);
// Waits at most `timeout_us` for the frame-ready notification (the status
// register's "stored" bit; the driver's poll() on the instrument): true once
// a frame is stored, false at the time limit.
bool fpga_wait_stored(FpgaWindow* window, int timeout_us);

}  // namespace board
