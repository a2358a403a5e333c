// Model, brand and production-data queries the setup defaults and limits read.
// The queries are those of model identification (opt/kvx_type) and the EEPROM
// module (opt/i2c); the setters below let tests fix the model code and items.
#pragma once

#include <cstddef>

// The model code text ("null" until one is set).
const char* GetKVXTypeStr();
// The text of hardware-version item 0..11 ("" for any other index, or unset).
const char* GetHardwareVersionItemNum(int index);
// Writes the brand: the text of the file before its first "_", up to the line
// end, cut to targetSize - 1 characters; "pelrox" when the file is unreadable
// or longer than 100 bytes.
void GetBrand(char* target, std::size_t targetSize, const char* path);
// 1 while the production file "HDVersion.set" is in the working directory.
int CheckNeedDefaultSetting();

// Tests and start-up: what model identification and the EEPROM would give.
void Seam_SetKVXTypeStr(const char* code);
void Seam_SetHardwareVersionItem(int index, const char* text);
void Seam_ClearHardwareVersionItems();
