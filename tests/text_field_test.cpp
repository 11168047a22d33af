/*
 * Checks the helpers for blank-padded text fields: finding a character, moving text into a range
 * of columns and comparing texts of different lengths. Columns count from 1 and ranges include
 * both ends.
 */
#include "records/text_field.h"

#include <gtest/gtest.h>

#include <string>

namespace kestro {
namespace {

std::string field(std::string_view text, std::size_t width) {
    std::string f(text);
    f.resize(width, ' ');
    return f;
}

TEST(IndexOfTest, FindsFirstColumnOrZero) {
    EXPECT_EQ(indexOf(field("a.b.c", 80), '.'), 2);
    EXPECT_EQ(indexOf(field(".trk", 80), '.'), 1);
    // 0 can mean "not found" because no column has that number.
    EXPECT_EQ(indexOf(field("abc", 80), '.'), 0);
    EXPECT_EQ(indexOf(std::string(79, 'x') + ".", '.'), 80);
}

TEST(MoveTextTest, PadsCutsAndLeavesOtherColumnsAlone) {
    struct Case {
        int first;
        int last;
        std::string_view source;
        std::string expected;  // the whole 80-column field, which starts as all 'z'
    };
    // Columns 3 to 5 given "a" become "a" and two blanks, while 76 to 80 hold only the first five
    // characters of the source.
    const Case cases[] = {
        {1, 80, "_conn.trk", field("_conn.trk", 80)},
        {76, 80, "_conn.trk", std::string(75, 'z') + "_conn"},
        {80, 80, "_conn.trk", std::string(79, 'z') + "_"},
        {3, 5, "a", "zza  " + std::string(75, 'z')},
        {5, 4, "ignored", std::string(80, 'z')},  // an empty range moves nothing
        // A source without bytes behind it, as an empty default view has, gives blanks.
        {2, 4, std::string_view(), "z   " + std::string(76, 'z')},
    };
    for (const Case& c : cases) {
        std::string target(80, 'z');
        moveText(target, c.first, c.last, c.source);
        EXPECT_EQ(target, c.expected) << "columns " << c.first << ".." << c.last;
    }
}

TEST(TextEqualTest, AllColumnsCountShorterIsBlankPadded) {
    const std::string a = field("T  N1 2 3", 120);
    std::string lastColumn = a;
    // Index 119 is column 120, the last, so a comparison that stops early would fail here.
    lastColumn[119] = 'x';
    std::string tab = a;
    // Replaces the first padding blank after the text: a tab does not count as a blank.
    tab[9] = '\t';
    EXPECT_TRUE(textEqual(a, a));
    EXPECT_FALSE(textEqual(a, lastColumn));
    EXPECT_FALSE(textEqual(a, tab));
    EXPECT_TRUE(textEqual("abc", "abc   "));
    EXPECT_FALSE(textEqual("abc", "abc  x"));
    EXPECT_FALSE(textEqual("ABC", "abc"));
}

}  // namespace
}  // namespace kestro
