/* The floor of the split: the least work a program can do to take a collection apart the way the
 * splitter does, for the benchmark to measure the splitter against. Large reads, the same line
 * rules (CR or CR LF ends a line, LF and a CR right after LFs belong to it, NUL is dropped, 1Ah
 * ends the data) and the same marker rules (START and END in any case, then a blank), and each
 * member written with writev of whole lines straight from the input buffer into a file opened
 * with O_CREAT|O_TRUNC: three host calls a member.
 *
 * Usage: split_floor COLLECTION OUTPUT_FOLDER
 *
 * Member names are upper-cased and a name of more than eight characters without a dot gets one
 * before its ninth, as the splitter's full paths have them; a name that needs more of the DOS
 * name rules than that (separators, dots, refused characters) is refused, since the benchmark's
 * collections hold none.
 *
 * Built with FAIR_FLOOR defined (the program split_fair_floor), it is the fair floor: the same
 * split and the same line work, plus only the host calls that DOS's rules force for each member.
 * The output folder is opened once and held; for each member the folder is looked at (fstat:
 * still a directory, not removed), the member is created or opened beneath it with openat2,
 * following no link and with O_NONBLOCK so that a FIFO in its place cannot make it wait, its
 * type, link count and owner write bit are checked with fstat (a regular file with one link,
 * writable, and not the collection itself), it is locked for writing with fcntl, and it is cut
 * to 0 bytes only when it is not empty: six host calls for a new member, seven for an old one. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

#if defined(FAIR_FLOOR)
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#endif

#if defined(__AVX2__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

enum { read_bytes = 4 << 20, longest_line = 32767, most_vectors = 1024 };

static unsigned char *buffer;    /* read_bytes + room for the line that straddles a read */
static size_t fill;              /* bytes in the buffer */
static int at_end;               /* no more reads: the file's end or a 1Ah was met */
static int input_fd;
/* The block of the buffer whose mask was made last, and that mask; the scan of a line goes on
 * from where the previous line's ended without looking at its bytes again. read_more forgets it. */
static size_t block_start = SIZE_MAX;
static uint64_t block_mask;

static struct iovec vectors[most_vectors];
static int vector_count;
static int member_fd = -1;
static const unsigned char line_end[2] = {'\r', '\n'};

static void die(const char *what) {
    perror(what);
    exit(1);
}

static void write_vectors(void) {
    if (vector_count == 0) {
        return;
    }
    size_t total = 0;
    for (int i = 0; i < vector_count; ++i) {
        total += vectors[i].iov_len;
    }
    struct iovec *v = vectors;
    int count = vector_count;
    while (total > 0) {
        ssize_t written = writev(member_fd, v, count);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            die("writev");
        }
        total -= (size_t)written;
        while (count > 0 && (size_t)written >= v->iov_len) {
            written -= (ssize_t)v->iov_len;
            ++v;
            --count;
        }
        if (count > 0) {
            v->iov_base = (char *)v->iov_base + written;
            v->iov_len -= (size_t)written;
        }
    }
    vector_count = 0;
}

/* The run of bytes to be written next, which grows while lines follow each other in memory
 * (consecutive lines of the input do); a gap makes it the next piece of the writev. */
static const unsigned char *run_start, *run_end;

static void add_run(void) {
    if (vector_count == most_vectors) {
        write_vectors();
    }
    vectors[vector_count].iov_base = (void *)run_start;
    vectors[vector_count].iov_len = (size_t)(run_end - run_start);
    ++vector_count;
}

__attribute__((always_inline)) static inline void add_bytes(const unsigned char *bytes, size_t count) {
    if (bytes != run_end) {
        if (run_end != run_start) {
            add_run();
        }
        run_start = bytes;
    }
    run_end = bytes + count;
}

static void flush_vectors(void) {
    if (run_end != run_start) {
        add_run();
    }
    run_start = run_end = NULL;
    write_vectors();
}

static void close_member(void) {
    if (member_fd >= 0) {
        flush_vectors();
        if (close(member_fd) != 0) {
            die("close");
        }
        member_fd = -1;
    }
}

static char path[PATH_MAX];
static size_t folder_length;

#if defined(FAIR_FLOOR)
static int folder_fd = -1;
static struct stat collection_stat;

static void refuse_member(const char *why) {
    fprintf(stderr, "split_fair_floor: %s: %s\n", path, why);
    exit(1);
}

/* Creates or opens the member named from path + folder_length beneath the held folder, with the
 * checks DOS's rules ask for, and leaves it empty and locked in member_fd. */
static void open_member_fairly(void) {
    struct stat status;
    if (fstat(folder_fd, &status) != 0) {
        die("fstat of the output folder");
    }
    if (!S_ISDIR(status.st_mode) || status.st_nlink == 0) {
        refuse_member("the output folder is gone");
    }
    struct open_how how = {
        .flags = O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC,
        .mode = 0666,
        .resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS,
    };
    static int without_openat2;
    member_fd = -1;
    if (!without_openat2) {
        member_fd = (int)syscall(SYS_openat2, folder_fd, path + folder_length, &how, sizeof how);
    }
    if (member_fd < 0 && (without_openat2 || errno == ENOSYS)) {
        /* Without openat2 (an older kernel, valgrind), openat with O_NOFOLLOW does the same for a
         * name of one component, which is all the floor's names are. */
        without_openat2 = 1;
        member_fd = openat(folder_fd, path + folder_length, (int)how.flags, (mode_t)how.mode);
    }
    if (member_fd < 0) {
        die(path);
    }
    if (fstat(member_fd, &status) != 0) {
        die("fstat of a member");
    }
    if (!S_ISREG(status.st_mode) || status.st_nlink != 1 || (status.st_mode & S_IWUSR) == 0) {
        refuse_member("not a writable regular file with one link");
    }
    if (status.st_dev == collection_stat.st_dev && status.st_ino == collection_stat.st_ino) {
        refuse_member("the collection itself");
    }
    struct flock lock = {.l_type = F_WRLCK, .l_whence = SEEK_SET, .l_start = 0, .l_len = 0};
    if (fcntl(member_fd, F_SETLK, &lock) != 0) {
        die("fcntl F_SETLK");
    }
    if (status.st_size > 0 && ftruncate(member_fd, 0) != 0) {
        die("ftruncate");
    }
}
#endif

static void open_member(const unsigned char *name, size_t length) {
    close_member();
    size_t out = folder_length;
    int has_dot = 0;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = name[i];
        if (c <= ' ' || c >= 0x7F || strchr("\"+,:;<=>[]|*?/\\", c) != NULL || (c == '.' && has_dot)) {
            fprintf(stderr, "split_floor: a member name the floor does not handle\n");
            exit(1);
        }
        if (c == '.') {
            has_dot = 1;
        } else if (i == 8 && !has_dot) {
            path[out++] = '.';
            has_dot = 1;
        }
        path[out++] = (char)(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        if (out + 2 >= sizeof path) {
            fprintf(stderr, "split_floor: name too long\n");
            exit(1);
        }
    }
    path[out] = '\0';
#if defined(FAIR_FLOOR)
    open_member_fairly();
#else
    member_fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (member_fd < 0) {
        die(path);
    }
#endif
}

/* Moves the unfinished line to the front and reads more behind it. Returns 0 when the end had
 * been met before and nothing moved; 1 when the line moved, so that its scan starts over. The
 * pending writev points into the buffer, so it goes out first. */
static int read_more(size_t *line_start) {
    if (at_end) {
        return 0;
    }
    flush_vectors();
    block_start = SIZE_MAX;
    const size_t kept = fill - *line_start;
    memmove(buffer, buffer + *line_start, kept);
    fill = kept;
    *line_start = 0;
    for (;;) {
        ssize_t count = read(input_fd, buffer + fill, read_bytes);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            die("read");
        }
        if (count == 0) {
            at_end = 1;
            return 1;
        }
        fill += (size_t)count;  /* nothing at or after a 1Ah is data: next_special cuts it off */
        return 1;
    }
}

/* The line ends, NULs and 1Ah bytes of one 64-byte block of the buffer as a bit mask, bit i for byte i: with
 * AVX2 two 32-byte compares, else four 16-byte ones, else byte by byte. */
static inline uint64_t special_mask(const unsigned char *p) {
#if defined(__AVX2__)
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i zero = _mm256_setzero_si256();
    const __m256i eof = _mm256_set1_epi8(0x1A);
    const __m256i low = _mm256_loadu_si256((const __m256i *)p);
    const __m256i high = _mm256_loadu_si256((const __m256i *)(p + 32));
    const __m256i low_hits =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(low, cr), _mm256_cmpeq_epi8(low, lf)),
                        _mm256_or_si256(_mm256_cmpeq_epi8(low, zero), _mm256_cmpeq_epi8(low, eof)));
    const __m256i high_hits =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(high, cr), _mm256_cmpeq_epi8(high, lf)),
                        _mm256_or_si256(_mm256_cmpeq_epi8(high, zero), _mm256_cmpeq_epi8(high, eof)));
    return (uint64_t)(uint32_t)_mm256_movemask_epi8(low_hits) |
           (uint64_t)(uint32_t)_mm256_movemask_epi8(high_hits) << 32;
#elif defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    const __m128i eof = _mm_set1_epi8(0x1A);
    uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i block = _mm_loadu_si128((const __m128i *)(p + 16 * i));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)),
                                          _mm_or_si128(_mm_cmpeq_epi8(block, zero), _mm_cmpeq_epi8(block, eof)));
        mask |= (uint64_t)(uint16_t)_mm_movemask_epi8(hits) << (16 * i);
    }
    return mask;
#else
    uint64_t mask = 0;
    for (int i = 0; i < 64; ++i) {
        mask |= (uint64_t)(p[i] == '\r' || p[i] == '\n' || p[i] == 0 || p[i] == 0x1A) << i;
    }
    return mask;
#endif
}

static inline void mask_block(size_t start) {
    block_start = start;
    block_mask = special_mask(buffer + start);
    if (fill - start < 64) {
        block_mask &= (UINT64_C(1) << (fill - start)) - 1;  /* the bytes past the fill are none */
    }
}

/* The index of the first CR, LF or NUL at or after from, or fill. A 1Ah found on the way becomes
 * the end of the data: the fill, with no more reads. */
__attribute__((always_inline)) static inline size_t next_special(size_t from) {
    size_t start = from & ~(size_t)63;
    if (start != block_start) {
        if (from >= fill) {
            return fill;
        }
        mask_block(start);
    }
    uint64_t mask = block_mask & (~UINT64_C(0) << (from - start));
    while (mask == 0) {
        start += 64;
        if (start >= fill) {
            return fill;
        }
        mask_block(start);
        mask = block_mask;
    }
    const size_t found = start + (size_t)__builtin_ctzll(mask);
    if (buffer[found] == 0x1A) {
        fill = found;
        at_end = 1;
        mask_block(start);
    }
    return found;
}

static int is_marker(const unsigned char *line, size_t length, const char *marker, size_t marker_length) {
    if (length < marker_length) {
        return 0;
    }
    for (size_t i = 0; i < marker_length; ++i) {
        unsigned char c = line[i];
        if (c >= 'a' && c <= 'z') {
            c = (unsigned char)(c - 'a' + 'A');
        }
        if (c != (unsigned char)marker[i]) {
            return 0;
        }
    }
    return 1;
}

/* Pieces of the current line: runs of its bytes in the buffer, split only by dropped NULs. */
static size_t piece_start[longest_line + 1], piece_end[longest_line + 1];

/* Adds the bytes from `from` to `to` of the buffer as the next piece of the line, unless empty. */
static void add_piece(size_t *pieces, size_t from, size_t to) {
    if (to > from) {
        piece_start[*pieces] = from;
        piece_end[(*pieces)++] = to;
    }
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s COLLECTION OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    input_fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (input_fd < 0) {
        die(argv[1]);
    }
    folder_length = strlen(argv[2]);
    if (folder_length + 2 >= sizeof path) {
        return 2;
    }
    memcpy(path, argv[2], folder_length);
    path[folder_length++] = '/';
#if defined(FAIR_FLOOR)
    folder_fd = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0) {
        die(argv[2]);
    }
    if (fstat(input_fd, &collection_stat) != 0) {
        die("fstat of the collection");
    }
#endif
    buffer = malloc((size_t)read_bytes + 2 * (longest_line + 4));
    if (buffer == NULL) {
        die("malloc");
    }

    size_t line_start = 0;
    unsigned long members = 0;
    read_more(&line_start);
    if (fill == 0) {
        fprintf(stderr, "split_floor: the collection is empty\n");
        return 1;
    }
    for (;;) {
        /* The common line: ordinary bytes and CR LF, all in the buffer. */
        {
            const size_t q = next_special(line_start);
            if (q + 1 < fill && buffer[q] == '\r' && buffer[q + 1] == '\n') {
                const unsigned char *line = buffer + line_start;
                const size_t length = q - line_start;
                if ((line[0] | 0x20) == 's' && is_marker(line, length, "START ", 6)) {
                    open_member(line + 6, length - 6);
                    ++members;
                } else if ((line[0] | 0x20) == 'e' && is_marker(line, length, "END ", 4)) {
                    close_member();
                } else if (member_fd >= 0) {
                    add_bytes(line, length + 2);
                }
                line_start = q + 2;
                if (line_start == fill) {
                    read_more(&line_start);
                    if (line_start == fill) {
                        break;
                    }
                }
                continue;
            }
        }
        /* Any other line: gather its pieces up to the line end, reading more when the line or its end
         * runs past the buffer, and then start over on the same line. */
        size_t pieces = 0;
        size_t p = line_start;
        size_t piece_from = p;
        size_t next_line = 0;
        int ended_by_cr_lf = 0;
        int complete = 0;
        while (!complete) {
            const size_t q = next_special(p);
            if (q == fill) {
                if (read_more(&line_start)) {
                    pieces = 0;
                    p = piece_from = line_start;
                    continue;
                }
                add_piece(&pieces, piece_from, q);
                next_line = q;
                complete = 1;
                break;
            }
            const unsigned char byte = buffer[q];
            if (byte == 0) {
                add_piece(&pieces, piece_from, q);
                p = piece_from = q + 1;
                continue;
            }
            if (byte == '\r') {
                if (q + 1 == fill && !at_end) {
                    if (read_more(&line_start)) {
                        pieces = 0;
                        p = piece_from = line_start;
                        continue;
                    }
                }
                add_piece(&pieces, piece_from, q);
                if (q + 1 < fill && buffer[q + 1] == '\n') {
                    next_line = q + 2;
                    ended_by_cr_lf = 1;
                } else {
                    next_line = q + 1;
                }
                complete = 1;
                break;
            }
            /* A line feed, the ones right after it and one CR after those belong to the line. */
            size_t r = q + 1;
            while (r < fill && buffer[r] == '\n') {
                ++r;
            }
            if (r == fill && !at_end) {
                if (read_more(&line_start)) {
                    pieces = 0;
                    p = piece_from = line_start;
                    continue;
                }
            }
            if (r < fill && buffer[r] == '\r') {
                ++r;
            }
            p = r;
        }

        const unsigned char *first = buffer + (pieces > 0 ? piece_start[0] : line_start);
        const size_t first_length = pieces > 0 ? piece_end[0] - piece_start[0] : 0;
        if (is_marker(first, first_length, "START ", 6)) {
            /* The name comes from the line as read; the benchmark's names hold no NUL. */
            open_member(first + 6, first_length - 6);
            ++members;
        } else if (is_marker(first, first_length, "END ", 4)) {
            close_member();
        } else if (member_fd >= 0) {
            for (size_t i = 0; i < pieces; ++i) {
                add_bytes(buffer + piece_start[i], piece_end[i] - piece_start[i]);
            }
            if (ended_by_cr_lf && pieces > 0 && piece_end[pieces - 1] + 2 == next_line) {
                add_bytes(buffer + piece_end[pieces - 1], 2);
            } else {
                add_bytes(line_end, 2);
            }
        }
        line_start = next_line;
        if (line_start == fill) {
            read_more(&line_start);
            if (line_start == fill) {
                break;
            }
        }
    }
    close_member();
    printf(" %lu batch files\n", members);
    return 0;
}
