#include "shared/exit_status.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>

#include "platform/crc.h"
#include "shared/home_dir.h"

namespace mx {
namespace {

struct ExitState {
  // Room for the longest status with its fault tail, so setting a status
  // never allocates: the status report's MemDif must not count it.
  ExitState() {
    status.reserve(kExitStatusMax + 48);
    status.assign(kNormalExit);
  }
  std::string status;
  std::array<char, kExitNotesRoom> notes{};
  std::size_t notesUsed = 0;
  int faultCode = 0;
  std::uint32_t faultAddress = 0;
  bool faultAppended = false;
};

ExitState& State() {
  static ExitState state;
  return state;
}

void Store(std::string_view text) { State().status.assign(text.substr(0, kExitStatusMax)); }

std::uint32_t AddressOf(const std::source_location& where) {
  const std::string file = BaseName(where.file_name());
  std::uint32_t segment = Crc16Xmodem(file.data(), file.size());
  std::uint32_t offset = where.line() & 0xFFFFu;
  return segment << 16 | offset;
}

}  // namespace

RuntimeFault::RuntimeFault(FaultCode code, std::string what, std::source_location where)
    : std::runtime_error(std::move(what)), code_(code), address_(AddressOf(where)) {}

void SetExitStatus(std::string_view message) { Store(message); }

void EndRun(const Error& error) {
  if (!error.note().empty()) AddExitNote(error.note());
  if (error.fault()) throw RuntimeFault(*error.fault(), error.message(), error.where());
  FatalExit(error.message());
}

void FatalExit(std::string_view message) {
  SetExitStatus(message);
  throw FatalExitSignal{};
}

std::string ExitStatusText() {
  ExitState& s = State();
  if (s.faultCode != 0 && !s.faultAppended) {
    char tail[48];
    std::snprintf(tail, sizeof tail, " * Code=%d, Addr=%04X:%04X", s.faultCode,
                  static_cast<unsigned>(s.faultAddress >> 16), static_cast<unsigned>(s.faultAddress & 0xFFFFu));
    s.status.append(tail);
    s.status.resize(std::min(s.status.size(), kExitStatusMax));
    s.faultAppended = true;
  }
  return s.status;
}

const std::string& CurrentExitStatus() { return State().status; }

void ResetExitStatus() {
  ExitState& s = State();
  s.status.assign(kNormalExit);
  s.faultCode = 0;
  s.faultAddress = 0;
  s.faultAppended = false;
  s.notesUsed = 0;
}

void AddExitNote(std::string_view note) {
  ExitState& s = State();
  if (note.empty() || s.notesUsed + note.size() + 1 > s.notes.size()) return;
  for (char c : note) s.notes[s.notesUsed++] = c == '\n' || c == '\r' ? ' ' : c;
  s.notes[s.notesUsed++] = '\n';
}

std::string_view ExitNotes() {
  const ExitState& s = State();
  return {s.notes.data(), s.notesUsed};
}

void NoteRuntimeFault(FaultCode code, std::uint32_t address) {
  ExitState& s = State();
  if (s.faultCode != 0) return;
  s.faultCode = static_cast<int>(code);
  s.faultAddress = address;
}

void NoteRuntimeFault(const RuntimeFault& fault) { NoteRuntimeFault(fault.Code(), fault.Address()); }

int RuntimeFaultCode() { return State().faultCode; }

void RunGuarded(const std::function<void()>& body) noexcept {
  try {
    body();
  } catch (const FatalExitSignal&) {
    // ExitStatus holds the reason: an orderly end.
  } catch (const RuntimeFault& fault) {
    NoteRuntimeFault(fault);
  } catch (const std::bad_alloc&) {
    NoteRuntimeFault(FaultCode::HeapOverflow, 0);
  } catch (...) {
    NoteRuntimeFault(FaultCode::Unhandled, 0);
  }
}

}  // namespace mx
