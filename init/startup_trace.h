// The start-up trace: the start-up records the name of every step as it
// starts it, so the order of the steps can be checked (DSO_STARTUP_TRACE).
#pragma once

#include <string>
#include <string_view>
#include <vector>

void Startup_Record(std::string_view step);
std::vector<std::string> Startup_Trace();
void Startup_ClearTrace();
