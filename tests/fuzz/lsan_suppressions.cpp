// Process-wide caches of the font and printing libraries are not leaks of the code under test
// (linked into the replay programs and the libFuzzer targets alike).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6\nleak:libcairo\nleak:libfreetype\nleak:libcups\n";
}
