#include "opt/model_seam.h"

#include "opt/i2c.h"
#include "opt/kvx_type.h"

// The queries are served by the model identification and EEPROM modules;
// what is left here are the setters the tests of their readers use.

void Seam_SetKVXTypeStr(const char* code)
{
    Kvx_SetTypeStr(code);
}

void Seam_SetHardwareVersionItem(int index, const char* text)
{
    I2c_SetHardwareVersionItem(index, text);
}

void Seam_ClearHardwareVersionItems()
{
    I2c_ClearHardwareVersionItems();
}
