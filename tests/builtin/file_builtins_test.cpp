// The file built-ins on a sandboxed save area and bundle: text and binary files, file and
// directory operations, listings, name texts, CSV loading, names that lead outside, and the
// whole-file writers (buffer_save among them) on a full disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include "buffer/buffer.h"
#include "buffer/buffer_manager.h"
#include "builtin/buffer_builtins.h"
#include "builtin/builtin_call.h"
#include "builtin/file_builtins.h"
#include "ds/ds_grid.h"
#include "ds/ds_pools.h"
#include "support/file_size_limit.h"
#include "support/script_error.h"
#include "support/temp_dirs.h"

namespace {

using namespace builtintest::names;
using testsupport::ReadText;
using testsupport::WriteText;

// Each test gets a fresh sandboxed save area and bundle. Script errors are made to throw so that
// ErrorOf can capture their messages.
class FileBuiltins : public ::testing::Test {
protected:
    testsupport::SandboxedSaveArea area;
    void SetUp() override
    {
        testsupport::ScriptErrorsThrow();
        File_InitTables();
    }
    void TearDown() override
    {
        // Closes whatever files a test left open and frees the grids load_csv made, so handle
        // numbers and grid indices start afresh in the next test.
        FINALIZE_Function_File();
        FreeAllDataStructures();
    }
    // Save and Bundle give full sandbox paths for the test's own checks, while the built-ins
    // themselves are always given relative names.
    std::string Save(const std::string& name) { return area.SaveArea() + "/" + name; }
    std::string Bundle(const std::string& name) { return area.Bundle() + "/" + name; }
    static bool True(const Val& v) { return Truth(v); }
};

TEST_F(FileBuiltins, TextFilesReadLineByLine)
{
    // A read of "ab\r\ncd" stops before the CRLF without consuming it. Eoln is then true and a
    // second string read returns "". Readln returns the rest of the line, the CRLF itself, after
    // which "cd" is read and eof is true.
    WriteText(Save("lines.txt"), "ab\r\ncd");
    const int f = static_cast<int>(Num(Call(F_FileTextOpenRead, {"lines.txt"})));
    ASSERT_GE(f, 1);
    EXPECT_EQ(Text(Call(F_FileTextReadString, {f})), "ab");
    EXPECT_TRUE(True(Call(F_FileTextEoln, {f})));
    EXPECT_EQ(Text(Call(F_FileTextReadString, {f})), "");
    EXPECT_EQ(Text(Call(F_FileTextReadln, {f})), "\r\n");
    EXPECT_EQ(Text(Call(F_FileTextReadString, {f})), "cd");
    EXPECT_TRUE(True(Call(F_FileTextEof, {f})));
    EXPECT_EQ(Text(Call(F_FileTextReadln, {f})), "");
    // A file opened for reading refuses writes, and after close the same handle refuses reads,
    // each with its own message.
    EXPECT_EQ(ErrorOf([&] { Call(F_FileTextWriteString, {f, "x"}); }), "File not opened for writing.");
    Call(F_FileTextClose, {f});
    EXPECT_EQ(ErrorOf([&] { Call(F_FileTextReadString, {f}); }), "File is not opened for reading.");

    // A file opened from a string skips leading spaces, so "12.5e1" reads as 125. The next read
    // meets " x", which is not a number, and yields 0.
    const int s = static_cast<int>(Num(Call(F_FileTextOpenFromString, {"  12.5e1 x"})));
    EXPECT_EQ(Num(Call(F_FileTextReadReal, {s})), 125.0);
    EXPECT_EQ(Num(Call(F_FileTextReadReal, {s})), 0.0);
}

TEST_F(FileBuiltins, TextWritesEndLinesWithCrLfAndAppendCopiesFromTheBundle)
{
    // The out directory does not exist yet; the write succeeds regardless, and nothing reaches the
    // disk before close.
    const int f = static_cast<int>(Num(Call(F_FileTextOpenWrite, {"out/notes.txt"})));
    ASSERT_GE(f, 1);
    Call(F_FileTextWriteString, {f, "a\nb"});
    Call(F_FileTextWriteln, {f});
    Call(F_FileTextWriteReal, {f, 3.5});
    Call(F_FileTextWriteReal, {f, 1234567});
    EXPECT_FALSE(std::filesystem::exists(Save("out/notes.txt")));  // written when closed
    Call(F_FileTextClose, {f});
    // Each "\n" inside a string becomes "\r\n", as does writeln. Each real is followed by a space,
    // and 1234567 keeps six significant digits, giving 1.23457e+06.
    EXPECT_EQ(ReadText(Save("out/notes.txt")), "a\r\nb\r\n3.5 1.23457e+06 ");

    WriteText(Bundle("shipped.txt"), "one");
    // Appending to a name found only in the bundle copies the bundle text into the save area and
    // appends there; the bundle file keeps "one".
    const int a = static_cast<int>(Num(Call(F_FileTextOpenAppend, {"shipped.txt"})));
    Call(F_FileTextWriteString, {a, "+two"});
    Call(F_FileTextClose, {a});
    EXPECT_EQ(ReadText(Save("shipped.txt")), "one+two");
    EXPECT_EQ(ReadText(Bundle("shipped.txt")), "one");
}

TEST_F(FileBuiltins, BinaryFilesByMode)
{
    WriteText(Save("data.bin"), std::string("\x01\x02\x03", 3));
    // Mode 2 opens an existing file without truncating it: the size is 3, the first byte is 1, and
    // the file is unchanged after close.
    const int keep = static_cast<int>(Num(Call(F_FileBinOpen, {"data.bin", 2})));
    EXPECT_EQ(Num(Call(F_FileBinSize, {keep})), 3);
    EXPECT_EQ(Num(Call(F_FileBinReadByte, {keep})), 1);
    Call(F_FileBinClose, {keep});
    EXPECT_EQ(ReadText(Save("data.bin")), std::string("\x01\x02\x03", 3));

    // Mode 1 truncates. Writing A, seeking to 4 and writing B leaves three zero bytes in between,
    // and a read in this mode raises an error.
    const int w = static_cast<int>(Num(Call(F_FileBinOpen, {"data.bin", 1})));
    Call(F_FileBinWriteByte, {w, 0x41});
    Call(F_FileBinSeek, {w, 4});
    Call(F_FileBinWriteByte, {w, 0x42});
    EXPECT_EQ(ErrorOf([&] { Call(F_FileBinReadByte, {w}); }), "Error reading byte.");
    Call(F_FileBinClose, {w});
    EXPECT_EQ(ReadText(Save("data.bin")), std::string("A\0\0\0B", 5));

    // Opening a missing file for reading gives -1 rather than an error. Closing handle 7, which
    // was never opened, and asking the size of handle 0 both raise errors.
    EXPECT_EQ(Num(Call(F_FileBinOpen, {"missing.bin", 0})), -1);
    EXPECT_EQ(ErrorOf([] { Call(F_FileBinClose, {7}); }), "Trying to close unopened file.");
    EXPECT_EQ(ErrorOf([] { Call(F_FileBinSize, {0}); }), "File is not opened.");

    // Handles are numbered from 1, and 31 binary files can be open at once; one more raises the
    // maximum-exceeded error.
    for (int i = 1; i <= 31; ++i) ASSERT_EQ(Num(Call(F_FileBinOpen, {("many" + std::to_string(i)).c_str(), 1})), i);
    EXPECT_EQ(ErrorOf([] { Call(F_FileBinOpen, {"one.too.many", 1}); }), "Cannot open another file (maximum exceeded).");
}

TEST_F(FileBuiltins, FilesAndDirectoriesLiveInTheSaveArea)
{
    WriteText(Bundle("b.txt"), "bundle");
    // file_exists sees bundle files, but delete only acts in the save area, so it fails and the
    // bundle file remains.
    EXPECT_TRUE(True(Call(F_FileExists, {"b.txt"})));
    EXPECT_FALSE(True(Call(F_FileDelete, {"b.txt"})));
    EXPECT_TRUE(std::filesystem::exists(Bundle("b.txt")));
    // Copy answers 0 on success and creates the copies directory. Copying from a missing source
    // answers -1.
    EXPECT_EQ(Num(Call(F_FileCopy, {"b.txt", "copies/c.txt"})), 0);
    EXPECT_EQ(ReadText(Save("copies/c.txt")), "bundle");
    EXPECT_TRUE(True(Call(F_FileRename, {"copies/c.txt", "copies/d.txt"})));
    EXPECT_FALSE(True(Call(F_FileExists, {"copies/c.txt"})));
    EXPECT_TRUE(True(Call(F_FileDelete, {"copies/d.txt"})));
    EXPECT_EQ(Num(Call(F_FileCopy, {"nowhere.txt", "x.txt"})), -1);

    // Create makes every missing parent, and destroying "deep" removes the whole tree beneath it.
    EXPECT_TRUE(True(Call(F_DirectoryCreate, {"deep/er/dir"})));
    EXPECT_TRUE(True(Call(F_DirectoryExists, {"deep/er"})));
    Call(F_DirectoryDestroy, {"deep"});
    EXPECT_FALSE(True(Call(F_DirectoryExists, {"deep"})));
    EXPECT_EQ(Num(Call(F_FileAttributes, {"b.txt", 0})), 0);
}

TEST_F(FileBuiltins, NamesLeadingOutsideAreRefusedBeforeAnyFileIsTouched)
{
    // The file sits in the sandbox root beside the save area. The names reach it, or an absolute
    // path, by "..", by a leading "/", or by ".." after a subdirectory.
    WriteText(area.Root() + "/outside.txt", "secret");
    const char* names[] = {"../outside.txt", "../../outside.txt", "/etc/hostname", "a/../../outside.txt"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(True(Call(F_FileExists, {name})));
        EXPECT_EQ(Num(Call(F_FileTextOpenRead, {name})), -1);
        EXPECT_EQ(Num(Call(F_FileBinOpen, {name, 0})), -1);
        EXPECT_FALSE(True(Call(F_FileDelete, {name})));
        EXPECT_EQ(Num(Call(F_FileCopy, {name, "stolen.txt"})), -1);
        const int w = static_cast<int>(Num(Call(F_FileTextOpenWrite, {name})));
        EXPECT_EQ(w, -1);
        EXPECT_EQ(Text(Call(F_FileFindFirst, {name, 0})), "");
    }
    // The outside file is unchanged and no stolen copy exists, so each refusal happened before any
    // file was read or written.
    EXPECT_EQ(ReadText(area.Root() + "/outside.txt"), "secret");
    EXPECT_FALSE(std::filesystem::exists(Save("stolen.txt")));
}

TEST_F(FileBuiltins, ListingsGiveBareNamesOnce)
{
    // b.map is in both the save area and the bundle, and c.txt does not match the pattern.
    WriteText(Save("maps/a.map"), "1");
    WriteText(Save("maps/b.map"), "2");
    WriteText(Bundle("maps/b.map"), "2");
    WriteText(Bundle("maps/c.map"), "3");
    WriteText(Bundle("maps/c.txt"), "4");
    std::vector<std::string> names{Text(Call(F_FileFindFirst, {"maps/*.map", 0}))};
    // FileFindNext answers "" once the listing is used up. The names come without the maps/
    // prefix, and b.map appears only once although it is in both places.
    for (std::string n; !(n = Text(Call(F_FileFindNext, {}))).empty();) names.push_back(n);
    EXPECT_EQ(names, (std::vector<std::string>{"a.map", "b.map", "c.map"}));
    Call(F_FileFindClose, {});
    // After FileFindClose there is no listing left, so next again answers "".
    EXPECT_EQ(Text(Call(F_FileFindNext, {})), "");
}

TEST_F(FileBuiltins, NameTextsSplitAtEitherSeparator)
{
    struct Case {
        dstest::Native f;
        std::vector<Val> args;
        std::string expected;
    } const cases[] = {
        {F_FilenameName, {"a/b\\c.txt"}, "c.txt"},  {F_FilenameName, {"plain"}, "plain"},
        {F_FilenameExt, {"a.b/c"}, ".b/c"},          {F_FilenameExt, {"none"}, ""},
        {F_FilenamePath, {"dir/sub/f.x"}, "dir/sub/"}, {F_FilenameDir, {"dir/sub/f.x"}, "dir/sub"},
        {F_FilenameDrive, {"x/y"}, "x/y"},           {F_FilenameChangeExt, {"a.txt", "png"}, "apng"},
        {F_FilenameChangeExt, {"a", "png"}, "a.png"}, {F_FilenameChangeExt, {"a", ".png"}, "a.png"},
        {F_FilenamePath, {""}, ""},                  {F_FilenamePath, {"absent"}, ""},
    };
    // Both separators split names. The extension starts at the last dot even past a separator,
    // giving ".b/c". change_ext replaces from the dot and does not add one, so "a.txt" with "png"
    // gives "apng"; a dotless name gets a dot only when the new extension lacks one. path of an
    // absent file is "".
    for (const Case& c : cases) EXPECT_EQ(Text(builtintest::CallArgs(c.f, c.args)), c.expected) << c.expected;
    WriteText(Save("here.txt"), "");
    // For an existing file, path and dir resolve to its full place in the save area: path with a
    // trailing slash, dir without one.
    EXPECT_EQ(Text(Call(F_FilenamePath, {"here.txt"})), area.SaveArea() + "/");
    EXPECT_EQ(Text(Call(F_FilenameDir, {"here.txt"})), area.SaveArea());
}

TEST_F(FileBuiltins, CsvFilesBecomeGridsOfTexts)
{
    // The rows hold three fields and then two; the blank line makes no row. Quoted fields keep
    // their comma, turn a doubled quote into one quote, and "" is empty. The last row has a fourth
    // field w and ends in a bare \r.
    WriteText(Save("t.csv"), "a,b,c\r\n1,2\n\n\"x,y\",\"q\"\"q\",\"\",w\r");
    const int g = static_cast<int>(Num(Call(F_LoadCSV, {"t.csv"})));
    ASSERT_GE(g, 0);
    CDS_Grid* grid = Function_Data_Structures::thegrids.m_pEntries[g];
    // The grid is 3 wide although the last row has four fields, and 3 high because the blank line
    // is skipped.
    ASSERT_EQ(grid->Width(), 3);
    ASSERT_EQ(grid->Height(), 3);
    // Strings are shown as text and any other value as <number>, so a cell that was never filled
    // cannot be mistaken for the text "0".
    auto cell = [grid](int x, int y) {
        const RValue* v = grid->Get(x, y);
        return KIND_RValue(v) == VALUE_STRING ? std::string(StringText(v)) : "<" + std::to_string(v->val) + ">";
    };
    EXPECT_EQ(cell(2, 0), "c");
    EXPECT_EQ(cell(1, 1), "2");
    // Row 1 has only two fields, so its third cell holds the real 0 rather than a string.
    EXPECT_EQ(cell(2, 1), "<0.000000>");
    EXPECT_EQ(cell(0, 2), "x,y");
    EXPECT_EQ(cell(1, 2), "q\"q");
    EXPECT_EQ(cell(2, 2), "");
    WriteText(Save("blank.csv"), "\r\n\n");
    // A file of nothing but line ends gives -1, as a missing file does; a non-string argument
    // raises an error instead.
    EXPECT_EQ(Num(Call(F_LoadCSV, {"blank.csv"})), -1);
    EXPECT_EQ(Num(Call(F_LoadCSV, {"missing.csv"})), -1);
    EXPECT_EQ(ErrorOf([] { Call(F_LoadCSV, {3}); }), "load_csv - parameter should be a filename");
}

// A full disk, made by a file-size limit in a child process: every built-in that writes a whole
// file leaves the old file byte for byte, gives the script -1 and prints one console line naming
// the file; with room on the disk the same call replaces it (an append keeping the old text).
constexpr rlim_t kLimit = 4096;

// Text files reach the disk only at close, so close's answer is the one that reports a full disk,
// and it is returned here.
double TextFileWrittenAndClosed(dstest::Native open, const std::string& text)
{
    const Val file = Call(open, {"slot.dat"});
    Call(F_FileTextWriteString, {file, text.c_str()});
    return Num(Call(F_FileTextClose, {file}));
}

TEST_F(FileBuiltins, WholeFileWritersKeepTheOldFileAndReportTheFailure)
{
    const std::string old = "the old contents\r\n";
    // The content is three times the limit, so writing it whole always exceeds the limit in the
    // child.
    const std::string big(3 * kLimit, 'n');
    const int buffer = CreateBuffer(0, eBuffer_Format_Grow, 1);
    GetIBuffer(buffer)->Write(big.data(), 1, big.size());
    WriteText(Bundle("big.txt"), big);
    struct Case {
        const char* what;
        std::function<double()> write;  // the script's result
        std::string replaced;           // the file after the same call with room on the disk
    } const cases[] = {
        {"buffer_save", [&] { return Num(Call(F_BUFFER_Save, {buffer, "slot.dat"})); }, big},
        {"buffer_save_ext",
         [&] { return Num(Call(F_BUFFER_Save_Ext, {buffer, "slot.dat", 0, static_cast<int>(big.size())})); }, big},
        {"file_text_open_write", [&] { return TextFileWrittenAndClosed(F_FileTextOpenWrite, big); }, big},
        {"file_text_open_append", [&] { return TextFileWrittenAndClosed(F_FileTextOpenAppend, big); }, old + big},
        {"file_bin_close",
         [&] {
             // Mode 2 keeps the old text. Seeking to big.size() and writing 'z' extends the file
             // past the limit, and the gap fills with zeros: old, then zeros up to big.size(),
             // then "z".
             const Val file = Call(F_FileBinOpen, {"slot.dat", 2});
             Call(F_FileBinSeek, {file, static_cast<int>(big.size())});
             Call(F_FileBinWriteByte, {file, static_cast<int>('z')});
             return Num(Call(F_FileBinClose, {file}));
         },
         old + std::string(big.size() - old.size(), '\0') + "z"},
        {"file_copy", [&] { return Num(Call(F_FileCopy, {"big.txt", "slot.dat"})); }, big},
    };
    const std::string path = Save("slot.dat");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(path, old);
        // The write runs in a child process under the file-size limit. The child exits 0 only if
        // the script was given -1, so its status carries that result back.
        const auto run = testsupport::RunWithFileSizeLimit(kLimit, [&] { return c.write() == -1.0 ? 0 : 1; });
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.status, 0) << "the script was not given -1";
        EXPECT_TRUE(ReadText(path) == old) << "the old file changed";
        // Only slot.dat may remain in the save area, so any temporary made for the write must be
        // gone after a failure.
        EXPECT_EQ(testsupport::FileNames(area.SaveArea()), std::vector<std::string>{"slot.dat"}) << "a temporary was left";
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
        EXPECT_NE(run.out.find("slot.dat"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("File too large"), std::string::npos) << run.out;

        // The same call with no limit, in this process, must succeed and leave exactly the
        // expected contents and no extra file.
        EXPECT_NE(c.write(), -1.0);
        EXPECT_TRUE(ReadText(path) == c.replaced) << ReadText(path).size() << " bytes";
        EXPECT_EQ(testsupport::FileNames(area.SaveArea()), std::vector<std::string>{"slot.dat"});
    }
    FreeIBuffer(buffer);
}

TEST_F(FileBuiltins, AnAppendToABundleFileThatCannotBeCopiedOpensNothing)
{
    // The copy into the save area comes first; without it the close would write the new text alone.
    WriteText(Bundle("shipped.txt"), std::string(3 * kLimit, 'b'));
    // The bundle file exceeds the limit, so the copy into the save area fails in the child. The
    // open must then answer -1, leave no partial copy and print the failure.
    const auto run = testsupport::RunWithFileSizeLimit(kLimit, [] {
        return Num(Call(F_FileTextOpenAppend, {"shipped.txt"})) == -1.0 ? 0 : 1;
    });
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(std::filesystem::exists(Save("shipped.txt")));
    EXPECT_NE(run.out.find("ERROR!!! :: Failed to open file: "), std::string::npos) << run.out;
}

}  // namespace
