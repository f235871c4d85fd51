/* A program of another maker using the installed library: built with
   pkg-config, it calls NUDGEWEB and says which library file answered and
   whether ordinal 2 of the library's table is the same function. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>

#include <nudgeweb.h>

struct OrdinalEntry {
    unsigned ordinal;
    void (*proc)(void);
};

int main(void) {
    int16_t posted = NUDGEWEB(1, 1);
    Dl_info info;
    if (dladdr((void *)&NUDGEWEB, &info) == 0 || info.dli_fname == NULL) {
        fprintf(stderr, "dladdr found no library for NUDGEWEB\n");
        return 1;
    }
    const struct OrdinalEntry *table = dlsym(RTLD_DEFAULT, "win16_ordinal_table");
    int byOrdinal = 0;
    for (; table && table->proc; ++table)
        if (table->ordinal == 2) byOrdinal = (void *)table->proc == (void *)&NUDGEWEB;
    printf("posted=%d\nlibrary=%s\nordinal2=%s\n", posted, info.dli_fname, byOrdinal ? "NUDGEWEB" : "other");
    return 0;
}
