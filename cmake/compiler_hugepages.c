/* Loaded into the compiler by cmake/compile-launcher. g++ allocates its garbage-collected
 * heap (one to two gigabytes for a batch of this tree's headers) with mmap in chunks of
 * a megabyte or more, and on a machine whose transparent huge pages are given only to
 * memory that asks for them, each chunk was faulted in and walked 4 KiB at a time: a
 * tenth of a compile. Every such anonymous mapping asks for huge pages; nothing else
 * changes, so the objects are the same byte for byte. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/types.h>

static void *(*next_mmap)(void *, size_t, int, int, int, off_t);

void *mmap(void *address, size_t length, int protection, int flags, int fd, off_t offset) {
    if (!next_mmap) {
        next_mmap = (void *(*)(void *, size_t, int, int, int, off_t))dlsym(RTLD_NEXT, "mmap");
    }
    void *mapped = next_mmap(address, length, protection, flags, fd, offset);
    if (mapped != MAP_FAILED && (flags & MAP_ANONYMOUS) && length >= ((size_t)1 << 20)) {
        (void)madvise(mapped, length, MADV_HUGEPAGE); /* refused where there are none: no matter */
    }
    return mapped;
}

void *mmap64(void *address, size_t length, int protection, int flags, int fd, off_t offset) {
    return mmap(address, length, protection, flags, fd, offset);
}
