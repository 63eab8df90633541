// The Windows platform's logic that needs no Windows: what the system's error numbers mean to
// the layer, the environment lookup, the command line, and the search for the command
// interpreter against a fake folder tree that records every file tested and every start.
#include "recio/platform/win32_logic.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace recio::platform::win32 {
namespace {

TEST(Win32Errors, EachNumberMeansItsFault) {
  const struct {
    std::uint32_t code;
    Fault fault;
  } cases[] = {
      {error::DISK_FULL, Fault::disk_full},
      {error::HANDLE_DISK_FULL, Fault::disk_full},
      {error::DISK_QUOTA_EXCEEDED, Fault::disk_full},
      {error::ACCESS_DENIED, Fault::access_denied},
      {error::WRITE_PROTECT, Fault::access_denied},
      {error::NETWORK_ACCESS_DENIED, Fault::access_denied},
      {error::CANNOT_MAKE, Fault::access_denied},
      {error::SHARING_VIOLATION, Fault::lock_violation},
      {error::LOCK_VIOLATION, Fault::lock_violation},
      {error::FILE_NOT_FOUND, Fault::not_found},
      {error::PATH_NOT_FOUND, Fault::path_not_found},
      {error::INVALID_DRIVE, Fault::path_not_found},
      {error::BAD_NETPATH, Fault::path_not_found},
      {error::BAD_NET_NAME, Fault::path_not_found},
      {error::FILENAME_EXCED_RANGE, Fault::name_too_long},
      {error::INVALID_NAME, Fault::invalid_name},
      {error::INVALID_PARAMETER, Fault::invalid_name},
      {error::TOO_MANY_OPEN_FILES, Fault::too_many_open},
      {error::NOT_ENOUGH_MEMORY, Fault::no_memory},
      {error::OUTOFMEMORY, Fault::no_memory},
      // A file created meanwhile, a pipe whose reader has gone, a bad handle: nothing the
      // layer has a number of its own for.
      {error::FILE_EXISTS, Fault::exists},
      {error::ALREADY_EXISTS, Fault::exists},
      {error::BROKEN_PIPE, Fault::other},
      {error::NO_DATA, Fault::other},
      {error::INVALID_HANDLE, Fault::other},
      {0, Fault::other},
      {99999, Fault::other},
  };
  for (const auto& c : cases) EXPECT_EQ(fault_of(c.code), c.fault) << c.code;
}

TEST(Win32Environment, NamesCompareWithoutRegardToCase) {
  const std::vector<std::string> environment{"=C:=C:\\work", "PATHEXT=.COM;.EXE", "ComSpec=C:\\cmd.exe",
                                             "Path=C:\\bin;D:\\tools", "EMPTY="};
  EXPECT_EQ(variable(environment, "COMSPEC"), "C:\\cmd.exe");
  EXPECT_EQ(variable(environment, "comspec"), "C:\\cmd.exe");
  EXPECT_EQ(variable(environment, "PATH"), "C:\\bin;D:\\tools");  // not PATHEXT, which comes first
  EXPECT_EQ(variable(environment, "EMPTY"), "");
  EXPECT_EQ(variable(environment, "PAT"), std::nullopt);
  EXPECT_EQ(variable(environment, "C:"), std::nullopt);  // the hidden per-drive folders
  EXPECT_EQ(variable(environment, "MISSING"), std::nullopt);
}

TEST(Win32CommandLine, ArgumentsJoinedByOneBlankUnquoted) {
  EXPECT_EQ(command_line({"C:\\Program Files\\cmd.exe", "/c", "wgnuplot quelt.gnp -"}),
            "C:\\Program Files\\cmd.exe /c wgnuplot quelt.gnp -");
  EXPECT_EQ(command_line({"cmd.exe", "/c", ""}), "cmd.exe /c ");
}

TEST(Win32CommandLine, TheLimitCountsEachStringWithOneByteMoreAndTwo) {
  // "cmd.exe" (7 + 1), "/c" (2 + 1), the command (n + 1), and 2: below 32767 for n up to 32752.
  EXPECT_TRUE(fits_command_line({"cmd.exe", "/c", std::string(32752, 'x')}));
  EXPECT_FALSE(fits_command_line({"cmd.exe", "/c", std::string(32753, 'x')}));
}

// A folder tree of executable files, and the record of what the search did with it.
class Interpreter : public ::testing::Test {
 protected:
  std::set<std::string> files;
  std::map<std::string, Start::Outcome> refusals;  // programs that exist but fail to start
  std::int32_t exit_status = 0;
  bool old_family = false;
  std::vector<std::string> tested;
  std::vector<std::pair<std::string, std::string>> started;  // program, command line

  std::optional<std::int32_t> run(const std::vector<std::string>& environment,
                                  const std::string& command = "wgnuplot quelt.gnp -") {
    InterpreterSystem system;
    system.environment = environment;
    system.old_family = old_family;
    system.exists = [this](const std::string& file) {
      tested.push_back(file);
      return files.count(file) != 0;
    };
    system.start = [this](const std::string& program, const std::string& line) {
      started.emplace_back(program, line);
      const auto refused = refusals.find(program);
      if (refused != refusals.end()) return Start{refused->second, 0};
      return Start{Start::Outcome::started, exit_status};
    };
    return run_interpreter(command, system);
  }

  std::vector<std::string> programs_started() const {
    std::vector<std::string> programs;
    for (const auto& start : started) programs.push_back(start.first);
    return programs;
  }
};

TEST_F(Interpreter, ComspecIsStartedWithItsValueSlashCAndTheCommand) {
  files = {"C:\\WINDOWS\\system32\\cmd.exe", "cmd.exe"};
  exit_status = 3;
  EXPECT_EQ(run({"comspec=C:\\WINDOWS\\system32\\cmd.exe", "PATH=C:\\WINDOWS"}), 3);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].first, "C:\\WINDOWS\\system32\\cmd.exe");
  EXPECT_EQ(started[0].second, "C:\\WINDOWS\\system32\\cmd.exe /c wgnuplot quelt.gnp -");
}

TEST_F(Interpreter, TheExitStatusPassesUnchanged) {
  files = {"C:\\cmd.exe"};
  for (const std::int32_t status : {0, 1, 9009, -1}) {
    exit_status = status;
    EXPECT_EQ(run({"COMSPEC=C:\\cmd.exe"}), status);
  }
}

TEST_F(Interpreter, AMissingOrForbiddenComspecGivesWayToCmdInTheCurrentFolder) {
  files = {"cmd.exe", "C:\\locked\\cmd.exe"};
  refusals["C:\\locked\\cmd.exe"] = Start::Outcome::access_denied;
  for (const std::string comspec : {"COMSPEC=C:\\gone\\cmd.exe", "COMSPEC=C:\\locked\\cmd.exe"}) {
    started.clear();
    EXPECT_EQ(run({comspec}), 0) << comspec;
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(started.back(), std::make_pair(std::string("cmd.exe"), std::string("cmd.exe /c wgnuplot quelt.gnp -")));
  }
}

TEST_F(Interpreter, AComspecThatFailsOtherwiseIsFinal) {
  files = {"C:\\bad\\cmd.exe", "cmd.exe"};
  refusals["C:\\bad\\cmd.exe"] = Start::Outcome::failed;
  EXPECT_EQ(run({"COMSPEC=C:\\bad\\cmd.exe"}), std::nullopt);
  EXPECT_EQ(programs_started(), std::vector<std::string>{"C:\\bad\\cmd.exe"});
}

TEST_F(Interpreter, PathIsSearchedInOrderWithTheShortNameOnTheCommandLine) {
  files = {"C:\\c\\cmd.exe", "D:\\d\\cmd.exe"};
  EXPECT_EQ(run({"Path=C:\\a;;C:\\b\\;C:/x/;C:\\c;D:\\d"}), 0);
  // The current folder first, then each element with a separator added where it lacks one;
  // the empty element is passed over.
  EXPECT_EQ(tested, (std::vector<std::string>{"cmd.exe", "C:\\a\\cmd.exe", "C:\\b\\cmd.exe", "C:/x/cmd.exe",
                                              "C:\\c\\cmd.exe"}));
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].first, "C:\\c\\cmd.exe");
  EXPECT_EQ(started[0].second, "cmd.exe /c wgnuplot quelt.gnp -");
}

TEST_F(Interpreter, NoInterpreterAnywhereStartsNothing) {
  EXPECT_EQ(run({"PATH=C:\\a;C:\\b"}), std::nullopt);
  EXPECT_EQ(run({}), std::nullopt);
  EXPECT_TRUE(started.empty());
}

TEST_F(Interpreter, AFailureInPathEndsTheSearchExceptOnANetworkPath) {
  files = {"C:\\a\\cmd.exe", "\\\\server\\share\\cmd.exe", "//host/tools/cmd.exe", "C:\\z\\cmd.exe"};
  refusals["C:\\a\\cmd.exe"] = Start::Outcome::access_denied;
  refusals["\\\\server\\share\\cmd.exe"] = Start::Outcome::access_denied;
  refusals["//host/tools/cmd.exe"] = Start::Outcome::failed;
  EXPECT_EQ(run({"PATH=C:\\a;C:\\z"}), std::nullopt);
  EXPECT_EQ(programs_started(), std::vector<std::string>{"C:\\a\\cmd.exe"});
  started.clear();
  EXPECT_EQ(run({"PATH=\\\\server\\share;//host/tools/;C:\\z"}), 0);
  EXPECT_EQ(programs_started(),
            (std::vector<std::string>{"\\\\server\\share\\cmd.exe", "//host/tools/cmd.exe", "C:\\z\\cmd.exe"}));
}

TEST_F(Interpreter, AJoinedNameOf260CharactersEndsTheSearch) {
  const std::string longest(259 - 8, 'a');  // with "\cmd.exe": 259 characters, the longest allowed
  const std::string too_long(260 - 8, 'b');
  files = {too_long + "\\cmd.exe", "C:\\z\\cmd.exe"};
  EXPECT_EQ(run({"PATH=" + longest + ";" + too_long + ";C:\\z"}), std::nullopt);
  EXPECT_EQ(tested, (std::vector<std::string>{"cmd.exe", longest + "\\cmd.exe"}));
  EXPECT_TRUE(started.empty());
}

TEST_F(Interpreter, ANameWithoutExtensionIsTriedWithEachInTurn) {
  files = {"C:\\sh\\shell.bat", "C:\\sh\\shell.cmd"};
  EXPECT_EQ(run({"COMSPEC=C:\\sh\\shell"}), 0);
  EXPECT_EQ(tested, (std::vector<std::string>{"C:\\sh\\shell.com", "C:\\sh\\shell.exe", "C:\\sh\\shell.bat"}));
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].first, "C:\\sh\\shell.bat");
  EXPECT_EQ(started[0].second, "C:\\sh\\shell /c wgnuplot quelt.gnp -");
  // A dot in a folder name is no extension of the file.
  tested.clear();
  files = {"C:\\v1.2\\shell.exe"};
  EXPECT_EQ(run({"COMSPEC=C:\\v1.2\\shell"}), 0);
  EXPECT_EQ(tested.front(), "C:\\v1.2\\shell.com");
}

TEST_F(Interpreter, TheOlderFamilyRunsCommandCom) {
  old_family = true;
  files = {"C:\\DOS\\command.com"};
  EXPECT_EQ(run({"PATH=C:\\DOS"}), 0);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].first, "C:\\DOS\\command.com");
  EXPECT_EQ(started[0].second, "command.com /c wgnuplot quelt.gnp -");
}

TEST_F(Interpreter, ACommandTooLongIsNeverStarted) {
  files = {"C:\\cmd.exe", "cmd.exe"};
  EXPECT_EQ(run({"COMSPEC=C:\\cmd.exe"}, std::string(32767, 'x')), std::nullopt);
  EXPECT_TRUE(started.empty());
  EXPECT_EQ(run({"COMSPEC=C:\\cmd.exe"}, std::string(32767 - 18, 'x')), 0);  // (10 + 1) + (2 + 1) + (n + 1) + 2
}

}  // namespace
}  // namespace recio::platform::win32
