// Linked into every test executable that draws text. Fontconfig stores the arrays of its font
// patterns as offsets instead of pointers, so the leak checker cannot see that patterns still
// held by Cairo's and Pango's font caches own them, and reports them as lost.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
