// Screen capture: the 800 x 480 frame buffer of palette indices written as an
// uncompressed 24-bit BMP through the capture palette, and on a USB disk also
// as a GIF made from it by the netpbm converters, both in a new folder.
#pragma once

#include <array>
#include <cstdint>

inline constexpr const char* CAPTURE_BMP_FILE = "/tmp/save_bmp.bmp";
inline constexpr const char* CAPTURE_PNM_FILE = "/tmp/save_bmp.pnm";
inline constexpr const char* CAPTURE_GIF_FILE = "/tmp/save_bmp.gif";
inline constexpr std::uint32_t CAPTURE_BMP_SIZE = 1152054;

// The 54 header bytes as they stand in the file.
void Init_BmpHead();
std::array<std::uint8_t, 54> Utility_BmpHeadBytes();

// "/tmp/save_bmp.bmp" from the frame buffer: 1 written, 0 not.
int pixel_to_bmp();
// Flag 0: pixel_to_bmp's result; any other flag: 0 without capturing.
int prepare_wave_pic(int flag);
// The capture into a new folder on the USB disk: 0 done, -1 failed.
int Get_WavePic();
int Save_Wave2Usb();
// The folder number of the newest capture (1..200, 0 before the first).
int Utility_GetSaveCnt();
