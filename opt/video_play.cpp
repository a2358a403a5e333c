/*
 * Lists the films on the SD card and the USB disk, draws the button column beside them, and runs
 * mplayer as a child process steered through a named pipe. A listing becomes full paths in
 * m_names, paging state in m_VideoPlay and one selected path; that path reaches the player as an
 * argument or as a quoted loadfile command. start_video_play clears the flags and makes the pipe,
 * so it belongs before pth_play_video, the thread that restarts the player until a stop is asked
 * for. Video_EndPlayer collects that thread. m_lock guards names and selection, while atomics
 * carry the play state between threads.
 */
#include "opt/video_play.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "board/board_root.h"
#include "disp/disp_string.h"
#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "disp/text_info.h"
#include "init/dso.h"
#include "opt/device_event.h"
#include "opt/encode.h"
#include "opt/file_opt.h"
#include "opt/process.h"
#include "opt/pthread_event.h"
#include "opt/wave_area_buf_opt.h"

namespace {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 480;
constexpr std::size_t kListingMaxBytes = 256 * 1024;  // far more than 50 names of 100 bytes
constexpr int kLoadTries = 100;                        // 50 ms apart: the player opens its pipe within 5 s
constexpr int kPlayerQuitWaitMs = 5000;
constexpr int kPlayerTimeLimitSeconds = 24 * 3600;     // a player that never ends is ended after a day

// ---- state ----
std::mutex m_lock;  // names, lists and the selected file
// Full paths, one vector per medium, picked through index_of. m_VideoPlay uses the same index, and
// page and focus there count into the vector here.
std::array<std::vector<std::string>, 2> m_names;
std::array<FileListWin, 2> m_VideoPlay;
std::string video_file_name_sel;
std::string video_ab_path;
std::atomic<int> video_play_path_id{VIDEO_MEDIUM_SD};
std::atomic<int> video_real_play_path_id{VIDEO_MEDIUM_SD};
std::atomic<int> is_sel_file{0};
// Set by stop_video_play and cleared when a film is started or resumed. While it is 1,
// pth_init_mplayer leaves the player without a load command.
std::atomic<int> flag_video_stop{0};
std::atomic<int> flag_video_pause{0};
// Asks the player thread to end. play_video looks at it before starting another mplayer,
// send_command_patiently between its tries; the thread clears it on its way out.
std::atomic<int> flag_player_stop{0};
std::atomic<int> m_playerRunning{0};

// An id that is neither medium counts as the SD card, so a stray value still picks one of the two
// lists.
int medium_of(int id) { return id == VIDEO_MEDIUM_USB ? VIDEO_MEDIUM_USB : VIDEO_MEDIUM_SD; }
const char* dir_of(int medium) { return medium == VIDEO_MEDIUM_USB ? VIDEO_USB_DIR : VIDEO_SD_DIR; }
const char* listing_of(int medium) { return medium == VIDEO_MEDIUM_USB ? VIDEO_LIST_USB : VIDEO_LIST_SD; }
std::size_t index_of(int medium) { return static_cast<std::size_t>(medium_of(medium)); }

FileListWin fresh_list()
{
    FileListWin w;
    w.rowsPerPage = VIDEO_ROWS_PER_PAGE;
    return w;
}

// ---- control bitmaps ----
// RGB565 colours of the button column.
constexpr std::uint16_t rgb(int r, int g, int b)
{
    // Keeps the top 5, 6 and 5 bits of red, green and blue. rgb(240, 240, 240) gives 30, 60 and
    // 30, packed as 0xF79E.
    return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
constexpr std::uint16_t kFaceOn = rgb(52, 70, 104);
constexpr std::uint16_t kFaceOff = rgb(40, 42, 48);
constexpr std::uint16_t kRim = rgb(150, 160, 180);
constexpr std::uint16_t kInkOn = rgb(240, 240, 240);
constexpr std::uint16_t kInkOff = rgb(100, 100, 106);
constexpr std::uint16_t kVolumeOn = rgb(90, 210, 120);
constexpr int kFaceTop = 2, kFaceBottom = 49;  // rows 50..59 stay background: the volume button covers them under stop

// The column's shade at screen row y, and its rim line at the left.
std::uint16_t shade(int y)
{
    // t runs from 0 at the top row to 255 at row 479, so the blend comes close to the bottom
    // colour. Row 240 gives t = 128 and the halfway colour 16, 19, 28.
    const int t = std::clamp(y, 0, kScreenHeight - 1) * 256 / kScreenHeight;
    auto mix = [t](int top, int bottom) { return (top * (256 - t) + bottom * t) / 256; };
    return rgb(mix(24, 8), mix(28, 10), mix(40, 16));
}

using Pixels = std::vector<std::uint16_t>;
// pic_infos points into these pixel buffers. Whoever resizes one must fill its entry again, as
// InitVideoCtlPic does straight after make_bitmaps.
std::array<Pixels, VIDEO_PIC_COUNT> m_bitmaps;
std::array<VideoPicInfo, VIDEO_PIC_COUNT> pic_infos{};

// Holds a reference to a buffer in m_bitmaps, not pixels of its own. Drawing on a copy or a
// temporary, as in button(...).rect(...), therefore lands in the lasting bitmap.
struct Canvas {
    Pixels& px;
    int rows;
    void put(int x, int y, std::uint16_t c)
    {
        // Pixels outside the bitmap are dropped, so shapes may reach over an edge without writing
        // past the buffer.
        if (x >= 0 && x < VIDEO_PIC_WIDTH && y >= 0 && y < rows)
            px[static_cast<std::size_t>(y * VIDEO_PIC_WIDTH + x)] = c;
    }
    void rect(int x, int y, int w, int h, std::uint16_t c)
    {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) put(i, j, c);
    }
    // A triangle pointing right (dir 1) or left (dir -1), its tip at x.
    void triangle(int tipX, int cy, int half, int dir, std::uint16_t c)
    {
        // Walks from the tip to the base, the height growing by two rows every second column. With
        // half = 11 that is 23 columns, the last one 23 rows high; the play sign with its tip at
        // 40 covers columns 18 to 40.
        for (int d = 0; d <= 2 * half; ++d) {
            const int x = tipX - dir * d;
            const int span = d / 2;
            for (int y = cy - span; y <= cy + span; ++y) put(x, y, c);
        }
    }
};

// The column's background from screen row y on, `rows` high.
Canvas background(int index, int y, int rows)
{
    Pixels& px = m_bitmaps[static_cast<std::size_t>(index)];
    px.assign(static_cast<std::size_t>(VIDEO_PIC_WIDTH * rows), 0);
    Canvas c{px, rows};
    // The shade is taken at the screen row, not the bitmap row, so a button blends into the column
    // picture it is drawn over.
    for (int row = 0; row < rows; ++row) {
        c.rect(0, row, VIDEO_PIC_WIDTH, 1, shade(y + row));
        c.put(0, row, kRim);
    }
    return c;
}

// A button with cut corners and a rim on the column's background.
Canvas button(int index, bool on, int y)
{
    Canvas c = background(index, y, 60);
    constexpr int left = 5, right = 54, cut = 5;
    for (int row = kFaceTop; row <= kFaceBottom; ++row)
        for (int x = left; x <= right; ++x) {
            // dx and dy are the distances to the nearest side and edge. A sum below 5 is the cut
            // corner and stays background, a sum of exactly 5 is the slanted rim: at the top left
            // (7, 5) gives 2 + 3 and is rim, (8, 5) gives 3 + 3 and is face.
            const int dx = std::min(x - left, right - x), dy = std::min(row - kFaceTop, kFaceBottom - row);
            if (dx + dy < cut) continue;
            const bool rim = dx == 0 || dy == 0 || dx + dy == cut;
            c.put(x, row, rim ? kRim : (on ? kFaceOn : kFaceOff));
        }
    return c;
}

void make_bitmaps()
{
    constexpr int kMid = (kFaceTop + kFaceBottom) / 2;  // the face's middle row
    background(0, 0, kScreenHeight);
    // Each of these buttons has a dim and a lit picture: 1 and 2 stop, 3 and 4 play, 6 and 7
    // backward, 8 and 9 forward. The screen row passed to button must agree with kPicPlaces,
    // otherwise the shading shows a seam.
    for (bool on : {false, true}) {
        const std::uint16_t ink = on ? kInkOn : kInkOff;
        button(on ? 2 : 1, on, 370).rect(20, kMid - 10, 20, 20, ink);  // stop: a square
        button(on ? 4 : 3, on, 210).triangle(40, kMid, 11, 1, ink);     // play
        Canvas back = button(on ? 7 : 6, on, 135);                       // backward: two left triangles
        back.triangle(16, kMid, 9, -1, ink);
        back.triangle(30, kMid, 9, -1, ink);
        Canvas fwd = button(on ? 9 : 8, on, 290);  // forward
        fwd.triangle(44, kMid, 9, 1, ink);
        fwd.triangle(30, kMid, 9, 1, ink);
    }
    Canvas pause = button(5, true, 210);
    pause.rect(20, kMid - 12, 7, 24, kInkOn);
    pause.rect(33, kMid - 12, 7, 24, kInkOn);
    for (int level = 0; level <= 3; ++level) {  // 10..13: a speaker and level bars
        Canvas v = button(10 + level, true, 420);
        v.rect(12, kMid - 5, 6, 10, kInkOn);
        // The speaker's cone: eight one-pixel columns growing from 10 to 24 rows around the
        // middle.
        for (int d = 0; d < 8; ++d) v.rect(18 + d, kMid - 5 - d, 1, 10 + 2 * d, kInkOn);
        // The bars are 6, 12 and 18 rows high and share one bottom line. Level 2 colours the first
        // two and leaves the third grey; level 0 leaves all three grey.
        for (int bar = 0; bar < 3; ++bar)
            v.rect(31 + 6 * bar, kMid + 8 - 6 * (bar + 1), 4, 6 * (bar + 1), bar < level ? kVolumeOn : kInkOff);
    }
    Canvas files = button(17, true, 60);  // file selection: a list
    for (int row = 0; row < 4; ++row) {
        files.rect(16, kMid - 12 + 7 * row, 4, 4, kInkOn);
        files.rect(23, kMid - 12 + 7 * row, 22, 4, kInkOn);
    }
}

// Height and screen row of each picture, by picture number. Numbers 14 to 16 have height 0 and no
// bitmap, so InitVideoCtlPic gives them an empty entry.
constexpr std::array<std::array<int, 2>, VIDEO_PIC_COUNT> kPicPlaces{{
    {480, 0}, {60, 370}, {60, 370}, {60, 210}, {60, 210}, {60, 210}, {60, 135}, {60, 135}, {60, 290},
    {60, 290}, {60, 420}, {60, 420}, {60, 420}, {60, 420}, {0, 0}, {0, 0}, {0, 0}, {60, 60}}};

// ---- listing ----
bool acceptable_video_name(std::string_view name)
{
    // A quote, backslash or control character could end or split the quoted loadfile command, and
    // a slash would lead into another folder. Names holding one are refused, not escaped.
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '"' || c == '\'' || c == '\\') return false;
    return true;
}

std::string read_listing(int medium)
{
    // A listing that cannot be opened reads as empty, the same as a medium without films. A longer
    // file is cut at kListingMaxBytes.
    std::string text;
    std::FILE* f = board::fopen(listing_of(medium), "rb");
    if (f == nullptr) return text;
    std::array<char, 4096> chunk{};
    std::size_t n = 0;
    while (text.size() < kListingMaxBytes && (n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0)
        text.append(chunk.data(), std::min(n, kListingMaxBytes - text.size()));
    std::fclose(f);
    return text;
}

bool is_utf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte tells the length: 0xC3 >> 5 is 6, so two bytes. A 0 marks a byte that
        // cannot start a character.
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        // The bytes that follow must start with the bits 10. The GB2312 pair D6 D0 fails here: D6
        // announces two bytes, but D0 >> 6 is 3, so row_of converts the name.
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n;
    }
    return true;
}

// A row wider than its list column would go on over a second line and put
// the highlight beside the wrong file: it is cut at a character to end in
// "..." within the column.
std::string fit_row(const std::string& row)
{
    constexpr int kRowWidth = VIDEO_LIST_COLUMN - 10;  // the highlight reaches 5 pixels each side
    const AreaFont font{2, 6};
    TextSize size{};
    Get_StrLineXYLen(row.c_str(), font, &size);
    if (size.width <= kRowWidth) return row;
    std::string head = row;
    // row_of may already have ended the text in "...". Those dots come off first, otherwise a
    // second cut could leave dots in the middle of the row.
    if (head.size() >= 3 && head.compare(head.size() - 3, 3, "...") == 0) head.resize(head.size() - 3);
    TextSize dots{};
    Get_StrLineXYLen("...", font, &dots);
    head.resize(Get_StrHeadFitWidth(head.c_str(), font, kRowWidth - dots.width, &size));
    return head + "...";
}

// The row text of a full path: without its folder, cut to the row width.
std::string row_of(const std::string& path, int medium)
{
    std::string name = path;
    const std::string dir = dir_of(medium);
    // The cut counts the folder, as the list shows it.
    if (name.size() > VIDEO_ROW_CHARS) name = name.substr(0, VIDEO_ROW_CHARS - 3) + "...";
    if (name.compare(0, dir.size(), dir) == 0) name.erase(0, dir.size());
    // A name that is not UTF-8 is taken as GB2312, the media's other encoding.
    std::array<char, 4 * VIDEO_NAME_SIZE> utf8{};
    // If the conversion fails or yields nothing, the name stays as it was, so the file keeps its
    // row and the rows stay in step with m_names.
    if (!is_utf8(name) && g2u8(name.c_str(), name.size(), utf8.data(), utf8.size()) >= 0 && utf8[0] != '\0')
        name = utf8.data();
    return fit_row(name) + "\n";
}

// ---- player pipe ----
// One command line into the player's pipe, followed by an empty line. A pipe
// nobody reads fails at once instead of waiting.
int send_command(const std::string& text)
{
    // Only into the pipe: a plain file of that name would take the commands
    // and stand where the pipe must be made.
    std::error_code ec;
    // Checked before each command: an output redirected to a missing pipe would create a plain
    // file there.
    if (text.empty() || !std::filesystem::is_fifo(board::path(VIDEO_FIFO), ec)) return -1;
    // Nobody reads the pipe (the player is not up yet, or gone): nothing to say.
    const int probe = board::open(VIDEO_FIFO, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // Opening a pipe for writing without waiting fails when no reader has it open. Without this
    // probe the redirected echo could hang in its own open until a player came up.
    if (probe < 0) return -1;
    ::close(probe);
    // echo adds a newline of its own, so the one appended here makes the empty line after the
    // command. The result is echo's exit status, 0 when it was written.
    return Process_Run({"echo", text + "\n"}, ProcessOutput{VIDEO_FIFO});
}

// The loader retries while the player has not opened its pipe yet.
int send_command_patiently(const std::string& text)
{
    for (int attempt = 0; attempt < kLoadTries; ++attempt) {
        if (send_command(text) == 0) return 0;
        // Looked at after each failed try, so a stop request ends the loader after about one 50 ms
        // step instead of the full 5 s.
        if (Pth_StopRequested() || flag_player_stop.load() != 0) return -1;
        USleep(50000);
    }
    return -1;
}

void draw_playing_controls()
{
    // Picture 0 is the whole column and has to come first, since it would paint over the buttons.
    for (int pic : {0, 2, 7, 9, 5, 17}) DrawVideoCtlPic(pic);
    const int volume = std::clamp(Dso_GetVideoPlayVoice(), 0, 3);
    video_play_change_voice(volume, 0);
    // Drawn after the stop button on purpose: stop fills rows 370 to 429 and the volume button
    // starts at row 420, so in the other order stop's background would wipe its top ten rows.
    DrawVideoCtlPic(10 + volume);
}

// After the lists were rebuilt the focus stands on the selected file again;
// a file that is gone gives way to the medium's first one.
void focus_selected_file()
{
    const int medium = medium_of(video_play_path_id.load());
    {
        // The lock is confined to this block because init_video_file_name below takes m_lock
        // itself, and a std::mutex must not be locked twice by one thread.
        std::lock_guard g(m_lock);
        const std::vector<std::string>& names = m_names[index_of(medium)];
        const auto it = std::find(names.begin(), names.end(), video_file_name_sel);
        if (it != names.end()) {
            const auto index = static_cast<int>(it - names.begin());
            FileListWin& w = m_VideoPlay[index_of(medium)];
            // Page and focus both count from 1: index 0 is page 1, row 1, and index
            // VIDEO_ROWS_PER_PAGE is page 2, row 1. video_play_select_file turns them back into an
            // index.
            w.curPage = index / VIDEO_ROWS_PER_PAGE + 1;
            w.focus = index % VIDEO_ROWS_PER_PAGE + 1;
            w.pageText = Video_PageText(names, w.curPage);
            return;
        }
    }
    init_video_file_name();
}

}  // namespace

// ---- control bitmaps ----

void InitVideoCtlPic()
{
    make_bitmaps();
    for (int i = 0; i < VIDEO_PIC_COUNT; ++i) {
        const auto index = static_cast<std::size_t>(i);
        const auto [rows, y] = kPicPlaces[index];
        if (rows == 0 || m_bitmaps[index].empty()) {
            pic_infos[index] = VideoPicInfo{};
            continue;
        }
        pic_infos[index] = VideoPicInfo{m_bitmaps[index].data(), VIDEO_PIC_WIDTH * 2, rows, VIDEO_PIC_X, y};
    }
}

VideoPicInfo Video_GetPicInfo(int index)
{
    // An unknown number gives an entry with a null bitmap, which DrawVideoCtlPic skips.
    if (index < 0 || index >= VIDEO_PIC_COUNT) return {};
    return pic_infos[static_cast<std::size_t>(index)];
}

void DrawVideoCtlPic(int index)
{
    const VideoPicInfo pic = Video_GetPicInfo(index);
    if (pic.bitmap == nullptr) return;
    std::uint8_t* fb = Dev_GetFBBuff();
    // The bitmaps are RGB565 and the offsets below count two bytes per pixel, so in another colour
    // depth nothing is drawn.
    if (fb == nullptr || Dev_GetFBBitsPerPixel() != 16) return;
    for (int row = 0; row < pic.rows; ++row) {
        const int y = pic.y + row;
        if (y < 0 || y >= kScreenHeight) break;
        std::memcpy(fb + 2 * (kScreenWidth * y + pic.x), pic.bitmap + row * VIDEO_PIC_WIDTH,
                    static_cast<std::size_t>(pic.bytesPerRow));
    }
    WaveArea_NoteScreenWritten();  // the wave area's next pass copies whole rows
}

// ---- file lists ----

std::vector<std::string> Video_ParseListing(std::string_view listing, int medium)
{
    std::vector<std::string> names;
    const std::string_view dir = dir_of(medium);
    while (!listing.empty() && names.size() < static_cast<std::size_t>(VIDEO_FILE_MAX)) {
        const std::size_t end = listing.find('\n');
        std::string_view line = listing.substr(0, end);
        // The last line may lack its newline; then the rest is consumed whole. Adding 1 to npos
        // would wrap to 0 and the loop would never advance.
        listing.remove_prefix(end == std::string_view::npos ? listing.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A name that does not fit its buffer whole is left out: cut, it
        // would name another file.
        if (line.size() >= VIDEO_NAME_SIZE || line.size() <= dir.size()) continue;
        // Only files directly in the medium's folder pass, since acceptable_video_name refuses a
        // further slash. This also drops other text that ls may print.
        if (line.substr(0, dir.size()) != dir || !acceptable_video_name(line.substr(dir.size()))) continue;
        names.emplace_back(line);
    }
    return names;
}

std::string Video_PageText(std::span<const std::string> names, int page)
{
    std::string text;
    // Pages count from 1. A page below that or past the last name gives an empty text.
    if (page < 1) return text;
    const std::size_t first = static_cast<std::size_t>(page - 1) * VIDEO_ROWS_PER_PAGE;
    for (std::size_t i = first; i < names.size() && i < first + VIDEO_ROWS_PER_PAGE; ++i) {
        const std::string& n = names[i];
        const int medium = n.compare(0, std::strlen(VIDEO_USB_DIR), VIDEO_USB_DIR) == 0 ? VIDEO_MEDIUM_USB : VIDEO_MEDIUM_SD;
        text += row_of(n, medium);
    }
    return text;
}

void init_video_play_param()
{
    std::lock_guard g(m_lock);
    m_VideoPlay[index_of(video_play_path_id.load())] = fresh_list();
}

void update_video_play_files()
{
    // Both old listings are deleted before ls runs, so names from an earlier run cannot be read
    // again if no new listing gets written.
    const int medium = medium_of(video_play_path_id.load());
    for (const char* listing : {VIDEO_LIST_USB, VIDEO_LIST_SD})
        if (CheckFileIsExist(listing)) DeleteFile(listing);
    // The patterns are the firmware's own; the names come back as lines of the
    // listing file and reach the player only as one quoted argument.
    const std::string d = dir_of(medium);
    std::string line = "ls";
    // The patterns carry the folder, so ls prints full paths, which is what Video_ParseListing
    // expects. They must stay unquoted for the shell to expand them.
    for (const char* ext : {".mpg", ".avi", ".flv", ".mp3", ".vob", ".wmv", ".swf", ".mp4"}) line += " " + d + "*" + ext;
    line += std::string(" > ") + listing_of(medium);
    // The status is not used: ls also reports failure when just one of the patterns matches
    // nothing, while the listing still holds the other files.
    Process_RunLine(line);
    std::vector<std::string> names = Video_ParseListing(read_listing(medium), medium);
    std::lock_guard g(m_lock);
    FileListWin& w = m_VideoPlay[index_of(medium)];
    w.fileCnt = static_cast<int>(names.size());
    // Rounds up, so one file more than a full page gives 2 pages. An empty medium still has 1
    // page, which keeps the clamp below in a valid range.
    w.pageCnt = std::max(1, w.fileCnt / VIDEO_ROWS_PER_PAGE + (w.fileCnt % VIDEO_ROWS_PER_PAGE != 0 ? 1 : 0));
    w.curPage = std::clamp(w.curPage, 1, w.pageCnt);
    m_names[index_of(medium)] = std::move(names);
}

int video_play_creat_file_page()
{
    const int medium = medium_of(video_play_path_id.load());
    std::lock_guard g(m_lock);
    FileListWin& w = m_VideoPlay[index_of(medium)];
    const std::vector<std::string>& names = m_names[index_of(medium)];
    w.pageText = Video_PageText(names, w.curPage);
    // Tells whether the listing file exists, not whether it named a film.
    return CheckFileIsExist(listing_of(medium)) ? 1 : 0;
}

void dovideo_play_show_files()
{
    // The order matters: the reset comes first because the update clamps the page of the list it
    // finds, and the page text needs both the new names and that page.
    init_video_play_param();
    update_video_play_files();
    video_play_creat_file_page();
}

void video_play_show_files()
{
    const int shown = video_play_path_id.load();
    for (int medium : {VIDEO_MEDIUM_SD, VIDEO_MEDIUM_USB}) {
        // The helpers work on the current medium, so it is switched for each pass. It must be put
        // back before focus_selected_file, which looks for the selection on the medium being
        // shown.
        video_play_path_id = medium;
        dovideo_play_show_files();
    }
    video_play_path_id = shown;
    focus_selected_file();
    Show_VideoFileWin();
}

void video_play_select_file(int direction)
{
    const int medium = medium_of(video_play_path_id.load());
    {
        std::lock_guard g(m_lock);
        FileListWin& w = m_VideoPlay[index_of(medium)];
        const int count = static_cast<int>(m_names[index_of(medium)].size());
        if (count == 0) return;
        // The last page may be partly filled: it holds what remains after the pages before it.
        const int rowsHere = std::min(VIDEO_ROWS_PER_PAGE, count - (w.curPage - 1) * VIDEO_ROWS_PER_PAGE);
        if (w.pageCnt <= 1) {
            // With a single page the focus stops at the first and last row; wrapping round happens
            // only with several pages.
            w.focus = direction == 0 ? std::min(w.focus + 1, std::min(VIDEO_ROWS_PER_PAGE, count))
                                     : std::max(w.focus - 1, 1);
        } else if (direction == 0) {
            // Direction 0 moves down. Past the last filled row it goes to row 1 of the next page,
            // and from the last page back to page 1.
            if (++w.focus > rowsHere) {
                w.focus = 1;
                w.curPage = w.curPage >= w.pageCnt ? 1 : w.curPage + 1;
            }
        } else if (w.focus > 1) {
            --w.focus;
        } else if (w.curPage > 1) {
            // Going up from row 1 lands on the first row of the page before, not its last. On page
            // 1 the focus stays where it is.
            --w.curPage;
            w.focus = 1;
        }
    }
    // Runs after the block above has released m_lock, since it takes the lock itself.
    video_play_creat_file_page();
    Show_VideoFileWin();
    std::lock_guard g(m_lock);
    const FileListWin& w = m_VideoPlay[index_of(medium)];
    const std::vector<std::string>& names = m_names[index_of(medium)];
    // The lock was released in between and the names may have been replaced, so the index is
    // checked again; outside the list the old selection stays.
    const long index = static_cast<long>(w.curPage - 1) * VIDEO_ROWS_PER_PAGE + w.focus - 1;
    if (index >= 0 && index < static_cast<long>(names.size())) video_file_name_sel = names[static_cast<std::size_t>(index)];
}

void init_video_file_name()
{
    std::lock_guard g(m_lock);
    const std::vector<std::string>& names = m_names[index_of(video_play_path_id.load())];
    video_file_name_sel = names.empty() ? std::string() : names.front();
}

int doVideoFileOperate(int operation)
{
    enable_force_show_msg();
    e_show.msg.createMsgShowArea(MSG_PLEASE_WAIT, 1);
    const std::string file = Video_GetSelectedFile();
    const bool exists = !file.empty() && CheckFileIsExist(file.c_str()) == 1;
    // Stays -1 when no command runs: the file is gone, the target medium is missing or the
    // operation is unknown. That shows the failure message and returns 0, as a failed command
    // does.
    int status = -1;
    switch (operation) {
    case 0:
        if (exists && Search_SdCard() == 1) status = Process_Run({"cp", file, VIDEO_SD_DIR});
        break;
    case 1:
        // The copy goes to the USB disk: that is the medium that must be there.
        if (exists && Search_Udisk() == 1) status = Process_Run({"cp", file, VIDEO_USB_DIR});
        break;
    case 2:
        if (exists) status = Process_Run({"rm", "-rf", file});
        break;
    default: break;
    }
    if (status >= 0) USleep(500);
    // Reads both media again so that a copy appears and a deleted file vanishes. After a delete
    // the selection falls back to the first file of the shown medium.
    video_play_show_files();
    e_show.msg.createMsgShowArea(status == 0 ? MSG_DONE : MSG_FAILED, 1);
    USleep(1000000);
    disable_force_show_msg();
    return status == 0 ? 1 : 0;
}

FileListWin* GetVideoFileParam() { return Video_GetFileList(video_play_path_id.load()); }
FileListWin* Video_GetFileList(int medium) { return &m_VideoPlay[index_of(medium)]; }

std::vector<std::string> Video_GetFileNames(int medium)
{
    std::lock_guard g(m_lock);
    // Returns a copy made under the lock, so the caller can go through it while the lists are
    // being rebuilt.
    return m_names[index_of(medium)];
}

void set_video_play_id(int medium) { video_play_path_id = medium_of(medium); }
int get_video_play_id() { return video_play_path_id.load(); }
void set_real_video_play_id(int medium) { video_real_play_path_id = medium_of(medium); }
int get_real_video_play_id() { return video_real_play_path_id.load(); }
void set_is_sel_file() { is_sel_file = 1; }
void clr_is_sel_file() { is_sel_file = 0; }
int CheckIsSelFile() { return is_sel_file.load() == 1 ? 1 : 0; }
int CheckIsVideoStop() { return flag_video_stop.load() == 1 ? 1 : 0; }
int CheckIsVideoPause() { return flag_video_pause.load() == 1 ? 1 : 0; }

void set_video_file_path(const char* path)
{
    std::lock_guard g(m_lock);
    video_ab_path.assign(path != nullptr ? path : "");
    if (video_ab_path.size() >= VIDEO_NAME_SIZE) video_ab_path.clear();
}

std::string Video_GetSelectedFile()
{
    std::lock_guard g(m_lock);
    return video_file_name_sel;
}

// ---- player commands ----

std::string Video_LoadCommand(const char* path)
{
    // An empty result means the path was refused, while an empty path yields a real command that
    // loads nothing. Callers have to keep the two apart.
    if (path == nullptr) return {};
    std::string_view p = path;
    if (p.empty()) return "loadfile \"\"";  // an empty load: the player holds no file
    if (p.size() >= VIDEO_NAME_SIZE || p.front() != '/') return {};
    // The split is at the last slash, so a file in a subfolder has a longer folder part and fails
    // the comparison with the two media folders.
    const std::size_t slash = p.rfind('/');
    const std::string_view dir = p.substr(0, slash + 1);
    if ((dir != VIDEO_SD_DIR && dir != VIDEO_USB_DIR) || !acceptable_video_name(p.substr(slash + 1))) return {};
    // The player's working directory is the root: the path without its first slash.
    return "loadfile \"" + std::string(p.substr(1)) + "\"";
}

int video_play_change_file(const char* path)
{
    const std::string command = Video_LoadCommand(path);
    if (command.empty()) return -1;
    const int r = send_command(command);
    USleep(50);
    return r;
}

void pause_video_play() { send_command("pause"); }

void pause_video_play_after_aframe()
{
    pause_video_play();
    flag_video_pause = 1;
}

void video_play_change_process(int count, int direction)
{
    // A seek would set a paused player going again while the flag still said paused, so it is
    // dropped.
    if (flag_video_pause.load() == 1) return;
    // Each command moves ten seconds; a count of 3 moves 30.
    for (int i = 0; i < count; ++i) send_command(direction == 1 ? "seek +10" : "seek -10");
}

void stop_video_play()
{
    pause_video_play_after_aframe();
    // The empty load takes the film away but leaves the player running idle, so Video_Resume only
    // has to load the selected file again, from its beginning.
    video_play_change_file("");
    flag_video_stop = 1;
}

void RePlayVideo()
{
    const std::string file = Video_GetSelectedFile();
    video_play_change_file(file.c_str());
}

void Video_Resume()
{
    RePlayVideo();
    flag_video_stop = 0;
    flag_video_pause = 0;
}

void Video_TogglePause()
{
    pause_video_play();
    // mplayer's pause command is a toggle and nothing is read back from the player, so this flag
    // has to flip along with each command.
    flag_video_pause = flag_video_pause.load() == 1 ? 0 : 1;
}

void terminal_video_play()
{
    send_command("quit");
    send_command("quit");
}

void TermVideoPlay()
{
    terminal_video_play();
    // The player thread waits 200 ms after mplayer has ended before it looks at this flag, which
    // leaves time to set it after the quit commands. It is set only while the thread runs, since
    // the thread's exit clears it.
    if (m_playerRunning.load() != 0) flag_player_stop = 1;
}

int GetPlayerStopFlag() { return flag_player_stop.load() != 0 && m_playerRunning.load() != 0 ? 1 : 0; }

void Video_EndPlayer()
{
    // Gives the thread up to 5 s, in 10 ms steps, to end by itself after TermVideoPlay. Without a
    // stop request the loop is passed at once.
    for (int waited = 0; GetPlayerStopFlag() != 0 && waited < kPlayerQuitWaitMs; waited += 10) USleep(10000);
    PthRecord* record = Pth_GetRecord();
    const pthread_t thread = Pth_LoadHandle(record->videoThread);
    if (thread != 0) {
        // The thread sits in Process_Run as long as mplayer lives. If the join times out, the
        // child processes are stopped, which lets that call return, and the join is tried again.
        if (Pth_StopAndJoin(thread, kPlayerQuitWaitMs) == ETIMEDOUT) {
            // The player did not take its quit command.
            Process_StopAll();
            Pth_StopAndJoin(thread, kPlayerQuitWaitMs);
        }
        // A zero handle means no thread, so a second call does not join the same one twice.
        Pth_StoreHandle(record->videoThread, 0);
    }
    flag_player_stop = 0;
}

void Video_FollowFrameBuffer()
{
    // The drawing module and the menu keep the screen's address.
    e_show.fbAddr = Dev_GetFBBuff();
    Init_MenuShowEventParam();
}

void video_play_change_voice(int level, int)
{
    const int l = std::clamp(level, 0, 3);
    // Levels 0 to 3 give 0, 35, 70 and 78 percent.
    const int percent = l == 0 ? 0 : (l <= 2 ? 35 * l : 26 * l);
    Process_Run({"/sbin/amixer", "set", "Master", std::to_string(percent) + "%"});
}

// ---- playback ----

int start_video_play()
{
    const int r = dev_lcd_change_bpp(1);
    if (r != 0) return r;
    // Follows the colour depth change, so that the drawing code takes up the screen address valid
    // after it.
    Video_FollowFrameBuffer();
    USleep(100);
    // A stop request left over from an earlier run would make play_video return -1 at once and end
    // the new thread.
    flag_player_stop = 0;
    flag_video_stop = 0;
    flag_video_pause = 0;
    // An existing pipe stays; mkfifo then only complains.
    Process_Run({"mkfifo", VIDEO_FIFO});
    return 0;
}

int PlaySelectVideo()
{
    // Returns 0 when the keys do not belong to the video screen, the error of the depth change, or
    // 1 once the film was asked for.
    if (CheckKeyBoardBelongToVideo() == 0) return 0;
    const int r = dev_lcd_change_bpp(1);
    if (r != 0) return r;
    Video_FollowFrameBuffer();
    draw_playing_controls();
    flag_video_pause = 0;
    flag_video_stop = 0;
    RePlayVideo();
    clr_is_sel_file();
    Process_Run({"rm", VIDEO_LIST_USB});
    return 1;
}

int play_video(const char* path)
{
    // Checked before each start, so a stop that arrives between two players prevents the next one.
    if (flag_player_stop.load() != 0 || Pth_StopRequested()) return -1;
    // With -slave the player takes commands from the pipe, and with -idle it stays up when it has
    // no film, which is what lets stop_video_play unload one.
    std::vector<std::string> argv{"mplayer", "-input", std::string("file=") + VIDEO_FIFO, "-slave", "-idle", "-ac",
                                  "mad", "-vc", "ffmpeg12,mpeg12", "-framedrop", "-autosync", "30", "-noslices",
                                  "-really-quiet", "-shuffle"};
    // An empty load command is 11 characters long and a refused path gives 0, so only a path that
    // passed the checks of Video_LoadCommand is longer and becomes an argument.
    if (path != nullptr && Video_LoadCommand(path).size() > std::strlen("loadfile \"\"")) argv.emplace_back(path);
    ProcessOutput out;
    out.time_limit_s = kPlayerTimeLimitSeconds;
    // Blocks until the player ends, so commands have to come from other threads.
    const int status = Process_Run(argv, out);
    // A player that cannot start would be restarted for ever: the thread ends.
    if (status == 126 || status == 127 || status < 0) return -1;
    return 0;
}

void* pth_play_video(void*)
{
    m_playerRunning = 1;
    // The loader needs a thread of its own because this one is held in play_video while the player
    // runs. It is started once; later players get their film as an argument.
    CreatPthreadByDetached(pth_init_mplayer);
    for (;;) {
        // Read anew on each round, so a restarted player takes the file selected by then.
        const std::string file = Video_GetSelectedFile();
        if (play_video(file.c_str()) != 0) break;
        // A player that ended at once is started again after a pause.
        USleep(200000);
    }
    flag_player_stop = 0;
    m_playerRunning = 0;
    return nullptr;
}

void* pth_init_mplayer(void*)
{
    if (flag_video_stop.load() != 0) return nullptr;
    const std::string file = Video_GetSelectedFile();
    // A file that has gone, or no selection, becomes an empty load, so the player comes up idle.
    const bool there = !file.empty() && CheckFileIsExist(file.c_str()) == 1;
    send_command_patiently(Video_LoadCommand(there ? file.c_str() : ""));
    return nullptr;
}

int Video_PlayerRunning() { return m_playerRunning.load(); }
