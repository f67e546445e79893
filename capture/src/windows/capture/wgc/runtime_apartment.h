#pragma once

#include <expected>

#include "common/error.h"

namespace quorv::capture {

// The capture thread's place in the multithreaded apartment, for COM and the Windows Runtime, left again
// when the object goes. A thread that already lives in another apartment keeps it: the capture objects
// are free-threaded, so they work from there too.
class RuntimeApartment {
 public:
  static std::expected<RuntimeApartment, Error> enter();

  RuntimeApartment(RuntimeApartment&& other) noexcept;
  RuntimeApartment& operator=(RuntimeApartment&&) = delete;
  ~RuntimeApartment();

 private:
  RuntimeApartment(bool com, bool runtime) : com_(com), runtime_(runtime) {}

  bool com_;
  bool runtime_;
};

}  // namespace quorv::capture
