// floor PLAN: the least work that a run over trklist.txt has to do under the tool's I/O
// contract, for timing the tool against. Per list entry it reads the track file in blocks
// of 8 KiB and writes the output file, each record in one write request, cutting the file
// after the first one; it writes the console records too, one write each. It joins nothing: PLAN
// gives, per list entry, one line "CHAINS POINTS", the number of chains and point records of the
// tool's output file, so that the floor writes as many records of the same sizes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kBlockBytes = 8192;
constexpr std::size_t kNameColumns = 80;
constexpr std::size_t kShownNameColumns = 40;
constexpr std::size_t kPointRecordBytes = 120 + 2;
constexpr std::size_t kTitleRecordBytes = 3 + kNameColumns + 2;
constexpr std::size_t kSummaryBytes = 35 + 2;
constexpr std::size_t kOutputNameBytes = 19 + kNameColumns + 2;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kProgress = "READING DATA...\r\n";

struct OutputShape {
    long chains;
    long points;
};

[[noreturn]] void fail(const char* what) {
    std::perror(what);
    std::exit(1);
}

// Bytes of the right size for any record; their content does not change the cost.
const char* recordBytes() {
    static const std::string bytes(kNameColumns + 40 + 2, ' ');
    return bytes.data();
}

void writeRecord(int fd, std::size_t size) {
    if (::write(fd, recordBytes(), size) != static_cast<ssize_t>(size)) {
        fail("write");
    }
}

// Reads the whole file in blocks of 8 KiB; the bytes go to `sink` when it is given.
void readInBlocks(const char* path, std::string* sink) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fail(path);
    }
    static char block[kBlockBytes];
    for (ssize_t got; (got = ::read(fd, block, sizeof block)) != 0;) {
        if (got < 0) {
            fail(path);
        }
        if (sink != nullptr) {
            sink->append(block, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
}

std::vector<OutputShape> readPlan(const char* path) {
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        fail(path);
    }
    std::vector<OutputShape> plan;
    for (OutputShape shape{}; std::fscanf(file, "%ld %ld", &shape.chains, &shape.points) == 2;) {
        plan.push_back(shape);
    }
    std::fclose(file);
    return plan;
}

// The list entry as the tool names its file: 80 columns, without blanks around.
std::string entryName(std::string_view record) {
    if (!record.empty() && record.back() == '\r') {
        record.remove_suffix(1);
    }
    record = record.substr(0, kNameColumns);
    const std::size_t first = record.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(record.substr(first, record.find_last_not_of(' ') + 1 - first));
}

std::string outputName(const std::string& name) {
    return name.substr(0, name.find('.')) + "_conn.trk";
}

// Like the tool, the file is not shortened at its open but cut after its first record, so
// that whatever ends the run, it holds what was written before; every chain begins with an
// empty record.
void writeOutputFile(const std::string& path, const OutputShape& shape) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        fail(path.c_str());
    }
    for (long chain = 0; chain < shape.chains; ++chain) {
        writeRecord(fd, kLineEnd.size());
        if (chain == 0 && ::ftruncate(fd, static_cast<off_t>(kLineEnd.size())) != 0) {
            fail(path.c_str());
        }
        writeRecord(fd, kTitleRecordBytes);
        writeRecord(fd, kLineEnd.size());
    }
    for (long point = 0; point < shape.points; ++point) {
        writeRecord(fd, kPointRecordBytes);
    }
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: floor PLAN (in the folder that holds trklist.txt)\n", stderr);
        return 2;
    }
    const std::vector<OutputShape> plan = readPlan(argv[1]);
    std::string list;
    readInBlocks("trklist.txt", &list);
    std::size_t entry = 0;
    for (std::size_t at = 0; at < list.size() && entry < plan.size(); ++entry) {
        const std::size_t end = std::min(list.find('\n', at), list.size());
        const std::string name = entryName(std::string_view(list).substr(at, end - at));
        at = end + 1;
        writeRecord(STDOUT_FILENO, kProgress.size());
        writeRecord(STDOUT_FILENO, kShownNameColumns);
        readInBlocks(name.c_str(), nullptr);
        writeRecord(STDOUT_FILENO, kSummaryBytes);
        writeRecord(STDOUT_FILENO, kOutputNameBytes);
        writeOutputFile(outputName(name), plan[entry]);
    }
    writeRecord(STDOUT_FILENO, kProgress.size());
    return entry == plan.size() ? 0 : 1;
}
