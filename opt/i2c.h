// The EEPROM module: the 8 KiB board EEPROM with the production records and
// the hardware-version description. At start it carries out the production
// tasks that marker files in the root request, keeps the "/i2c.log" backup
// dump and loads the hardware-version items other modules consult.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "opt/device_event.h"

// EEPROM layout.
inline constexpr std::size_t I2C_EEPROM_SIZE = 8192;
inline constexpr int I2C_PAGE_SIZE = 32;
inline constexpr int I2C_SLOT_ADDR = 1;          // next free production-record slot
inline constexpr int I2C_SLOT_COUNT = 13;        // slots 0..12
inline constexpr int I2C_RECORD_BASE = 0x100;    // record n at 0x100 + 0x200 * n
inline constexpr int I2C_RECORD_STRIDE = 0x200;
inline constexpr std::size_t I2C_RECORD_MAX = 512;
inline constexpr int I2C_ORG_ADDR = 0x1C00;
inline constexpr int I2C_HWVER_ADDR = 0x1D00;
inline constexpr std::size_t I2C_BLOCK_MAX = 256;  // factory and hardware-version blocks

// Production files ("HDVersion.set" is looked up in the working directory).
inline constexpr const char* I2C_FORMAT_FILE = "/i2c.format";
inline constexpr const char* I2C_ORG_FILE = "/i2c.org";
inline constexpr const char* I2C_HWVER_FILE = "HDVersion.set";
inline constexpr const char* I2C_NEW_FILE = "/i2c.new";
inline constexpr const char* I2C_LOG_FILE = "/i2c.log";

// Hardware-version items.
inline constexpr int HW_ITEM_COUNT = 12;
inline constexpr std::size_t HW_ITEM_TEXT = 50;  // at most 49 characters
inline constexpr int HW_ITEM_PCB = 0;
inline constexpr int HW_ITEM_LCD = 1;
inline constexpr int HW_ITEM_FRONT = 2;
inline constexpr int HW_ITEM_TOUCH = 4;
extern const char* const pHWItemIdexString[HW_ITEM_COUNT];

// Binds the module to the device table's I2C operations.
int I2c_Init();
// The start-up production tasks, then the item load.
int I2c_InitForProduce();
// Fills the item table (0 loaded, -1 too few items found: all left empty).
int CreateHardwareVersionNum();
// Item 0..11; "" for any other index or when loading failed.
const char* GetHardwareVersionItemNum(int index);
// 1 while "HDVersion.set" is in the working directory.
int CheckNeedDefaultSetting();
// The serial number from the backup dump, cut to size - 1 characters; the
// first 4 bytes (as far as they fit) are cleared first.
void GetSerialNum(char* target, std::size_t size);

// Transfers.
int ReadI2C(std::uint8_t* buffer, int count, int address);
int WriteI2C(const std::uint8_t* data, int count, int address);
int ReadI2CSeq(std::uint8_t* buffer, int count, int address);
int read_whole_eeprom();
int ClearI2C();
// The working buffer the whole-EEPROM read fills.
std::span<const std::uint8_t, I2C_EEPROM_SIZE> I2c_GetWorkBuffer();

// Sets one item directly (tests of the modules that read the items).
void I2c_SetHardwareVersionItem(int index, const char* text);
void I2c_ClearHardwareVersionItems();
