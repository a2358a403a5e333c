// The EEPROM image of a simulated instrument as it leaves production: erased
// (0xFF) except for the slot counter, one production record with the serial
// number in slot 0 and the hardware-version block. The make_eeprom tool
// writes it for a new board root; tests build their own variants.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

inline constexpr int kSimEepromItemCount = 12;

struct SimEepromIdentity {
    std::string serial = "SIM0000001";
    // Values of "[pcb]" .. "[key]" in item order: no rotation, the smaller
    // external RAM, an SD slot, no touch panel.
    std::array<std::string, kSimEepromItemCount> items = {"1006", "0", "0", "1", "0", "0",
                                                          "0",    "2", "1", "1", "0", "1"};
};

// Sets the value of one item by its tag without brackets ("lcd", "buf", ...);
// false for an unknown tag.
bool sim_eeprom_set_item(SimEepromIdentity& id, const std::string& tag, const std::string& value);

// Empty when the record or the version block does not fit its region.
std::vector<std::uint8_t> sim_eeprom_image(const SimEepromIdentity& id);

}  // namespace host
