/*
 * Checks the CSV helpers. CSV::cell guards and quotes one value, CSV::line joins cells with
 * commas, and CSV::file writes a header and rows with CRLF endings. CSV::parse reads such text
 * back into rows. The round-trip test ties writer and reader together: parse() returns what file()
 * produced cell for cell, with the formula guard still in place.
 */
#include "Store/CSV.h"

#include "Capture/NetPrinters.h"

#include <gtest/gtest.h>

namespace {

struct CellCase {
    const char* text;
    const char* written;
};

TEST(CSVTest, CellsAreGuardedThenQuoted)
{
    // A cell starting with =, +, @, tab or CR gets a leading apostrophe. A leading minus does too
    // unless the whole cell is a number, so -5 and -1e3 stay as they are while "-5 " is guarded.
    // Quoting happens only after guarding, when the cell holds a comma, quote, LF or CR, with
    // inner quotes doubled, so the apostrophe ends up inside the quotes. A leading space means the
    // first character is not checked, so " =1" is written unchanged.
    const CellCase cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"=1+2", "'=1+2"},
        {"+31 20 555", "'+31 20 555"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tcmd", "'\tcmd"},
        {"\rcmd", "\"'\rcmd\""},
        {"-5", "-5"},
        {"-3.25", "-3.25"},
        {"-1e3", "-1e3"},
        {"-x", "'-x"},
        {"-", "'-"},
        {"-5 ", "'-5 "},
        {"-5,5", "\"'-5,5\""},
        {" =1", " =1"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"one\ntwo", "\"one\ntwo\""},
        {"one\rtwo", "\"one\rtwo\""},
        {"=HYPERLINK(\"x\",\"y\")", "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\""},
        {"caf\xC3\xA9 = bar", "caf\xC3\xA9 = bar"},
    };
    for (const CellCase& c : cases)
        EXPECT_EQ(CSV::cell(QString::fromUtf8(c.text)), QString::fromUtf8(c.written)) << c.text;
}

TEST(CSVTest, FileEndsEveryLineWithCRLF)
{
    EXPECT_EQ(CSV::file({"A", "B"}, {}), QStringLiteral("A,B\r\n"));
    EXPECT_EQ(CSV::file({"=H", "B"}, {{"1", ""}, {"x,y", "-2"}}), QStringLiteral("'=H,B\r\n1,\r\n\"x,y\",-2\r\n"));
    // line() adds no line end, so three empty cells become two commas.
    EXPECT_EQ(CSV::line({"", "", ""}), QStringLiteral(",,"));
}

TEST(CSVTest, ParseReadsBackWhatFileWrote)
{
    const QStringList header{"Note", "Other"};
    const QList<QStringList> rows{
        {"=SUM(\"a\",\"b\"), more", "x"},
        {"line one\r\nline two", "lone\nfeed"},
        {"", "\"quoted\""},
        {"caf\u00E9", "-42"},
    };
    // The header plus four rows gives five parsed rows.
    const QList<QStringList> back = CSV::parse(CSV::file(header, rows));
    ASSERT_EQ(back.size(), 5);
    EXPECT_EQ(back[0], header);
    // The guard stays in place.
    EXPECT_EQ(back[1], (QStringList{"'=SUM(\"a\",\"b\"), more", "x"}));
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(back[i], rows[i - 1]);
}

TEST(CSVTest, ParseAcceptsEveryLineEnd)
{
    // A final line end adds no empty row, and a lone CR or LF ends a line just as CRLF does.
    const QList<QStringList> expected{{"a", "b"}, {"c", "d"}, {"e"}};
    EXPECT_EQ(CSV::parse("a,b\r\nc,d\r\ne\r\n"), expected);
    EXPECT_EQ(CSV::parse("a,b\nc,d\ne"), expected);
    EXPECT_EQ(CSV::parse("a,b\rc,d\re\r"), expected);
    // An empty line in the middle is a row with one empty cell; a trailing comma an empty last cell.
    EXPECT_EQ(CSV::parse("a\r\n\r\nb,\r\n"), (QList<QStringList>{{"a"}, {""}, {"b", ""}}));
    EXPECT_TRUE(CSV::parse("").isEmpty());
    // A quote outside quotes starts a quoted part wherever it stands.
    EXPECT_EQ(CSV::parse("ab\"c,d\"e,f"), (QList<QStringList>{{"abc,de", "f"}}));
}

} // namespace
