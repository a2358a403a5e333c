// The start-up trace: every start-up step appends its name as it runs, so the
// order of the steps can be checked. A step whose module keeps only its least
// body appends "least:" and its name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

void Startup_Record(std::string_view step);
// Records "least:" + name.
void Startup_RecordLeast(std::string_view name);
std::vector<std::string> Startup_Trace();
void Startup_ClearTrace();
