// The texts a reading can show on the screen: a test that cannot know the
// exact value the firmware measured looks for any of them. Header only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disp/physical_param.h"

namespace testsupport {

// The text of one reading as the firmware formats it.
inline std::string readout_text(PhysicalParam p)
{
    char text[PHYSICAL_TEXT_SIZE] = {};
    show_physicalparam2(&p, text);
    return text;
}

// The readouts of the values from `low` to `high` in steps of `step`, each
// text once, as the firmware formats a reading of that unit and number of
// digits; frequencies count in mHz, times in ps, anything else in micro-units.
inline std::vector<std::string> readout_texts(std::int32_t unit, std::int32_t digits, std::int64_t low,
                                              std::int64_t high, std::int64_t step)
{
    const std::int32_t prefix = unit == UNIT_FREQUENCY ? 1 : unit == UNIT_TIME ? 4 : 2;
    std::vector<std::string> out;
    for (std::int64_t v = low; v <= high; v += step) {
        std::string text = readout_text({unit, prefix, 0, digits, v});
        if (out.empty() || out.back() != text) out.push_back(std::move(text));
    }
    return out;
}

}  // namespace testsupport
