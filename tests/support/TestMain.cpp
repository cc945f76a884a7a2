#include <gtest/gtest.h>

#include "platform/engine/Log.h"

#if defined(__SANITIZE_ADDRESS__)
// Under the sanitizers no library is ever unloaded. Mesa unloads its driver (and the LLVM
// and ICU it pulled in) when a display is terminated; what those libraries still held then
// becomes unreachable, and their frames can no longer be named, so LeakSanitizer would report
// leaks that are none and that no library-name suppression can match.
extern "C" int dlclose(void*) { return 0; }
#endif

// Console logging stays off in tests; captures still record every line.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    engine::Log::SetConsoleEnabled(false);
    return RUN_ALL_TESTS();
}
