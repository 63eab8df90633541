#include "recio/platform/memory.hpp"

#include <algorithm>
#include <cstring>

namespace recio::platform {

bool MemoryPlatform::is_console(Handle standard) {
  if (standard == STDIN) return stdin_console;
  if (standard == STDOUT) return stdout_console;
  return true;
}

Transfer MemoryPlatform::write_text(Handle handle, const std::uint8_t* from, std::int32_t count) {
  texts.push_back({handle, std::string(reinterpret_cast<const char*>(from), static_cast<std::size_t>(count))});
  return write(handle, from, count);
}

std::string MemoryPlatform::characters_read(Handle handle, std::string_view bytes) {
  if (handle != STDIN || !stdin_console) return std::string(bytes);
  std::string text;
  for (const char byte : bytes) {
    const auto found = typed_characters.find(static_cast<std::uint8_t>(byte));
    if (found != typed_characters.end()) {
      text += found->second;
    } else {
      text += byte;
    }
  }
  return text;
}

void MemoryPlatform::discard_typed_ahead() {
  if (!stdin_console) return;
  ++typed_ahead_discards;
  chunks_.clear();
}

Transfer MemoryPlatform::read(Handle handle, std::uint8_t* into, std::int32_t count) {
  if (handle == STDIN) {
    if (chunks_.empty()) return {0, Fault::none};
    Chunk& chunk = chunks_.front();
    if (chunk.fault) {
      chunks_.pop_front();
      return {0, Fault::other};
    }
    std::size_t n = std::min(chunk.bytes.size(), static_cast<std::size_t>(count));
    std::memcpy(into, chunk.bytes.data(), n);
    chunk.bytes.erase(0, n);
    if (chunk.bytes.empty()) chunks_.pop_front();
    return {static_cast<std::int32_t>(n), Fault::none};
  }
  auto open = open_files.find(handle);
  if (open == open_files.end()) return {0, Fault::other};
  if (open->second.access == Access::write) return {0, Fault::access_denied};
  const std::string& bytes = files[open->second.name].bytes;
  auto offset = static_cast<std::size_t>(open->second.offset);
  std::size_t n = offset < bytes.size() ? std::min(bytes.size() - offset, static_cast<std::size_t>(count)) : 0;
  std::memcpy(into, bytes.data() + offset, n);
  open->second.offset += static_cast<std::int64_t>(n);
  return {static_cast<std::int32_t>(n), Fault::none};
}

Transfer MemoryPlatform::write(Handle handle, const std::uint8_t* from, std::int32_t count) {
  auto n = static_cast<std::size_t>(count);
  Fault fault = Fault::none;
  std::size_t& written = written_[handle];
  for (const WriteLimit& limit : write_limits) {
    if (limit.handle == handle && written + n > limit.limit) {
      n = limit.limit > written ? limit.limit - written : 0;
      fault = limit.fault;
    }
  }
  std::string bytes(reinterpret_cast<const char*>(from), n);
  written += n;
  writes.push_back({handle, bytes});
  if (handle == STDOUT) {
    out += bytes;
  } else if (handle == STDERR) {
    err += bytes;
  } else {
    auto open = open_files.find(handle);
    if (open == open_files.end()) return {0, Fault::other};
    if (open->second.access == Access::read) return {0, Fault::access_denied};
    std::string& contents = files[open->second.name].bytes;
    auto offset = static_cast<std::size_t>(open->second.offset);
    if (contents.size() < offset + n) contents.resize(offset + n, '\0');
    contents.replace(offset, n, bytes);
    open->second.offset += static_cast<std::int64_t>(n);
  }
  return {static_cast<std::int32_t>(n), fault};
}

bool MemoryPlatform::exists(const std::string& name) { return files.count(name) != 0; }

FileFacts MemoryPlatform::inspect(const std::string& name) {
  if (open_fault != Fault::none) return {open_fault, FileKind::other, 0};
  if (handles_left <= 0) return {Fault::too_many_open, FileKind::other, 0};
  const auto found = files.find(name);
  if (found == files.end()) return {Fault::not_found, FileKind::other, 0};
  const File& file = found->second;
  if (file.held_against_reading) return {Fault::lock_violation, FileKind::other, 0};
  const FileKind kind = file.folder ? FileKind::folder : file.device ? FileKind::other : FileKind::ordinary;
  return {Fault::none, kind, static_cast<std::int64_t>(file.bytes.size())};
}

bool MemoryPlatform::current_folder(std::string& folder) {
  folder = folder_name;
  return !folder.empty();
}

bool MemoryPlatform::constant_bytes(const void* at, std::size_t count) {
  const auto from = reinterpret_cast<std::uintptr_t>(at);
  for (const Bytes& c : constants) {
    const auto start = reinterpret_cast<std::uintptr_t>(c.at);
    if (from >= start && from + count <= start + c.count && from + count >= from) return true;
  }
  return false;
}

Fault MemoryPlatform::identify(const std::string& name, FileId& id) {
  auto found = files.find(name);
  if (found == files.end()) return Fault::not_found;
  if (found->second.id.index == 0) found->second.id = {1, next_index_++};
  id = found->second.id;
  return Fault::none;
}

Fault MemoryPlatform::identify(Handle handle, FileId& id) {
  auto open = open_files.find(handle);
  if (open == open_files.end()) return Fault::other;
  return identify(open->second.name, id);
}

Opened MemoryPlatform::open(const std::string& name, Access access, Creation creation) {
  if (before_open) before_open(name);
  if (open_fault != Fault::none) return {-1, open_fault};
  if (handles_left <= 0) return {-1, Fault::too_many_open};
  auto found = files.find(name);
  if (creation == Creation::create_new && found != files.end()) return {-1, Fault::exists};
  if (creation == Creation::open_existing && found == files.end()) return {-1, Fault::not_found};
  if (found != files.end()) {
    if (found->second.folder) return {-1, Fault::access_denied};
    if (found->second.read_only && access != Access::read) return {-1, Fault::access_denied};
    const bool reading = access != Access::write;
    const bool writing = access != Access::read;
    if ((reading && found->second.held_against_reading) || (writing && found->second.held_against_writing)) {
      return {-1, Fault::lock_violation};
    }
  }
  files[name];
  --handles_left;
  Handle handle = next_handle_++;
  open_files[handle] = {name, 0, access};
  return {handle, Fault::none};
}

Fault MemoryPlatform::seek(Handle handle, std::int64_t offset) {
  auto open = open_files.find(handle);
  if (open == open_files.end()) return Fault::other;
  open->second.offset = offset;
  return Fault::none;
}

Fault MemoryPlatform::truncate(Handle handle, std::int64_t offset) {
  if (truncate_fault != Fault::none) return truncate_fault;
  auto open = open_files.find(handle);
  if (open == open_files.end()) return Fault::other;
  if (open->second.access == Access::read) return Fault::access_denied;
  files[open->second.name].bytes.resize(static_cast<std::size_t>(offset), '\0');
  return Fault::none;
}

void MemoryPlatform::close(Handle handle) {
  if (open_files.erase(handle) != 0) ++handles_left;
}

Opened MemoryPlatform::open_device(const std::string& name) {
  if (name != "NUL") return {-1, Fault::not_found};
  return open(name, Access::read_write, files.count(name) ? Creation::open_existing : Creation::create_new);
}

bool MemoryPlatform::run_interpreter(const std::string& command, int& status) {
  if (!interpreter_starts) return false;
  commands.push_back(command);
  if (on_command) on_command(command);
  status = interpreter_status;
  return true;
}

bool MemoryPlatform::set_command_variable(const std::string& name, const std::string& value) {
  if (variable_refused) return false;
  command_variables[name] = value;
  return true;
}

void MemoryPlatform::arm_fp_traps(FpTrapHandler handler) {
  fp_armed = true;
  fp_handler = handler;
}

}  // namespace recio::platform
