// The main of every test program: headless Qt unless the caller chose a platform, then
// GoogleTest. Leaks of system libraries' process-wide caches are not ours to free.
#include <gtest/gtest.h>

#include <cstdlib>

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n"
           "leak:libQt6\n"
           "leak:libcairo\n"
           "leak:libfreetype\n"
           "leak:libcups\n";
}

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
