/*
 * Builds a private system inside new namespaces and runs pty-backed instruments in it.
 * runInPrivateNamespaces() forks a child that replaces /tmp, /sys/class/tty and /dev, and the
 * other functions write into those copies, so they belong in that child. A PtyInstrument binds its
 * pty slave to a name under /dev, adds the sysfs entry and starts a thread that gathers bytes into
 * frames and writes back the simulator's replies. That thread uses both ends of the pty, so it is
 * joined before either is closed.
 */
#include "tests/support/pty_bench.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sched.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace hc::test {
namespace {

namespace fs = std::filesystem;

const fs::path kSysRoot = "/tmp/hc-sys";
const fs::path kPrivateDev = "/tmp/hc-dev";
constexpr int kFrameQuietMs = 20;

void check(bool ok, const std::string& what) {
    if (!ok) {
        throw std::runtime_error(what + ": " + std::strerror(errno));
    }
}

void mountOrThrow(const char* source, const fs::path& target, const char* type, unsigned long flags,
                  const char* options) {
    check(::mount(source, target.c_str(), type, flags, options) == 0, "mount " + target.string());
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::trunc);
    out << text << '\n';
    check(static_cast<bool>(out), "write " + path.string());
}

// Empty /tmp, a private /sys/class/tty and a private /dev with its own pty instance.
void preparePrivateSystem() {
    // This comes first because both private trees below are built under /tmp.
    mountOrThrow("tmpfs", "/tmp", "tmpfs", 0, "mode=1777");
    // A per-user temporary folder under /tmp (TMPDIR) went with the old /tmp; the tests' temporary files
    // need it, so it comes back, empty and the user's own, in the private one.
    if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir && *tmpdir && !fs::exists(tmpdir)) {
        fs::create_directories(tmpdir);
        fs::permissions(tmpdir, fs::perms::owner_all);
    }

    fs::create_directories(kSysRoot / "class/tty");
    fs::create_directories(kSysRoot / "devices");
    mountOrThrow((kSysRoot / "class/tty").c_str(), "/sys/class/tty", nullptr, MS_BIND, nullptr);

    fs::create_directories(kPrivateDev);
    mountOrThrow("tmpfs", kPrivateDev, "tmpfs", 0, "mode=0755");
    // The real device nodes are bound onto plain files, which must happen while /dev is still the
    // host's; writeText() creates the file each mount needs as its target.
    for (const char* node : {"null", "zero", "full", "random", "urandom", "tty"}) {
        writeText(kPrivateDev / node, "");
        mountOrThrow((fs::path("/dev") / node).c_str(), kPrivateDev / node, nullptr, MS_BIND, nullptr);
    }
    fs::create_directories(kPrivateDev / "pts");
    // A new instance has its own set of ptys. ptmxmode is given because the default mode grants no
    // access to pts/ptmx, where the /dev/ptmx link leads.
    mountOrThrow("devpts", kPrivateDev / "pts", "devpts", 0, "newinstance,ptmxmode=0666,mode=0620");
    fs::create_symlink("pts/ptmx", kPrivateDev / "ptmx");
    fs::create_directories(kPrivateDev / "shm");
    mountOrThrow("tmpfs", kPrivateDev / "shm", "tmpfs", 0, "mode=1777");
    fs::create_symlink("/proc/self/fd", kPrivateDev / "fd");
    fs::create_symlink("/proc/self/fd/0", kPrivateDev / "stdin");
    fs::create_symlink("/proc/self/fd/1", kPrivateDev / "stdout");
    fs::create_symlink("/proc/self/fd/2", kPrivateDev / "stderr");
    // Moving takes the mounts below along. It comes last, because it hides the old /dev that the
    // bind mounts above still read.
    mountOrThrow(kPrivateDev.c_str(), "/dev", nullptr, MS_MOVE, nullptr);
}

} // namespace

int runInPrivateNamespaces(const std::function<int()>& body) {
    // The new PID namespace takes in later children, not this process, so the body needs the fork
    // below.
    if (::unshare(CLONE_NEWNS | CLONE_NEWPID) != 0) {
        const int error = errno;
        std::fprintf(stderr, "Private mount and PID namespaces are not available: %s\n",
                     std::strerror(error));
        // Errors that mean the system forbids or lacks namespaces, or has reached their limit,
        // count as skipped (77); others, such as EINVAL, give 1.
        return error == EPERM || error == EACCES || error == ENOSPC || error == ENOSYS || error == EUSERS ? 77
                                                                                                          : 1;
    }
    // Without this, mounts made in the child could spread to the host through shared mounts, and
    // moving the private /dev would be refused under a shared parent.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        std::fprintf(stderr, "Cannot make the mounts private: %s\n", std::strerror(errno));
        return 77;
    }
    // Output still buffered here would otherwise be copied by fork() and printed twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Stays 1 when the preparation or the body throws a standard exception, so a broken setup
        // fails and is not taken for a skip.
        int code = 1;
        try {
            preparePrivateSystem();
            code = body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Isolated run failed: %s\n", e.what());
        }
        // _exit() neither flushes stdio nor runs the exit handlers and static destructors copied
        // from the parent.
        std::fflush(nullptr);
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    std::fprintf(stderr, "Isolated run ended by signal %d\n", WTERMSIG(status));
    return 1;
}

void addSysfsTty(const std::string& ttyName, bool usb, const std::optional<std::string>& usbProduct) {
    static int deviceNumber = 2;
    fs::path ttyDir;
    if (usb) {
        const int number = deviceNumber++;
        // The names follow the kernel's bus-port form: the first USB tty gets device 1-2 with
        // interface 1-2:1.0, and each later one the next number.
        const std::string port = "1-" + std::to_string(number);
        const fs::path device = kSysRoot / "devices/pci0000:00/0000:00:14.0/usb1" / port;
        const fs::path interface = device / (port + ":1.0");
        ttyDir = interface / "tty" / ttyName;
        fs::create_directories(ttyDir);
        writeText(device / "busnum", "1");
        writeText(device / "devnum", std::to_string(number));
        writeText(device / "idVendor", "1209");
        // The last digit keeps the id at four characters: number 12 gives 0002, so ids repeat
        // after ten devices while devnum and serial do not.
        writeText(device / "idProduct", "000" + std::to_string(number % 10));
        writeText(device / "manufacturer", "Simulated");
        writeText(device / "serial", "SIM" + std::to_string(number));
        if (usbProduct) {
            writeText(device / "product", *usbProduct);
        }
        fs::create_symlink(interface, ttyDir / "device");
    } else {
        const fs::path device = kSysRoot / "devices/platform/uart-sim";
        ttyDir = device / "tty" / ttyName;
        fs::create_directories(ttyDir);
        fs::create_symlink(device, ttyDir / "device");
    }
    // An absolute target: a relative one would resolve into the real /sys/devices.
    fs::create_symlink(ttyDir, kSysRoot / "class/tty" / ttyName);
}

void removeSysfsTty(const std::optional<std::string>& ttyName) {
    std::error_code ec;
    if (ttyName) {
        fs::remove(kSysRoot / "class/tty" / *ttyName, ec);
        return;
    }
    for (const auto& entry : fs::directory_iterator(kSysRoot / "class/tty")) {
        fs::remove(entry.path(), ec);
    }
}

PtyInstrument::PtyInstrument(std::string ttyName, std::optional<std::string> usbProduct,
                             std::shared_ptr<InstrumentSimulator> simulator)
    : m_ttyName(std::move(ttyName)), m_simulator(std::move(simulator)) {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    check(m_master >= 0, "posix_openpt");
    check(::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0, "unlockpt");
    const std::string slavePath = ::ptsname(m_master);
    m_slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    check(m_slave >= 0, "open " + slavePath);
    termios raw{};
    check(::tcgetattr(m_slave, &raw) == 0, "tcgetattr");
    ::cfmakeraw(&raw);
    // Raw mode belongs to the terminal, not to this descriptor. Without it the line would echo
    // replies back to the simulator and translate line ends until the application sets its own
    // mode.
    check(::tcsetattr(m_slave, TCSANOW, &raw) == 0, "tcsetattr");

    // A device node cannot be made for a pty here; bind-mounting the slave onto a file works.
    const fs::path node = "/dev/" + m_ttyName;
    writeText(node, "");
    mountOrThrow(slavePath.c_str(), node, nullptr, MS_BIND, nullptr);
    addSysfsTty(m_ttyName, true, usbProduct);

    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    check(m_wakeFd >= 0, "eventfd");
    m_thread = std::thread([this] { run(); });
}

PtyInstrument::~PtyInstrument() {
    stopThread();
    ::close(m_wakeFd);
    if (m_slave >= 0) {
        ::close(m_slave);
    }
    if (m_master >= 0) {
        ::close(m_master);
    }
    removeNode();
}

// The eventfd is never read back, so it stays readable and run() sees the stop at whichever poll
// it reaches next. A second call finds the thread joined and does nothing.
void PtyInstrument::stopThread() {
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(m_wakeFd, &one, sizeof one);
        m_thread.join();
    }
}

// The detached unmount works even while the application has the node open, and the file beneath
// can be deleted only after it. A repeat call returns at once, so the destructor can follow
// unplug().
void PtyInstrument::removeNode() {
    if (m_nodeRemoved) {
        return;
    }
    m_nodeRemoved = true;
    const fs::path node = "/dev/" + m_ttyName;
    ::umount2(node.c_str(), MNT_DETACH);
    std::error_code ec;
    fs::remove(node, ec);
    removeSysfsTty(m_ttyName);
}

void PtyInstrument::unplug() {
    // The thread goes first, since it uses both descriptors. The node goes before the hang-up, so
    // an application that reacts by listing ports no longer finds this one.
    stopThread();
    removeNode();
    // Closing the master side hangs up every open of the line.
    ::close(m_master);
    m_master = -1;
    ::close(m_slave);
    m_slave = -1;
}

void PtyInstrument::hangUp() {
    stopThread();
    check(::ioctl(m_slave, TIOCVHANGUP) == 0, "TIOCVHANGUP");
}

std::vector<bool> PtyInstrument::exclusiveAtFrames() const {
    std::lock_guard lock(m_exclusiveMutex);
    return m_exclusiveAtFrames;
}

// The flag belongs to the terminal, so m_slave shows it even when another open set it. Throws
// after unplug(), which closes m_slave.
bool PtyInstrument::exclusiveNow() const {
    int exclusive = 0;
    check(::ioctl(m_slave, TIOCGEXCL, &exclusive) == 0, "TIOCGEXCL");
    return exclusive != 0;
}

void PtyInstrument::setDelivery(Delivery delivery, Millis gap) {
    m_delivery = static_cast<int>(delivery);
    m_gapMs = static_cast<long>(gap.count());
}

void PtyInstrument::run() {
    Bytes frame;
    // Waits up to `timeoutMs` for input; false when woken to stop.
    auto waitInput = [&](int timeoutMs, bool& readable) {
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {m_master, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeoutMs);
        readable = ready > 0 && (fds[1].revents & POLLIN);
        return fds[0].revents == 0;
    };
    while (true) {
        bool readable = false;
        // With no bytes held this is only an idle wait. With some, 20 ms of quiet ends the frame:
        // bytes 5 ms apart join one frame, a pause of 30 ms makes two.
        if (!waitInput(frame.empty() ? 200 : kFrameQuietMs, readable)) {
            return;
        }
        if (readable) {
            std::uint8_t buffer[4096];
            const auto got = ::read(m_master, buffer, sizeof buffer);
            if (got > 0) {
                frame.insert(frame.end(), buffer, buffer + got);
            }
            continue;
        }
        if (frame.empty()) {
            continue;
        }
        {
            // Recorded before the reply is sent, so a test that has the reply also finds the entry
            // for its frame.
            int exclusive = 0;
            ::ioctl(m_slave, TIOCGEXCL, &exclusive);
            std::lock_guard lock(m_exclusiveMutex);
            m_exclusiveAtFrames.push_back(exclusive != 0);
        }
        const auto reply = m_simulator->answer(std::exchange(frame, {}));
        if (!reply) {
            continue;
        }
        const auto gap = static_cast<int>(m_gapMs.load());
        bool first = true;
        for (const auto& chunk : chunkReply(*reply, static_cast<Delivery>(m_delivery.load()))) {
            if (!first && gap > 0) {
                // Waits on the eventfd instead of sleeping, so a stop cuts the gap short. Three
                // chunks with a gap of 30 make two waits, 60 ms in all.
                pollfd wake{m_wakeFd, POLLIN, 0};
                if (::poll(&wake, 1, gap) > 0) {
                    return;
                }
            }
            first = false;
            std::size_t sent = 0;
            while (sent < chunk.size()) {
                const auto n = ::write(m_master, chunk.data() + sent, chunk.size() - sent);
                if (n <= 0) {
                    break;
                }
                sent += static_cast<std::size_t>(n);
            }
        }
    }
}

} // namespace hc::test
