// The check's report as JSON Lines (--check --json), end to end: the exact objects of a small
// folder, every byte of its names outside 0x20 to 0x7E escaped, and that they tell what the text
// tells.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/check_json.h"
#include "support/check_json_run.h"
#include "support/console_forms.h"
#include "support/tool_run.h"
#include "support/track_text.h"

namespace kestro::testing {
namespace {

// A point name unlike every other one of `far`: two runs of ten capital letters.
std::string far(int i) {
    return std::string(10, static_cast<char>('A' + i / 26)) +
           std::string(10, static_cast<char>('A' + i % 26));
}

// The CRC-32 of zip and gzip, bit by bit.
std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFU;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ ((crc & 1U) != 0 ? 0xEDB88320U : 0U);
        }
    }
    return ~crc;
}

std::string hex8(std::uint32_t value) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(8, '0');
    for (int digit = 7; digit >= 0; --digit, value >>= 4) {
        text[static_cast<std::size_t>(digit)] = kHex[value & 0xFU];
    }
    return text;
}

// f.trk: a junction (tracks 1 to 3), a touch (track 5 starts at point 2 of track 4) and seven
// one-point tracks that differ in column 5 alone, 21 near pairs of which 20 are told.
std::string findingsFile() {
    const std::string junction = far(3);
    const std::string touched = far(8);
    std::vector<std::vector<std::string>> tracks = {{far(0), junction},
                                                    {junction, far(1)},
                                                    {junction, far(2)},
                                                    {far(4), touched, far(5), far(6)},
                                                    {touched, far(7)}};
    for (char letter = 'a'; letter <= 'g'; ++letter) {
        tracks.push_back({std::string(1, letter)});
    }
    return trackFile(tracks);
}

// 2,000 tracks: a run stops at its limit of 1,999 tracks per file.
std::string tooManyTracks() {
    std::vector<std::vector<std::string>> tracks;
    for (int i = 0; i < 2000; ++i) {
        tracks.push_back({std::to_string(i)});
    }
    return trackFile(tracks);
}

// The folder: findings in entry 1; a name with a tab, a byte above 0x7F and a NUL byte, which a
// run fails to open (43) and where it stops; a limit after it; and a name with a byte above 0x7F
// listed twice, whose output is on the disk.
void writeFolder(TempDir& dir) {
    dir.write("trklist.txt", "f.trk\r\nt\tb\xE9" + std::string(1, '\0') +
                                 "z.trk\r\nbig.trk\r\nx\xE9.trk\r\nx\xE9.trk\r\n");
    dir.write("f.trk", findingsFile());
    dir.write("big.trk", tooManyTracks());
    dir.write("x\xE9.trk", trackFile({{far(20), far(21)}}));
    dir.write("x\xE9_conn.trk", "old output\r\n");
}

// The chain object of a chain of one track, forward, whose "H" record is titled TRACK.
std::string oneTrackChain(const std::string& entry, int number, int chains, int points, int track,
                          int line) {
    return R"({"type":"chain",)" + entry + R"(,"number":)" + std::to_string(number) +
           R"(,"chains":)" + std::to_string(chains) + R"(,"points":)" + std::to_string(points) +
           R"(,"ring":false,"members":[{"track":)" + std::to_string(track) +
           R"(,"reversed":false,"line":)" + std::to_string(line) + R"(,"title":"TRACK"}]})";
}

std::vector<std::string> expectedObjects(const std::string& folder, const std::string& output) {
    const std::string entry1 = R"("entry":1,"name":"f.trk")";
    std::vector<std::string> lines = {
        R"({"type":"check","format":1})",
        R"({"type":"entry",)" + entry1 +
            R"(,"tracks":12,"largest":4,"chains":11,"output":"f_conn.trk","after_stop":0})",
        R"({"type":"junction",)" + entry1 +
            R"(,"ends":[{"track":1,"end":"last","line":7},{"track":2,"end":"first","line":9},)"
            R"({"track":3,"end":"first","line":12}],)"
            R"("clauses":[{"kind":"joins","end":{"track":1,"end":"last","line":7},)"
            R"("other":{"track":2,"end":"first","line":9}},)"
            R"({"kind":"starts_chain","end":{"track":3,"end":"first","line":12},"chain":2}]})",
        R"({"type":"touch",)" + entry1 +
            R"(,"end":{"track":5,"end":"first","line":20},"track":4,"point":2,"point_line":16})",
    };
    int shown = 0;
    for (int a = 6; a <= 12 && shown < 20; ++a) {
        for (int b = a + 1; b <= 12 && shown < 20; ++b, ++shown) {
            // One-point tracks from track 6 on: track t's point is line 2t + 11.
            lines.push_back(R"({"type":"near",)" + entry1 + R"(,"a":{"track":)" +
                            std::to_string(a) + R"(,"end":"first","line":)" +
                            std::to_string(2 * a + 11) + R"(},"b":{"track":)" + std::to_string(b) +
                            R"(,"end":"first","line":)" + std::to_string(2 * b + 11) +
                            R"(},"count":1,"columns":[{"column":5,"a":")" +
                            std::string(1, static_cast<char>('a' + a - 6)) + R"(","b":")" +
                            std::string(1, static_cast<char>('a' + b - 6)) + R"("}]})");
        }
    }
    lines.push_back(R"({"type":"more",)" + entry1 + R"(,"kind":"near","count":1})");
    // --json tells every chain: tracks 1 and 2 joined, then each track a chain of its own.
    lines.push_back(R"({"type":"chain",)" + entry1 +
                    R"(,"number":1,"chains":11,"points":3,"ring":false,"members":[)"
                    R"({"track":1,"reversed":false,"line":5,"title":"TRACK"},)"
                    R"({"track":2,"reversed":false,"line":8,"title":"TRACK"}]})");
    lines.push_back(oneTrackChain(entry1, 2, 11, 2, 3, 11));
    lines.push_back(oneTrackChain(entry1, 3, 11, 4, 4, 14));
    lines.push_back(oneTrackChain(entry1, 4, 11, 2, 5, 19));
    for (int t = 6; t <= 12; ++t) {
        lines.push_back(oneTrackChain(entry1, t - 1, 11, 1, t, 2 * t + 10));
    }
    const std::string entry4 = R"("entry":4,"name":"x\u00e9.trk")";
    const std::string entry5 = R"("entry":5,"name":"x\u00e9.trk")";
    const std::vector<std::string> rest = {
        R"({"type":"failure","entry":2,"name":"t\u0009b\u00e9\u0000z.trk","status":43,"unit":20,)"
        R"("message":"kestro: severe (43): file name specification error, unit 20, file )" +
            folder +
            R"(/t\u0009b\u00e9\u0000z.trk","system":null,"creates":false,"joined":null,)"
            R"("after_stop":0})",
        R"({"type":"limit","entry":3,"name":"big.trk","limit":"tracks_per_file","count":1999,)"
        R"("status":3,"after_stop":2})",
        R"({"type":"entry","entry":4,"name":"x\u00e9.trk","tracks":1,"largest":2,"chains":1,)"
        R"("output":"x\u00e9_conn.trk","after_stop":2})",
        oneTrackChain(entry4, 1, 1, 2, 1, 5),
        R"({"type":"entry","entry":5,"name":"x\u00e9.trk","tracks":1,"largest":2,"chains":1,)"
        R"("output":"x\u00e9_conn.trk","after_stop":2})",
        oneTrackChain(entry5, 1, 1, 2, 1, 5),
        R"({"type":"trap","trap":"same_output","writers":[4,5],"writer_count":2,)"
        R"("file":"x\u00e9_conn.trk","kept":5})",
        R"({"type":"trap","trap":"tab_in_name","entry":2,"name":"t\u0009b\u00e9\u0000z.trk"})",
        R"({"type":"note","entry":4,"file":"x\u00e9_conn.trk"})",
        R"({"type":"file","name":"f_conn.trk","bytes":)" + std::to_string(output.size()) +
            R"(,"crc32":")" + hex8(crc32(output)) + R"("})",
        R"({"type":"summary","entries":5,"failures":2,"traps":2,"notes":1,)"
        R"("findings":{"junction":{"count":1,"at_least":false},)"
        R"("touch":{"count":1,"at_least":false},"near":{"count":21,"at_least":false}},)"
        R"("records_not_written":0,"reversed_tracks":0,"rings":0,)"
        R"("end":"at_entry","status":43,"stop_entry":2})",
    };
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
}

// The folder's name as a JSON string holds it.
std::string jsonText(const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
        if (c == '"' || c == '\\') {
            text += '\\';
        }
        text += c;
    }
    return text;
}

TEST(CheckJsonTest, TellsEachFactAsOneObjectALineInPureAscii) {
    if (kToolUnderWine) {
        GTEST_SKIP() << "Windows takes no tab or NUL byte in a name: the Linux build's folder";
    }
    TempDir ran;
    writeFolder(ran);
    ASSERT_EQ(runTool(ran.path()).status, 43);
    const std::string output = ran.files().at("f_conn.trk");

    TempDir dir;
    writeFolder(dir);
    const auto before = dir.files();
    ToolOptions options;
    options.arguments = {"--check", "--json"};
    const ToolResult check = runTool(dir.path(), options);
    std::string expected;
    for (const std::string& line : expectedObjects(jsonText(dir.str()), output)) {
        expected += line + "\n";
    }
    EXPECT_EQ(check.out, expected);
    EXPECT_EQ(check.err, "");
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(dir.files(), before);
    expectJsonTellsTheText(dir.path(), options, "the folder of every kind");
}

// A script gets the exact bytes of a name back by taking each code point as a byte: every byte
// from 0 to 255 in a listed name, but the LF and the CR that end a record and the blanks a run
// trims.
TEST(CheckJsonTest, NamesComeBackByteForByte) {
    if (kToolUnderWine) {
        GTEST_SKIP() << "Windows takes no control byte in a name: the Linux build's folder";
    }
    std::string name = "n";
    for (int byte = 1; byte < 256; ++byte) {
        if (byte != '\n' && byte != '\r' && byte != '/' && byte != '.') {
            name += static_cast<char>(byte);
        }
        if (name.size() == 70) {
            break;
        }
    }
    for (const std::string& listed : {name, std::string("q\"\\\x7F\x80\xFF")}) {
        TempDir dir;
        dir.write("trklist.txt", listed + "\r\n");
        ToolOptions options;
        options.arguments = {"--check", "--json"};
        const ToolResult check = runTool(dir.path(), options);
        const CheckJson read = readCheckJson(check.out);
        ASSERT_EQ(read.error, "") << check.out;
        ASSERT_GE(read.objects.size(), 2U);
        EXPECT_EQ(bytesOf(read.objects[1].at("name")), listed) << check.out;
        expectJsonTellsTheText(dir.path(), options, visible(listed));
    }
}

}  // namespace
}  // namespace kestro::testing
