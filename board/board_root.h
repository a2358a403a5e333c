// The board root: every path the firmware names (absolute device, parameter,
// media and marker paths, and the relative data paths) resolves under one host
// directory. On the instrument the root is "/".
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace board {

// Sets the root (tests give each case its own). Normalised to an absolute path
// without a trailing slash.
void set_root(std::string_view host_dir);

// The root from the environment variable DSO_ROOT; false when it is unset.
bool set_root_from_env();

// The host directory of the root ("" until set).
const std::string& root();

// Host path of a firmware path. "/param/sav/x" -> root + "/param/sav/x";
// a relative path resolves against the root too (the firmware's working
// directory is the root). ".." components cannot climb above the root.
std::string path(std::string_view firmware_path);

// The firmware's view of a host path under the root ("/..."); a host path
// outside the root is returned unchanged.
std::string firmware_path(std::string_view host_path);

// fopen/open/access of a firmware path.
std::FILE* fopen(std::string_view firmware_path, const char* mode);
int open(std::string_view firmware_path, int flags, int mode = 0644);
bool exists(std::string_view firmware_path);

}  // namespace board
