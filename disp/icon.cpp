/*
 * Maps each icon file read-only into a numbered slot and draws palette pixels straight out of that
 * mapping. A slot is a pair of entries, the mapping that owns the memory and the icon that points
 * into it, and both change together under the drawing lock. Loading checks a file fully before it
 * touches the slot, so the drawers can rely on the stored width and height. Drawing and size
 * queries look the slot up under the same lock, and an empty slot simply draws nothing and
 * measures 0 x 0.
 */
#include "disp/icon.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "board/board_root.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "opt/module_table.h"

// The position in this table is the icon number, so the order must follow IconId: entry 46 is the
// inverted-off icon of channel 2, far from its channel 1 partner at 12. Inserting a name in the
// middle would shift every later icon.
const std::array<const char*, ICON_COUNT> m_apucIconFiles = {
    nullptr,
    "icon/Ch1CouplingDc.ico",
    "icon/Ch1CouplingAc.ico",
    "icon/Ch1CouplingGnd.ico",
    "icon/Ch2CouplingDc.ico",
    "icon/Ch2CouplingAc.ico",
    "icon/Ch2CouplingGnd.ico",
    "icon/Ch1_20MHzLimitOn.ico",
    "icon/Ch2_20MHzLimitOn.ico",
    "icon/Ch20MHzLimitOff.ico",
    "icon/Ch1InvertedOn.ico",
    "icon/Ch2InvertedOn.ico",
    "icon/Ch1Invertedoff.ico",
    "icon/HoriMainOn.ico",
    "icon/HoriMainOff.ico",
    "icon/HoriWndOn.ico",
    "icon/HoriWndOff.ico",
    "icon/DispTypeVector.ico",
    "icon/DispTypeDots.ico",
    "icon/DispFormatYT.ico",
    "icon/DispFormatXY.ico",
    "icon/DispContrastPos.ico",
    "icon/TrgEdgeSlopeRising.ico",
    "icon/TrgEdgeSlopeFalling.ico",
    "icon/TrgPulsePolarityPositive.ico",
    "icon/TrgPulsePolarityNegative.ico",
    "icon/TrgVideoSyncLine.ico",
    "icon/TrgVideoSyncField.ico",
    "icon/AutosetSquareMulti.ico",
    "icon/AutosetSquareSignle.ico",
    "icon/AutosetSquareRising.ico",
    "icon/AutosetSquareFalling.ico",
    "icon/AutosinMulti.ico",
    "icon/AutosinSignle.ico",
    "icon/AcqSample.ico",
    "icon/AcqPeak.ico",
    "icon/AcqAverage.ico",
    "icon/DispPersistOn.ico",
    "icon/DispPersistOff.ico",
    "icon/MeasureViewArrow.ico",
    "icon/AcqReady.ico",
    "icon/AcqTriggered.ico",
    "icon/AcqStopped.ico",
    "icon/AcqArmed.ico",
    "icon/AcqScan.ico",
    "icon/AcqAuto.ico",
    "icon/Ch2Invertedoff.ico",
    "icon/KeylockOn.ico",
    "icon/KeylockOff.ico",
    "icon/UDiskReady.ico",
    "icon/UDiskOff.ico",
    "icon/HostPcConnected.ico",
    "icon/HostPcDisconnected.ico",
    "icon/DataAll.ico",
    "icon/DataWnd1.ico",
    "icon/VertCh1.ico",
    "icon/VertCh1Outofrange.ico",
    "icon/VertCh2.ico",
    "icon/VertCh2Outofrange.ico",
    "icon/VertRefA.ico",
    "icon/VertRefAOutofrange.ico",
    "icon/VertRefb.ico",
    "icon/VertRefbOutofrange.ico",
    "icon/VertMath.ico",
    "icon/VertMathOutofrange.ico",
    "icon/CH1_VertTrg.ico",
    "icon/CH2_VertTrg.ico",
    "icon/VertS.ico",
    "icon/VertE.ico",
    "icon/HoriS.ico",
    "icon/HoirE.ico",
    "icon/UpOn.ico",
    "icon/DownOn.ico",
    "icon/SmoothBlock.ico",
    "icon/SmoothBlockShow.ico",
    "icon/Close.ico",
    "icon/DispContrastProgress.ico",
    "icon/DataWnd2.ico",
    "icon/DataAll_1.ico",
    "icon/WinV1.ico",
    "icon/WinV2.ico",
    "icon/SingleSeq.ico",
    "icon/MarkArrow.ico",
    "icon/WinACenterPos.ico",
    "icon/WinATime.ico",
    "icon/WinaTrigTimeOut.ico",
    "icon/MarkForward.ico",
    "icon/MarkBackwrad.ico",
    "icon/WinZoom.ico",
    "icon/StatTrigTime.ico",
    "icon/WinCtrl.ico",
    "icon/frr.ico",
    "icon/frf.ico",
    "icon/ffr.ico",
    "icon/fff.ico",
    "icon/lrr.ico",
    "icon/lrf.ico",
    "icon/lfr.ico",
    "icon/lff.ico",
};

namespace {

// One file mapping, kept so it is released with the size it was made with.
struct IconMapping {
    // mmap reports failure with MAP_FAILED, not null, so the same value marks a slot that has
    // nothing to unmap.
    void* base = MAP_FAILED;
    std::size_t size = 0;
};

// The pixel pointers here point into the mappings held by m_mappings, so an entry must be reset
// whenever its mapping is released.
std::array<SysIcon, ICON_COUNT> m_sysIcons{};
std::array<IconMapping, ICON_COUNT> m_mappings{};

bool valid_id(int id)
{
    return id > 0 && id < ICON_COUNT;
}

// The caller holds the drawing lock and passes a valid number. A slot that was never mapped is
// just reset, so a repeated call does no harm.
void unmap_slot(int id)
{
    IconMapping& m = m_mappings[static_cast<std::size_t>(id)];
    if (m.base != MAP_FAILED) munmap(m.base, m.size);
    m = IconMapping{};
    m_sysIcons[static_cast<std::size_t>(id)] = SysIcon{};
}

// Built byte by byte, so neither the host's byte order nor alignment matters: 20 03 00 00 (hex)
// gives 800.
std::uint32_t read_u32_le(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// The slot's icon, or the empty one for any number outside 1..98.
SysIcon icon_of(int id)
{
    // The result is a copy, but its pixels still lie in the mapping: callers keep the lock until
    // they have finished with them.
    return valid_id(id) ? m_sysIcons[static_cast<std::size_t>(id)] : SysIcon{};
}

// The row step is the icon's full width even when fewer columns are drawn, and columns must not
// exceed that width. Nothing is clipped here, as the two dot helpers get positions outside the
// area too.
void draw_columns(const DispArea* area, int x, int y, const SysIcon& icon, int columns)
{
    for (int r = 0; r < icon.height; ++r) {
        const std::uint8_t* row = icon.pixels + static_cast<std::size_t>(r) * static_cast<std::size_t>(icon.width);
        for (int c = 0; c < columns; ++c) {
            if (row[c] == 255) continue;
            Draw_OneDot(XYPositionToShiftAddr(area, x + c, y + r), row[c]);
        }
    }
}

}  // namespace

int MapAllIcon(const char* path, int id)
{
    if (path == nullptr || !valid_id(id)) return -1;
    const int fd = board::open_file(path);  // a regular file, never a pipe to wait on
    if (fd < 0) return -1;
    struct stat st {};
    void* base = MAP_FAILED;
    std::size_t size = 0;
    // The size is tested before mapping because the header's 8 bytes are read without a further
    // check.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= static_cast<off_t>(ICON_HEADER_SIZE)) {
        size = static_cast<std::size_t>(st.st_size);
        base = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    }
    // A mapping outlives its descriptor, so the file can be closed at once whether or not mmap
    // succeeded.
    close(fd);
    if (base == MAP_FAILED) return -1;

    // The drawers trust the header, so the file must hold exactly what it says.
    const auto* bytes = static_cast<const std::uint8_t*>(base);
    const std::uint32_t width = read_u32_le(bytes);
    const std::uint32_t height = read_u32_le(bytes + 4);
    // A 16 x 10 icon must be exactly 16 * 10 + 8 = 168 bytes long.
    const bool fits = width > 0 && height > 0 && width <= ICON_MAX_WIDTH && height <= ICON_MAX_HEIGHT &&
                      std::uint64_t{width} * height + ICON_HEADER_SIZE == size;
    if (!fits) {
        munmap(base, size);
        return -1;
    }
    ShowDrawLock lock;  // no drawer reads the slot while it changes
    // The old mapping goes first, since overwriting its entry would lose the address and size
    // needed to release it.
    unmap_slot(id);
    m_mappings[static_cast<std::size_t>(id)] = IconMapping{base, size};
    m_sysIcons[static_cast<std::size_t>(id)] =
        SysIcon{static_cast<int>(width), static_cast<int>(height), bytes + ICON_HEADER_SIZE};
    return 0;
}

void Init_Icon()
{
    // Failures are ignored on purpose of the slot rule: a file that is refused leaves its slot
    // empty on a first run, or with its earlier icon on a later one.
    for (int id = 1; id < ICON_COUNT; ++id) MapAllIcon(m_apucIconFiles[static_cast<std::size_t>(id)], id);
    m_sysIcons[0] = SysIcon{};
}

void UnMapAllIcon()
{
    // One lock spans the whole sweep, so a drawer finds the icons either as they were or all gone,
    // not half released.
    ShowDrawLock lock;
    for (int id = 1; id < ICON_COUNT; ++id) unmap_slot(id);
}

void ReMapAll_Icon()
{
    Init_Icon();
}

void Draw_Icon(const DispArea* area, int x, int y, int id)
{
    ShowDrawLock lock;
    const SysIcon icon = icon_of(id);
    if (icon.pixels != nullptr) draw_columns(area, x, y, icon, icon.width);
}

void Draw_IconSelfDef(const DispArea* area, int x, int y, int id, int w)
{
    ShowDrawLock lock;
    const SysIcon icon = icon_of(id);
    // A w beyond the icon's width draws the whole icon; zero or less draws nothing.
    if (icon.pixels != nullptr && w > 0) draw_columns(area, x, y, icon, std::min(w, icon.width));
}

IconSize Icon_CopyPixels(int id, std::span<std::uint8_t> out)
{
    ShowDrawLock lock;
    const SysIcon icon = icon_of(id);
    if (icon.pixels == nullptr) return {};
    const std::size_t bytes = static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height);
    // Checked before the copy, so a 0 x 0 result means that out was left untouched.
    if (bytes > out.size()) return {};
    std::memcpy(out.data(), icon.pixels, bytes);
    return IconSize{icon.width, icon.height};
}

IconSize Get_IconXYLen(int id)
{
    ShowDrawLock lock;
    const SysIcon icon = icon_of(id);
    return IconSize{icon.width, icon.height};
}
