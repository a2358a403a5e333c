/*
 * Takes YUV4MPEG2 video from a named pipe and draws each frame centred on the simulated LCD as
 * RGB565. SimVideoOut makes and opens the pipe and starts a thread only if that worked;
 * player_argv rewrites a player's command line so that its picture goes into the pipe, or nowhere
 * when the pipe is not ready. The thread feeds chunks of any size to Y4mReader, which calls back
 * once per complete frame, and the callback converts and draws it.
 */
#include "board/sim_video.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>

#include "board/board_root.h"
#include "board/sim_lcd.h"

namespace board {
namespace {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 480;
constexpr const char* kFifo = "/sim/video_out";
// Counted on the reader thread and read from others, hence atomic. It belongs to the process, not
// to one SimVideoOut, and is not reset.
std::atomic<int> m_shown{0};

// The number behind a tag letter of a header ("W320"); 0 when malformed.
int field(std::string_view word)
{
    int v = 0;
    auto [end, ec] = std::from_chars(word.data() + 1, word.data() + word.size(), v);
    // The whole rest of the word must be a number: "W320" gives 320, while "W", "W32x" and an
    // overflowing value give 0, which take_line refuses.
    return (ec == std::errc{} && end == word.data() + word.size()) ? v : 0;
}

std::uint16_t pixel(int y, int u, int v)
{
    // BT.601 limited-range conversion in integers scaled by 256. Y=235 with U=V=128 gives (298 *
    // 219 + 128) >> 8 = 255 in all three channels, so 0xFFFF; brighter input is clamped.
    const int c = y - 16, d = u - 128, e = v - 128;
    auto clip = [](int x) { return std::clamp((x + 128) >> 8, 0, 255); };
    const int r = clip(298 * c + 409 * e), g = clip(298 * c - 100 * d - 208 * e), b = clip(298 * c + 516 * d);
    return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

}  // namespace

void Y4mReader::take_line(std::string_view line)
{
    if (line.substr(0, 10) == "YUV4MPEG2 ") {
        int w = 0, h = 0;
        // A header without a C tag means 4:2:0. Only the three characters after the C are
        // compared, so "C420jpeg" and "C420mpeg2" pass as well.
        bool planar420 = true;
        line.remove_prefix(10);
        while (!line.empty()) {
            const std::size_t blank = line.find(' ');
            const std::string_view word = line.substr(0, blank);
            line.remove_prefix(blank == std::string_view::npos ? line.size() : blank + 1);
            if (word.empty()) continue;
            if (word[0] == 'W') w = field(word);
            if (word[0] == 'H') h = field(word);
            if (word[0] == 'C') planar420 = word.substr(1, 3) == "420";
        }
        // Cleared before the checks, so after a refused header FRAME lines are ignored until a
        // usable header arrives.
        m_frame_bytes = 0;
        if (!planar420 || w <= 0 || h <= 0 || w > kY4mMaxSide || h > kY4mMaxSide) return;
        m_width = w;
        m_height = h;
        // Chroma sides round up for odd sizes: 5x3 has two planes of 3x2, so a frame is 15 + 2 * 6
        // = 27 bytes.
        const std::size_t chroma = static_cast<std::size_t>((w + 1) / 2) * static_cast<std::size_t>((h + 1) / 2);
        m_frame_bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) + 2 * chroma;
        return;
    }
    // Only the start is compared, because a FRAME line may carry parameters.
    if (line.substr(0, 5) == "FRAME" && m_frame_bytes != 0) {
        m_in_frame = true;
        m_frame.clear();
        m_frame.reserve(m_frame_bytes);
    }
}

void Y4mReader::feed(std::span<const std::uint8_t> bytes)
{
    // Works in two states, collecting text lines or a fixed number of frame bytes, both kept
    // between calls. A 320x240 frame is 115200 bytes and so needs at least two of the 64 KiB reads
    // in run().
    while (!bytes.empty()) {
        if (m_in_frame) {
            const std::size_t take = std::min(bytes.size(), m_frame_bytes - m_frame.size());
            m_frame.insert(m_frame.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
            bytes = bytes.subspan(take);
            if (m_frame.size() < m_frame_bytes) continue;
            m_in_frame = false;
            const std::size_t luma = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
            const std::size_t chroma = (m_frame_bytes - luma) / 2;
            // The planes handed out are views into m_frame, which the next FRAME line clears; a
            // callback that wants to keep them must copy.
            const std::span<const std::uint8_t> all(m_frame);
            ++m_frames;
            if (m_on_frame) m_on_frame(Frame{m_width, m_height, all.first(luma), all.subspan(luma, chroma),
                                             all.subspan(luma + chroma, chroma)});
            continue;
        }
        const std::uint8_t c = bytes.front();
        bytes = bytes.subspan(1);
        if (c == '\n') {
            if (!m_skipping_line) take_line(m_line);
            m_line.clear();
            m_skipping_line = false;
        } else if (!m_skipping_line) {
            m_line.push_back(static_cast<char>(c));
            // Bounds the memory used by input without newlines: an overlong line is dropped and
            // everything up to its newline is ignored.
            if (m_line.size() > kMaxLine) {
                m_line.clear();
                m_skipping_line = true;
            }
        }
    }
}

std::vector<std::uint16_t> y4m_to_rgb565(const Y4mReader::Frame& f)
{
    std::vector<std::uint16_t> out(static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height));
    const int cw = (f.width + 1) / 2;
    const std::size_t chroma = static_cast<std::size_t>(cw) * static_cast<std::size_t>((f.height + 1) / 2);
    // Planes too short for the stated size give an empty result instead of reads past their end.
    if (f.y.size() < out.size() || f.u.size() < chroma || f.v.size() < chroma) return {};
    for (int row = 0; row < f.height; ++row)
        for (int col = 0; col < f.width; ++col) {
            const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(f.width) + static_cast<std::size_t>(col);
            // Each 2x2 block of pixels shares one chroma sample: at width 320, row 3, column 5
            // uses luma 965 and chroma 1 * 160 + 2 = 162.
            const std::size_t c = static_cast<std::size_t>(row / 2) * static_cast<std::size_t>(cw) + static_cast<std::size_t>(col / 2);
            out[at] = pixel(f.y[at], f.u[c], f.v[c]);
        }
    return out;
}

bool sim_video_is_player(std::span<const std::string> argv)
{
    if (argv.empty()) return false;
    const std::string& p = argv[0];
    const std::size_t slash = p.rfind('/');
    // The last path component must match exactly: "/usr/bin/mplayer" does, "mplayer2" does not.
    return std::string_view(p).substr(slash == std::string::npos ? 0 : slash + 1) == "mplayer";
}

SimVideoOut::SimVideoOut() : m_fifo(entry_path(kFifo))
{
    struct stat st{};
    if (::lstat(m_fifo.c_str(), &st) == 0 && !S_ISFIFO(st.st_mode)) ::unlink(m_fifo.c_str());
    // An existing pipe is reused. What lies at the path is checked again on the open descriptor,
    // since it may change between these calls.
    if (::mkfifo(m_fifo.c_str(), 0600) != 0 && errno != EEXIST) return;
    // Read and write: the pipe never reads as ended when the player closes it
    // between two files, and the player's open never waits for a reader.
    m_fd = board::open(kFifo, O_RDWR | O_NONBLOCK | O_NOFOLLOW);
    struct stat own{};
    if (m_fd >= 0 && (::fstat(m_fd, &own) != 0 || !S_ISFIFO(own.st_mode))) {
        ::close(m_fd);  // a link or a file swapped in meanwhile: no picture
        m_fd = -1;
    }
    if (m_fd >= 0) m_thread = std::thread([this] { run(); });
}

SimVideoOut::~SimVideoOut()
{
    // The order matters: the thread uses m_fd until it is joined, so closing comes last. The join
    // can take one 100 ms poll plus the work in hand.
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) ::close(m_fd);
}

std::vector<std::string> SimVideoOut::player_argv(std::span<const std::string> argv) const
{
    std::vector<std::string> out;
    if (argv.empty()) return out;
    out.push_back(argv[0]);
    // The added options go between the program name and the caller's arguments: "mplayer a.avi"
    // becomes "mplayer -vo yuv4mpeg:file=... -ao null -nolirc -noconsolecontrols a.avi".
    if (ready()) {
        for (const char* a : {"-vo"}) out.emplace_back(a);
        out.push_back("yuv4mpeg:file=" + m_fifo);
    } else {
        out.insert(out.end(), {"-vo", "null"});
    }
    out.insert(out.end(), {"-ao", "null", "-nolirc", "-noconsolecontrols"});
    out.insert(out.end(), argv.begin() + 1, argv.end());
    return out;
}

void SimVideoOut::run()
{
    Y4mReader reader([](const Y4mReader::Frame& f) {
        const std::vector<std::uint16_t> px = y4m_to_rgb565(f);
        if (px.empty()) return;
        // A 320x240 frame lands at (240, 120); one wider than 800 gets a negative x. Only pictures
        // the LCD accepts are counted.
        if (sim_lcd_put_picture16((kScreenWidth - f.width) / 2, (kScreenHeight - f.height) / 2, f.width, f.height,
                                  px.data()))
            ++m_shown;
    });
    std::array<std::uint8_t, 64 * 1024> buf{};
    while (!m_stop.load()) {
        pollfd p{m_fd, POLLIN, 0};
        // The timeout bounds how late m_stop is noticed when no data comes.
        const int r = ::poll(&p, 1, 100);
        if (r <= 0) continue;
        const ssize_t got = ::read(m_fd, buf.data(), buf.size());
        if (got > 0) reader.feed(std::span(buf.data(), static_cast<std::size_t>(got)));
    }
}

int sim_video_frames_shown() { return m_shown.load(); }

}  // namespace board
