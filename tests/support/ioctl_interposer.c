/* Linked into a test executable (never preloaded, so sanitizer builds keep working): forwards every ioctl
 * to the kernel, and only when the kernel refuses a modem-line request on a pseudo-terminal with ENOTTY
 * answers it from an emulated modem register. The serial library reads and sets the modem lines on every
 * open and configuration, which a pty cannot do. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

/* Unix98 pty slaves use majors 136 to 143. */
static int isPtySlave(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        return 0;
    }
    return major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

static int emulatedModemLines = TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR | TIOCM_CD;

int ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);

    const long result = syscall(SYS_ioctl, fd, request, argument);
    if (result != -1) {
        return (int)result;
    }
    const int error = errno;
    const int modemRequest =
        request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
    if (error != ENOTTY || !modemRequest || argument == NULL || !isPtySlave(fd)) {
        errno = error;
        return -1;
    }
    int* bits = (int*)argument;
    if (request == TIOCMGET) {
        *bits = __atomic_load_n(&emulatedModemLines, __ATOMIC_SEQ_CST);
    } else if (request == TIOCMSET) {
        __atomic_store_n(&emulatedModemLines, *bits, __ATOMIC_SEQ_CST);
    } else if (request == TIOCMBIS) {
        __atomic_fetch_or(&emulatedModemLines, *bits, __ATOMIC_SEQ_CST);
    } else {
        __atomic_fetch_and(&emulatedModemLines, ~*bits, __ATOMIC_SEQ_CST);
    }
    return 0;
}
