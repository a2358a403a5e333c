/*
 * Emulates an EEPROM behind an I2C device node, with its contents held in memory and mirrored to a
 * file. Installing loads the file into one Eeprom and registers a factory whose devices all share
 * it. Both the byte protocol and the combined transfer come down to set_address followed by a read
 * or write on that object. The current address belongs to the memory, not to a descriptor, so one
 * open device moves it for the others too.
 */
#include "board/sim_i2c.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include "board/board_root.h"
#include "board/devices.h"
#include "board/sim_log.h"

namespace board {
namespace {

constexpr const char* kEepromFile = "/sim/eeprom.bin";
constexpr unsigned long kRdwrRequest = 0x0707;
constexpr std::uint16_t kMsgRead = 0x0001;
constexpr std::uint32_t kMaxMessages = 42;  // as the kernel's limit
constexpr std::size_t kPageSize = 32;
// Works as a mask because the size is a power of two: 8192 - 1 is 0x1FFF, so address 0x2005 wraps
// to 0x0005.
constexpr std::size_t kAddrMask = kSimEepromSize - 1;

// The kernel's view of one message of a combined transfer.
struct KernelI2cMsg {
    std::uint16_t addr;
    std::uint16_t flags;
    std::uint16_t len;
    std::uint8_t* buf;
};
struct KernelI2cRdwr {
    KernelI2cMsg* msgs;
    std::uint32_t nmsgs;
};
// The ioctl argument is reinterpreted as these structs, so their layout has to match the caller's.
// The sizes hold for 8-byte pointers; a 32-bit build stops here.
static_assert(sizeof(KernelI2cMsg) == 16 && offsetof(KernelI2cMsg, buf) == 8);
static_assert(sizeof(KernelI2cRdwr) == 16 && offsetof(KernelI2cRdwr, nmsgs) == 8);

void log(const char* op, std::int64_t value, std::vector<std::uint8_t> bytes, unsigned long request = 0)
{
    sim_log_add({kSimI2cPath, op, request, value, std::move(bytes)});
}

class Eeprom {
public:
    ~Eeprom()
    {
        if (m_fd >= 0) ::close(m_fd);
    }

    // The board's own file: a link or anything but a regular file at its
    // name is not followed (a blank memory takes its place).
    bool load(const char* firmware_file)
    {
        m_file = path(firmware_file);
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(m_file).parent_path(), ec);
        // The descriptor stays open for the life of the object, because write() stores each byte
        // through it.
        m_fd = open_own_state(firmware_file, O_RDWR);
        if (m_fd < 0) {
            std::fprintf(stderr, "sim i2c: cannot open %s: %s\n", firmware_file, std::strerror(errno));
            return false;
        }
        // Filling comes before reading, so whatever the file does not cover keeps the blank value.
        m_data.fill(0xFF);
        ssize_t n = ::pread(m_fd, m_data.data(), m_data.size(), 0);
        if (n < 0) return false;
        // A missing or short file: the rest is blank EEPROM.
        if (static_cast<std::size_t>(n) < m_data.size())
            return ::pwrite(m_fd, m_data.data() + n, m_data.size() - static_cast<std::size_t>(n), n) ==
                   static_cast<ssize_t>(m_data.size() - static_cast<std::size_t>(n));
        return true;
    }

    void set_address(std::size_t addr)
    {
        std::lock_guard lock(m_lock);
        m_addr = addr & kAddrMask;
    }

    // Writes within the page of the current address (the chip wraps there).
    bool write(const std::uint8_t* bytes, std::size_t len)
    {
        std::lock_guard lock(m_lock);
        // Only the low five address bits advance. Three bytes written from address 62 land at 62,
        // 63 and then 32, the start of the same page.
        const std::size_t page = m_addr & ~(kPageSize - 1);
        for (std::size_t i = 0; i < len; ++i) {
            m_data[m_addr] = bytes[i];
            // Each byte reaches the file as it is written. A failure ends the loop at once: the
            // bytes before it stay stored and the address remains on the byte that failed.
            if (::pwrite(m_fd, &m_data[m_addr], 1, static_cast<off_t>(m_addr)) != 1) return false;
            m_addr = page | ((m_addr + 1) & (kPageSize - 1));
        }
        return true;
    }

    // Reads on from the current address, wrapping at the end of the memory.
    void read(std::uint8_t* out, std::size_t len)
    {
        std::lock_guard lock(m_lock);
        for (std::size_t i = 0; i < len; ++i) {
            out[i] = m_data[m_addr];
            m_addr = (m_addr + 1) & kAddrMask;
        }
    }

    // Lets the devices note where a read starts, since reading moves the address on.
    std::size_t address()
    {
        std::lock_guard lock(m_lock);
        return m_addr;
    }

    std::vector<std::uint8_t> contents()
    {
        std::lock_guard lock(m_lock);
        return {m_data.begin(), m_data.end()};
    }

    const std::string& file() const { return m_file; }

private:
    std::mutex m_lock;
    std::string m_file;
    int m_fd = -1;
    std::array<std::uint8_t, kSimEepromSize> m_data{};
    std::size_t m_addr = 0;
};

class I2cDevice : public SimDevice {
public:
    explicit I2cDevice(std::shared_ptr<Eeprom> eeprom) : m_eeprom(std::move(eeprom)) { log("open", 0, {}); }
    ~I2cDevice() override { log("close", 0, {}); }

    // The older driver: 2 bytes set the address, 3 write one byte.
    ssize_t write(const void* buf, std::size_t len) override
    {
        const auto* b = static_cast<const std::uint8_t*>(buf);
        if (len != 2 && len != 3) {
            errno = EINVAL;
            return -1;
        }
        // Low byte first here: {0x34, 0x12} means 0x1234. The combined transfer below uses the
        // opposite order.
        const std::size_t addr = (b[0] | (b[1] << 8)) & kAddrMask;
        m_eeprom->set_address(addr);
        // Logged before the data byte is stored, so a write that then fails still shows in the
        // log.
        log(len == 2 ? "address" : "write", static_cast<std::int64_t>(addr), {b, b + len});
        if (len == 3 && !m_eeprom->write(b + 2, 1)) {
            errno = EIO;
            return -1;
        }
        return static_cast<ssize_t>(len);
    }

    ssize_t read(void* buf, std::size_t len) override
    {
        const auto addr = m_eeprom->address();
        auto* out = static_cast<std::uint8_t*>(buf);
        m_eeprom->read(out, len);
        log("read", static_cast<std::int64_t>(addr), {out, out + len});
        return static_cast<ssize_t>(len);
    }

    // Runs the messages in order and stops at the first that fails; those before it have already
    // taken effect. A read from a chosen address is a two-byte write message followed by a read
    // message, which works because the address persists between them.
    int ioctl(unsigned long request, std::uintptr_t arg) override
    {
        if (request != kRdwrRequest) {
            errno = ENOTTY;
            return -1;
        }
        const auto* rdwr = reinterpret_cast<const KernelI2cRdwr*>(arg);
        if (rdwr == nullptr || rdwr->msgs == nullptr) {
            errno = EFAULT;
            return -1;
        }
        if (rdwr->nmsgs == 0 || rdwr->nmsgs > kMaxMessages) {
            errno = EINVAL;
            return -1;
        }
        for (std::uint32_t i = 0; i < rdwr->nmsgs; ++i) {
            const KernelI2cMsg& msg = rdwr->msgs[i];
            if (msg.len > 0 && msg.buf == nullptr) {
                errno = EFAULT;
                return -1;
            }
            // Checked for each message, so a transfer can fail midway with ENXIO when a later
            // message names another bus address.
            if (msg.addr != kSimEepromBusAddr) {
                log("i2c-nak", msg.addr, {}, request);
                errno = ENXIO;
                return -1;
            }
            if (msg.flags & kMsgRead) {
                const auto addr = m_eeprom->address();
                m_eeprom->read(msg.buf, msg.len);
                log("i2c-read", static_cast<std::int64_t>(addr), {msg.buf, msg.buf + msg.len}, request);
                continue;
            }
            if (msg.len == 1) {  // half an address: the chip does not take it
                errno = EIO;
                return -1;
            }
            // An empty write message counts as done: it leaves the address alone and is not
            // logged.
            if (msg.len == 0) continue;
            const std::size_t addr = ((msg.buf[0] << 8) | msg.buf[1]) & kAddrMask;
            m_eeprom->set_address(addr);
            log("i2c-write", static_cast<std::int64_t>(addr), {msg.buf, msg.buf + msg.len}, request);
            // With just the two address bytes the length is 0, and the call succeeds without
            // storing anything.
            if (!m_eeprom->write(msg.buf + 2, msg.len - 2u)) {
                errno = EIO;
                return -1;
            }
        }
        return static_cast<int>(rdwr->nmsgs);
    }

private:
    std::shared_ptr<Eeprom> m_eeprom;
};

// Guards only the pointer below. The memory behind it has its own lock, taken inside the Eeprom
// methods.
std::mutex m_lock;
std::shared_ptr<Eeprom> m_eeprom;

}  // namespace

bool sim_i2c_install()
{
    auto eeprom = std::make_shared<Eeprom>();
    // Loading comes first, so a failure leaves the pointer and the registration as they were.
    if (!eeprom->load(kEepromFile)) return false;
    {
        std::lock_guard lock(m_lock);
        m_eeprom = eeprom;
    }
    // The factory and each device hold their own reference. The memory and its open file therefore
    // outlive sim_i2c_uninstall until the last device is gone.
    register_device(kSimI2cPath, [eeprom](int) { return std::make_unique<I2cDevice>(eeprom); });
    return true;
}

void sim_i2c_uninstall()
{
    unregister_device(kSimI2cPath);
    std::lock_guard lock(m_lock);
    m_eeprom.reset();
}

std::vector<std::uint8_t> sim_eeprom_contents()
{
    std::lock_guard lock(m_lock);
    // Empty when nothing is installed, otherwise a copy of the full memory.
    return m_eeprom ? m_eeprom->contents() : std::vector<std::uint8_t>{};
}

std::string sim_eeprom_file()
{
    return path(kEepromFile);
}

}  // namespace board
