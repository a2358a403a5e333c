// Writes the EEPROM image of a simulated instrument as it leaves production.
//
//   make_eeprom OUT [--serial TEXT] [--item TAG=VALUE]...
//
// "--item lcd=1" turns the panel round; "--item buf=3" gives the larger
// external RAM.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "host/sim_eeprom_image.h"

namespace {

// Returns 2, the exit status for a bad command line; an image that cannot be built or written
// gives 1.
int usage()
{
    std::fprintf(stderr, "usage: make_eeprom OUT [--serial TEXT] [--item TAG=VALUE]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return usage();
    const std::string out = argv[1];
    host::SimEepromIdentity id;
    // Options are taken in pairs, the name at a and its value at a + 1: in "OUT --serial X --item
    // lcd=1" a is 2, then 4. A name left without a value ends in usage.
    for (int a = 2; a < argc; a += 2) {
        if (a + 1 >= argc) return usage();
        const std::string_view option = argv[a];
        const std::string value = argv[a + 1];
        if (option == "--serial") {
            id.serial = value;
        } else if (option == "--item") {
            // Splits at the first '=', so "buf=3" gives "buf" and "3", and a later '=' stays in
            // the value.
            const std::size_t eq = value.find('=');
            if (eq == std::string::npos) return usage();
            if (!host::sim_eeprom_set_item(id, value.substr(0, eq), value.substr(eq + 1))) {
                std::fprintf(stderr, "make_eeprom: no item [%s]\n", value.substr(0, eq).c_str());
                return 2;
            }
        } else {
            return usage();
        }
    }
    const auto image = host::sim_eeprom_image(id);
    // Checked before OUT is opened, since opening truncates a file already there.
    if (image.empty()) {
        std::fprintf(stderr, "make_eeprom: the serial number or the items are too long\n");
        return 1;
    }
    std::ofstream f(out, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    // Closing flushes the buffered bytes, so the test below also catches a write that fails only
    // now, as well as a failed open.
    f.close();
    if (!f) {
        std::fprintf(stderr, "make_eeprom: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
