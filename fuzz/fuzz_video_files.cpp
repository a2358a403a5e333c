// Fuzzes the video player's readers of outside input: the first byte picks
// the reader (even: a medium's listing, the names then paged and turned into
// load commands; odd: the player's frame stream as the board reads it, fed in
// pieces whose sizes the second byte sets). Every kept name lies directly in
// its medium's folder and fits its buffer; a load command has one line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "board/sim_video.h"
#include "opt/video_play.h"

namespace {

void check(bool ok)
{
    if (!ok) std::abort();
}

void listing(std::string_view text, int medium)
{
    const auto names = Video_ParseListing(text, medium);
    check(names.size() <= static_cast<std::size_t>(VIDEO_FILE_MAX));
    const std::string_view dir = medium == VIDEO_MEDIUM_USB ? VIDEO_USB_DIR : VIDEO_SD_DIR;
    for (const std::string& n : names) {
        check(n.size() < VIDEO_NAME_SIZE && n.rfind(dir, 0) == 0);
        check(n.find('/', dir.size()) == std::string::npos);
        const std::string command = Video_LoadCommand(n.c_str());
        check(!command.empty() && command.find('\n') == std::string::npos);
    }
    for (int page = 0; page <= 5; ++page) {
        const std::string rows = Video_PageText(names, page);
        check(rows.size() <= static_cast<std::size_t>(VIDEO_ROWS_PER_PAGE) * 4 * VIDEO_ROW_CHARS);
    }
}

void stream(std::span<const std::uint8_t> bytes, std::size_t piece)
{
    board::Y4mReader reader([](const board::Y4mReader::Frame& f) {
        check(f.width > 0 && f.height > 0 && f.width <= board::Y4mReader::kY4mMaxSide);
        const auto px = board::y4m_to_rgb565(f);
        check(px.size() == static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height));
    });
    while (!bytes.empty()) {
        const std::size_t n = std::min(piece, bytes.size());
        reader.feed(bytes.first(n));
        bytes = bytes.subspan(n);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    const std::span<const std::uint8_t> rest(data + 2, size - 2);
    if ((data[0] & 1) == 0)
        listing(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()),
                (data[0] & 2) ? VIDEO_MEDIUM_USB : VIDEO_MEDIUM_SD);
    else
        stream(rest, static_cast<std::size_t>(data[1]) + 1);
    return 0;
}
