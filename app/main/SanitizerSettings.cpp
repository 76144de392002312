// Built into the program only in the sanitizer builds: what the sanitizers are to leave
// alone in the system's libraries, compiled in, so that any run of the desktop organ under
// them (a test's or a user's, without settings of its own) ends with status 0 when the
// organ's own code is clean.
//
// The D-Bus library that SDL starts keeps a buffer it never frees at exit. Mesa's OpenGL
// driver keeps some blocks for the life of the driver, and unloads the driver at exit
// before the leak check runs: its blocks then look leaked, from code no suppression can
// name. In these builds no library is ever unloaded (dlclose does nothing), so what a
// library holds stays reachable from it, and the reports name every library's code.
#include <cstddef>

extern "C" {

#if defined(__SANITIZE_ADDRESS__) || defined(TONLARK_SANITIZE_ADDRESS)
const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

#if defined(__SANITIZE_THREAD__) || defined(TONLARK_SANITIZE_THREAD)
// The JACK library hands MIDI between threads through its lock-free ring buffer, whose
// barriers are inside the library (built without the sanitizer): the sanitizer sees only
// the copies and reports them as races. The X and OpenGL libraries (and SDL's calls into
// them) take and give back their locks partly in code the sanitizer cannot see (Mesa's own
// futex locks): their lock order and their mutexes look wrong to it. A lock-order or mutex
// report is left out only when one of its frames is in those libraries.
const char* __tsan_default_suppressions() {
    return "race:jack_ringbuffer_*\n"
           "deadlock:libX11.so\n"
           "deadlock:libGLX.so\n"
           "deadlock:libGLX_mesa.so\n"
           "mutex:libX11.so\n"
           "mutex:libxcb.so\n"
           "mutex:libGLX_mesa.so\n"
           "mutex:libSDL2-2.0.so\n"
           "called_from_lib:swrast_dri.so\n"
           "called_from_lib:libgallium\n";
}
#endif

int dlclose(void*) { return 0; }

}  // extern "C"
