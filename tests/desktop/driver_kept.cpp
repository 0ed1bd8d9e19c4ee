// Mesa unloads its driver when the last context goes; what the driver keeps for the process would then be
// reported by the leak checker as coming from nowhere. Kept loaded for the whole test program, its
// allocations are named (and suppressed in lsan.supp).
#include <dlfcn.h>

#include <initializer_list>

namespace {

const bool kDriverKept = [] {
    for (const char* lib :
         {"libgallium_dri.so", "swrast_dri.so", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        if (dlopen(lib, RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL)) return true;
    return false;
}();

}  // namespace
