// A fixture that runs the record layer on the in-memory platform.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "recio/open_file.hpp"
#include "recio/platform/memory.hpp"
#include "recio/record.hpp"
#include "recio/start.hpp"
#include "recio/termination.hpp"
#include "recio/units.hpp"

namespace recio::testing {

class LayerTest : public ::testing::Test {
 protected:
  platform::MemoryPlatform sys;

  void SetUp() override { platform::install(&sys); }
  void TearDown() override { platform::install(nullptr); }

  // Connects the console as a process start-up does, with the handles classified as given.
  void start(bool stdin_console = true, bool stdout_console = true) {
    sys.stdin_console = stdin_console;
    sys.stdout_console = stdout_console;
    start_layer();
  }

  // Runs `body` to the end of the process, and gives the exit status (-1: it did not end).
  int run_to_exit(const std::function<void()>& body) {
    try {
      body();
    } catch (const platform::ProcessExit& e) {
      return e.status;
    }
    return -1;
  }

  // Connects `unit` to a file of the memory platform the way an open does, without going
  // through opening by name.
  Connection& attach_file(std::int32_t unit, const std::string& name) {
    bool existed = sys.exists(name);
    platform::Opened opened = sys.open(name, platform::Access::read_write,
                                       existed ? platform::Creation::open_existing : platform::Creation::create_new);
    auto c = std::make_unique<Connection>();
    c->name = name;
    c->handle = opened.handle;
    c->kind = ConnectionKind::sequential_formatted;
    c->capacity = FILE_CAPACITY;
    c->buffer.reset(new std::uint8_t[FILE_CAPACITY]);
    c->record_length = 1024;
    c->carriage = CarriageControl::plain;
    if (!existed) c->set(ConnectionFlag::after_output);
    for (int s = FIRST_FILE_SLOT; s <= LAST_FILE_SLOT; ++s) {
      Slot& slot = unit_table().slots[s];
      if (slot.connection) continue;
      slot.unit = unit;
      slot.connection = std::move(c);
      return *slot.connection;
    }
    throw std::runtime_error("no free slot");
  }

  // One output record of `text` on `unit`, as an output statement makes it.
  void record(std::int32_t unit, std::string_view text) {
    set_statement_kind(StatementKind::write);
    begin_output(connect_implicitly(unit, Direction::output));
    put_chars(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()));
    end_output(true);
  }

  // The bytes of the next input record on `unit` up to its line end, as a read takes them,
  // then the advance to the following record.
  std::string read_record(std::int32_t unit) {
    set_statement_kind(StatementKind::read);
    connect_implicitly(unit, Direction::input);
    start_input();
    std::string text;
    for (;;) {
      std::uint8_t ch = next_char();
      if (ch == '\r' || ch == '\n') {
        step_back();
        break;
      }
      text += static_cast<char>(ch);
    }
    next_record();
    return text;
  }

  static std::string report(std::string_view error, std::string_view statement, std::string_view message) {
    std::string bytes = "\r\nrun-time error ";
    bytes += error;
    bytes += statement;
    bytes += "\r\n- ";
    bytes += message;
    bytes += "\r\n";
    return bytes;
  }
};

}  // namespace recio::testing
