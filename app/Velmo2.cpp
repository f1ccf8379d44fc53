#include "app/Startup.h"

#ifdef VELMO2_JEMALLOC
// How jemalloc keeps the memory it is given back. The list is rebuilt from
// thousands of small nodes on the refresh thread and read on the window's
// thread; per-thread caches and one arena per core would each keep their own
// share of those nodes after the pass frees them (a third of the window's
// memory with 2,000 downloads). One arena, no thread caches, and freed pages
// returned within a second keep the window's memory near what it uses.
extern "C" {
extern const char *malloc_conf;
const char *malloc_conf = "narenas:1,tcache:false,dirty_decay_ms:1000,muzzy_decay_ms:0";
}
#endif

int main(int argc, char **argv)
{
    return RunProgram(argc, argv);
}
