#pragma once

// One way for tests to steer and observe every stand-in area: make the next (or the n-th) call of a
// named operation fail with a code or do only part of its work, and record the calls that were made.
// Operations are named as Windows names them ("WriteFile", "ID3D11Device::CreateTexture2D"); a target
// narrows a script or a record to one handle or object. System code never includes this header.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace winsim {

// Any object: the script applies to every call of the operation.
inline constexpr std::uintptr_t kAnyTarget = 0;

struct CallMatch {
  std::uintptr_t target = kAnyTarget;
  // 1: the very next matching call; 3: the third from now.
  unsigned nth = 1;
};

// Scripts for the same operation and target queue up: a later one starts counting only after the
// earlier one has fired, so two FailCall in a row fail the next two calls.
void FailCall(std::string_view operation, std::uint32_t code, CallMatch match = {});
// The call does at most `limit` units of its work (bytes for a write) and otherwise succeeds.
void LimitCall(std::string_view operation, std::uint64_t limit, CallMatch match = {});
// The call succeeds and hands out no object, its out pointer left null, as a faulty driver or component
// can. Calls whose product is a new object honour it (each area's control header lists them); any other
// call takes it as an ordinary call.
void SucceedWithoutObject(std::string_view operation, CallMatch match = {});
// Drops every script that has not fired yet.
void ClearCallScripts();

struct RecordedCall {
  std::string operation;
  std::uintptr_t target = kAnyTarget;
  std::string detail;  // the arguments that matter, as "name=value" pairs
  friend bool operator==(const RecordedCall&, const RecordedCall&) = default;
};

// Recording is off unless a test asks, so a long run does not grow without bound. Starting clears what
// an earlier recording kept.
void StartRecordingCalls();
void StopRecordingCalls();
// What was recorded, oldest first; only the calls of `operation` when one is given.
std::vector<RecordedCall> RecordedCalls(std::string_view operation = {});

// Target values for the two usual kinds of object.
template <class T>
std::uintptr_t TargetOf(T* object) {
  return reinterpret_cast<std::uintptr_t>(object);
}

}  // namespace winsim

namespace winsim::detail {

struct ScriptedOutcome {
  std::uint32_t error = 0;           // non-zero: fail with this code and do nothing
  std::uint64_t limit = UINT64_MAX;  // do at most this much
  bool without_object = false;       // succeed, handing out no object
  bool failed() const { return error != 0; }
};

// Every scriptable stand-in operation calls this first: it records the call when recording is on and
// returns what a script asks of this call (nothing special when no script fires).
ScriptedOutcome OnCall(std::string_view operation, std::uintptr_t target, std::string_view detail = {});

}  // namespace winsim::detail
