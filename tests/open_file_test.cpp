// Opening files by name: the layer's logic on the in-memory platform, then real files in a
// temporary folder through the system's own platform.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "layer_fixture.hpp"
#include "process.hpp"
#include "program_texts.hpp"
#include "recio/platform/memory.hpp"
#include "recio/statements.hpp"

namespace recio {
namespace {

namespace fs = std::filesystem;
using platform::Access;
using platform::Fault;

std::int32_t open(std::int32_t unit, std::string_view name) {
  return open_unit(unit, name.data(), static_cast<std::int32_t>(name.size()));
}

// The slot among 1 to 61 holding `unit`, or 0.
int slot_of(std::int32_t unit) {
  for (int s = FIRST_FILE_SLOT; s <= LAST_FILE_SLOT; ++s) {
    if (unit_table().slots[s].connection && unit_table().slots[s].unit == unit) return s;
  }
  return 0;
}

Connection& connection_of(std::int32_t unit) {
  const int slot = slot_of(unit);
  if (slot == 0) throw std::runtime_error("unit not connected");
  return *unit_table().slots[slot].connection;
}

bool all_file_slots_free() {
  for (int s = FIRST_FILE_SLOT; s <= LAST_FILE_SLOT; ++s) {
    if (unit_table().slots[s].connection || unit_table().slots[s].unit != DEFAULT_UNIT) return false;
  }
  return true;
}

std::string open_report(std::string_view error, std::string_view name) {
  std::string text = "\r\nrun-time error ";
  text += error;
  text += ": OPEN(";
  text += name;
  text += ")\r\n- ";
  return text;
}

class OpenTest : public testing::LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    start();
  }

  // Runs the open to the end of the process and checks the report and the exit status.
  void expect_failure(std::int32_t unit, std::string_view name, std::string_view error,
                      std::string_view shown) {
    EXPECT_EQ(run_to_exit([&] { open(unit, name); }), 1) << name;
    EXPECT_EQ(sys.err.rfind(open_report(error, shown), 0), 0u) << sys.err;
  }
};

// Another process creates the file between the existence test and the open: the open that
// would create it finds it, and the file is opened as the old file it now is (cut at the first
// output), instead of failing as if the name were invalid.
TEST_F(OpenTest, AFileCreatedSinceTheExistenceTestIsOpenedAsAnOldOne) {
  sys.before_open = [&](const std::string& name) {
    if (sys.files.count(name) == 0) sys.files[name].bytes = "another run's rows\r\n";
  };
  ASSERT_EQ(open(11, "QUELT.OUT"), 0) << sys.err;
  EXPECT_FALSE(connection_of(11).has(ConnectionFlag::after_output));
  record(11, "row");
  close_unit(11);
  EXPECT_EQ(sys.files["QUELT.OUT"].bytes, "row\r\n");
  EXPECT_EQ(sys.err, "");
}

// Another process deletes the file between the existence test and the open: the open that
// would open it finds nothing, and the file is created as the new file it now is.
TEST_F(OpenTest, AFileDeletedSinceTheExistenceTestIsCreatedAsANewOne) {
  sys.file("QUELT.OUT").bytes = "another run's rows\r\n";
  bool deleted = false;
  sys.before_open = [&](const std::string& name) {
    if (!deleted) deleted = sys.files.erase(name) == 1;
  };
  ASSERT_EQ(open(11, "QUELT.OUT"), 0) << sys.err;
  EXPECT_TRUE(deleted);
  EXPECT_TRUE(connection_of(11).has(ConnectionFlag::after_output));  // nothing to cut
  record(11, "row");
  close_unit(11);
  EXPECT_EQ(sys.files["QUELT.OUT"].bytes, "row\r\n");
  EXPECT_EQ(sys.err, "");
}

// A file that another process keeps creating and deleting, each time just before the open, is
// given up after a few turns with the fault of the last, and not tried without end.
TEST_F(OpenTest, AFileThatKeepsComingAndGoingIsGivenUp) {
  struct Case {
    const char* what;
    bool there_first;  // whether the file is there at the existence test
    const char* error;  // by the last turn's fault: gone, or there again
  } cases[] = {
      {"missing at the existence test", false, "F6416"},
      {"there at the existence test", true, "F6414"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sys.files.clear();
    sys.err.clear();
    start();
    if (c.there_first) sys.files["QUELT.OUT"].bytes = "another run's rows\r\n";
    int opens = 0;
    sys.before_open = [&](const std::string& name) {
      ++opens;
      if (sys.files.erase(name) == 0) sys.files[name].bytes = "another run's rows\r\n";
    };
    expect_failure(11, "QUELT.OUT", c.error, "QUELT.OUT");
    EXPECT_EQ(sys.err, open_report(c.error, "QUELT.OUT") + quelt::testing::came_and_went("QUELT.OUT") + "\r\n");
    EXPECT_EQ(opens, 4);
    EXPECT_TRUE(all_file_slots_free());
  }
}

TEST_F(OpenTest, NewFileIsCreatedInTheLowestSlotAndTakesPlainLines) {
  ASSERT_EQ(open(11, "QUELT.OUT"), 0);
  ASSERT_EQ(sys.files.count("QUELT.OUT"), 1u);
  EXPECT_EQ(slot_of(11), 1);
  EXPECT_EQ(connection_of(11).name, "QUELT.OUT");  // the name its reports show
  EXPECT_TRUE(sys.err.empty());
  // A sequential file of lines: each record as it stands with CR LF, no carriage control
  // taken from its first byte, and nothing to cut in a file created now.
  record(11, "1 first");
  record(11, "+second");
  record(11, "");
  ASSERT_EQ(close_unit(11), 0);
  EXPECT_EQ(sys.files["QUELT.OUT"].bytes, "1 first\r\n+second\r\n\r\n");
}

TEST_F(OpenTest, OldFileIsOpenedUntouchedAndCutAtTheFirstOutputOnly) {
  sys.file("QUELT.OUT").bytes = "an older and longer table\r\n";
  ASSERT_EQ(open(11, "QUELT.OUT"), 0);
  EXPECT_FALSE(connection_of(11).has(ConnectionFlag::after_output));
  EXPECT_EQ(sys.files["QUELT.OUT"].bytes, "an older and longer table\r\n");
  record(11, "new");
  ASSERT_EQ(close_unit(11), 0);
  EXPECT_EQ(sys.files["QUELT.OUT"].bytes, "new\r\n");
}

TEST_F(OpenTest, TheProgramsTwoUnitsTakeSlotsOneAndTwoAndLeaveThemFree) {
  ASSERT_EQ(open(11, "QUELT.OUT"), 0);
  ASSERT_EQ(open(13, "quelt.gnp"), 0);
  EXPECT_EQ(slot_of(11), 1);
  EXPECT_EQ(slot_of(13), 2);
  close_unit(11);
  close_unit(13);
  EXPECT_TRUE(all_file_slots_free());
  EXPECT_TRUE(sys.open_files.empty());
  // A freed slot is the lowest free one again.
  ASSERT_EQ(open(13, "quelt.gnp"), 0);
  EXPECT_EQ(slot_of(13), 1);
}

TEST_F(OpenTest, NameIsTrimmedOfBlanksOnlyAndCutAt259Characters) {
  const std::string long_name(300, 'x');
  struct Case {
    std::string given;
    std::string used;
  } cases[] = {
      {"  QUELT.OUT   ", "QUELT.OUT"},
      {"\tquelt.gnp", "\tquelt.gnp"},
      {"a b\t ", "a b\t"},
      {long_name, std::string(259, 'x')},
      // The cut comes first: the blanks in front count among the 259.
      {"  " + std::string(300, 'y'), std::string(257, 'y')},
  };
  std::int32_t unit = 20;
  for (const Case& c : cases) {
    ASSERT_EQ(open(unit, c.given), 0) << c.given;
    EXPECT_EQ(connection_of(unit).name, c.used);
    EXPECT_EQ(sys.files.count(c.used), 1u) << c.used;
    ++unit;
  }
  EXPECT_EQ(sys.files.size(), std::size(cases));
}

TEST_F(OpenTest, UnitOutOfRangeIsReturnedNotReported) {
  for (std::int32_t unit : {32768, -32768, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(open(unit, "QUELT.OUT"), 6314) << unit;
  }
  EXPECT_TRUE(sys.files.empty());
  EXPECT_TRUE(sys.err.empty());
  EXPECT_TRUE(all_file_slots_free());
  EXPECT_EQ(open(32767, "a"), 0);
  EXPECT_EQ(open(-32767, "b"), 0);
}

// Each platform failure ends the open with its report naming the trimmed name; the unit stays
// unconnected and no file is left open.
TEST_F(OpenTest, PlatformFaultsEndTheOpenWithTheirReport) {
  struct Case {
    Fault fault;
    const char* error;
  } cases[] = {
      {Fault::invalid_name, "F6412"},  {Fault::other, "F6412"},
      {Fault::access_denied, "F6414"}, {Fault::lock_violation, "F6414"},
      {Fault::path_not_found, "F6416"}, {Fault::name_too_long, "F6416"},
      {Fault::not_found, "F6416"},     {Fault::too_many_open, "F6417"},
      {Fault::no_memory, "F6700"},     {Fault::disk_full, "F6422"},
      {Fault::named_pipe, "F6414"},    {Fault::socket, "F6414"},
      {Fault::dangling_link, "F6416"}, {Fault::exists, "F6414"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    sys.err.clear();
    start();
    sys.open_fault = c.fault;
    expect_failure(11, " QUELT.OUT ", c.error, "QUELT.OUT");
    EXPECT_TRUE(sys.open_files.empty());
    EXPECT_EQ(sys.files.count("QUELT.OUT"), 0u);
  }
}

TEST_F(OpenTest, FolderOfThatNameIsAccessDenied) {
  sys.file("QUELT.OUT").folder = true;
  expect_failure(11, "  QUELT.OUT", "F6414", "QUELT.OUT");
  EXPECT_EQ(slot_of(11), 0);
}

TEST_F(OpenTest, ReadOnlyOldFileIsOpenedForReadingAndRefusesTheFirstOutput) {
  sys.file("QUELT.OUT") = {"kept\r\n", true, false, {}};
  ASSERT_EQ(open(11, "QUELT.OUT"), 0);
  EXPECT_EQ(connection_of(11).access, Access::read);
  EXPECT_EQ(run_to_exit([&] { record(11, "row"); }), 1);
  EXPECT_NE(sys.err.find("F6421: WRITE(QUELT.OUT)"), std::string::npos) << sys.err;
  EXPECT_EQ(sys.files["QUELT.OUT"].bytes, "kept\r\n");
}

// An old file another process holds open: an open that cannot have write access because of
// that process's sharing is refused as in use, with nothing cut; one that may write (the other
// process shares writing) goes on with the access it got.
TEST_F(OpenTest, AFileHeldByAnotherProcessIsInUseUnlessItMayBeWritten) {
  struct Case {
    const char* what;
    bool against_reading;
    bool against_writing;
    bool refused;
    Access access;  // when not refused
  } cases[] = {
      {"shared for reading only", false, true, true, {}},
      {"shared for nothing", true, true, true, {}},
      {"shared for writing only", true, false, false, Access::write},
      {"shared for both", false, false, false, Access::read_write},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sys.err.clear();
    start();
    sys.files.clear();
    sys.file("QUELT.OUT").bytes = "old rows\r\n";
    sys.file("QUELT.OUT").held_against_reading = c.against_reading;
    sys.file("QUELT.OUT").held_against_writing = c.against_writing;
    if (c.refused) {
      expect_failure(11, "QUELT.OUT", "F6414", "QUELT.OUT");
      EXPECT_NE(sys.err.find("- el fichero \xABQUELT.OUT\xBB est\xE1 en uso"), std::string::npos) << sys.err;
      EXPECT_TRUE(sys.open_files.empty());
      EXPECT_EQ(slot_of(11), 0);
    } else {
      ASSERT_EQ(open(11, "QUELT.OUT"), 0) << sys.err;
      EXPECT_EQ(connection_of(11).access, c.access);
      record(11, "row");
      close_unit(11);
    }
    EXPECT_EQ(sys.files["QUELT.OUT"].bytes, c.refused ? "old rows\r\n" : "row\r\n");
  }
}

TEST_F(OpenTest, SameFileOnAnotherUnitIsRefused) {
  ASSERT_EQ(open(11, "QUELT.OUT"), 0);
  expect_failure(12, "QUELT.OUT ", "F6413", "QUELT.OUT");
  EXPECT_EQ(slot_of(12), 0);
}

TEST_F(OpenTest, TwoNamesOfOneFileAreOneFile) {
  sys.file("a").id = {7, 42};
  sys.file("b").id = {7, 42};
  ASSERT_EQ(open(11, "a"), 0);
  expect_failure(12, "b", "F6413", "b");
}

TEST_F(OpenTest, ReopeningOnTheSameFileOnlyResetsTheSettings) {
  ASSERT_EQ(open(11, "QUELT.OUT"), 0);
  Connection* before = &connection_of(11);
  before->set(ConnectionFlag::blank_as_zero);
  record(11, "kept in the buffer");
  ASSERT_EQ(open(11, "QUELT.OUT"), 0);
  EXPECT_EQ(&connection_of(11), before);
  EXPECT_FALSE(before->has(ConnectionFlag::blank_as_zero));
  EXPECT_EQ(sys.open_files.size(), 1u);
  close_unit(11);
  EXPECT_EQ(sys.files["QUELT.OUT"].bytes, "kept in the buffer\r\n");
}

TEST_F(OpenTest, ReopeningOnAnotherFileClosesTheFirstOne) {
  ASSERT_EQ(open(11, "first"), 0);
  record(11, "one");
  const platform::Handle first = connection_of(11).handle;
  ASSERT_EQ(open(11, "second"), 0);
  EXPECT_EQ(sys.files["first"].bytes, "one\r\n");
  EXPECT_EQ(sys.open_files.count(first), 0u);
  EXPECT_EQ(connection_of(11).name, "second");
  EXPECT_EQ(slot_of(11), 1);
}

TEST_F(OpenTest, AllSixtyOneSlotsInUseIsReportedAndCreatesNothing) {
  for (std::int32_t unit = 100; unit < 161; ++unit) {
    ASSERT_EQ(open(unit, "f" + std::to_string(unit)), 0);
  }
  expect_failure(161, "f161", "F6418", "f161");
  EXPECT_EQ(sys.files.count("f161"), 0u);
}

TEST_F(OpenTest, NameHoldingAZeroByteIsInvalid) {
  using namespace std::string_view_literals;
  expect_failure(11, "QUELT\0.OUT"sv, "F6412", "QUELT\0.OUT"sv);
  EXPECT_TRUE(sys.files.empty());
}

TEST_F(OpenTest, ConsoleByNameIsServedByTheConsoleConnections) {
  for (std::string_view name : {"CON", "user", " Con "}) {
    ASSERT_EQ(open(20, name), 0) << name;
    EXPECT_TRUE(connection_of(20).has(ConnectionFlag::console_by_name));
    EXPECT_EQ(find_unit(20, Direction::output), &console_output());
    close_unit(20);
  }
  EXPECT_TRUE(sys.files.empty());
  EXPECT_TRUE(all_file_slots_free());
}

// Records by a template's layout on a unit connected on the console's name go to the console,
// the first and every later one (the one found among the units found last too).
TEST_F(OpenTest, RecordsOnTheConsoleByNameReachTheConsole) {
  ASSERT_EQ(open(20, "CON"), 0);
  sys.out.clear();
  for (int i = 0; i < 3; ++i) {
    begin_write(20, "(2(2X,F8.3))", -1);
    put_single(1.5f);
    put_double(2.0);
    end_write();
  }
  std::size_t rows = 0;
  for (std::size_t at = sys.out.find("1.500"); at != std::string::npos; at = sys.out.find("1.500", at + 1)) ++rows;
  EXPECT_EQ(rows, 3u) << sys.out;
  close_unit(20);
  EXPECT_TRUE(sys.files.empty());
}

TEST_F(OpenTest, ErrWritesConsoleRecordsToStandardError) {
  ASSERT_EQ(open(20, "err"), 0);
  record(20, " first");
  record(20, " second");
  close_unit(20);
  EXPECT_EQ(sys.err, "first\r\nsecond\r\n");
  EXPECT_TRUE(sys.out.empty());
}

TEST_F(OpenTest, NulIsADeviceOfItsOwn) {
  ASSERT_EQ(open(20, "nul"), 0);
  const Connection& c = connection_of(20);
  EXPECT_EQ(c.kind, ConnectionKind::console);
  EXPECT_EQ(c.carriage, CarriageControl::first_char);
  EXPECT_GE(c.handle, 3);
  record(20, " gone");
  EXPECT_TRUE(sys.out.empty());
  EXPECT_TRUE(sys.err.empty());
  close_unit(20);
  EXPECT_TRUE(sys.open_files.empty());
}

TEST_F(OpenTest, PrintersAndSerialPortsAreRefused) {
  for (std::string_view name : {"PRN", "aux", "LPT1", "com9"}) {
    SCOPED_TRACE(name);
    sys.err.clear();
    start();
    expect_failure(20, name, "F6412", name);
    EXPECT_NE(sys.err.find("- no se puede abrir \xAB" + std::string(name) + "\xBB: las impresoras y los puertos serie"),
              std::string::npos);
  }
  // Names that merely look like them are files.
  ASSERT_EQ(open(21, "COM10"), 0);
  ASSERT_EQ(open(22, "LPT"), 0);
  EXPECT_EQ(sys.files.size(), 2u);
}

TEST_F(OpenTest, BlankNameAsksForOneOnTheConsole) {
  sys.type_line("  data.txt ");
  ASSERT_EQ(open(11, "   "), 0);
  EXPECT_EQ(sys.out, "File name missing or blank - please enter file name\r\n");
  EXPECT_EQ(connection_of(11).name, "data.txt");
  EXPECT_EQ(sys.files.count("data.txt"), 1u);
  EXPECT_EQ(sys.chunks_left(), 0u);
}

TEST_F(OpenTest, BlankNameWithRedirectedInputTakesOneLine) {
  start(false, false);
  sys.feed("first.txt\r\nsecond.txt\r\n");
  ASSERT_EQ(open_unit(11, nullptr, 0), 0);
  EXPECT_EQ(connection_of(11).name, "first.txt");
  EXPECT_EQ(read_record(5), "second.txt");
}

TEST_F(OpenTest, BlankAnswerOrNoAnswerEndsTheRun) {
  sys.type_line("   ");
  EXPECT_EQ(run_to_exit([&] { open(11, ""); }), 1);
  EXPECT_NE(sys.err.find("F6412: OPEN()"), std::string::npos) << sys.err;

  sys.err.clear();
  start();
  EXPECT_EQ(run_to_exit([&] { open(11, ""); }), 1);
  EXPECT_NE(sys.err.find("F6501: OPEN(CON)"), std::string::npos) << sys.err;
}

TEST_F(OpenTest, TransferOnAnUnconnectedUnitConnectsItByAsking) {
  sys.type_line("implicit.txt");
  record(30, "row");
  close_unit(30);
  EXPECT_EQ(sys.files["implicit.txt"].bytes, "row\r\n");
}

// Real files, through the system's own platform. The console and the end of the process stay
// in memory so that a report can be looked at.
class DiskPlatform final : public platform::Platform {
 public:
  platform::MemoryPlatform console;

  void start() override {}
  bool is_console(platform::Handle standard) override { return console.is_console(standard); }
  void reserve_handles(int) override {}
  platform::Transfer read(platform::Handle h, std::uint8_t* into, std::int32_t n) override {
    return h <= platform::STDERR ? console.read(h, into, n) : disk().read(h, into, n);
  }
  platform::Transfer write(platform::Handle h, const std::uint8_t* from, std::int32_t n) override {
    return h <= platform::STDERR ? console.write(h, from, n) : disk().write(h, from, n);
  }
  platform::Transfer write_text(platform::Handle h, const std::uint8_t* from, std::int32_t n) override {
    return console.write_text(h, from, n);
  }
  std::string characters_read(platform::Handle h, std::string_view bytes) override {
    return console.characters_read(h, bytes);
  }
  void discard_typed_ahead() override { console.discard_typed_ahead(); }
  bool exists(const std::string& name) override { return disk().exists(name); }
  Fault identify(const std::string& name, platform::FileId& id) override { return disk().identify(name, id); }
  Fault identify(platform::Handle h, platform::FileId& id) override { return disk().identify(h, id); }
  platform::Opened open(const std::string& name, Access a, platform::Creation c) override {
    return disk().open(name, a, c);
  }
  Fault seek(platform::Handle h, std::int64_t offset) override { return disk().seek(h, offset); }
  Fault truncate(platform::Handle h, std::int64_t offset) override { return disk().truncate(h, offset); }
  void close(platform::Handle h) override { disk().close(h); }
  platform::Opened open_device(const std::string& name) override { return disk().open_device(name); }
  platform::FileFacts inspect(const std::string& name) override { return disk().inspect(name); }
  bool current_folder(std::string& folder) override { return disk().current_folder(folder); }
  bool constant_bytes(const void* at, std::size_t count) override { return disk().constant_bytes(at, count); }
  bool run_interpreter(const std::string& command, int& status) override {
    return disk().run_interpreter(command, status);
  }
  bool set_command_variable(const std::string& name, const std::string& value) override {
    return disk().set_command_variable(name, value);
  }
  void arm_fp_traps(platform::FpTrapHandler) override {}
  void clear_fp_status() override {}
  void rearm_fp_traps() override {}
  void hold_fp_traps(platform::FpHeld&) override {}
  void release_fp_traps(const platform::FpHeld&) override {}
  [[noreturn]] void exit_process(int status) override { throw platform::ProcessExit{status}; }

 private:
  static Platform& disk() { return platform::native(); }
};

class DiskTest : public ::testing::Test {
 protected:
  DiskPlatform sys;
  quelt::testing::Folder folder;
  fs::path previous;

  void SetUp() override {
    previous = fs::current_path();
    fs::current_path(folder.path());
    platform::install(&sys);
    start_layer();
  }
  void TearDown() override {
    // Whatever a test left connected goes, so that no handle outlives its folder.
    for (int s = FIRST_FILE_SLOT; s <= LAST_FILE_SLOT; ++s) {
      if (unit_table().slots[s].connection) close_connection(*unit_table().slots[s].connection);
    }
    platform::install(nullptr);
    fs::current_path(previous);
  }

  // One output record on `unit`, as an output statement makes it.
  static void write_record(std::int32_t unit, std::string_view text) {
    set_statement_kind(StatementKind::write);
    begin_output(*find_unit(unit, Direction::output));
    put_chars(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()));
    end_output(true);
  }

  void expect_failure(std::string_view name, std::string_view error, std::string_view shown) {
    int status = -1;
    try {
      open(11, name);
    } catch (const platform::ProcessExit& e) {
      status = e.status;
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(sys.console.err.rfind(open_report(error, shown), 0), 0u) << sys.console.err;
    EXPECT_EQ(slot_of(11), 0);
  }
};

TEST_F(DiskTest, NewFileIsCreatedInTheCurrentFolderAndOldOneCutAtTheFirstOutput) {
  ASSERT_EQ(open(11, "QUELT.OUT"), 0);
  EXPECT_TRUE(fs::is_regular_file(folder / "QUELT.OUT"));
  write_record(11, "row");
  close_unit(11);
  EXPECT_EQ(folder.read("QUELT.OUT"), "row\r\n");

  folder.write("quelt.gnp", "an older, longer script\r\n");
  ASSERT_EQ(open(13, "quelt.gnp"), 0);
  EXPECT_EQ(folder.read("quelt.gnp"), "an older, longer script\r\n");
  find_unit(13, Direction::output);
  start_output();
  EXPECT_EQ(folder.read("quelt.gnp"), "");
}

TEST_F(DiskTest, FilesAreNotInheritedByCommands) {
  ASSERT_EQ(open(11, "QUELT.OUT"), 0);
  const int flags = fcntl(connection_of(11).handle, F_GETFD);
  ASSERT_NE(flags, -1);
  EXPECT_NE(flags & FD_CLOEXEC, 0);
}

TEST_F(DiskTest, FolderOfThatNameIsAccessDenied) {
  fs::create_directory(folder / "QUELT.OUT");
  expect_failure(" QUELT.OUT ", "F6414", "QUELT.OUT");
}

TEST_F(DiskTest, MissingFolderIsPathNotFound) {
  expect_failure("no-such-folder/QUELT.OUT", "F6416", "no-such-folder/QUELT.OUT");
}

TEST_F(DiskTest, FileBehindAFolderNameIsPathNotFound) {
  folder.write("plain", "x");
  expect_failure("plain/QUELT.OUT", "F6416", "plain/QUELT.OUT");
}

TEST_F(DiskTest, OverlongNameIsPathNotFound) {
  // 259 characters pass the cut, and each part of a path may hold 255 at most.
  expect_failure(std::string(259, 'n'), "F6416", std::string(259, 'n'));
}

TEST_F(DiskTest, HardLinkAndRelativeNameOfAnOpenFileAreTheSameFile) {
  folder.write("QUELT.OUT", "");
  fs::create_hard_link(folder / "QUELT.OUT", folder / "other-name");
  fs::create_directory(folder / "sub");
  ASSERT_EQ(open(13, "QUELT.OUT"), 0);
  expect_failure("other-name", "F6413", "other-name");
  sys.console.err.clear();
  start_layer();
  ASSERT_EQ(open(13, "QUELT.OUT"), 0);
  expect_failure("sub/../QUELT.OUT", "F6413", "sub/../QUELT.OUT");
}

TEST_F(DiskTest, NulTakesOutputAndGivesTheEndOfInput) {
  folder.write("NUL", "");
  ASSERT_EQ(open(20, "NUL"), 0);
  write_record(20, " gone");
  EXPECT_EQ(folder.read("NUL"), "");
  int status = -1;
  try {
    set_statement_kind(StatementKind::read);
    find_unit(20, Direction::input);
    start_input();
    next_char();
  } catch (const platform::ProcessExit& e) {
    status = e.status;
  }
  EXPECT_EQ(status, 1);
  EXPECT_NE(sys.console.err.find("F6501: READ(NUL)"), std::string::npos) << sys.console.err;
}

TEST_F(DiskTest, TabIsPartOfTheFileName) {
  ASSERT_EQ(open(11, " \tname "), 0);
  EXPECT_TRUE(fs::exists(folder / "\tname"));
}

// The helper opens a read-only old file and writes to it, as an unprivileged user: the
// superuser's opens ignore file permissions.
TEST(ReadOnlyFile, OpensForReadingAndRefusesTheFirstOutput) {
  namespace harness = quelt::testing;
  const harness::User user = harness::unprivileged();
  if (!user.available) GTEST_SKIP() << "no unprivileged user to run as";
  harness::Folder folder;
  folder.write("QUELT.OUT", "an old table\r\n");
  ASSERT_EQ(chown(folder.path().c_str(), user.uid, user.gid), 0);
  ASSERT_EQ(chown((folder / "QUELT.OUT").c_str(), user.uid, user.gid), 0);
  ASSERT_EQ(chmod((folder / "QUELT.OUT").c_str(), 0444), 0);

  // The build may lie where that user cannot enter (a checkout in a home folder of mode 0700):
  // the helper then runs from a copy in a folder others may enter.
  harness::Folder reachable;
  fs::path helper = OPEN_FILE_HELPER;
  if (!user.prefix.empty()) {
    std::string why;
    helper = harness::copy_for_others(helper, reachable, why);
    if (!why.empty()) GTEST_SKIP() << "the unprivileged user cannot reach the helper: " << why;
  }
  harness::Launch how;
  how.input = harness::Input::null;
  how.prefix = user.prefix;
  how.arguments = {folder.path().string()};
  const harness::Outcome o = harness::run(helper, folder, how);

  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_EQ(o.out, "opened for reading\n");
  EXPECT_EQ(o.err, harness::write_refused("WRITE(QUELT.OUT)"));
  EXPECT_EQ(folder.read("QUELT.OUT"), "an old table\r\n");
}

}  // namespace
}  // namespace recio
