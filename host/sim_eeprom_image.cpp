/*
 * Composes the simulated EEPROM's bytes from an identity's serial number and hardware items. Both
 * functions pair items[i] with pHWItemIdexString[i], so the two must keep the same order.
 */
#include "host/sim_eeprom_image.h"

#include <algorithm>

#include "opt/i2c.h"

namespace host {

// The loops index items up to HW_ITEM_COUNT, so a shorter array would be overrun.
static_assert(kSimEepromItemCount == HW_ITEM_COUNT);

bool sim_eeprom_set_item(SimEepromIdentity& id, const std::string& tag, const std::string& value)
{
    const std::string bracketed = "[" + tag + "]";
    for (int i = 0; i < HW_ITEM_COUNT; ++i)
        if (bracketed == pHWItemIdexString[i]) {
            id.items[static_cast<std::size_t>(i)] = value;
            return true;
        }
    return false;
}

std::vector<std::uint8_t> sim_eeprom_image(const SimEepromIdentity& id)
{
    std::string version;
    // Item 0 with the value 1006 gives the line "[pcb]1006".
    for (int i = 0; i < HW_ITEM_COUNT; ++i)
        version += std::string(pHWItemIdexString[i]) + id.items[static_cast<std::size_t>(i)] + "\n";
    const std::string record = "[serial number]" + id.serial + "\n";
    // Checked ahead of the copies, which have no bounds of their own.
    if (record.size() > I2C_RECORD_MAX || version.size() > I2C_BLOCK_MAX) return {};

    std::vector<std::uint8_t> image(I2C_EEPROM_SIZE, 0xFF);
    std::copy(record.begin(), record.end(), image.begin() + I2C_RECORD_BASE);
    std::copy(version.begin(), version.end(), image.begin() + I2C_HWVER_ADDR);
    image[I2C_SLOT_ADDR] = 1;
    return image;
}

}  // namespace host
