#pragma once
#include "framework/app.h"

namespace nysk {

// Tells the pages the program is quitting, then exits with code 0 after 700 ms.
void request_quit(fw::App& app);

}  // namespace nysk
