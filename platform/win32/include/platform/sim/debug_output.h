#pragma once

// What the stand-in's debugger has been shown through OutputDebugStringW. System code never includes
// this header.

#include <string>
#include <vector>

namespace winsim {

// Every string handed to OutputDebugStringW in this process since the last clear, oldest first, each as
// it was passed (up to its terminating zero).
std::vector<std::u16string> DebugOutput();
void ClearDebugOutput();

}  // namespace winsim
