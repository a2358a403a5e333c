// Turns the simulated LCD's frame buffer into a PNG picture:
//   fb2png [--root DIR] [--fb FILE] [--bpp 8|16] OUT.png
// The frame buffer is DIR/dev/dso-lcd (DIR defaults to $DSO_ROOT) unless
// --fb names a file directly. Its depth follows from its size (one screen of
// bytes: 8-bit palette indices; of 16-bit words: the video mode) unless --bpp
// names it.
//
// The frame buffer and the picture are regular files only: a named pipe, a
// device or a folder is refused at once instead of waited on.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "board/board_root.h"
#include "host/png_writer.h"
#include "host/regular_file.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: fb2png [--root DIR] [--fb FILE] [--bpp 8|16] OUT.png\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string root;
    std::string fb;
    std::string out;
    int bpp = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--root" || arg == "--fb") && i + 1 < argc) {
            (arg == "--root" ? root : fb) = argv[++i];
        } else if (arg == "--bpp" && i + 1 < argc) {
            const std::string v = argv[++i];
            if (v != "8" && v != "16") return usage();
            bpp = v == "8" ? 8 : 16;
        } else if (arg == "-h" || arg == "--help") {
            usage();
            return 0;
        } else if (!arg.empty() && arg[0] != '-' && out.empty()) {
            out = arg;
        } else {
            return usage();
        }
    }
    if (out.empty()) return usage();
    if (fb.empty()) {
        if (!root.empty())
            board::set_root(root);
        else if (!board::set_root_from_env()) {
            std::fprintf(stderr, "fb2png: give --root DIR or set DSO_ROOT\n");
            return 2;
        }
        fb = board::path("/dev/dso-lcd");
    }
    constexpr std::size_t screen = std::size_t{host::PNG_LCD_WIDTH} * host::PNG_LCD_HEIGHT;
    std::string error;
    auto read = host::read_regular_file(fb, 2 * screen, &error);
    if (!read) {
        std::fprintf(stderr, "fb2png: cannot read %s (one screen is %zu bytes at 8 bits, %zu at 16)\n",
                     error.c_str(), screen, 2 * screen);
        return 1;
    }
    const std::vector<std::uint8_t> frame = std::move(*read);
    if (bpp == 0 && frame.size() != screen && frame.size() != 2 * screen) {
        std::fprintf(stderr, "fb2png: %s holds %zu bytes: not a screen (%zu bytes at 8 bits, %zu at 16)\n",
                     fb.c_str(), frame.size(), screen, 2 * screen);
        return 1;
    }
    if (bpp == 0) bpp = frame.size() == 2 * screen ? 16 : 8;
    // Exactly one screen at the named depth: anything else is not this frame buffer.
    const std::size_t need = bpp == 16 ? 2 * screen : screen;
    if (frame.size() != need) {
        std::fprintf(stderr, "fb2png: %s holds %zu bytes, one screen at %d bits per pixel is %zu\n", fb.c_str(),
                     frame.size(), bpp, need);
        return 1;
    }
    const auto png = bpp == 16 ? host::png_encode_frame_buffer16(frame) : host::png_encode_frame_buffer(frame);
    if (!host::write_regular_file(out, png, &error)) {
        std::fprintf(stderr, "fb2png: cannot write %s\n", error.c_str());
        return 1;
    }
    return 0;
}
