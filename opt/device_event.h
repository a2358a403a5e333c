// The device layer: the only code that opens the board's character devices.
// It owns one descriptor per device, the FPGA register window and the LCD
// frame-buffer mappings, and hides the differences between the two kernels
// ("2.6.13", the older one, and "2.6.30.4", the newer one). Every device is
// reached through the facade in board/devices.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/devices.h"
#include "opt/module_table.h"

// Sizes the callers rely on.
inline constexpr std::size_t LCD_WIDTH = 800;
inline constexpr std::size_t LCD_HEIGHT = 480;
inline constexpr std::size_t LCD_FB_SIZE_8BPP = LCD_WIDTH * LCD_HEIGHT;       // 384000
inline constexpr std::size_t LCD_FB_SIZE_16BPP = LCD_WIDTH * LCD_HEIGHT * 2;  // 768000
inline constexpr std::size_t USBD_RECV_BUF_SIZE = 10240;
// The FPGA window is mapped as 255 bytes: 16-bit registers 0..127.
inline constexpr std::size_t FPGA_WINDOW_BYTES = 255;
inline constexpr int FPGA_WINDOW_REGS = 128;
// The EEPROM's bus address on the newer kernel.
inline constexpr std::uint16_t EEPROM_I2C_ADDR = 0x50;

// Device requests (the board drivers' own numbers and the standard ones).
inline constexpr unsigned long LCD_REQ_BEFORE_MAP = 0;   // older kernel
inline constexpr unsigned long LCD_REQ_AFTER_FILL = 1;   // older kernel
inline constexpr unsigned long FB_REQ_GET_VSCREENINFO = 0x4600;
inline constexpr unsigned long FB_REQ_PUT_VSCREENINFO = 0x4601;
inline constexpr unsigned long SPI_REQ_TRANSFER = 0x7301;
inline constexpr unsigned long USBD_REQ_ARM = 0x8E03;
inline constexpr unsigned long UART_REQ_OPEN = 0x6B14;
inline constexpr unsigned long UART_REQ_CLOSE = 0x6B15;
inline constexpr unsigned long I2C_REQ_RDWR = 0x0707;
inline constexpr unsigned long BUZZER_REQ = 0x6200;
inline constexpr unsigned long GPIO_REQ_OFF = 0x6900;
inline constexpr unsigned long GPIO_REQ_ON = 0x6901;
inline constexpr unsigned long RTC_REQ_SET_TIME = 0x4024700A;
inline constexpr unsigned long RTC_REQ_RD_TIME = 0x80247009;

// One message of a combined I2C transfer, in the kernel's layout.
struct I2cMessage {
    std::uint16_t addr;
    std::uint16_t flags;  // I2C_MSG_READ for a read
    std::uint16_t len;
    std::uint8_t* buf;
};
inline constexpr std::uint16_t I2C_MSG_READ = 0x0001;
struct I2cRdwrRequest {
    I2cMessage* msgs;
    std::uint32_t nmsgs;
};
static_assert(sizeof(I2cMessage) == 16 && offsetof(I2cMessage, len) == 4 && offsetof(I2cMessage, buf) == 8);
static_assert(sizeof(I2cRdwrRequest) == 16 && offsetof(I2cRdwrRequest, nmsgs) == 8);

// The record passed with the configuration-SPI transfer request.
struct SpiTransferRecord {
    const std::uint8_t* data;
    std::uint32_t len;
};

// The real-time clock's time record (the standard layout, 9 ints).
struct RtcTime {
    int tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_year, tm_wday, tm_yday, tm_isdst;
};
static_assert(sizeof(RtcTime) == 36);

// Slots 5 to 9: the FPGA window operations (the FPGA table keeps a pointer here).
struct DevFpgaOps {
    int (*open_fpga_device)() = nop;
    int (*close_fpga_device)() = nop;
    int (*init_fpga_device)() = nop;
    int (*read_fpga_device)(int reg, std::uint16_t* out) = nop;
    int (*write_fpga_device)(int reg, std::uint16_t value) = nop;
};

// Slots 33 to 36: the I2C operations (the EEPROM module keeps a pointer here).
struct DevI2cOps {
    int (*open_i2c_device)() = nop;
    int (*close_i2c_device)() = nop;
    int (*read_i2c)(std::uint8_t* buf, int addr) = nop;
    int (*write_i2c)(std::uint8_t byte, int addr) = nop;
};

struct DevEvent {
    int (*open_key_device)() = nop;                         // 0
    int (*close_key_device)() = nop;                        // 1
    int (*init_key_device)() = nop;                         // 2
    int (*get_key)() = nop;                                 // 3
    int (*set_keyboard_jitter_time)(int ms) = nop;          // 4
    DevFpgaOps fpga;                                        // 5-9
    int (*open_teminal_uart_device)() = nop;                // 10
    int (*close_teminal_uart_device)() = nop;               // 11
    int (*init_teminal_uart_device)() = nop;                // 12
    int (*open_downloadfpga_spi_device)() = nop;            // 13
    int (*close_downloadfpga_spi_device)() = nop;           // 14
    int (*send_downloadfpga_spi_device)(SpiTransferRecord* record) = nop;  // 15
    int (*init_downloadfpga_spi_device)() = nop;            // 16
    int (*open_undownloadfpga_spi_device)() = nop;          // 17
    int (*close_undownloadfpga_spi_device)() = nop;         // 18
    int (*send_undownloadfpga_spi_device)(std::uint8_t byte) = nop;  // 19
    int (*init_undownloadfpga_spi_device)() = nop;          // 20
    int (*open_slave_usb_device)() = nop;                   // 21
    int (*close_slave_usb_device)() = nop;                  // 22
    int (*init_slave_usb_device)() = nop;                   // 23
    // buf holds at least USBD_RECV_BUF_SIZE bytes.
    int (*read_slave_usb_device)(std::uint8_t* buf) = nop;  // 24
    int (*send_slave_usb_device)(const std::uint8_t* data, int len) = nop;  // 25
    int (*open_lcd_device)() = nop;                         // 26
    int (*close_lcd_device)() = nop;                        // 27
    int (*fill_lcd_color)(int colour) = nop;                // 28
    int (*set_lcd_type)(int type) = nop;                    // 29
    int (*get_lcd_snaphost)(std::uint8_t* target, int len) = nop;  // 30
    std::uint8_t* (*get_fb_addr)() = nop;                   // 31
    int (*set_lcd_contrast)(int level) = nop;               // 32
    DevI2cOps i2c;                                          // 33-36
    int (*open_buzzer_device)() = nop;                      // 37
    int (*close_buzzer_device)() = nop;                     // 38
    int (*write_buzzer)(int arg) = nop;                     // 39
    int (*open_gpio_device)() = nop;                        // 40
    int (*close_gpio_device)() = nop;                       // 41
    int (*write_gpio_device)(int on, int bank, int pin) = nop;  // 42
};

MODULE_SLOT_COUNT(DevEvent, 43);
MODULE_SLOT_AT(DevEvent, set_keyboard_jitter_time, 4);
MODULE_SLOT_AT(DevEvent, fpga, 5);
MODULE_SLOT_AT(DevEvent, fpga.write_fpga_device, 9);
MODULE_SLOT_AT(DevEvent, open_teminal_uart_device, 10);
MODULE_SLOT_AT(DevEvent, send_downloadfpga_spi_device, 15);
MODULE_SLOT_AT(DevEvent, open_undownloadfpga_spi_device, 17);
MODULE_SLOT_AT(DevEvent, open_slave_usb_device, 21);
MODULE_SLOT_AT(DevEvent, read_slave_usb_device, 24);
MODULE_SLOT_AT(DevEvent, send_slave_usb_device, 25);
MODULE_SLOT_AT(DevEvent, open_lcd_device, 26);
MODULE_SLOT_AT(DevEvent, get_fb_addr, 31);
MODULE_SLOT_AT(DevEvent, set_lcd_contrast, 32);
MODULE_SLOT_AT(DevEvent, i2c, 33);
MODULE_SLOT_AT(DevEvent, i2c.write_i2c, 36);
MODULE_SLOT_AT(DevEvent, open_buzzer_device, 37);
MODULE_SLOT_AT(DevEvent, write_buzzer, 39);
MODULE_SLOT_AT(DevEvent, write_gpio_device, 42);

extern DevEvent e_dev;
// Base of the mapped frame buffer (null while none is mapped).
extern std::uint8_t* bufpt;

// Table access.
int link_dev_event(DevEvent* table);
DevEvent* get_dev_event_address();

// Kernel variant: detected once, before any device is touched.
int get_kernel_release();
int init_kernel_release();
int CheckLinuxKernelIs26304();

// Keys (the scanner is in opt/get_key).
int open_key_device();
int close_key_device();
int init_key_device();
int get_key();
// Keys closed so far but not yet reported never act (the panel is locked).
void drop_unreported_keys();
int set_keyboard_jitter_time(int ms);

// FPGA register window.
int open_fpga_device();
int close_fpga_device();
int init_fpga_device();
int read_fpga_device(int reg, std::uint16_t* out);
int write_fpga_device(int reg, std::uint16_t value);
board::FpgaWindow* Dev_GetFpgaAddr();
int Dev_FpgaWr(int reg, std::uint16_t value);
int Dev_FpgaRd(std::uint16_t* out, int reg);

// Terminal UART.
int open_teminal_uart_device();
int close_teminal_uart_device();
int init_teminal_uart_device();

// FPGA configuration SPI (two operation sets sharing one descriptor).
int open_downloadfpga_spi_device();
int close_downloadfpga_spi_device();
int send_downloadfpga_spi_device(SpiTransferRecord* record);
int init_downloadfpga_spi_device();
int open_undownloadfpga_spi_device();
int close_undownloadfpga_spi_device();
int send_undownloadfpga_spi_device(std::uint8_t byte);
int init_undownloadfpga_spi_device();

// USB device link to the PC.
int open_slave_usb_device();
int close_slave_usb_device();
int init_slave_usb_device();
int read_slave_usb_device(std::uint8_t* buf);
int send_slave_usb_device(const std::uint8_t* data, int len);
int open_slave_usb_device_26304();
int read_slave_usb_device_26304(std::uint8_t* buf);
int send_slave_usb_device26304(const std::uint8_t* data, int len);

// LCD frame buffer.
int open_lcd_device();
int close_lcd_device();
int fill_lcd_color(int colour);
int set_lcd_type(int type);
int get_lcd_snaphost(std::uint8_t* target, int len);
std::uint8_t* get_fb_addr();
std::uint8_t* Dev_GetFBBuff();
// Bits per pixel of the mapped frame buffer (8 or 16), 0 while none is mapped.
int Dev_GetFBBitsPerPixel();
int set_lcd_contrast(int level);
int dev_lcd_change_bpp(int to16);
int change_bpp_to_eight();

// I2C: the older driver's byte protocol and the newer combined transfers.
int open_i2c_device();
int close_i2c_device();
int read_i2c(std::uint8_t* buf, int addr);
int write_i2c(std::uint8_t byte, int addr);
int write_i2c_byte(std::uint8_t byte, int addr);
int clre2promPage(int addr);
int read_e2_seq(std::uint8_t* buf, int addr, int len);
int read_i2c_byte(std::uint8_t* buf, int addr);
int i2c_read_raw(std::uint8_t* buf, int len);

// Buzzer.
int open_buzzer_device();
int close_buzzer_device();
int write_buzzer(int arg);

// Real-time clock.
int OpenRtcDevice();
int DeviceRtcSet(const RtcTime* time);
int DeviceRtcRead(RtcTime* time);
int CloseRtcDevice();

// GPIO bank.
int open_gpio_device();
int close_gpio_device();
int write_gpio_device(int on, int bank, int pin);

// Debug and maintenance.
int Devices_OpenDebug();
int Devices_CloseDebug();
int Devices_GetKey();
int ReOpenFpgaDev();
int ReMapFpgaDev();
int UnMapFpgaDev();
