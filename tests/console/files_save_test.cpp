// The buffered bytes of output channels saved in place within a second: a partly filled block
// written at its place and synced, completed in place later, and the file after the close the
// same as without any save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basics/clock.h"
#include "basics/run_error.h"
#include "files/files.h"
#include "support/faulty_files.h"
#include "support/manual_clock.h"
#include "support/run_error_of.h"
#include "support/temp_folder.h"

namespace quillbox {
namespace {

using support::error_of;
using support::FaultyFiles;
using Call = FaultyFiles::Call;
using std::chrono::milliseconds;

struct SaveCase {
  const char* name;
  const char* mode;
  std::string old;                  // the file before
  std::vector<std::string> pieces;  // written in turn, the buffered bytes saved after each
};

// Old bytes that a store must leave (byte 26 in an append's window) or cut ("o"), and pieces
// that fill blocks part of the way, to the brim and past it.
const SaveCase kSaveCases[] = {
    {"append to a new file", "a", "", {"abc", "def", std::string(600, 'x'), "g"}},
    {"append at a byte 26",
     "a",
     std::string(250, 'o') + '\x1a' + std::string(49, 'p'),
     {"1", "23", "456"}},
    {"append fills the block exactly", "a", "old|", {std::string(511, 'a'), "b", "c"}},
    {"output over a longer file", "o", std::string(1000, 'o'), {"new", std::string(700, 'n')}},
};

class SavedInPlace : public ::testing::TestWithParam<SaveCase> {};

// After every save the file holds what a close at that moment would have left (so a kill then
// loses nothing), and after the close exactly what it holds without saves.
TEST_P(SavedInPlace, EverySaveLeavesWhatACloseWouldAndTheEndIsUnchanged) {
  const SaveCase& c = GetParam();
  support::TempFolder folder("quillbox-save");
  support::TempFolder reference("quillbox-save-ref");
  folder.write("F", c.old);
  support::ManualClock clock;
  Files files(folder.path());
  files.set_clock(clock);
  files.open_file(c.mode, 1, "f");
  std::string written;
  for (const std::string& piece : c.pieces) {
    files.write_text(1, piece);
    written += piece;
    files.save_buffered();
    Files closed(reference.path());
    reference.write("F", c.old);
    closed.open_file(c.mode, 1, "f");
    closed.write_text(1, written);
    closed.close_file(1);
    EXPECT_EQ(folder.read("F"), reference.read("F")) << "after " << written.size() << " bytes";
  }
  files.close_file(1);
  EXPECT_EQ(folder.read("F"), reference.read("F"));
}

INSTANTIATE_TEST_SUITE_P(Cases, SavedInPlace, ::testing::ValuesIn(kSaveCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// The first save writes the partly filled block, the close completes it in place: a crash
// between the two writes leaves the keys of the first, nothing torn or missing before them.
TEST(FilesSave, ACrashBetweenTheTwoWritesOfABlockLeavesAPrefix) {
  support::TempFolder folder("quillbox-save");
  folder.write("F", "old|");
  FaultyFiles faulty;
  std::string at_second_write;
  faulty.before(Call::pwrite, 2, [&] { at_second_write = folder.read("F"); });
  support::ManualClock clock;
  Files files(folder.path(), &faulty);
  files.set_clock(clock);
  files.open_file("a", 1, "f");
  files.write_text(1, "first keys");
  files.save_buffered();
  files.write_text(1, " and more");
  files.close_file(1);
  EXPECT_EQ(faulty.calls(Call::pwrite), 2);
  EXPECT_EQ(at_second_write, "old|first keys");
  EXPECT_EQ(folder.read("F"), "old|first keys and more");
}

// The save is due a second after the first byte not yet synced, however many follow; none is
// due once the bytes are synced (with fdatasync), and none for reading or closed channels.
TEST(FilesSave, TheSaveIsDueASecondAfterTheFirstUnsyncedByte) {
  support::TempFolder folder("quillbox-save");
  FaultyFiles faulty;
  support::ManualClock clock;
  Files files(folder.path(), &faulty);
  files.set_clock(clock);
  folder.write("IN", "text");
  files.open_file("i", 2, "in");
  files.open_file("a", 1, "f");
  EXPECT_EQ(files.save_due(), std::nullopt);
  const Nanos first = clock.now();
  files.write_text(1, "a");
  clock.advance(milliseconds(700));
  files.write_text(1, "b");
  EXPECT_EQ(files.save_due(), first + Files::kSaveDelay);
  files.save_buffered();
  EXPECT_EQ(files.save_due(), std::nullopt);
  EXPECT_EQ(faulty.calls(Call::fdatasync), 1);
  EXPECT_EQ(folder.read("F"), "ab");
  // A block stored at a full buffer is not synced yet: it counts as waiting.
  clock.advance(milliseconds(300));
  files.write_text(1, std::string(600, 'c'));
  EXPECT_EQ(files.save_due(), clock.now() + Files::kSaveDelay);
  files.close_file(1);
  EXPECT_EQ(files.save_due(), std::nullopt);
  EXPECT_EQ(folder.read("F"), "ab" + std::string(600, 'c'));
}

// A save that fails is raised like a store's failure; the bytes that did reach the file stay,
// the channel stays open, and the close stores what came after.
TEST(FilesSave, AFailedSaveIsAStoreFailure) {
  struct Case {
    const char* name;
    std::function<void(FaultyFiles&)> fault;
    int error;
    std::string after_close;
  };
  const Case cases[] = {
      {"disk full", [](FaultyFiles& f) { f.fail(Call::pwrite, 1, ENOSPC); }, err::disk_full,
       "old|ablater"},
      {"short write", [](FaultyFiles& f) { f.short_write(1, 2); }, err::disk_full, "old|abcdlater"},
      {"sync refused", [](FaultyFiles& f) { f.fail(Call::fdatasync, 1, EIO); },
       err::path_file_access_error, "old|abcdeflater"},
      {"sync not supported", [](FaultyFiles& f) { f.fail(Call::fdatasync, 1, EINVAL); }, 0,
       "old|abcdeflater"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::TempFolder folder("quillbox-save");
    folder.write("F", "old|");
    FaultyFiles faulty;
    support::ManualClock clock;
    Files files(folder.path(), &faulty);
    files.set_clock(clock);
    files.open_file("a", 1, "f");
    files.write_text(1, "ab");
    files.save_buffered();
    c.fault(faulty);
    files.write_text(1, "cdef");
    EXPECT_EQ(error_of([&] { files.save_buffered(); }), c.error);
    EXPECT_TRUE(files.is_open(1));
    EXPECT_EQ(files.save_due(), std::nullopt);  // a failure is not tried again every second
    files.write_text(1, "later");
    files.close_file(1);
    EXPECT_EQ(folder.read("F"), c.after_close);
  }
}

}  // namespace
}  // namespace quillbox
