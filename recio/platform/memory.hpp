// A platform in memory, for the layer's unit tests: standard input is a queue of chunks (each
// what one system read hands over), the standard outputs and the files are byte strings, every
// write is logged, and faults can be injected where a real system would need a real fault.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "recio/platform/platform.hpp"

namespace recio::platform {

// What `exit_process` throws, so that a test sees the end of the process as a value.
struct ProcessExit {
  int status;
};

class MemoryPlatform final : public Platform {
 public:
  struct File {
    std::string bytes;
    bool read_only = false;  // opens for read-write or write are refused
    bool folder = false;     // exists, but opens are refused as access denied
    bool device = false;     // a named pipe or a device: no ordinary file
    FileId id{};
    // Another process holds the file open and shares it not for reading, or not for writing:
    // an open that asks for that access is refused as a lock violation.
    bool held_against_reading = false;
    bool held_against_writing = false;
  };
  struct Write {
    Handle handle;
    std::string bytes;
  };

  // Classification of the standard handles.
  bool stdin_console = true;
  bool stdout_console = true;

  // Standard input. `type_line` is one console line as the console hands it over (the text,
  // then CR LF); `feed` is a chunk as it stands. Each read takes at most the count asked for
  // from the front chunk; the rest of the chunk stays for the next read. No chunk left: end
  // of input.
  void type_line(std::string_view text) { chunks_.push_back({std::string(text) + "\r\n", false}); }
  void feed(std::string_view bytes) { chunks_.push_back({std::string(bytes), false}); }
  void feed_read_fault() { chunks_.push_back({std::string(), true}); }
  std::size_t chunks_left() const { return chunks_.size(); }
  void clear_input() { chunks_.clear(); }

  // Everything written, per standard handle, and every write in order.
  std::string out;
  std::string err;
  std::vector<Write> writes;

  // The current folder's full name; empty: it cannot be known.
  std::string folder_name = "/home/ana";

  // The memory this platform counts as the program's constants (constant_bytes): none unless a
  // test names some.
  struct Bytes {
    const void* at;
    std::size_t count;
  };
  std::vector<Bytes> constants;

  // Files by name, as a folder holds them.
  std::map<std::string, File> files;
  File& file(const std::string& name) { return files[name]; }

  // Fault injection. A write to `handle` that would take the bytes written to it past `limit`
  // writes up to the limit and fails with `fault`; truncation fails likewise with
  // `truncate_fault`. An open fails with `open_fault` when set.
  struct WriteLimit {
    Handle handle;
    std::size_t limit;
    Fault fault;
  };
  std::vector<WriteLimit> write_limits;
  Fault truncate_fault = Fault::none;
  Fault open_fault = Fault::none;
  int handles_left = 1 << 20;  // opens beyond this fail with too_many_open
  // Called at the start of every open, as another process could act just before it.
  std::function<void(const std::string& name)> before_open;

  // The command interpreter: every command run, and what running one does.
  std::vector<std::string> commands;
  bool interpreter_starts = true;
  int interpreter_status = 0;
  std::function<void(const std::string&)> on_command;
  // The variables given to the commands, as they stand; `variable_refused` makes the next ones
  // fail as a system that refuses them would.
  std::map<std::string, std::string> command_variables;
  bool variable_refused = false;

  // Floating point: whether the traps were armed, and the handler given.
  bool fp_armed = false;
  FpTrapHandler fp_handler = nullptr;
  int fp_clears = 0;

  // Platform.
  void start() override {}
  bool is_console(Handle standard) override;
  void reserve_handles(int count) override { reserved_handles = count; }
  int reserved_handles = 0;
  Transfer read(Handle handle, std::uint8_t* into, std::int32_t count) override;
  Transfer write(Handle handle, const std::uint8_t* from, std::int32_t count) override;
  // Written as `write` writes, each such write also noted in `texts`.
  Transfer write_text(Handle handle, const std::uint8_t* from, std::int32_t count) override;
  std::vector<Write> texts;
  // The console's keyboard as a code page other than the program's: each byte found here stands
  // for the character given in UTF-8 (code page 850 hands over ñ as 0xA4). `characters_read`
  // shows the bytes of standard input so where it is a console, every other byte as it stands.
  std::map<std::uint8_t, std::string> typed_characters;
  std::string characters_read(Handle handle, std::string_view bytes) override;
  // On a console the input still waiting is dropped, and counted.
  void discard_typed_ahead() override;
  int typed_ahead_discards = 0;
  bool exists(const std::string& name) override;
  FileFacts inspect(const std::string& name) override;
  bool current_folder(std::string& folder) override;
  bool constant_bytes(const void* at, std::size_t count) override;
  Fault identify(const std::string& name, FileId& id) override;
  Fault identify(Handle handle, FileId& id) override;
  Opened open(const std::string& name, Access access, Creation creation) override;
  Fault seek(Handle handle, std::int64_t offset) override;
  Fault truncate(Handle handle, std::int64_t offset) override;
  void close(Handle handle) override;
  Opened open_device(const std::string& name) override;
  bool run_interpreter(const std::string& command, int& status) override;
  bool set_command_variable(const std::string& name, const std::string& value) override;
  void arm_fp_traps(FpTrapHandler handler) override;
  void clear_fp_status() override { ++fp_clears; }
  void rearm_fp_traps() override {}
  void hold_fp_traps(FpHeld&) override {}
  void release_fp_traps(const FpHeld&) override {}
  [[noreturn]] void exit_process(int status) override { throw ProcessExit{status}; }

  // Open file handles: which file, where the offset stands, with which access.
  struct OpenFile {
    std::string name;
    std::int64_t offset = 0;
    Access access = Access::read_write;
  };
  std::map<Handle, OpenFile> open_files;

 private:
  struct Chunk {
    std::string bytes;
    bool fault;
  };
  std::deque<Chunk> chunks_;
  Handle next_handle_ = 3;
  std::uint64_t next_index_ = 1;
  std::map<Handle, std::size_t> written_;
};

}  // namespace recio::platform
