/*
 * Starts the tool in a forked child set up from ToolOptions, collects its output through pipes,
 * and shapes or compares the text that tests check. The ToolProcess constructor prepares strings
 * and pointer arrays, forks, and keeps the reading ends; pump moves bytes into result_, and both
 * waitForOutput and finish are built on it. finish comes last, because it reaps the child and
 * clears pid_; runTool wraps the whole cycle and repeats it when Wine did not start.
 * Function-local statics hold what is made once per test process, such as the copy of the tool for
 * uid 65534 and the answer about read-only mounts.
 */
#include "support/tool_run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kestro::testing {
namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

// Called in the forked child alone. errno is saved first because write may change it. _exit,
// unlike exit, runs none of the exit handlers and flushes none of the buffers inherited from the
// test runner. The status is 126 when errno was 0 and 127 otherwise.
[[noreturn]] void childFailed(const char* what) {
    const int error = errno;
    (void)!::write(2, what, std::char_traits<char>::length(what));
    _exit(error == 0 ? 126 : 127);
}

// The Wine prefix of the runs as uid 65534: Wine takes only a prefix that its user owns, and
// runs a wineserver of that user's own for it. Made on first use, removed (its wineserver
// stopped) when the tests end.
class UnprivilegedWinePrefix {
  public:
    UnprivilegedWinePrefix() : path_(dir_.path() / "wineprefix") {
        fs::create_directory(path_);
        if (::chown(path_.c_str(), kNobody, kNobody) != 0) {
            throw std::runtime_error("cannot hand the Wine prefix to uid 65534");
        }
    }
    // This body runs before dir_ is destroyed, so the prefix still exists while its wineserver is
    // told to stop, and waitpid holds back the removal until that command has ended.
    ~UnprivilegedWinePrefix() {
        const pid_t stopper = ::fork();
        if (stopper == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 1);
            ::dup2(null, 2);
            // Groups, then gid, then uid: once setuid has given up root, the process may no longer
            // change the other two.
            if (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0) {
                ::setenv("WINEPREFIX", path_.c_str(), 1);
                ::execlp("wineserver", "wineserver", "-k", static_cast<char*>(nullptr));
            }
            _exit(127);
        }
        if (stopper > 0) {
            ::waitpid(stopper, nullptr, 0);
        }
    }
    const fs::path& path() const { return path_; }

  private:
    // Must stay declared before path_: members are initialized in this order, and path_ is
    // computed from dir_.
    TempDir dir_;
    fs::path path_;
};

std::string winePrefix(const ToolOptions& options) {
    if (!options.unprivileged) {
        return KESTRO_WINE_PREFIX;
    }
    static const UnprivilegedWinePrefix prefix;
    return prefix.path().string();
}

}  // namespace

std::string unmappedWineDrive() {
    // Wine keeps a link per drive in the prefix's dosdevices, made when the prefix is; the
    // launcher makes the prefix before its first program, so one is run first.
    static const std::string drive = [] {
        TempDir dir;
        (void)runTool(dir.path());
        const fs::path devices = fs::path(KESTRO_WINE_PREFIX) / "dosdevices";
        // Tries q to z, jumps from z to d, goes on to o and stops at p, so A:, B:, C: and P: are
        // never returned.
        for (char letter = 'q'; letter != 'p'; letter = letter == 'z' ? 'd' : letter + 1) {
            std::error_code error;
            // symlink_status looks at the link itself, so a drive whose link points nowhere still
            // counts as mapped.
            if (!fs::exists(fs::symlink_status(devices / std::string{letter, ':'}, error))) {
                return std::string{static_cast<char>(letter - 'a' + 'A'), ':'};
            }
        }
        throw std::runtime_error("every drive letter is mapped in " + devices.string());
    }();
    return drive;
}

namespace {

// Starts from an empty list, so a variable of the test runner reaches the tool only if it is named
// here. The entries from options.env are appended, not merged with those before them.
std::vector<std::string> childEnvironment(const ToolOptions& options) {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
    if (kToolUnderWine) {
        const std::string prefix = winePrefix(options);
        env.push_back("WINEPREFIX=" + prefix);
        env.push_back("HOME=" + prefix);
    }
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) {
            env.push_back(std::string(name) + "=" + value);
        }
    }
    for (const auto& [name, value] : options.env) {
        env.push_back(name + "=" + value);
    }
    return env;
}

// True when the thread's /proc/PID/task/TID/syscall shows it in a write call, with the
// descriptor it writes to in `fd`.
bool inWriteCall(const fs::path& task, int& fd) {
    // The kernel writes the call number in decimal and the arguments in hexadecimal, so a line
    // starting "1 0x2" on x86-64 is a write to descriptor 2. For a thread that is running, the
    // file holds the single word "running", and reading the second field fails.
    std::ifstream in(task / "syscall");
    std::string number;
    std::string firstArgument;
    if (!(in >> number >> firstArgument) || number != std::to_string(SYS_write)) {
        return false;
    }
    fd = static_cast<int>(std::strtol(firstArgument.c_str(), nullptr, 16));
    return true;
}

// The state letter follows the command name, which stands in parentheses and may contain some
// itself. Searching for the last one finds the true end: in "12 (a) b) S 1" the compared part is
// ") S".
bool sleeping(const fs::path& task) {
    std::ifstream in(task / "stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t end = stat.rfind(')');
    return end != std::string::npos && stat.compare(end, 3, ") S") == 0;
}

// True when a thread of `pid` sleeps in a write to the pipe `pipe`.
bool writerBlockedOn(pid_t pid, const struct stat& pipe) {
    const fs::path process = "/proc/" + std::to_string(pid);
    std::error_code error;
    // Both ends of a pipe share one device and inode number, so the descriptor a thread writes to
    // can be matched with the fstat of the reader's end. A process that is gone sets `error`,
    // which ends the loop with false.
    for (fs::directory_iterator task(process / "task", error), end; !error && task != end;
         task.increment(error)) {
        int fd = -1;
        struct stat target {};
        if (inWriteCall(task->path(), fd) && sleeping(task->path()) &&
            ::stat((process / "fd" / std::to_string(fd)).c_str(), &target) == 0 &&
            target.st_dev == pipe.st_dev && target.st_ino == pipe.st_ino) {
            return true;
        }
    }
    return false;
}

}  // namespace

fs::path toolPath() {
    return KESTRO_TOOL_PATH;
}

namespace {

// A copy of the tool, and of the program that launches it if there is one, that uid 65534 can
// reach: the build folder may lie below a folder that only its owner may enter.
class SharedToolCopy {
  public:
    SharedToolCopy() : dir_(std::make_unique<TempDir>()) {
        tool_ = shared(toolPath());
        const fs::path launcher = KESTRO_TOOL_LAUNCHER;
        if (!launcher.empty()) {
            launcher_ = shared(launcher);
        }
        // Mode 0711: other users can enter the folder and open a file whose name they know, but
        // cannot list it.
        fs::permissions(dir_->path(),
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    }
    const fs::path& tool() const { return tool_; }
    const fs::path& launcher() const { return launcher_; }

  private:
    // copy_file throws when the target exists, so the tool and its launcher need different file
    // names. The copy gets mode 0755, whatever the mode of the source.
    fs::path shared(const fs::path& program) const {
        const fs::path copy = dir_->path() / program.filename();
        fs::copy_file(program, copy);
        fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        return copy;
    }

    std::unique_ptr<TempDir> dir_;
    fs::path tool_;
    fs::path launcher_;
};

const SharedToolCopy& sharedToolCopy() {
    static const SharedToolCopy copy;
    return copy;
}

}  // namespace

std::string usageError(std::string_view what) {
    return "travenlocke_new: " + std::string(what) + "; see 'travenlocke_new " +
           (kToolUnderWine ? "/?" : "--help") + "'";
}

bool canDropPrivileges() {
    return ::geteuid() == 0;
}

namespace {

// In a child: `dir` becomes a read-only view of itself, for this process and its children only.
// Mounts made here stay in the namespace made here and are not propagated back. Returns the step
// that failed (with errno set), or nullptr.
const char* mountReadOnly(const char* dir) {
    if (::unshare(CLONE_NEWNS) != 0) {
        return "no private mount namespace here: unshare(CLONE_NEWNS)";
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return "no private mount namespace here (its mounts cannot be made private, as where / "
               "is no mount point, in a chroot): mount(\"/\", MS_REC | MS_PRIVATE)";
    }
    // Only a mount point can be remounted, so the folder is first bound onto itself. The read-only
    // flag takes a second call, because the kernel ignores it while making a bind mount.
    if (::mount(dir, dir, nullptr, MS_BIND, nullptr) != 0) {
        return "no bind mount here: mount(MS_BIND)";
    }
    if (::mount(nullptr, dir, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        return "a bind mount cannot be made read-only here: mount(MS_REMOUNT | MS_RDONLY)";
    }
    return nullptr;
}

}  // namespace

std::string whyNoReadOnlyMount() {
    // The mount is really tried, once, and the answer is kept for later calls. It happens in a
    // child because unshare would otherwise move the test runner itself into a new mount
    // namespace.
    static const std::string why = []() -> std::string {
        if (::geteuid() != 0) {
            return "not root: a read-only mount of the folder needs root";
        }
        const TempDir dir;
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0) {
            return "no pipe to the child that tries the mount";
        }
        const pid_t child = ::fork();
        if (child == 0) {
            const char* const failed = mountReadOnly(dir.path().c_str());
            if (failed != nullptr) {
                const std::string text = std::string(failed) + ": " + std::strerror(errno);
                [[maybe_unused]] const ssize_t written =
                    ::write(report[1], text.data(), text.size());
            }
            // _exit skips the destructor of `dir`, which would otherwise delete the parent's
            // folder from the child.
            _exit(failed == nullptr ? 0 : 1);
        }
        ::close(report[1]);
        std::string text;
        char buffer[256];
        // The parent has closed its own writing end, so this loop ends when the child exits. If
        // fork failed, there is no writer left either, the text stays empty, and the general
        // message below is returned.
        for (ssize_t got = 0; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(report[0]);
        int status = 0;
        const bool mounted = child > 0 && ::waitpid(child, &status, 0) == child &&
                             WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (mounted) {
            return "";
        }
        return text.empty() ? "the child that tries the mount did not end with 0" : text;
    }();
    return why;
}

bool canMountReadOnly() {
    return whyNoReadOnlyMount().empty();
}

ToolProcess::ToolProcess(const fs::path& dir, const ToolOptions& options) {
    int out[2];
    int err[2];
    // Close-on-exec keeps these descriptors out of programs started from here; the copies that
    // dup2 later puts at 1 and 2 do not carry the flag.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // The shared copy and the Wine prefix are created here, before the fork. Made in the child,
    // those statics would be lost to the parent and to later runs.
    const std::string binary =
        options.unprivileged ? sharedToolCopy().tool().string() : toolPath().string();
    const std::string workDir = dir.string();
    std::vector<std::string> env = childEnvironment(options);
    // envp and argv hold bare pointers into env, arguments, binary and launcher. None of these
    // strings may change between here and execve.
    std::vector<char*> envp;
    for (std::string& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> arguments = options.arguments;
    std::string launcher =
        options.unprivileged ? sharedToolCopy().launcher().string() : KESTRO_TOOL_LAUNCHER;
    std::vector<char*> argv;
    // With a launcher, the array is launcher, tool, arguments; without one, the tool comes first.
    // Either way argv[0] is the program that execve starts.
    if (!launcher.empty()) {
        argv.push_back(launcher.data());
    }
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    int deadEnd[2] = {-1, -1};
    if (options.stdoutClosedPipe && ::pipe2(deadEnd, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Closed before the fork, so no process holds a reading end and the tool's writes to this pipe
    // meet a pipe without readers.
    if (deadEnd[0] >= 0) {
        ::close(deadEnd[0]);
    }

    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        ::dup2(out[1], 1);
        // The last dup2 onto 1 wins: a file replaces the ordinary pipe, and the closed pipe below
        // replaces both. The parent then simply sees an early end on outFd_. There is no O_TRUNC,
        // so a file that already exists keeps its old bytes until they are overwritten.
        if (!options.stdoutFile.empty()) {
            const int file = ::open(options.stdoutFile.c_str(), O_WRONLY | O_CREAT, 0666);
            if (file < 0 || ::dup2(file, 1) < 0) {
                childFailed("cannot open the standard output\n");
            }
        }
        if (deadEnd[1] >= 0) {
            ::dup2(deadEnd[1], 1);
        }
        if (options.nonBlockingStdout) {
            ::fcntl(1, F_SETFL, ::fcntl(1, F_GETFL) | O_NONBLOCK);
        }
        ::dup2(err[1], 2);
        // Closed last: a descriptor closed before the pipes are put in place would be opened
        // again by them, and the tool would never start without it.
        for (const int fd : options.closedDescriptors) {
            ::close(fd);
        }
        // The tool starts with the standard streams alone, as from a terminal: what the test
        // runner holds open (a build tool's job slots, CTest's own) would take descriptors that
        // a lowered limit leaves the tool, differently on every machine.
        ::close_range(3, ~0U, 0);
        // The test runner may block or ignore signals; the tool starts with the defaults.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int signal : {SIGINT, SIGQUIT, SIGHUP, SIGPIPE, SIGTERM}) {
            ::signal(signal, SIG_DFL);
        }
        // An ignored signal stays ignored across execve. This loop must follow the one that
        // restores defaults, or SIGINT and the others listed there would be reset again.
        for (const int signal : options.ignoredSignals) {
            ::signal(signal, SIG_IGN);
        }
        // 0 is a valid mask, so only a negative value can stand for "not set".
        if (options.umask >= 0) {
            ::umask(static_cast<mode_t>(options.umask));
        }
        // Mounted before the change of folder, so that the working folder is the read-only one.
        if (options.readOnlyFolder && mountReadOnly(workDir.c_str()) != nullptr) {
            childFailed("cannot mount the folder read-only\n");
        }
        if (::chdir(workDir.c_str()) != 0) {
            childFailed("chdir failed\n");
        }
        // Resource limits survive execve, so they bind a launcher as well as the tool. Soft and
        // hard limit are equal, which keeps an unprivileged process from raising its own again.
        if (options.addressSpaceLimit != 0) {
            const rlimit limit{options.addressSpaceLimit, options.addressSpaceLimit};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) {
                childFailed("setrlimit failed\n");
            }
        }
        if (options.fileSizeLimit != 0) {
            const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                childFailed("setrlimit failed\n");
            }
        }
        // The standard streams count too: with a limit of 10 and descriptors 0 to 2 open, 7 remain
        // for the program.
        if (options.openFileLimit != 0) {
            const rlimit limit{options.openFileLimit, options.openFileLimit};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
                childFailed("setrlimit failed\n");
            }
        }
        // Dropped last, because the mount above needs root. The change of folder has also been
        // made with the runner's rights by then.
        if (options.unprivileged &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            childFailed("cannot drop privileges\n");
        }
        ::execve(argv[0], argv.data(), envp.data());
        childFailed("execve failed\n");
    }
    ::close(out[1]);
    ::close(err[1]);
    if (deadEnd[1] >= 0) {
        ::close(deadEnd[1]);
    }
    // Only the reading ends remain in the parent. Had it kept out[1] or err[1], pump would never
    // see the end of that stream.
    outFd_ = out[0];
    errFd_ = err[0];
}

// After finish() pid_ is -1 and nothing is killed. An object destroyed earlier, for instance when
// a test returns early, ends its process here and reaps it, so no zombie is left.
ToolProcess::~ToolProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) {
        ::close(outFd_);
    }
    if (errFd_ >= 0) {
        ::close(errFd_);
    }
}

// Reads what is there on either stream; false once both have ended.
bool ToolProcess::pump(int timeoutMs) {
    // poll skips an entry with a negative descriptor and reports no events for it, so a stream
    // that has ended can stay in the array.
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    if (outFd_ < 0 && errFd_ < 0) {
        return false;
    }
    // After an interrupted poll revents keep their initial 0, so nothing is read and the caller is
    // told to go on.
    if (::poll(fds, 2, timeoutMs) < 0 && errno != EINTR) {
        throw std::runtime_error("poll failed");
    }
    int* fdOf[2] = {&outFd_, &errFd_};
    std::string* textOf[2] = {&result_.out, &result_.err};
    for (int i = 0; i < 2; ++i) {
        // Any event leads to a read, a hang-up included: bytes still in the pipe are delivered
        // first, and only a later read returns 0 and closes the descriptor.
        if (*fdOf[i] < 0 || fds[i].revents == 0) {
            continue;
        }
        char buffer[65536];
        const ssize_t got = ::read(*fdOf[i], buffer, sizeof buffer);
        if (got > 0) {
            textOf[i]->append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            ::close(*fdOf[i]);
            *fdOf[i] = -1;
        }
    }
    return outFd_ >= 0 || errFd_ >= 0;
}

bool ToolProcess::waitForOutput(std::string_view text, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The whole output so far is searched, so text that arrived earlier or was split between two
    // reads is found. pump also drains standard error, which keeps the tool from stalling on that
    // pipe, and its 100 ms limit lets the deadline be checked regularly.
    while (result_.out.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline || !pump(100)) {
            return result_.out.find(text) != std::string::npos;
        }
    }
    return true;
}

bool ToolProcess::waitUntilOutputIsStuck() const {
    return waitUntilWriteIsStuck(pid_, outFd_);
}

bool waitUntilWriteIsStuck(pid_t pid, int readerFd) {
    struct stat pipe {};
    // Once pump has closed the stream, readerFd is -1 and fstat fails, which gives false at once.
    if (::fstat(readerFd, &pipe) != 0) {
        return false;
    }
    // At 10 ms a try, these are the 20 seconds and the one second promised in the header; time
    // spent looking through /proc comes on top.
    constexpr int kTries = 2000;
    constexpr int kSteadyTries = 100;
    int lastHeld = -1;
    int steady = 0;
    for (int tries = 0; tries < kTries; ++tries) {
        int held = 0;
        // FIONREAD tells how many bytes wait without taking them out, so the writer stays blocked.
        if (::ioctl(readerFd, FIONREAD, &held) == 0 && held > 0) {
            if (writerBlockedOn(pid, pipe)) {
                return true;
            }
            // Counts looks in a row with the same fill: 4096, 4096, 8192 gives 0, 1, 0. A look
            // that finds the pipe empty changes neither counter.
            steady = held == lastHeld ? steady + 1 : 0;
            if (steady >= kSteadyTries) {
                return true;
            }
            lastHeld = held;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Only for use before finish(): afterwards pid_ is -1, which kill takes to mean every process the
// caller may signal.
void ToolProcess::sendSignal(int signal) const {
    ::kill(pid_, signal);
}

unsigned long long ToolProcess::addressSpace() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    constexpr unsigned long long kKibibyte = 1024;
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmSize:")) {
            // Position 7 is just past "VmSize:", and stoull stops at the blank before the unit.
            // "VmSize:   12345 kB" gives 12345 * 1024 = 12641280. A process that has ended but is
            // not yet reaped has no such line, which leads to the exception below.
            return std::stoull(line.substr(line.find_first_not_of(" \t", 7))) * kKibibyte;
        }
    }
    throw std::runtime_error("no VmSize for the tool's process");
}

ToolResult ToolProcess::finish() {
    // Both streams are read to their end before waitpid. Waiting first could hang for good, with
    // the tool blocked on a full pipe that nobody empties. The timeout of -1 sets no limit.
    while (pump(-1)) {
    }
    int wstatus = 0;
    ::waitpid(pid_, &wstatus, 0);
    // Keeps the destructor from signalling a process number that the system may have given to
    // another process since.
    pid_ = -1;
    if (WIFEXITED(wstatus)) {
        result_.status = WEXITSTATUS(wstatus);
    } else if (WIFSIGNALED(wstatus)) {
        result_.signal = WTERMSIG(wstatus);
    }
    return result_;
}

bool wineFailedToStart(const ToolResult& result, const ToolOptions& options) {
    // The tool prints something before every end of its own: a run its first progress line or
    // a failure report, a check its summary, an interrupt its message. Ended with 1 or by a
    // signal having printed nothing where both streams were read, it never ran.
    const bool bothStreamsRead = options.stdoutFile.empty() && !options.stdoutClosedPipe &&
                                 options.closedDescriptors.empty();
    return kToolUnderWine && bothStreamsRead && result.out.empty() && result.err.empty() &&
           (result.signal != 0 || result.status == 1);
}

std::string shownEnd(const ToolResult& result) {
    return result.signal != 0 ? "signal " + std::to_string(result.signal)
                              : "exit status " + std::to_string(result.status);
}

ToolResult runTool(const fs::path& dir, const ToolOptions& options) {
    // Such a start did at most what the run does first anyway (open the list, creating it empty
    // when it is missing): it is started again, up to twice.
    for (int attempt = 0;; ++attempt) {
        // Each attempt has its own ToolProcess, so output of different starts never mixes. The
        // attempts are 0, 1 and 2, and the result of the last is returned whatever it is.
        ToolProcess process(dir, options);
        ToolResult result = process.finish();
        if (!wineFailedToStart(result, options) || attempt == 2) {
            return result;
        }
    }
}

std::string toolFolderName(const std::string& dir) {
    if (!kToolUnderWine) {
        return dir;
    }
    // Wine's drive Z: is the root of the Linux file system.
    std::string name = "Z:" + dir;
    // For example, "/tmp/a" becomes "Z:\tmp\a".
    for (char& c : name) {
        c = c == '/' ? '\\' : c;
    }
    return name;
}

std::string withDirectory(std::string text, const std::string& dir) {
    const std::string folder = toolFolderName(dir);
    const std::string separator = kToolUnderWine ? "\\" : "/";
    // With the folder /tmp/a, "@/x in @" becomes "/tmp/a/x in /tmp/a", and under Wine "Z:\tmp\a\x
    // in Z:\tmp\a". Slashes further on in the text are left alone.
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
        const bool withSeparator = at + 1 < text.size() && text[at + 1] == '/';
        const std::string replacement = withSeparator ? folder + separator : folder;
        text.replace(at, withSeparator ? 2 : 1, replacement);
        // Goes on behind the inserted text; an @ in the folder's own name would otherwise be
        // replaced again without end.
        at += replacement.size();
    }
    return text;
}

namespace {

// Each line keeps its line end, so a missing final one shows up as a difference: "a\nb" gives
// "a\n" and "b", and empty text gives no lines. The views point into the caller's text, which must
// outlive them.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return lines;
}

// "kestro: error (5): text\r\n" has the form of a message line and gives false, while "kestro:
// Access denied\r\n" gives true. The pattern demands a carriage return, so it suits only reports
// with Windows line ends.
bool isSystemTextLine(std::string_view line) {
    static const std::regex messageLine("kestro: [a-z]+ \\([0-9]+\\): .*\r\r?\n?");
    return line.starts_with("kestro: ") && !std::regex_match(line.begin(), line.end(), messageLine);
}

}  // namespace

::testing::AssertionResult sameReport(std::string_view actual, std::string_view expected) {
    const std::vector<std::string_view> actualLines = linesOf(actual);
    const std::vector<std::string_view> expectedLines = linesOf(expected);
    // Different line counts clear `same` before the loop starts, so actualLines[i] is never read
    // past its end.
    bool same = actualLines.size() == expectedLines.size();
    for (std::size_t i = 0; same && i < expectedLines.size(); ++i) {
        // The expected line decides whether the wording is free. The actual line must then be
        // system text as well and end in CR LF.
        same = kToolUnderWine && isSystemTextLine(expectedLines[i])
                   ? isSystemTextLine(actualLines[i]) && actualLines[i].ends_with("\r\n")
                   : actualLines[i] == expectedLines[i];
    }
    if (same) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the report\n"
                                         << visible(actual) << "is not the expected\n"
                                         << visible(expected);
}

std::string shownInCheck(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    // unsigned char matters here: as a negative char, a byte from 0x80 up would pass the test for
    // control bytes and give a wrong table index. For 0x1B the two halves are 1 and B, giving
    // "<x1B>".
    for (const unsigned char c : bytes) {
        if (c == '\t') {
            shown += "<tab>";
        } else if (c < 0x20 || c == 0x7F) {
            shown += std::string("<x") + kHex[c >> 4] + kHex[c & 0xF] + ">";
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

// Unlike shownInCheck, this also turns bytes from 0x7F up into hexadecimal, in lower case, and
// shows a tab as \x09. A line feed appears as \n followed by a real line break, so the message
// keeps its lines.
std::string visible(std::string_view bytes) {
    std::string shown;
    for (const unsigned char c : bytes) {
        if (c == '\r') {
            shown += "\\r";
        } else if (c == '\n') {
            shown += "\\n\n";
        } else if (c < 0x20 || c >= 0x7f) {
            static constexpr char kHex[] = "0123456789abcdef";
            shown += "\\x";
            shown += kHex[c >> 4];
            shown += kHex[c & 0xF];
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

}  // namespace kestro::testing
