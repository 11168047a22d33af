#include "support/tool_run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace kestro::testing {
namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

[[noreturn]] void childFailed(const char* what) {
    const int error = errno;
    (void)!::write(2, what, std::char_traits<char>::length(what));
    _exit(error == 0 ? 126 : 127);
}

std::vector<std::string> childEnvironment(const ToolOptions& options) {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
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

}  // namespace

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "kestro-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = fs::canonical(pattern);
    // Open to every user, so that a run as uid 65534 can work in it.
    fs::permissions(path_, fs::perms::all);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Make everything writable again first: a test may have taken permissions away.
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        if (!it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, std::string_view bytes) const {
    const fs::path file = path_ / name;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::group_write | fs::perms::others_read |
                              fs::perms::others_write);
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool TempDir::exists(const std::string& name) const {
    return fs::exists(fs::symlink_status(path_ / name));
}

std::map<std::string, std::string> TempDir::files() const {
    std::map<std::string, std::string> result;
    for (const auto& entry : fs::recursive_directory_iterator(path_)) {
        if (entry.is_regular_file() && !entry.is_symlink()) {
            const std::string name = fs::relative(entry.path(), path_).string();
            result[name] = read(name);
        }
    }
    return result;
}

fs::path toolPath() {
    return KESTRO_TOOL_PATH;
}

namespace {

// A copy of the tool that uid 65534 can reach: the build folder may lie below a folder that
// only its owner may enter.
class SharedToolCopy {
  public:
    SharedToolCopy() : dir_(std::make_unique<TempDir>()) {
        path_ = dir_->path() / toolPath().filename();
        fs::copy_file(toolPath(), path_);
        fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
        fs::permissions(dir_->path(),
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    }
    const fs::path& path() const { return path_; }

  private:
    std::unique_ptr<TempDir> dir_;
    fs::path path_;
};

fs::path unprivilegedToolPath() {
    static const SharedToolCopy copy;
    return copy.path();
}

}  // namespace

bool canDropPrivileges() {
    return ::geteuid() == 0;
}

ToolProcess::ToolProcess(const fs::path& dir, const ToolOptions& options) {
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const std::string binary =
        options.unprivileged ? unprivilegedToolPath().string() : toolPath().string();
    const std::string workDir = dir.string();
    std::vector<std::string> env = childEnvironment(options);
    std::vector<char*> envp;
    for (std::string& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> arguments = options.arguments;
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    int deadEnd[2] = {-1, -1};
    if (options.stdoutClosedPipe && ::pipe2(deadEnd, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    if (deadEnd[0] >= 0) {
        ::close(deadEnd[0]);
    }

    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        ::dup2(out[1], 1);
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
        for (const int fd : options.closedDescriptors) {
            ::close(fd);
        }
        ::dup2(err[1], 2);
        // The test runner may block or ignore signals; the tool starts with the defaults.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int signal : {SIGINT, SIGQUIT, SIGHUP, SIGPIPE, SIGTERM}) {
            ::signal(signal, SIG_DFL);
        }
        for (const int signal : options.ignoredSignals) {
            ::signal(signal, SIG_IGN);
        }
        if (::chdir(workDir.c_str()) != 0) {
            childFailed("chdir failed\n");
        }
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
    outFd_ = out[0];
    errFd_ = err[0];
}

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
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    if (outFd_ < 0 && errFd_ < 0) {
        return false;
    }
    if (::poll(fds, 2, timeoutMs) < 0 && errno != EINTR) {
        throw std::runtime_error("poll failed");
    }
    int* fdOf[2] = {&outFd_, &errFd_};
    std::string* textOf[2] = {&result_.out, &result_.err};
    for (int i = 0; i < 2; ++i) {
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
    while (result_.out.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline || !pump(100)) {
            return result_.out.find(text) != std::string::npos;
        }
    }
    return true;
}

void ToolProcess::sendSignal(int signal) const {
    ::kill(pid_, signal);
}

unsigned long long ToolProcess::addressSpace() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    constexpr unsigned long long kKibibyte = 1024;
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmSize:")) {
            return std::stoull(line.substr(line.find_first_not_of(" \t", 7))) * kKibibyte;
        }
    }
    throw std::runtime_error("no VmSize for the tool's process");
}

ToolResult ToolProcess::finish() {
    while (pump(-1)) {
    }
    int wstatus = 0;
    ::waitpid(pid_, &wstatus, 0);
    pid_ = -1;
    if (WIFEXITED(wstatus)) {
        result_.status = WEXITSTATUS(wstatus);
    } else if (WIFSIGNALED(wstatus)) {
        result_.signal = WTERMSIG(wstatus);
    }
    return result_;
}

ToolResult runTool(const fs::path& dir, const ToolOptions& options) {
    ToolProcess process(dir, options);
    return process.finish();
}

std::string withDirectory(std::string text, const std::string& dir) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
        text.replace(at, 1, dir);
        at += dir.size();
    }
    return text;
}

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
