// Linked into the tests that draw text (editor and drawing kit). GLib, Pango and fontconfig are not built for the
// race detector and hand their work between threads (Pango loads fontconfig on a thread of its
// own) through futex-based locks it cannot see, so it reports their internals as races.
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_suppressions()
{
    return "race:libfontconfig.so\n"
           "race:libglib-2.0.so\n"
           "race:libpango-1.0.so\n"
           "race:libpangoft2-1.0.so\n";
}
