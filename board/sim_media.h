// The simulated removable media: a USB disk and an SD card that can be put in
// and taken out while the firmware runs. Everything is kept in the board root:
//   sim/udisk/, sim/sd/   the medium's files while it is out
//   proc/partitions       lists "sda"/"sda1" while the USB disk is in (newer
//                         kernel); the older kernel sees usr/udisk-flag instead
//   sim/mounts            the disk mounted at /mnt/udisk (newer kernel) or /mnt
//                         (older kernel), the card at /mnt/sd
// Putting a medium in moves its files to the mount point; taking it out moves
// the files there back, so they are on the medium the next time it is put in.
#pragma once

#include <string>

namespace board {

enum class SimMedium { usb, sd };

// false (and the reason) when the medium's files cannot be moved; a medium
// that is already in (or out) is left as it is.
bool sim_media_insert(SimMedium medium, std::string* why = nullptr);
bool sim_media_remove(SimMedium medium, std::string* why = nullptr);
bool sim_media_present(SimMedium medium);

// The partition table of a board with no USB disk (written when missing).
void sim_media_install();

}  // namespace board
