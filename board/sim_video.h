// The board's video output for the media player. On the instrument the player
// draws its frames straight into the 16-bit frame buffer; the host has no
// such device for it, so the board runs the player with its frames written as
// a YUV4MPEG2 stream into a named pipe of the board root (sim/video_out) and
// without sound (the simulated board has no speaker). A reader thread turns
// each 4:2:0 frame into 16-bit pixels (5-6-5) and writes it centred on the
// screen while the screen is at 16 bits per pixel, as the player's frame
// buffer output places a picture.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace board {

// The stream's frames: the reader keeps a header's size and hands on every
// complete frame; anything that is not a well-formed stream is skipped up
// to the next line. Frames larger than kY4mMaxSide on a side are skipped.
class Y4mReader {
public:
    static constexpr int kY4mMaxSide = 2048;
    static constexpr std::size_t kMaxLine = 256;
    struct Frame {
        int width;
        int height;
        std::span<const std::uint8_t> y, u, v;  // planes of width x height, and half that each way
    };
    explicit Y4mReader(std::function<void(const Frame&)> on_frame) : m_on_frame(std::move(on_frame)) {}
    void feed(std::span<const std::uint8_t> bytes);
    int frames() const { return m_frames; }

private:
    void take_line(std::string_view line);
    std::function<void(const Frame&)> m_on_frame;
    std::string m_line;
    bool m_skipping_line = false;
    std::vector<std::uint8_t> m_frame;
    std::size_t m_frame_bytes = 0;  // 0: no header yet
    bool m_in_frame = false;
    int m_width = 0, m_height = 0;
    int m_frames = 0;
};

// The frame in 16-bit pixels (BT.601, video range), rows of `width`.
std::vector<std::uint16_t> y4m_to_rgb565(const Y4mReader::Frame& frame);

// True for an argument vector that starts the media player.
bool sim_video_is_player(std::span<const std::string> argv);

// One run of the player: its output pipe and reader live as long as this.
class SimVideoOut {
public:
    SimVideoOut();
    ~SimVideoOut();
    SimVideoOut(const SimVideoOut&) = delete;
    SimVideoOut& operator=(const SimVideoOut&) = delete;
    // The player's argument vector with the board's output options added.
    std::vector<std::string> player_argv(std::span<const std::string> argv) const;
    bool ready() const { return m_fd >= 0; }

private:
    void run();
    std::string m_fifo;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Frames the board's video output has put on the screen since power-on.
int sim_video_frames_shown();

}  // namespace board
