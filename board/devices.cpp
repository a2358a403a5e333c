/*
 * Routes device calls either to a simulated device or to the real system call. Opening a path
 * looks for a registered factory; the device it makes is filed under a new number, and later calls
 * find it by that number and forward to it, while a path without a factory is opened under the
 * board root. One registry behind one mutex holds the factories, open handles and mappings, and
 * the lock is dropped before a factory or a device's own call runs, so a slow device does not hold
 * up the others.
 */
#include "board/devices.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "board/board_root.h"

namespace board {

ssize_t SimDevice::read(void*, std::size_t) { errno = EINVAL; return -1; }
ssize_t SimDevice::write(const void*, std::size_t) { errno = EINVAL; return -1; }
int SimDevice::ioctl(unsigned long, std::uintptr_t) { errno = ENOTTY; return -1; }
void* SimDevice::mmap(std::size_t) { errno = ENODEV; return MAP_FAILED; }
int SimDevice::munmap(void*, std::size_t) { errno = EINVAL; return -1; }
// Ready at once by default, so a caller goes straight on to read instead of waiting out its
// timeout.
int SimDevice::wait_readable(int) { return 1; }
int SimDevice::tcgetattr(struct termios*) { errno = ENOTTY; return -1; }
int SimDevice::tcsetattr(int, const struct termios*) { errno = ENOTTY; return -1; }
int SimDevice::tcflush(int) { errno = ENOTTY; return -1; }
int SimDevice::set_nonblocking(bool) { return 0; }

namespace {

// Simulated handles get numbers far above real descriptors so the two never meet.
constexpr int kFirstSimFd = 1 << 20;

struct Registry {
    std::mutex lock;
    std::map<std::string, SimDeviceFactory> factories;
    // Open handles and mappings share ownership of a device: it lives until both maps and any call
    // in progress have let go.
    std::map<int, std::shared_ptr<SimDevice>> open;
    std::map<void*, std::shared_ptr<SimDevice>> mappings;
    int next_fd = kFirstSimFd;
};

Registry& registry()
{
    static Registry r;
    return r;
}

// Hands out a shared pointer, so a device closed by another thread stays alive until the caller's
// own call on it returns.
std::shared_ptr<SimDevice> find(int fd)
{
    auto& r = registry();
    std::lock_guard lock(r.lock);
    auto it = r.open.find(fd);
    return it == r.open.end() ? nullptr : it->second;
}

}  // namespace

void register_device(std::string path, SimDeviceFactory factory)
{
    auto& r = registry();
    std::lock_guard lock(r.lock);
    // Registering a path again replaces its factory; devices already open are unaffected.
    r.factories[std::move(path)] = std::move(factory);
}

void unregister_device(const std::string& path)
{
    auto& r = registry();
    std::lock_guard lock(r.lock);
    r.factories.erase(path);
}

void unregister_all_devices()
{
    auto& r = registry();
    std::lock_guard lock(r.lock);
    r.factories.clear();
}

int dev_open(std::string_view path, int flags)
{
    auto& r = registry();
    SimDeviceFactory factory;
    {
        std::lock_guard lock(r.lock);
        auto it = r.factories.find(std::string(path));
        // Copied out so that it runs without the lock: a factory may then use the registry itself
        // without deadlock, and unregistering meanwhile does no harm.
        if (it != r.factories.end()) factory = it->second;
    }
    if (!factory) return board::open(path, flags);
    std::shared_ptr<SimDevice> dev = factory(flags);
    if (!dev) {
        errno = ENODEV;
        return -1;
    }
    std::lock_guard lock(r.lock);
    // Numbers count up from 1048576 and are not reused after a close, so a stale one gives EBADF
    // rather than reaching another device.
    int fd = r.next_fd++;
    r.open.emplace(fd, std::move(dev));
    return fd;
}

int dev_close(int fd)
{
    if (fd < kFirstSimFd) return ::close(fd);
    auto& r = registry();
    std::shared_ptr<SimDevice> dev;
    {
        std::lock_guard lock(r.lock);
        auto it = r.open.find(fd);
        if (it == r.open.end()) {
            errno = EBADF;
            return -1;
        }
        // Moved out of the map so that, if this was the last reference, the device's destructor
        // runs after the lock is released.
        dev = std::move(it->second);
        r.open.erase(it);
    }
    return 0;  // the handle goes when its last mapping does
}

ssize_t dev_read(int fd, void* buf, std::size_t len)
{
    if (fd < kFirstSimFd) return ::read(fd, buf, len);
    auto dev = find(fd);
    if (!dev) { errno = EBADF; return -1; }
    return dev->read(buf, len);
}

ssize_t dev_write(int fd, const void* buf, std::size_t len)
{
    if (fd < kFirstSimFd) return ::write(fd, buf, len);
    auto dev = find(fd);
    if (!dev) { errno = EBADF; return -1; }
    return dev->write(buf, len);
}

int dev_ioctl(int fd, unsigned long request, std::uintptr_t arg)
{
    if (fd < kFirstSimFd) { errno = ENOTTY; return -1; }
    auto dev = find(fd);
    if (!dev) { errno = EBADF; return -1; }
    return dev->ioctl(request, arg);
}

void* dev_mmap(int fd, std::size_t len)
{
    if (fd < kFirstSimFd) return ::mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    auto dev = find(fd);
    if (!dev) { errno = EBADF; return MAP_FAILED; }
    void* p = dev->mmap(len);
    if (p != MAP_FAILED) {
        auto& r = registry();
        std::lock_guard lock(r.lock);
        // Filed by address, because unmapping gets no descriptor; this reference keeps the device
        // alive after dev_close.
        r.mappings[p] = dev;
    }
    return p;
}

int dev_munmap(void* addr, std::size_t len)
{
    auto& r = registry();
    std::shared_ptr<SimDevice> dev;
    {
        std::lock_guard lock(r.lock);
        auto it = r.mappings.find(addr);
        if (it != r.mappings.end()) {
            dev = std::move(it->second);
            r.mappings.erase(it);
        }
    }
    // An address not on file is taken as a real mapping, such as dev_mmap makes for a real
    // descriptor.
    if (!dev) return ::munmap(addr, len);
    return dev->munmap(addr, len);
}

int dev_wait_readable(int fd, int timeout_ms)
{
    auto dev = find(fd);
    if (!dev) { errno = EBADF; return -1; }
    return dev->wait_readable(timeout_ms);
}

int dev_tcgetattr(int fd, struct termios* attrs)
{
    auto dev = find(fd);
    if (!dev) { errno = EBADF; return -1; }
    return dev->tcgetattr(attrs);
}

int dev_tcsetattr(int fd, int when, const struct termios* attrs)
{
    auto dev = find(fd);
    if (!dev) { errno = EBADF; return -1; }
    return dev->tcsetattr(when, attrs);
}

int dev_tcflush(int fd, int queue)
{
    auto dev = find(fd);
    if (!dev) { errno = EBADF; return -1; }
    return dev->tcflush(queue);
}

int dev_set_nonblocking(int fd, bool on)
{
    if (fd < kFirstSimFd) {
        // F_SETFL sets the status flags as a whole, so the present ones are read first and only
        // O_NONBLOCK changes.
        int fl = ::fcntl(fd, F_GETFL);
        if (fl < 0) return -1;
        return ::fcntl(fd, F_SETFL, on ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK));
    }
    auto dev = find(fd);
    if (!dev) { errno = EBADF; return -1; }
    return dev->set_nonblocking(on);
}

}  // namespace board
