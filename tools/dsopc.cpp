// The PC side of the instrument's PC link, over the simulated USB link:
//   dsopc [--root DIR] ping
//   dsopc [--root DIR] read-setup OUT.bin
//   dsopc [--root DIR] write-setup IN.bin
//   dsopc [--root DIR] wave CH OUT.csv          (CH1, CH2, MATH or 1, 2, 3)
//   dsopc [--root DIR] screenshot OUT.png
//   dsopc [--root DIR] key INDEX                (virtual-key index)
//   dsopc [--root DIR] lock 0|1
//   dsopc [--root DIR] clock [YYYY-MM-DD hh:mm:ss]
//   dsopc [--root DIR] read-file PATH OUT
// DIR defaults to $DSO_ROOT. Exit status 0 on success, 1 on a failed exchange
// (no answer, or an answer that is not what was asked for: short, oversized,
// a field out of range; nothing is written then), 2 on bad usage. Files read
// and written are regular files only.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host/pc_client.h"
#include "host/pc_wave_csv.h"
#include "host/png_writer.h"
#include "host/regular_file.h"
#include "opt/pc_uart.h"

namespace {

// The usage text: on standard output and exit 0 when asked for, on standard
// error and exit 2 after bad usage.
int usage(bool asked = false)
{
    std::fprintf(asked ? stdout : stderr,
                 "usage: dsopc [--root DIR] ping | read-setup OUT | write-setup IN | wave CH OUT.csv |\n"
                 "             screenshot OUT.png | key INDEX | lock 0|1 | clock [YYYY-MM-DD hh:mm:ss] |\n"
                 "             read-file PATH OUT\n"
                 "DIR defaults to $DSO_ROOT. Exit 0 done, 1 failed exchange, 2 bad usage.\n");
    return asked ? 0 : 2;
}

// The layout file is a few kilobytes; anything near this is not it.
constexpr std::size_t kLayoutMax = 1u << 20;

int fail(const std::string& what)
{
    std::fprintf(stderr, "dsopc: %s\n", what.c_str());
    return 1;
}

// The exchange failed: what the client found, or `what` when it found nothing more.
int failed(const host::PcClient& pc, const char* what)
{
    const std::string& found = pc.last_error();
    return fail(found.empty() || found == "no answer" ? std::string(what) : found);
}

// The root's settings-transfer layout, which must give the settings' size.
std::optional<std::string> settings_layout(const std::string& root, std::string* error)
{
    const std::string path = root + "/protocol.inf";
    const auto bytes = host::read_regular_file(path, kLayoutMax, error);
    if (!bytes) {
        *error = "cannot read the settings layout " + *error;
        return std::nullopt;
    }
    std::string text(bytes->begin(), bytes->end());
    if (!host::pc_layout_total(text)) {
        *error = "the settings layout " + path + " gives no size for the settings";
        return std::nullopt;
    }
    return text;
}

int write_out(const std::string& path, std::span<const std::uint8_t> data)
{
    std::string error;
    return host::write_regular_file(path, data, &error) ? 0 : fail("cannot write " + error);
}

// A whole decimal number within [lo, hi]; nothing else around it.
std::optional<int> number_in(const std::string& text, int lo, int hi)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < lo || value > hi) return std::nullopt;
    return value;
}

int bad_argument(const char* what)
{
    std::fprintf(stderr, "dsopc: %s\n", what);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string root = std::getenv("DSO_ROOT") != nullptr ? std::getenv("DSO_ROOT") : "";
    if (args.size() >= 2 && args[0] == "--root") {
        root = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (!args.empty() && (args[0] == "-h" || args[0] == "--help")) return usage(true);
    if (args.empty() || root.empty()) return usage();
    // Arguments are checked before the instrument is asked anything: first
    // that the command is one with its number of words.
    struct Command {
        const char* name;
        std::size_t words;
    };
    constexpr Command kCommands[] = {{"ping", 1},   {"read-setup", 2}, {"write-setup", 2}, {"wave", 3},
                                     {"screenshot", 2}, {"key", 2},    {"lock", 2},        {"clock", 1},
                                     {"clock", 3},  {"read-file", 3}};
    bool known = false;
    for (const Command& c : kCommands) known = known || (args[0] == c.name && args.size() == c.words);
    if (!known) return usage();
    std::optional<int> key;
    std::optional<host::PcClock> clock;
    if (args[0] == "key" && args.size() == 2) {
        key = number_in(args[1], 0, 255);
        if (!key) return bad_argument("key wants a key number 0..255");
    }
    if (args[0] == "lock" && args.size() == 2 && args[1] != "0" && args[1] != "1")
        return bad_argument("lock wants 0 or 1");
    if (args[0] == "clock" && args.size() == 3) {
        host::PcClock c;
        char end = 0;
        if (std::sscanf(args[1].c_str(), "%d-%d-%d%c", &c.year, &c.month, &c.day, &end) != 3 ||
            std::sscanf(args[2].c_str(), "%d:%d:%d%c", &c.hour, &c.minute, &c.second, &end) != 3 ||
            c.year < 1970 || c.year > 2099 || c.month < 1 || c.month > 12 || c.day < 1 || c.day > 31 ||
            c.hour < 0 || c.hour > 23 || c.minute < 0 || c.minute > 59 || c.second < 0 || c.second > 59)
            return bad_argument("clock wants YYYY-MM-DD hh:mm:ss (years 1970..2099)");
        clock = c;
    }
    host::PcClient pc;
    std::string error;
    if (!pc.connect(root, &error)) {
        std::fprintf(stderr, "dsopc: cannot reach the instrument: %s\n", error.c_str());
        return 1;
    }
    const std::string& cmd = args[0];
    if (cmd == "ping" && args.size() == 1) {
        if (!pc.ping()) return failed(pc, "no answer");
        std::puts("ok");
        return 0;
    }
    if (cmd == "read-setup" && args.size() == 2) {
        std::string error;
        const auto layout = settings_layout(root, &error);
        if (!layout) return fail(error);
        auto s = pc.read_setup(host::pc_layout_total(*layout));
        if (!s) return failed(pc, "no answer");
        return write_out(args[1], *s);
    }
    if (cmd == "write-setup" && args.size() == 2) {
        std::string error;
        const auto data = host::read_regular_file(args[1], PC_UART_MAX_PAYLOAD, &error);
        if (!data) return fail("cannot read " + error);
        const int answer = pc.write_setup(*data);
        if (answer != 0) return answer == 255 ? fail("refused by the instrument") : failed(pc, "no answer");
        return 0;
    }
    if (cmd == "wave" && args.size() == 3) {
        const auto selector = host::pc_wave_selector(args[1]);
        if (!selector) {
            std::fprintf(stderr, "dsopc: unknown channel \"%s\": use CH1, CH2 or MATH (or 1, 2, 3)\n", args[1].c_str());
            return 2;
        }
        // The scales first: the settings read tells the time and volts of a sample.
        std::string error;
        const auto layout = settings_layout(root, &error);
        if (!layout) return fail(error);
        auto settings = pc.read_setup(host::pc_layout_total(*layout));
        if (!settings) return failed(pc, "no answer to the settings read");
        const auto scale = host::pc_wave_scale(*layout, *settings, *selector);
        if (!scale) return fail("the settings read gives no scale for this channel");
        auto w = pc.read_wave(*selector);
        if (!w) return failed(pc, "no waveform");
        const std::string csv = host::pc_wave_csv(*w, *scale);
        return write_out(args[2], std::span(reinterpret_cast<const std::uint8_t*>(csv.data()), csv.size()));
    }
    if (cmd == "screenshot" && args.size() == 2) {
        auto fb = pc.snapshot();
        if (!fb) return failed(pc, "no screen");
        return write_out(args[1], host::png_encode_frame_buffer(*fb));
    }
    if (cmd == "key" && args.size() == 2) {
        const int menu = pc.press_virtual_key(*key);
        if (menu < 0) return failed(pc, "no answer");
        std::printf("menu %d\n", menu);
        return 0;
    }
    if (cmd == "lock" && args.size() == 2) {
        const int state = pc.lock_panel(args[1] == "1");
        if (state < 0) return failed(pc, "no answer");
        std::printf("lock %d\n", state);
        return 0;
    }
    if (cmd == "clock" && (args.size() == 1 || args.size() == 3)) {
        if (clock) {
            if (!pc.set_clock(*clock)) return failed(pc, "no answer");
        }
        auto c = pc.get_clock();
        if (!c) return failed(pc, "no answer");
        std::printf("%04d-%02d-%02d %02d:%02d:%02d\n", c->year, c->month, c->day, c->hour, c->minute, c->second);
        return 0;
    }
    if (cmd == "read-file" && args.size() == 3) {
        // Written as it comes (a long answer is never held whole), under a
        // temporary name that becomes the file only once the answer's sum holds.
        host::StagedFile out;
        std::string error;
        if (!out.open(args[2], &error)) return fail("cannot write " + error);
        const auto keep = [&](std::span<const std::uint8_t> bytes) { return out.write(bytes, &error); };
        if (!pc.read_file_to(args[1], keep)) return error.empty() ? failed(pc, "no such file or no answer") : fail("cannot write " + error);
        return out.commit(&error) ? 0 : fail("cannot write " + error);
    }
    return usage();
}
