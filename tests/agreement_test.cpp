// A check (--check -v --chains) foretells a run: for thousands of generated folders, a check of
// one copy is compared with a real run of another copy made the same way. The forecast must be
// the run's outcome: the entry a run stops at and its exit status (or the end with 0), every
// loaded entry's track and point counts, every file the run creates or changes, with its length
// and CRC-32, and the chains of each output, point record for point record.
// The check itself must leave its folder exactly as it was. The same check with --json must tell
// the same facts as JSON Lines (support/check_json.h: every line read back as the text line of
// its facts) and end with the same status.
//
// Folders come from fixed seeds. Every disagreement is printed with its seed, the folder (list,
// files, links, modes) and both outputs, and the other folders go on; each case fails at its end
// with the number of disagreements. A check that says it cannot tell is counted and shown where
// a run may meet a FIFO or a device, and its folder is not run; anywhere else a forecast can be
// made, and "cannot tell" is a disagreement.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/check_json.h"
#include "support/console_forms.h"
#include "support/generated_tracks.h"
#include "support/tool_run.h"
#include "support/track_text.h"

namespace kestro::testing {
namespace {

namespace fs = std::filesystem;

// At least 2,000 folders on Linux, 300 under Wine (where each launch takes up to a second), in
// cases small enough to stay well within the per-test timeout and to run side by side.
constexpr int kFolders = kToolUnderWine ? 300 : 2000;
constexpr int kFoldersPerCase = kToolUnderWine ? 25 : 250;
constexpr int kCases = kFolders / kFoldersPerCase;
constexpr std::uint32_t kFirstSeed = 18001;
// A run or a check that takes longer has met something it waits on (a FIFO) and is ended.
constexpr int kTimeLimitSeconds = kToolUnderWine ? 60 : 5;

// Draws from std::mt19937 by remainder, so that a seed gives the same folder with any standard
// library.
class Draw {
  public:
    explicit Draw(std::uint32_t seed) : engine_(seed) {}
    int below(int n) { return static_cast<int>(engine_() % static_cast<std::uint32_t>(n)); }
    bool percent(int chance) { return below(100) < chance; }
    template <typename T>
    const T& pick(const std::vector<T>& from) {
        return from[static_cast<std::size_t>(below(static_cast<int>(from.size())))];
    }
    std::uint32_t next() { return engine_(); }

  private:
    std::mt19937 engine_;
};

// ---------------------------------------------------------------------------------------------
// The folder: what is made in it, in order; modes are set once everything is there.

enum class NodeKind { folder, file, symlink, hardlink, fifo };

struct Node {
    NodeKind kind;
    std::string name;
    std::string content;  // file: its bytes; symlink: its target; hardlink: the existing name
    int mode = -1;        // set after every node is made; -1: as made (0666 files, 0777 folders)
};

struct Folder {
    std::uint32_t seed = 0;
    std::string label;  // a fixed folder's, in place of a seed
    std::vector<Node> nodes;
    // What a run may meet that no forecast sees through: a FIFO it may reach (a FIFO that lies
    // past the entry a run stops at leaves this false); a listed device, or a name on a file
    // system of the system's own (procfs, sysfs and the like), whose answers cannot be asked.
    bool hasFifo = false;
    bool hasDevice = false;

    std::string shownName() const {
        return label.empty() ? "seed " + std::to_string(seed) : "folder '" + label + "'";
    }
    bool has(const std::string& name) const {
        return std::any_of(nodes.begin(), nodes.end(),
                           [&](const Node& node) { return node.name == name; });
    }
    Node* find(const std::string& name) {
        for (Node& node : nodes) {
            if (node.name == name) {
                return &node;
            }
        }
        return nullptr;
    }
};

constexpr fs::perms permsOf(int mode) {
    return static_cast<fs::perms>(mode);
}

void make(const TempDir& dir, const Folder& folder) {
    for (const Node& node : folder.nodes) {
        const fs::path path = dir.path() / node.name;
        switch (node.kind) {
            case NodeKind::folder:
                fs::create_directories(path);
                fs::permissions(path, fs::perms::all);
                break;
            case NodeKind::file:
                dir.write(node.name, node.content);
                break;
            case NodeKind::symlink:
                fs::create_symlink(node.content, path);
                break;
            case NodeKind::hardlink:
                fs::create_hard_link(dir.path() / node.content, path);
                break;
            case NodeKind::fifo:
                if (::mkfifo(path.c_str(), 0666) != 0) {
                    throw std::runtime_error("mkfifo failed: " + path.string());
                }
                fs::permissions(path, permsOf(0666));
                break;
        }
    }
    // Files first: a folder that may not be written to is still entered to reach them.
    for (const NodeKind kind : {NodeKind::file, NodeKind::folder}) {
        for (const Node& node : folder.nodes) {
            if (node.mode >= 0 && node.kind == kind) {
                fs::permissions(dir.path() / node.name, permsOf(node.mode));
            }
        }
    }
}

std::string octal(int mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    return text;
}

// The folder as a report shows it: a large one by its list and its first nodes.
std::string describe(const Folder& folder) {
    constexpr std::size_t kShownNodes = 40;
    std::ostringstream text;
    text << folder.shownName() << ":\n";
    for (std::size_t at = 0; at < folder.nodes.size(); ++at) {
        const Node& node = folder.nodes[at];
        if (at >= kShownNodes && node.name != "trklist.txt") {
            continue;
        }
        text << "  ";
        switch (node.kind) {
            case NodeKind::folder:
                text << "folder '" << node.name << "'";
                break;
            case NodeKind::file:
                text << "file '" << node.name << "' (" << node.content.size() << " bytes)";
                break;
            case NodeKind::symlink:
                text << "symbolic link '" << node.name << "' -> '" << node.content << "'";
                break;
            case NodeKind::hardlink:
                text << "hard link '" << node.name << "' = '" << node.content << "'";
                break;
            case NodeKind::fifo:
                text << "FIFO '" << node.name << "'";
                break;
        }
        if (node.mode >= 0) {
            text << ", mode " << octal(node.mode);
        }
        if (node.kind == NodeKind::file) {
            text << ":\n    " << visible(node.content.substr(0, 600))
                 << (node.content.size() > 600 ? " ..." : "");
        }
        text << "\n";
    }
    if (folder.nodes.size() > kShownNodes) {
        text << "  and " << folder.nodes.size() - kShownNodes << " more\n";
    }
    return text.str();
}

// ---------------------------------------------------------------------------------------------
// The generator.

// The output name a run derives from a list name: the name up to its first "." within 80
// columns (nothing when there is none), then "_conn.trk", cut at column 80; the open drops the
// blanks around it.
std::string outputNameOf(const std::string& listName) {
    const std::string field = listName.substr(0, 80);
    const std::size_t dot = field.find('.');
    const std::string base = dot == std::string::npos ? "" : field.substr(0, dot);
    std::string name = (base + "_conn.trk").substr(0, 80);
    const std::size_t first = name.find_first_not_of(' ');
    const std::size_t last = name.find_last_not_of(' ');
    return first == std::string::npos ? "" : name.substr(first, last - first + 1);
}

// A small track file: 0 to 5 tracks of 0 to 4 points whose ends repeat, so that chains form;
// now and then with records a run ignores, blank records among the header items (which then
// take data records), a header cut short, a Ctrl-Z record, LF or CR LF, or no last line end.
std::string trackText(Draw& draw) {
    const int shape = draw.below(100);
    if (shape < 7) {
        return "";
    }
    const std::string end = draw.percent(70) ? "\r\n" : "\n";
    if (shape < 11) {
        return "TRACKFILE" + end + "VERSION 2" + end;  // ends inside the header
    }
    std::vector<std::string> records = {"TRACKFILE", "VERSION 2", "'made by the tests'", "1,2,3"};
    if (draw.percent(8)) {
        records.insert(records.begin() + 1 + draw.below(3), "");
    }
    // Drawn one after the other: the order in which a call's arguments are worked out is the
    // compiler's choice.
    const std::uint32_t trackSeed = draw.next();
    const int trackCount = draw.below(6);
    const std::vector<NumberedTrack> tracks = randomTracks(trackSeed, trackCount, 3);
    static const std::vector<std::string> kJunk = {"junk", "",      "h  lower case", " H  indented",
                                                   "T N1", "T  n2", "T  N1   ",      "\x1a"};
    // Titles as a chain line shows them trimmed, cut at 40 columns and with bytes in hex; taken
    // in turn, so that the draws stay as they were.
    static const std::vector<std::string> kHeaders = {"H  TRACK", "H TRACK 2  ", "H\t\"Q\"\xE9 ",
                                                      "H" + std::string(45, 'x') + "  y", "H"};
    std::size_t header = 0;
    for (const NumberedTrack& track : tracks) {
        if (draw.percent(12)) {
            records.push_back(draw.pick(kJunk));
        }
        records.push_back(kHeaders[header++ % kHeaders.size()]);
        for (const int point : track) {
            records.push_back("T  N" + std::to_string(point));
            if (draw.percent(5)) {
                records.push_back(draw.pick(kJunk));
            }
        }
    }
    std::string text;
    for (const std::string& record : records) {
        text += record + end;
    }
    if (draw.percent(10) && text.size() >= end.size()) {
        text.resize(text.size() - end.size());
    }
    return text;
}

// Names a list draws from, so that they repeat: outputs of other entries, the list itself,
// missing files and folders, a folder, names with blanks and dots, a name whose first "." comes
// first, one without any.
const std::vector<std::string> kListNames = {"a.trk",
                                             "a.trk",
                                             "a.trk",
                                             "b.trk",
                                             "b.trk",
                                             "a_conn.trk",
                                             "a_conn_conn.trk",
                                             "b_conn.trk",
                                             "a.v2.trk",
                                             "a.v2.trk",
                                             "c d.trk",
                                             "  a.trk",
                                             "b.trk  ",
                                             "sub/s.trk",
                                             "sub/s_conn.trk",
                                             "sub/../b.trk",
                                             "nodir/x.trk",
                                             "nodir/..",
                                             "nodir/../a.trk",
                                             "sub",
                                             "gone.trk",
                                             "noext",
                                             "_conn.trk",
                                             ".hidden",
                                             "./b.trk",
                                             "trklist.txt",
                                             "trklist_conn.trk",
                                             "H.trk",
                                             ""};

// Names the Linux build alone is given: links, a FIFO, a device, modes.
const std::vector<std::string> kLinuxListNames = {"lnk.trk",  "lnkdir/s.trk", "f.trk",
                                                  "loop.trk", "ro.trk",       "rodir/r.trk"};

struct FileChance {
    const char* name;
    int percent;
};

const std::vector<FileChance> kTrackFiles = {
    {"a.trk", 80},        {"b.trk", 70},        {"a_conn.trk", 25},     {"b_conn.trk", 20},
    {"a.v2.trk", 50},     {"c d.trk", 50},      {"a_conn_conn.trk", 8}, {"noext", 40},
    {"_conn.trk", 25},    {".hidden", 30},      {"H.trk", 40},          {"trklist_conn.trk", 12},
    {"c d_conn.trk", 10}, {"_conn_conn.trk", 8}};

const std::vector<FileChance> kSubFiles = {
    {"sub/s.trk", 60}, {"sub/s_conn.trk", 20}, {"sub/_conn.trk", 10}};

Folder generate(std::uint32_t seed, bool linuxKinds) {
    Draw draw(seed);
    Folder folder;
    folder.seed = seed;
    const auto addFile = [&](const std::string& name, std::string bytes) {
        if (!folder.has(name)) {
            folder.nodes.push_back({NodeKind::file, name, std::move(bytes)});
        }
    };
    const bool sub = draw.percent(70);
    if (sub) {
        folder.nodes.push_back({NodeKind::folder, "sub", ""});
    }
    for (const FileChance& file : kTrackFiles) {
        if (draw.percent(file.percent)) {
            addFile(file.name, draw.percent(15) ? "old output\r\n" : trackText(draw));
        }
    }
    for (const FileChance& file : kSubFiles) {
        if (sub && draw.percent(file.percent)) {
            addFile(file.name, trackText(draw));
        }
    }
    // The list: 1 to 8 entries, some naming what an earlier entry writes.
    std::vector<std::string> entries;
    const int count = 1 + draw.below(8);
    // A FIFO is made where the list names it: as a track file (f.trk) or as its output.
    const int fifo = linuxKinds && draw.percent(4) ? 1 + draw.below(2) : 0;
    for (int n = 0; n < count; ++n) {
        if (!entries.empty() && draw.percent(25)) {
            entries.push_back(outputNameOf(draw.pick(entries)));
        } else if (linuxKinds && draw.percent(12)) {
            entries.push_back(draw.pick(kLinuxListNames));
        } else if (linuxKinds && draw.percent(1)) {
            entries.push_back("/dev/null");
            folder.hasDevice = true;
        } else {
            entries.push_back(draw.pick(kListNames));
        }
    }
    if (fifo != 0) {
        entries.insert(entries.begin() + draw.below(static_cast<int>(entries.size()) + 1), "f.trk");
    }
    const std::string end = draw.percent(50) ? "\r\n" : "\n";
    std::string list;
    for (const std::string& entry : entries) {
        list += entry + end;
    }
    if (draw.percent(10)) {
        list.resize(list.size() - end.size());
    }
    const int listShape = draw.below(100);
    bool listIsFile = false;
    if (listShape < 4) {
        // no list: a run creates it empty
    } else if (listShape < 7) {
        addFile("trklist.txt", "");
        listIsFile = true;
    } else if (listShape < 9) {
        addFile("trklist.txt/keep", "");
    } else if (linuxKinds && listShape < 12) {
        addFile("list.real", list);
        folder.nodes.push_back({NodeKind::symlink, "trklist.txt", "list.real"});
    } else if (linuxKinds && listShape < 13) {
        folder.nodes.push_back({NodeKind::fifo, "trklist.txt", ""});
        folder.hasFifo = true;
    } else {
        addFile("trklist.txt", list);
        listIsFile = true;
    }
    if (!linuxKinds) {
        return folder;
    }

    // Links: names the list gives (lnk.trk, lnkdir/..., loop.trk) and outputs that lead
    // elsewhere: to an input, to the list, to a missing file or a missing folder's.
    const std::vector<std::string> outputs = {"a_conn.trk", "b_conn.trk", "lnk_conn.trk",
                                              "_conn.trk"};
    if (draw.percent(60)) {
        folder.nodes.push_back(
            {NodeKind::symlink, "lnk.trk",
             draw.pick(std::vector<std::string>{"a.trk", "b.trk", "gone.trk", "a_conn.trk"})});
    }
    if (sub && draw.percent(50)) {
        folder.nodes.push_back({NodeKind::symlink, "lnkdir", "sub"});
    }
    if (draw.percent(50)) {
        folder.nodes.push_back({NodeKind::symlink, "loop.trk", "loop.trk"});
    }
    if (draw.percent(10)) {
        const std::string output = draw.pick(outputs);
        if (!folder.has(output)) {
            folder.nodes.push_back(
                {NodeKind::symlink, output,
                 draw.pick(std::vector<std::string>{"b.trk", "a.trk", "gone.trk", "nodir/gone.trk",
                                                    "trklist.txt", "sub/s.trk"})});
        }
    }
    if (draw.percent(10)) {
        const std::string output = draw.pick(outputs);
        const std::string target =
            draw.pick(std::vector<std::string>{"a.trk", "b.trk", "trklist.txt", "a.v2.trk"});
        const Node* existing = folder.find(target);
        if (!folder.has(output) && existing != nullptr && existing->kind == NodeKind::file &&
            (target != "trklist.txt" || listIsFile)) {
            folder.nodes.push_back({NodeKind::hardlink, output, target});
        }
    }
    // Modes: a read-only file (an input or an output), one that may be written but not read,
    // one of no access, a folder where no file may be added.
    if (draw.percent(40)) {
        addFile("ro.trk", trackText(draw));
        folder.find("ro.trk")->mode = draw.percent(70) ? 0444 : 0222;
    }
    if (draw.percent(12)) {
        const std::string name = draw.pick(
            std::vector<std::string>{"a.trk", "b.trk", "a_conn.trk", "b_conn.trk", "sub/s_conn.trk",
                                     "trklist.txt", "ro_conn.trk", "_conn.trk"});
        Node* node = folder.find(name);
        if (node == nullptr && name.find('/') == std::string::npos && name != "trklist.txt") {
            addFile(name, "old output\r\n");
            node = folder.find(name);
        }
        if (node != nullptr && node->kind == NodeKind::file) {
            node->mode = draw.pick(std::vector<int>{0444, 0444, 0222, 0000});
        }
    }
    if (draw.percent(30)) {
        folder.nodes.push_back({NodeKind::folder, "rodir", "", 0555});
        if (draw.percent(70)) {
            addFile("rodir/r.trk", trackText(draw));
        }
        if (draw.percent(30)) {
            addFile("rodir/r_conn.trk", "old output\r\n");
        }
    }
    if (sub && draw.percent(5)) {
        folder.find("sub")->mode = 0555;
    }
    if (fifo != 0) {
        const std::string name = fifo == 1 ? "f.trk" : "f_conn.trk";
        if (fifo == 2) {
            addFile("f.trk", trackText(draw));
        }
        if (!folder.has(name)) {
            folder.nodes.push_back({NodeKind::fifo, name, ""});
            folder.hasFifo = true;
        }
    }
    return folder;
}

// ---------------------------------------------------------------------------------------------
// What a folder holds.

std::uint32_t crc32(std::string_view bytes) {
    static const std::array<std::uint32_t, 256> kTable = [] {
        std::array<std::uint32_t, 256> table{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int bit = 0; bit < 8; ++bit) {
                c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            }
            table[n] = c;
        }
        return table;
    }();
    std::uint32_t crc = 0xFFFFFFFFU;
    for (const unsigned char byte : bytes) {
        crc = kTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFU;
}

std::string hex8(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

struct Entry {
    std::string kind;  // "file", "folder", "symlink", "fifo", "other"
    std::string bytes;
    std::string target;  // a symbolic link's
    unsigned mode = 0;
    std::uint64_t inode = 0;
    std::int64_t mtime = 0;  // nanoseconds

    bool operator==(const Entry&) const = default;

    std::string shown() const {
        std::ostringstream text;
        text << kind << " mode " << octal(static_cast<int>(mode));
        if (kind == "file") {
            text << " " << bytes.size() << " bytes, CRC-32 " << hex8(crc32(bytes));
        } else if (kind == "symlink") {
            text << " -> " << target;
        }
        return text.str();
    }
};

// Every name below the folder (the folder itself as ".") with its kind, mode, inode, time of
// last change and, for a regular file, its bytes.
std::map<std::string, Entry> folderState(const fs::path& dir) {
    std::map<std::string, Entry> state;
    const auto add = [&](const std::string& name, const fs::path& path) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) {
            return;
        }
        Entry entry;
        entry.mode = status.st_mode & 07777;
        entry.inode = status.st_ino;
        entry.mtime =
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
        if (S_ISREG(status.st_mode)) {
            entry.kind = "file";
            std::ifstream in(path, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            entry.bytes = bytes.str();
        } else if (S_ISDIR(status.st_mode)) {
            entry.kind = "folder";
        } else if (S_ISLNK(status.st_mode)) {
            entry.kind = "symlink";
            entry.target = fs::read_symlink(path).string();
        } else if (S_ISFIFO(status.st_mode)) {
            entry.kind = "fifo";
        } else {
            entry.kind = "other";
        }
        state[name] = entry;
    };
    // Folders are walked by hand: no name is ever followed, a link that loops included.
    std::vector<fs::path> folders = {""};
    add(".", dir);
    while (!folders.empty()) {
        const fs::path folder = folders.back();
        folders.pop_back();
        for (const auto& item : fs::directory_iterator(dir / folder)) {
            const fs::path name = folder / item.path().filename();
            add(name.string(), item.path());
            if (state[name.string()].kind == "folder") {
                folders.push_back(name);
            }
        }
    }
    return state;
}

// The first name of every regular file of `state`, by inode: what fileKey looks up for a folder
// of many names.
using FirstNames = std::map<std::uint64_t, std::string>;

FirstNames firstNamesOf(const std::map<std::string, Entry>& state) {
    FirstNames first;
    for (const auto& [name, entry] : state) {
        if (entry.kind == "file") {
            first.emplace(entry.inode, name);  // the map is ordered: the first name stays
        }
    }
    return first;
}

// The name a file is known by in a folder, the same in both copies: a name followed through its
// symbolic links and its "." and ".." steps; for an existing regular file, the first of its
// names in the folder (all its hard links), from `firstNames` when given.
std::string fileKey(const std::map<std::string, Entry>& state, const std::string& name,
                    const FirstNames* firstNames = nullptr) {
    std::vector<std::string> pending;
    for (const auto& part : fs::path(name)) {
        pending.push_back(part.string());
    }
    std::reverse(pending.begin(), pending.end());
    std::vector<std::string> resolved;
    int hops = 0;
    while (!pending.empty()) {
        const std::string part = pending.back();
        pending.pop_back();
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (!resolved.empty()) {
                resolved.pop_back();
            }
            continue;
        }
        fs::path here;
        for (const std::string& step : resolved) {
            here /= step;
        }
        here /= part;
        const auto found = state.find(here.string());
        if (found != state.end() && found->second.kind == "symlink" && ++hops < 40) {
            const fs::path target = found->second.target;
            std::vector<std::string> parts;
            for (const auto& step : target) {
                parts.push_back(step.string());
            }
            if (target.is_absolute()) {
                return target.string();  // outside the folder
            }
            pending.insert(pending.end(), parts.rbegin(), parts.rend());
            continue;
        }
        resolved.push_back(part);
    }
    fs::path path;
    for (const std::string& step : resolved) {
        path /= step;
    }
    const std::string key = path.string();
    const auto found = state.find(key);
    if (found == state.end() || found->second.kind != "file") {
        return key;
    }
    if (firstNames != nullptr) {
        return firstNames->at(found->second.inode);
    }
    for (const auto& [other, entry] : state) {
        if (entry.kind == "file" && entry.inode == found->second.inode) {
            return other;  // the map is ordered: the first name
        }
    }
    return key;
}

// ---------------------------------------------------------------------------------------------
// The two sides.

struct Counts {
    int tracks = 0;
    int maxPoints = 0;
    bool operator==(const Counts&) const = default;
};

// How a run ends: "end" with 0, "stop" at an entry, or "before" its first entry.
struct Ending {
    std::string how;
    int entry = 0;
    int status = 0;
    bool operator==(const Ending&) const = default;
    std::string shown() const {
        if (how == "end") {
            return "ends with exit status " + std::to_string(status);
        }
        if (how == "stop") {
            return "stops at entry " + std::to_string(entry) + " with exit status " +
                   std::to_string(status);
        }
        return how + " its first entry with exit status " + std::to_string(status);
    }
};

struct FileFacts {
    std::size_t length = 0;
    std::uint32_t crc = 0;
    bool operator==(const FileFacts&) const = default;
};

std::string shown(const FileFacts& facts) {
    return std::to_string(facts.length) + " bytes, CRC-32 " + hex8(facts.crc);
}

struct Forecast {
    bool cannotTell = false;
    std::optional<Ending> ending;
    std::map<int, Counts> counts;
    std::map<std::string, FileFacts> files;  // by file key
    std::vector<std::string> sameOutputs;    // the "write the same" trap lines, sorted
    std::vector<std::string> problems;       // lines the harness could not read
    // Of each entry with counts: its name as its line shows it, its chains, and the records of
    // its track file that its ignored line tells a run does not write.
    std::map<int, std::string> names;
    std::map<int, int> chains;
    std::map<int, int> notWritten;
    std::map<int, std::vector<ChainLine>> chainLines;  // of each entry, in the order told
};

Forecast readCheck(const std::string& out, const std::map<std::string, Entry>& state) {
    Forecast forecast;
    const CheckConsole told = readCheckConsole(out);
    for (const CheckEntryLine& entry : told.entries) {
        if (entry.counts && forecast.counts.count(entry.entry) == 0) {
            forecast.counts[entry.entry] = {entry.counts->tracks, entry.counts->maxPoints};
            forecast.names[entry.entry] = entry.name;
            forecast.chains[entry.entry] = entry.counts->chains;
        }
    }
    for (const IgnoredLine& ignored : told.ignored) {
        forecast.notWritten[ignored.entry] += ignored.records;
    }
    for (const ChainLine& chain : told.chains) {
        forecast.chainLines[chain.entry].push_back(chain);
    }
    for (const std::string& trap : told.traps) {
        if (trap.starts_with(trapLine("entr")) &&
            trap.find(" write the same ") != std::string::npos) {
            forecast.sameOutputs.push_back(trap);
        }
    }
    for (const FileLine& file : told.files) {
        std::string name = file.name;
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (kToolUnderWine) {
            std::replace(name.begin(), name.end(), '\\', '/');
        }
        const FileFacts facts{static_cast<std::size_t>(file.bytes), file.crc};
        const std::string key = fileKey(state, name);
        const auto [at, added] = forecast.files.emplace(key, facts);
        if (!added && !(at->second == facts)) {
            forecast.problems.push_back("two file lines for " + key + " disagree");
        }
    }
    std::sort(forecast.sameOutputs.begin(), forecast.sameOutputs.end());
    if (told.lines.empty()) {
        forecast.problems.push_back("no output");
        return forecast;
    }
    if (!told.summary) {
        forecast.problems.push_back("no summary line: " + told.lines.back());
        return forecast;
    }
    const ForetoldEnd& end = told.summary->end;
    switch (end.kind) {
        case ForetoldEnd::Kind::cannotTell:
            forecast.cannotTell = true;
            break;
        case ForetoldEnd::Kind::normalEnd:
            forecast.ending = Ending{"end", 0, end.status};
            break;
        case ForetoldEnd::Kind::stopAtEntry:
            forecast.ending = Ending{"stop", end.entry, end.status};
            break;
        case ForetoldEnd::Kind::beforeFirstEntry:
            forecast.ending = Ending{"before", 0, end.status};
            break;
    }
    return forecast;
}

struct Outcome {
    ToolResult result;
    bool timedOut = false;
    Ending ending;
    int began = 0;                           // entries whose progress line it printed
    std::vector<std::string> outputs;        // each output it began to write, as its line names it
    std::map<int, Counts> counts;            // of the entries the run loaded
    std::map<std::string, FileFacts> files;  // created or changed, by file key
    std::map<std::string, std::string> removed;
    std::map<std::string, Entry> after;  // the folder as the run left it
};

// Runs the tool; one that does not end within the time limit (blocked on a FIFO) is killed.
// Under Wine a program now and then fails to start when two start at once (see
// wineFailedToStart): it is started again, up to twice. Such a start has done nothing a run
// would not do first anyway (at most created the missing list, empty).
ToolResult runLimited(const fs::path& dir, const ToolOptions& options, int seconds,
                      bool& timedOut) {
    for (int attempt = 0;; ++attempt) {
        ToolProcess process(dir, options);
        const auto start = std::chrono::steady_clock::now();
        process.waitForOutput(std::string_view("\x01\x02\x03never", 8), seconds);
        timedOut = std::chrono::steady_clock::now() - start >= std::chrono::seconds(seconds);
        if (timedOut) {
            process.sendSignal(SIGKILL);
        }
        ToolResult result = process.finish();
        if (timedOut || !wineFailedToStart(result, options) || attempt == 2) {
            return result;
        }
        std::cout << "Wine did not start the tool (" << shownEnd(result) << "): started again\n";
    }
}

Outcome readRun(ToolResult result, bool timedOut, const fs::path& dir,
                const std::map<std::string, Entry>& before) {
    Outcome outcome;
    outcome.result = std::move(result);
    outcome.timedOut = timedOut;
    const std::vector<RunEntry> entries = readRunConsole(outcome.result.out);
    const int began = static_cast<int>(entries.size());
    for (int entry = 1; entry <= began; ++entry) {
        const RunEntry& printed = entries[static_cast<std::size_t>(entry - 1)];
        if (printed.tracks) {
            outcome.counts[entry] = {*printed.tracks, *printed.maxPoints};
        }
    }
    outcome.began = began;
    const int status = outcome.result.signal != 0 ? -outcome.result.signal : outcome.result.status;
    if (status == 0) {
        outcome.ending = {"end", 0, 0};
    } else if (began == 0) {
        outcome.ending = {"before", 0, status};
    } else {
        outcome.ending = {"stop", began, status};
    }
    // The output's name as line 3 shows it: the name the output is opened by.
    for (const RunEntry& printed : entries) {
        if (printed.outputField) {
            std::string name = *printed.outputField;
            name.erase(name.find_last_not_of(std::string_view(" \0", 2)) + 1);
            name.erase(0, name.find_first_not_of(' '));
            outcome.outputs.push_back(name);
        }
    }
    const std::map<std::string, Entry> after = folderState(dir);
    outcome.after = after;
    for (const auto& [name, entry] : after) {
        if (entry.kind != "file") {
            continue;
        }
        const auto old = before.find(name);
        if (old == before.end() || old->second.kind != "file" || old->second.bytes != entry.bytes) {
            outcome.files[fileKey(after, name)] = {entry.bytes.size(), crc32(entry.bytes)};
        }
    }
    for (const auto& [name, entry] : before) {
        if (after.count(name) == 0) {
            outcome.removed[name] = entry.kind;
        }
    }
    return outcome;
}

// "entry 3", "entries 3 and 7", "entries 1, 3 and 7"; past ten, the first ten and how many more.
std::string entryNumbers(const std::vector<int>& entries) {
    constexpr std::size_t kShown = 10;
    std::string text = entries.size() == 1 ? "entry " : "entries ";
    for (std::size_t at = 0; at < entries.size() && at < kShown; ++at) {
        if (at > 0) {
            text += at + 1 == entries.size() ? " and " : ", ";
        }
        text += std::to_string(entries[at]);
    }
    if (entries.size() > kShown) {
        text += " and " + std::to_string(entries.size() - kShown) + " more";
    }
    return text;
}

// The "write the same" traps a check must tell of a run that ended with 0, sorted: one for
// every file that two or more entries wrote, named as its first writer names it.
std::vector<std::string> sameOutputTraps(const Outcome& run) {
    std::map<std::string, std::vector<int>> writers;  // by file key
    std::map<std::string, std::string> firstName;
    const FirstNames firstNames = firstNamesOf(run.after);
    for (std::size_t entry = 0; entry < run.outputs.size(); ++entry) {
        std::string name = run.outputs[entry];
        if (kToolUnderWine) {
            std::replace(name.begin(), name.end(), '\\', '/');
        }
        const std::string key = fileKey(run.after, name, &firstNames);
        writers[key].push_back(static_cast<int>(entry) + 1);
        firstName.emplace(key, run.outputs[entry]);
    }
    std::vector<std::string> traps;
    for (const auto& [key, entries] : writers) {
        if (entries.size() > 1) {
            traps.push_back(trapLine(entryNumbers(entries) + " write the same " + firstName[key] +
                                     ": a run would keep entry " + std::to_string(entries.back()) +
                                     "'s"));
        }
    }
    std::sort(traps.begin(), traps.end());
    return traps;
}

// ---------------------------------------------------------------------------------------------
// One folder.

enum class Verdict { agreed, disagreed, cannotTell };

struct Tally {
    int folders = 0;
    int agreed = 0;
    int disagreed = 0;
    int cannotTell = 0;
    std::vector<std::uint32_t> disagreeingSeeds;
    std::vector<std::uint32_t> cannotTellSeeds;
};

std::string differences(const std::map<std::string, Entry>& before,
                        const std::map<std::string, Entry>& after) {
    std::ostringstream text;
    for (const auto& [name, entry] : before) {
        const auto now = after.find(name);
        if (now == after.end()) {
            text << "    removed: " << name << " (" << entry.shown() << ")\n";
        } else if (now->second.kind != entry.kind || now->second.bytes != entry.bytes ||
                   now->second.target != entry.target || now->second.mode != entry.mode ||
                   now->second.inode != entry.inode || now->second.mtime != entry.mtime) {
            text << "    changed: " << name << " (" << entry.shown() << ", mtime " << entry.mtime
                 << ") now (" << now->second.shown() << ", mtime " << now->second.mtime << ")\n";
        }
    }
    for (const auto& [name, entry] : after) {
        if (before.count(name) == 0) {
            text << "    added: " << name << " (" << entry.shown() << ")\n";
        }
    }
    return text.str();
}

// The records of a file as a run takes them: each line without its LF and a CR before it,
// the bytes after the last LF one more, up to a record of Ctrl-Z alone.
std::vector<std::string> recordsOf(const std::string& bytes) {
    std::vector<std::string> records;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        std::string record = bytes.substr(start, end == std::string::npos ? end : end - start);
        start = end == std::string::npos ? bytes.size() : end + 1;
        if (end != std::string::npos && !record.empty() && record.back() == '\r') {
            record.pop_back();
        }
        if (record == "\x1a") {
            break;
        }
        records.push_back(record);
    }
    return records;
}

// A track of a file as a run loads it: the line of its "H" record, that record, and its point
// records as a run writes them, 120 columns each.
struct TrackModel {
    int line = 0;
    std::string header;
    std::vector<std::string> points;
};

// What a run makes of a track file's records, worked out here from its bytes.
struct RecordModel {
    int tracks = 0;
    int tracksWithPoints = 0;
    int points = 0;      // point records a run keeps
    int notWritten = 0;  // data records it passes over
    std::vector<TrackModel> trackList;
};

// A record's first 120 columns, blanks after its end: a point as a run keeps and writes it.
std::string pointColumns(const std::string& record) {
    constexpr std::size_t kColumns = 120;
    std::string columns = record.substr(0, kColumns);
    columns.resize(kColumns, ' ');
    return columns;
}

// Nothing when a header item may take more than its record (a quote it does not close, a
// repeat count): the tests' files have none such.
std::optional<RecordModel> modelOf(const std::string& bytes) {
    const std::vector<std::string> records = recordsOf(bytes);
    std::size_t at = 0;
    for (int items = 0; items < 4; ++at) {
        if (at == records.size()) {
            return std::nullopt;
        }
        const std::string& record = records[at];
        const std::size_t value = record.find_first_not_of(" \t\r");
        if (value == std::string::npos) {
            continue;
        }
        const char first = record[value];
        if (((first == '\'' || first == '"') &&
             record.find(first, value + 1) == std::string::npos) ||
            record.find('*') != std::string::npos) {
            return std::nullopt;
        }
        ++items;
    }
    RecordModel model;
    bool pointsInTrack = false;
    for (; at < records.size(); ++at) {
        const std::string& record = records[at];
        if (record.starts_with("H")) {
            ++model.tracks;
            pointsInTrack = false;
            model.trackList.push_back({static_cast<int>(at) + 1, record, {}});
        } else if (record.starts_with("T  N") && model.tracks > 0) {
            ++model.points;
            model.tracksWithPoints += pointsInTrack ? 0 : 1;
            pointsInTrack = true;
            model.trackList.back().points.push_back(pointColumns(record));
        } else {
            ++model.notWritten;
        }
    }
    return model;
}

// A title as a chain line shows it: the "H" record after column 1, within its 120 columns,
// without leading and trailing blanks, at most 40 columns; a quote and a byte outside 0x20 to
// 0x7E in hex, a tab by name.
std::string shownTitle(const std::string& header) {
    std::string text = header.substr(1, 119);
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    text.resize(std::min<std::size_t>(text.size(), 40));
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\t') {
            shown += "<tab>";
        } else if (byte < 0x20 || byte > 0x7E || c == '"') {
            shown += std::string("<x") + kHex[byte >> 4] + kHex[byte & 0xF] + ">";
        } else {
            shown += c;
        }
    }
    return shown;
}

// A chain line names 20 members and how many more; the JSON Lines of the same check, which tell
// the same lines, name them all: they stand in for the line's members where it names fewer.
void nameEveryMember(const std::string& jsonOut, Forecast& forecast) {
    for (const nlohmann::json& object : readCheckJson(jsonOut).objects) {
        if (object.at("type") != "chain" || object.at("members").size() <= 20) {
            continue;
        }
        std::vector<ChainLine>& lines = forecast.chainLines[object.at("entry").get<int>()];
        const auto number = object.at("number").get<std::size_t>();
        if (number < 1 || number > lines.size()) {
            continue;
        }
        ChainLine& line = lines[number - 1];
        line.members.clear();
        for (const nlohmann::json& member : object.at("members")) {
            const int track = member.at("track").get<int>();
            line.members.push_back({member.at("reversed").get<bool>() ? -track : track,
                                    member.at("line").get<int>(),
                                    shownTitle("H" + bytesOf(member.at("title")))});
        }
        line.more = 0;
    }
}

// An entry whose track file and output stand in the folders as the entry found and left them:
// the track file one that no entry changes, the output one that no other entry writes.
struct WrittenEntry {
    int entry = 0;
    std::string label;  // "entry N NAME: "
    RecordModel model;
    const std::string* output = nullptr;
};

std::vector<WrittenEntry> writtenEntries(const Forecast& forecast, const Outcome& run,
                                         const std::map<std::string, Entry>& initial) {
    const FirstNames firstNames = firstNamesOf(run.after);
    std::map<std::string, int> writers;
    std::vector<std::string> outputs = run.outputs;
    for (std::string& output : outputs) {
        if (kToolUnderWine) {
            std::replace(output.begin(), output.end(), '\\', '/');
        }
        ++writers[fileKey(run.after, output, &firstNames)];
    }
    std::vector<WrittenEntry> written;
    for (const auto& [entry, name] : forecast.names) {
        if (entry > static_cast<int>(outputs.size()) || name.find('<') != std::string::npos) {
            continue;
        }
        const std::string inputKey = fileKey(initial, name);
        const std::string outputKey =
            fileKey(run.after, outputs[static_cast<std::size_t>(entry - 1)], &firstNames);
        const auto input = initial.find(inputKey);
        const auto output = run.after.find(outputKey);
        if (input == initial.end() || input->second.kind != "file" ||
            run.files.count(inputKey) != 0 || writers[outputKey] != 1 ||
            output == run.after.end() || output->second.kind != "file") {
            continue;
        }
        std::optional<RecordModel> model = modelOf(input->second.bytes);
        if (model) {
            written.push_back({entry, "entry " + std::to_string(entry) + " " + name + ": ",
                               std::move(*model), &output->second.bytes});
        }
    }
    return written;
}

// Every point record of an entry's track file is written, told as not written, or is the entry
// point of a member after the first, which the member before it wrote as its exit point. Tracks
// without points all fit one another and no other track: where a file has any, they make one
// chain.
void compareRecordAccount(const Forecast& forecast, const WrittenEntry& written,
                          std::vector<std::string>& found) {
    const RecordModel& model = written.model;
    const std::string& label = written.label;
    const auto told = forecast.notWritten.find(written.entry);
    const int notWritten = told == forecast.notWritten.end() ? 0 : told->second;
    if (notWritten != model.notWritten) {
        found.push_back(label + "the check tells " + std::to_string(notWritten) +
                        " records not written; the file holds " + std::to_string(model.notWritten));
    }
    int points = 0;
    for (const std::string& record : recordsOf(*written.output)) {
        points += record.starts_with("T  N") ? 1 : 0;
    }
    const bool pointless = model.tracks > model.tracksWithPoints;
    const int chainsWithPoints = forecast.chains.at(written.entry) - (pointless ? 1 : 0);
    const int omitted = model.tracks == 0 ? 0 : model.tracksWithPoints - chainsWithPoints;
    if (points + omitted != model.points) {
        found.push_back(label + "of " + std::to_string(model.points) +
                        " point records the run wrote " + std::to_string(points) + " and joined " +
                        std::to_string(omitted) + " members at the others");
    }
}

// The point records of each chain of an output file, in the file's order: each chain's title
// group ("H" between empty records), then its points.
std::vector<std::vector<std::string>> outputChains(const std::string& bytes) {
    std::vector<std::vector<std::string>> chains;
    for (const std::string& record : recordsOf(bytes)) {
        if (record.starts_with("H")) {
            chains.emplace_back();
        } else if (!record.empty() && !chains.empty()) {
            chains.back().push_back(record);
        }
    }
    return chains;
}

// The points a run writes for `chain` from the tracks of its track file, as its members tell
// them: each member's points first to last (+) or last to first (-), every member after the
// first without its entry point, which must be the exit point the member before it wrote.
std::vector<std::string> chainPoints(const ChainLine& chain, const WrittenEntry& written,
                                     const std::string& label, std::vector<std::string>& found) {
    std::vector<std::string> points;
    const std::vector<TrackModel>& tracks = written.model.trackList;
    for (std::size_t at = 0; at < chain.members.size(); ++at) {
        const ChainMember& member = chain.members[at];
        const int t = std::abs(member.member);
        if (t < 1 || t > static_cast<int>(tracks.size())) {
            found.push_back(label + "names track " + std::to_string(t) + " of " +
                            std::to_string(tracks.size()));
            return points;
        }
        const TrackModel& track = tracks[static_cast<std::size_t>(t - 1)];
        if (member.line != track.line || member.title != shownTitle(track.header)) {
            found.push_back(label + "names track " + std::to_string(t) + " (line " +
                            std::to_string(member.line) + " \"" + member.title +
                            "\"); its \"H\" record is line " + std::to_string(track.line) + " \"" +
                            shownTitle(track.header) + "\"");
        }
        std::vector<std::string> travelled = track.points;
        if (member.member < 0) {
            std::reverse(travelled.begin(), travelled.end());
        }
        if (at > 0 && !travelled.empty() &&
            (points.empty() || travelled.front() != points.back())) {
            found.push_back(label + "member " + std::to_string(at + 1) + " (" +
                            std::to_string(member.member) +
                            ") does not begin where the member before it ends");
        }
        points.insert(points.end(), travelled.begin() + (at > 0 && !travelled.empty() ? 1 : 0),
                      travelled.end());
    }
    return points;
}

// Each chain line of an entry is a chain of its output, in order: its members, each track of
// the file in one chain, reproduce the chain's point records exactly, and its point count and
// ring are those of the chain written.
void compareChains(const Forecast& forecast, const WrittenEntry& written,
                   std::vector<std::string>& found) {
    static const std::vector<ChainLine> kNone;
    const auto told = forecast.chainLines.find(written.entry);
    const std::vector<ChainLine>& lines = told == forecast.chainLines.end() ? kNone : told->second;
    const std::vector<std::vector<std::string>> chains = outputChains(*written.output);
    if (lines.size() != chains.size()) {
        found.push_back(written.label + "the check tells " + std::to_string(lines.size()) +
                        " chain lines; the output holds " + std::to_string(chains.size()) +
                        " chains");
        return;
    }
    std::vector<int> chainOfTrack(written.model.trackList.size() + 1, 0);
    for (std::size_t c = 0; c < lines.size(); ++c) {
        const ChainLine& line = lines[c];
        const std::string label = written.label + "chain " + std::to_string(c + 1) + ": ";
        if (line.number != static_cast<int>(c) + 1 ||
            line.chains != static_cast<int>(chains.size()) || line.more != 0) {
            found.push_back(label + "told as " + std::to_string(line.number) + " of " +
                            std::to_string(line.chains) + " with " + std::to_string(line.more) +
                            " members not shown");
        }
        for (const ChainMember& member : line.members) {
            const auto t = static_cast<std::size_t>(std::abs(member.member));
            if (t < chainOfTrack.size() && chainOfTrack[t]++ != 0) {
                found.push_back(label + "track " + std::to_string(t) + " is in two chains");
            }
        }
        const std::vector<std::string>& output = chains[c];
        const std::vector<std::string> expected = chainPoints(line, written, label, found);
        if (line.points != static_cast<int>(output.size()) || expected != output) {
            found.push_back(label + "told with " + std::to_string(line.points) +
                            " points, its members give " + std::to_string(expected.size()) +
                            "; the output holds " + std::to_string(output.size()) +
                            (expected == output ? ", the same" : ", other records"));
        }
        const bool ring = output.size() >= 2 && output.front() == output.back();
        if (line.ring != ring) {
            found.push_back(label + (line.ring ? "told as a ring" : "not told as a ring") +
                            "; the output's chain " + (ring ? "is one" : "is none"));
        }
    }
    for (std::size_t t = 1; t < chainOfTrack.size(); ++t) {
        if (chainOfTrack[t] == 0) {
            found.push_back(written.label + "track " + std::to_string(t) + " is in no chain line");
        }
    }
}

// What a check foretold against what the run of a copy did; every difference goes to `found`.
void compareWithRun(const Forecast& forecast, const Outcome& run,
                    const std::map<std::string, Entry>& initial, std::vector<std::string>& found) {
    if (forecast.ending && !(*forecast.ending == run.ending)) {
        found.push_back("the check foretells that a run " + forecast.ending->shown() +
                        "; the run " + run.ending.shown());
    }
    for (const auto& [entry, counts] : run.counts) {
        const auto told = forecast.counts.find(entry);
        if (told == forecast.counts.end()) {
            found.push_back("entry " + std::to_string(entry) + ": the run loaded " +
                            std::to_string(counts.tracks) + " tracks (largest " +
                            std::to_string(counts.maxPoints) +
                            " points); the check tells no counts");
        } else if (!(told->second == counts)) {
            found.push_back("entry " + std::to_string(entry) + ": the run loaded " +
                            std::to_string(counts.tracks) + " tracks (largest " +
                            std::to_string(counts.maxPoints) + " points); the check tells " +
                            std::to_string(told->second.tracks) + " (largest " +
                            std::to_string(told->second.maxPoints) + ")");
        }
    }
    // Counts belong to an entry a run loads: none for one it began and did not load.
    for (const auto& [entry, counts] : forecast.counts) {
        if (entry <= run.began && run.counts.count(entry) == 0) {
            found.push_back("entry " + std::to_string(entry) + ": the check tells " +
                            std::to_string(counts.tracks) + " tracks (largest " +
                            std::to_string(counts.maxPoints) +
                            " points); the run began it and did not load it");
        }
    }
    for (const auto& [key, facts] : run.files) {
        const auto told = forecast.files.find(key);
        if (told == forecast.files.end()) {
            found.push_back("the run wrote " + key + " (" + shown(facts) +
                            "); the check names no such file");
        } else if (!(told->second == facts)) {
            found.push_back("the run wrote " + key + " (" + shown(facts) + "); the check tells " +
                            shown(told->second));
        }
    }
    for (const auto& [key, facts] : forecast.files) {
        if (run.files.count(key) != 0) {
            continue;
        }
        // A file a run wrote again with the bytes it held does not show in the run's folder.
        const auto old = initial.find(key);
        const bool sameAsBefore =
            old != initial.end() && old->second.kind == "file" &&
            FileFacts{old->second.bytes.size(), crc32(old->second.bytes)} == facts;
        if (!sameAsBefore) {
            found.push_back("the check tells a file " + key + " (" + shown(facts) +
                            "); the run left it " +
                            (old == initial.end() ? std::string("missing") : old->second.shown()));
        }
    }
    for (const auto& [name, kind] : run.removed) {
        found.push_back("the run removed " + name + " (" + kind + ")");
    }
    // Every entry before the one a run stops at wrote its output whole.
    for (const WrittenEntry& written : writtenEntries(forecast, run, initial)) {
        if (run.ending.how == "end" ||
            (run.ending.how == "stop" && written.entry < run.ending.entry)) {
            compareRecordAccount(forecast, written, found);
            compareChains(forecast, written, found);
        }
    }
    // Where every entry wrote its output, the run shows which of them wrote the same file.
    if (run.ending.how != "end") {
        return;
    }
    const std::vector<std::string> expected = sameOutputTraps(run);
    std::vector<std::string> extra;
    std::vector<std::string> missing;
    std::set_difference(forecast.sameOutputs.begin(), forecast.sameOutputs.end(), expected.begin(),
                        expected.end(), std::back_inserter(extra));
    std::set_difference(expected.begin(), expected.end(), forecast.sameOutputs.begin(),
                        forecast.sameOutputs.end(), std::back_inserter(missing));
    for (const std::string& trap : extra) {
        found.push_back("the check tells '" + trap + "'; the run's outputs do not");
    }
    for (const std::string& trap : missing) {
        found.push_back("the run's outputs make '" + trap + "'; the check does not tell it");
    }
}

// Text of a console as the report shows it: a long one by its beginning and its end.
std::string shownConsole(const std::string& text) {
    constexpr std::size_t kShownPart = 6000;
    if (text.size() <= 3 * kShownPart) {
        return visible(text);
    }
    return visible(text.substr(0, kShownPart)) + "\n... (" +
           std::to_string(text.size() - 2 * kShownPart) + " bytes left out) ...\n" +
           visible(text.substr(text.size() - kShownPart));
}

Verdict reportDisagreement(const Folder& folder, const std::vector<std::string>& found,
                           const ToolResult& check, const std::optional<Outcome>& run,
                           Tally& tally) {
    ++tally.disagreed;
    tally.disagreeingSeeds.push_back(folder.seed);
    std::ostringstream report;
    report << "DISAGREEMENT, " << folder.shownName() << ":\n";
    constexpr std::size_t kShownFindings = 40;
    for (std::size_t at = 0; at < found.size() && at < kShownFindings; ++at) {
        report << "  - " << found[at] << "\n";
    }
    if (found.size() > kShownFindings) {
        report << "  - and " << found.size() - kShownFindings << " more\n";
    }
    report << describe(folder) << "check (status " << check.status << "):\n"
           << shownConsole(check.out) << visible(check.err) << "\n";
    if (run) {
        report << "run (status " << run->result.status << ", signal " << run->result.signal
               << "):\n"
               << shownConsole(run->result.out) << "\nstandard error:\n"
               << visible(run->result.err) << "\nfiles the run created or changed:\n";
        for (const auto& [key, facts] : run->files) {
            report << "    " << key << ": " << shown(facts) << "\n";
        }
    }
    std::cout << report.str() << std::endl;
    return Verdict::disagreed;
}

Verdict checkOneFolder(const Folder& folder, const ToolOptions& options, Tally& tally,
                       int timeLimitSeconds = kTimeLimitSeconds) {
    TempDir checked;
    TempDir ran;
    make(checked, folder);
    make(ran, folder);
    std::vector<std::string> found;

    const auto before = folderState(checked.path());
    // The run's own arguments (none, or --directed) go with the check, which foretells that run.
    ToolOptions checkOptions = options;
    checkOptions.arguments.insert(checkOptions.arguments.end(), {"--check", "-v", "--chains"});
    bool checkTimedOut = false;
    const ToolResult check =
        runLimited(checked.path(), checkOptions, timeLimitSeconds, checkTimedOut);
    const auto afterCheck = folderState(checked.path());
    if (checkTimedOut) {
        found.push_back("the check did not end within " + std::to_string(timeLimitSeconds) +
                        " s and was killed");
    }
    if (afterCheck != before) {
        found.push_back("the check changed its folder:\n" + differences(before, afterCheck));
    }
    if (check.signal != 0) {
        found.push_back("the check was ended by signal " + std::to_string(check.signal));
    }
    if (!check.err.empty()) {
        found.push_back("the check wrote to the standard error");
    }
    Forecast forecast = readCheck(check.out, before);
    for (const std::string& problem : forecast.problems) {
        found.push_back("check output: " + problem);
    }
    // The same check as JSON Lines tells the same facts, line for line, and ends alike.
    ToolOptions jsonOptions = options;
    jsonOptions.arguments.insert(jsonOptions.arguments.end(), {"--check", "--json"});
    bool jsonTimedOut = false;
    const ToolResult json = runLimited(checked.path(), jsonOptions, timeLimitSeconds, jsonTimedOut);
    if (jsonTimedOut || json.status != check.status || json.err != check.err) {
        found.push_back("the check with --json ended otherwise: status " +
                        std::to_string(json.status) + ", against " + std::to_string(check.status));
    } else if (const std::string differs = jsonDisagreement(check.out, json.out);
               !differs.empty()) {
        found.push_back("the check with --json tells other facts: " + differs);
    } else {
        nameEveryMember(json.out, forecast);
    }
    if (const auto afterJson = folderState(checked.path()); afterJson != before) {
        found.push_back("the check with --json changed its folder:\n" +
                        differences(before, afterJson));
    }

    std::optional<Outcome> run;
    const bool unforeseeable = folder.hasFifo || folder.hasDevice;
    if (forecast.cannotTell && unforeseeable) {
        if (!found.empty()) {
            return reportDisagreement(folder, found, check, run, tally);
        }
        ++tally.cannotTell;
        tally.cannotTellSeeds.push_back(folder.seed);
        const std::vector<std::string> lines = consoleLines(check.out);
        std::cout << "cannot tell, " << folder.shownName()
                  << " (a FIFO or a device in the folder): "
                  << visible(lines.empty() ? "" : lines.back()) << "\n";
        return Verdict::cannotTell;
    }
    // Without a FIFO or a device, what a run meets is on the disk, and a check can foretell it.
    // The run is made all the same, for the report.
    if (forecast.cannotTell) {
        found.push_back(
            "the check cannot tell how a run would end, where a run meets neither a "
            "FIFO nor a device");
    }
    const auto initial = folderState(ran.path());
    bool timedOut = false;
    ToolResult result = runLimited(ran.path(), options, timeLimitSeconds, timedOut);
    run = readRun(std::move(result), timedOut, ran.path(), initial);
    if (run->timedOut) {
        found.push_back("the run did not end within " + std::to_string(timeLimitSeconds) +
                        " s and was killed (a FIFO, where the check did not say it cannot tell)");
    } else if (!forecast.cannotTell) {
        compareWithRun(forecast, *run, initial, found);
    }
    if (found.empty()) {
        ++tally.agreed;
        return Verdict::agreed;
    }
    return reportDisagreement(folder, found, check, run, tally);
}

// Modes bind the tool where it runs as a user other than root: as root it is run as uid
// 65534, as a plain user it is that user.
bool modesBind() {
    return canDropPrivileges() || ::geteuid() != 0;
}

class Agreement : public ::testing::TestWithParam<int> {
  protected:
    // The folders of this case, each checked and run with `arguments`.
    void checkFoldersOfTheCase(const std::vector<std::string>& arguments);
};

TEST_P(Agreement, CheckForetellsARunOfACopy) {
    checkFoldersOfTheCase({});
}

// The same folders, checked with --directed and run with it.
TEST_P(Agreement, DirectedCheckForetellsADirectedRunOfACopy) {
    checkFoldersOfTheCase({"--directed"});
}

void Agreement::checkFoldersOfTheCase(const std::vector<std::string>& arguments) {
    const bool linuxKinds = !kToolUnderWine && modesBind();
    if (kToolUnderWine) {
        std::cout << "Linux only, not made on the Windows build: hard links, symbolic links, "
                     "FIFOs, devices and file modes\n";
    } else if (!linuxKinds) {
        std::cout << "skipped: hard links, symbolic links, FIFOs and file modes, which need "
                     "a user other than root\n";
    }
    ToolOptions options;
    options.unprivileged = !kToolUnderWine && canDropPrivileges();
    options.arguments = arguments;
    Tally tally;
    const int first = GetParam() * kFoldersPerCase;
    for (int n = first; n < first + kFoldersPerCase; ++n) {
        const Folder folder = generate(kFirstSeed + static_cast<std::uint32_t>(n), linuxKinds);
        ++tally.folders;
        checkOneFolder(folder, options, tally);
    }
    std::cout << "folders " << tally.folders << ", agreed " << tally.agreed << ", disagreed "
              << tally.disagreed << ", cannot tell " << tally.cannotTell << "\n";
    const auto seeds = [](const std::vector<std::uint32_t>& list) {
        std::string text;
        for (const std::uint32_t seed : list) {
            text += " " + std::to_string(seed);
        }
        return text;
    };
    if (!tally.cannotTellSeeds.empty()) {
        std::cout << "cannot tell, seeds:" << seeds(tally.cannotTellSeeds) << "\n";
    }
    EXPECT_EQ(tally.disagreed, 0) << "disagreeing seeds:" << seeds(tally.disagreeingSeeds);
}

INSTANTIATE_TEST_SUITE_P(Seeds, Agreement, ::testing::Range(0, kCases));

std::string repeated(std::string_view record, int count) {
    std::string text;
    for (int n = 0; n < count; ++n) {
        text += record;
    }
    return text;
}

Folder fixedFolder(std::string label, std::vector<Node> nodes) {
    Folder folder;
    folder.label = std::move(label);
    folder.nodes = std::move(nodes);
    return folder;
}

// Folders kept out of the generated ones: the limits (big files), and the commonest cases where
// a check that reads every file as it is now would be wrong.
TEST(AgreementOfFixedFolders, CheckForetellsARunOfACopy) {
    const std::string oneTrack = trackFile({{"1", "2"}, {"2", "3"}});
    const std::string header = "a\r\nb\r\nc\r\nd\r\n";
    const std::string tooManyTracks = header + repeated("H  T\r\nT  N1\r\n", 2000);
    const std::string tooManyPoints = header + "H  T\r\n" + repeated("T  N1\r\n", 2000);
    const std::string tooManyRecords = header + "H  T\r\n" + repeated("x\r\n", 99998);
    const auto file = [](std::string name, std::string bytes) {
        return Node{NodeKind::file, std::move(name), std::move(bytes)};
    };
    std::vector<Folder> folders = {
        fixedFolder("an entry reads the output of the one before",
                    {file("a.trk", oneTrack), file("trklist.txt", "a.trk\na_conn.trk\n")}),
        fixedFolder("an entry replaces a file that a later one reads",
                    {file("a.trk", oneTrack), file("a_conn.trk", trackFile({{"7"}})),
                     file("trklist.txt", "a.trk\na_conn.trk\n")}),
        fixedFolder("the limit of tracks, with entries before and after",
                    {file("ok.trk", oneTrack), file("big.trk", tooManyTracks),
                     file("trklist.txt", "ok.trk\nbig.trk\nok.trk\n")}),
        fixedFolder("the limit of points at the first entry",
                    {file("big.trk", tooManyPoints), file("trklist.txt", "big.trk\n")}),
        fixedFolder("the limit of data records",
                    {file("big.trk", tooManyRecords), file("ok.trk", oneTrack),
                     file("trklist.txt", "ok.trk\nbig.trk\n")}),
        fixedFolder("the limit at an entry whose output is a folder",
                    {file("big.trk", tooManyTracks), file("big_conn.trk/keep", ""),
                     file("trklist.txt", "big.trk\n")}),
        fixedFolder("one record fewer than the limit of data records",
                    {file("big.trk", header + "H  T\r\nT  N1\r\n" + repeated("x\r\n", 99996)),
                     file("trklist.txt", "big.trk\nbig_conn.trk\n")}),
        // Names the view must keep apart: a NUL byte ends no name a run opens; names that agree
        // in their first bytes, in one folder, or in two of which one is missing.
        fixedFolder("a name with a NUL byte, and a file named by the bytes before it",
                    {file("ok.trk", oneTrack), file("a", oneTrack),
                     file("trklist.txt", std::string("ok.trk\na\0b.trk\n", 15))}),
        fixedFolder("two missing names in one folder whose first 8 bytes agree",
                    {file("abcdefgh1.trk", oneTrack),
                     file("trklist.txt", "abcdefgh1.trk\nabcdefgh2_conn.trk\n")}),
        fixedFolder(
            "two missing names whose first 8 bytes agree, one's folder missing",
            {Node{NodeKind::folder, "tracks_2024a", ""}, file("tracks_2024a/x.trk", oneTrack),
             file("trklist.txt", "tracks_2024a/x.trk\ntracks_2024b/y.trk\n")}),
    };
    if (!kToolUnderWine) {
        const Node fifo{NodeKind::fifo, "f.trk", ""};
        const Node sub{NodeKind::folder, "sub", ""};
        const std::vector<Folder> linuxFolders = {
            fixedFolder("the list is the output of its first entry",
                        {file("a.trk", oneTrack), file("trklist.txt", "a.trk\n"),
                         Node{NodeKind::hardlink, "a_conn.trk", "trklist.txt"}}),
            fixedFolder("an output that is a symbolic link to the list",
                        {file("a.trk", oneTrack), file("trklist.txt", "a.trk\n"),
                         Node{NodeKind::symlink, "a_conn.trk", "trklist.txt"}}),
            // A relative link leads from its own folder.
            fixedFolder("a dangling relative link in a subfolder, its target's folder there",
                        {sub, Node{NodeKind::folder, "sub/d", ""},
                         Node{NodeKind::symlink, "sub/lnk.trk", "d/gone.trk"},
                         file("trklist.txt", "sub/lnk.trk\n")}),
            fixedFolder("a dangling relative link in a subfolder, its target's folder only above",
                        {sub, Node{NodeKind::folder, "d", ""},
                         Node{NodeKind::symlink, "sub/lnk.trk", "d/gone.trk"},
                         file("trklist.txt", "sub/lnk.trk\n")}),
            fixedFolder("an output that is a dangling relative link in a subfolder",
                        {sub, Node{NodeKind::folder, "sub/d", ""}, file("sub/x.trk", oneTrack),
                         Node{NodeKind::symlink, "sub/x_conn.trk", "d/x_conn.trk"},
                         file("trklist.txt", "sub/x.trk\n")}),
            // The root folder is "/" itself; no user but root may add a file there.
            fixedFolder("a missing name in the root folder",
                        {file("trklist.txt", "ok.trk\n/travenlocke-new-test-none.trk\n"),
                         file("ok.trk", oneTrack)}),
            // A FIFO past the entry a run stops at is one the run never opens: these folders
            // leave hasFifo false, and a check must foretell them.
            fixedFolder("a FIFO entry after the entry a run stops at",
                        {fifo, file("trklist.txt", "gone.trk\nf.trk\n")}),
            fixedFolder("a FIFO entry whose output an entry after the stop read",
                        {fifo, file("f_conn.trk", oneTrack),
                         file("trklist.txt", "gone.trk\nf_conn.trk\nf.trk\n")}),
            fixedFolder("a FIFO entry whose output an entry before the stop read",
                        {fifo, file("f_conn.trk", oneTrack),
                         file("trklist.txt", "f_conn.trk\ngone.trk\nf.trk\n")}),
            fixedFolder("a FIFO read as the output of an entry after the stop",
                        {Node{NodeKind::fifo, "f_conn.trk", ""},
                         file("trklist.txt", "gone.trk\nf_conn.trk\n")}),
            fixedFolder("a FIFO as an output after a limit stop",
                        {file("big.trk", tooManyTracks), file("ok.trk", oneTrack),
                         Node{NodeKind::fifo, "ok_conn.trk", ""},
                         file("trklist.txt", "big.trk\nok.trk\n")}),
        };
        folders.insert(folders.end(), linuxFolders.begin(), linuxFolders.end());
        if (fs::exists(fs::symlink_status("/travenlocke-new-test-none.trk"))) {
            ADD_FAILURE() << "/travenlocke-new-test-none.trk exists: the case of a missing name "
                             "in the root folder needs it missing";
        }
    } else {
        std::cout << "Linux only, not made on the Windows build: the list linked to an output, "
                     "links in a subfolder, a name in the root folder (a drive's there), FIFOs\n";
    }
    ToolOptions options;
    options.unprivileged = !kToolUnderWine && canDropPrivileges();
    Tally tally;
    for (const Folder& folder : folders) {
        ++tally.folders;
        checkOneFolder(folder, options, tally);
    }
    std::cout << "folders " << tally.folders << ", agreed " << tally.agreed << ", disagreed "
              << tally.disagreed << ", cannot tell " << tally.cannotTell << "\n";
    EXPECT_EQ(tally.disagreed, 0);
}

// Checks `folder` against a run of a copy under each of `limits`, set on both by `limitOf`:
// every one agrees, and none cannot tell.
void expectAgreementUnderLimits(const Folder& folder, const std::vector<unsigned long long>& limits,
                                unsigned long long ToolOptions::*limitOf) {
    Tally tally;
    for (const unsigned long long limit : limits) {
        ToolOptions options;
        options.unprivileged = canDropPrivileges();
        options.*limitOf = limit;
        ++tally.folders;
        checkOneFolder(folder, options, tally);
    }
    std::cout << "limits " << tally.folders << ", agreed " << tally.agreed << ", disagreed "
              << tally.disagreed << "\n";
    EXPECT_EQ(tally.disagreed, 0);
    EXPECT_EQ(tally.cannotTell, 0);
}

// Two entries, the second replacing an output that holds `oldOutput`.
Folder twoEntries(const std::string& oldOutput, const std::string& list) {
    const std::string oneTrack = trackFile({{"1", "2"}, {"2", "3"}});
    return fixedFolder(
        "two entries, the second replacing an output",
        {Node{NodeKind::file, "a.trk", oneTrack}, Node{NodeKind::file, "b.trk", oneTrack},
         Node{NodeKind::file, "b_conn.trk", oldOutput}, Node{NodeKind::file, "trklist.txt", list}});
}

// Beyond the process's file-size limit a run's write takes what fits and the next one fails
// with 38: the check foretells where, and the length and checksum of what is left (an output
// of a.trk is 455 bytes).
TEST(AgreementOfFixedFolders, CheckForetellsARunUnderAFileSizeLimit) {
    KESTRO_LINUX_ONLY("the file-size limit is set with setrlimit");
    expectAgreementUnderLimits(twoEntries(std::string(900, 'o'), "a.trk\nb.trk\n"),
                               {1, 100, 454, 455, 456, 900, 4096}, &ToolOptions::fileSizeLimit);
}

// A run holds the standard streams, the signal descriptor, the list and one track or output
// file at a time, the same every time: under a low descriptor limit the check foretells where
// its opens are refused from that, not from its own opens. At 3 the program is not even loaded
// (dynamically linked), the same for both.
TEST(AgreementOfFixedFolders, CheckForetellsARunUnderALowDescriptorLimit) {
    KESTRO_LINUX_ONLY("the descriptor limit is set with setrlimit");
    if (KESTRO_SANITIZED) {
        GTEST_SKIP() << "the sanitizers' run-time checks need descriptors of their own, which a "
                        "limit of a few leaves them without";
    }
    const Folder folder = twoEntries("old\r\n", "a.trk\nb.trk\na_conn.trk\n");
    ToolOptions options;
    options.unprivileged = canDropPrivileges();
    options.openFileLimit = 3;
    TempDir checked;
    TempDir ran;
    make(checked, folder);
    make(ran, folder);
    // The run's own arguments (none, or --directed) go with the check, which foretells that run.
    ToolOptions checkOptions = options;
    checkOptions.arguments.insert(checkOptions.arguments.end(), {"--check", "-v", "--chains"});
    const ToolResult check = runTool(checked.path(), checkOptions);
    const ToolResult run = runTool(ran.path(), options);
    EXPECT_EQ(check.status, run.status) << "at limit 3";
    EXPECT_EQ(check.out + check.err, run.out + run.err) << "at limit 3";
    expectAgreementUnderLimits(folder, {4, 5, 6, 7, 8}, &ToolOptions::openFileLimit);
    // Files past the view's copies (over 64 KiB each, and more than 2 MiB in all) are read from
    // the disk through a handle of the check's own, one at a time: each must be closed with its
    // entry, or the check runs out of descriptors some entries in where the run does not.
    const std::string bigTrack = trackFile({{"1", "2"}, {"2", "3"}}) + repeated("x\r\n", 27000);
    Folder bigFiles;
    bigFiles.label = "40 track files too big for the view's copies";
    std::string list;
    for (int n = 0; n < 40; ++n) {
        const std::string name = "big" + std::to_string(n) + ".trk";
        bigFiles.nodes.push_back({NodeKind::file, name, bigTrack});
        list += name + "\n";
    }
    bigFiles.nodes.push_back({NodeKind::file, "trklist.txt", list});
    expectAgreementUnderLimits(bigFiles, {16}, &ToolOptions::openFileLimit);
}

// The view's tables at scale: 1,000 track files in 20 folders, and a list of 30,000 names, each
// file by 30 spellings (1 to 30 separators between its folder and its name), so that every name
// is new to the view and every file is met 30 times. The first 1,000 entries meet every file,
// and each output is written 30 times: 1,000 traps of entries that write the same file. Checked
// and run with far fewer descriptors than files: a check holds as few at once as a run does.
TEST(AgreementAtScale, CheckForetellsARunOfACopyOfAThousandFilesByThirtyThousandNames) {
    KESTRO_LINUX_ONLY(
        "the descriptor limit is set with setrlimit; under Wine 30,000 entries take "
        "minutes");
    constexpr int kFiles = 1000;
    constexpr int kFolders = 20;
    constexpr int kSpellings = 30;
    constexpr int kDescriptors = 64;
    // Runs of letters for points, so that the ends of two tracks are equal or differ in more
    // columns than a near miss: the check's lines stay few.
    const auto pointName = [](int file, int point) {
        return std::string(10, static_cast<char>('A' + point % 26)) + std::to_string(file);
    };
    Folder folder;
    folder.label = "1,000 files by 30,000 names";
    const auto folderName = [](int file) {
        char name[32];
        std::snprintf(name, sizeof name, "north-ridge-survey-%02d", file % kFolders);
        return std::string(name);
    };
    const auto trackName = [](int file) {
        char name[32];
        std::snprintf(name, sizeof name, "track-%04d.trk", file);
        return std::string(name);
    };
    for (int n = 0; n < kFolders; ++n) {
        folder.nodes.push_back({NodeKind::folder, folderName(n), ""});
    }
    for (int file = 0; file < kFiles; ++file) {
        std::vector<std::vector<std::string>> tracks;
        for (const NumberedTrack& numbered :
             randomTracks(kFirstSeed + static_cast<std::uint32_t>(file), 1 + file % 5, 4)) {
            std::vector<std::string>& track = tracks.emplace_back();
            for (const int point : numbered) {
                track.push_back(pointName(file, point));
            }
        }
        folder.nodes.push_back(
            {NodeKind::file, folderName(file) + "/" + trackName(file), trackFile(tracks)});
    }
    std::string list;
    for (int spelling = 1; spelling <= kSpellings; ++spelling) {
        for (int file = 0; file < kFiles; ++file) {
            list += folderName(file) + std::string(static_cast<std::size_t>(spelling), '/') +
                    trackName(file) + "\r\n";
        }
    }
    folder.nodes.push_back({NodeKind::file, "trklist.txt", list});
    ToolOptions options;
    options.unprivileged = canDropPrivileges();
    options.openFileLimit = kDescriptors;
    Tally tally;
    ++tally.folders;
    // Seconds on a quiet machine; a check that no longer ends is killed well before the test's
    // own timeout.
    constexpr int kScaleTimeLimitSeconds = 120;
    checkOneFolder(folder, options, tally, kScaleTimeLimitSeconds);
    EXPECT_EQ(tally.agreed, 1);
}

}  // namespace
}  // namespace kestro::testing
