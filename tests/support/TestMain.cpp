#include <gtest/gtest.h>

#include <cstdio>

#include "platform/engine/Log.h"
#include "platform/ui/FontLibrary.h"

// Console logging stays off in tests; captures still record every line.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    engine::Log::SetConsoleEnabled(false);
    // Texts lay out with the built-in catalog's fonts, also in tests without an engine.
    if (auto fonts = ui::FontLibrary::Instance().AddCatalog(TESSEL_BUILTIN_CATALOG); !fonts) {
        fprintf(stderr, "%s\n", fonts.Error().c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}
