#pragma once

namespace quorv {

// One visitor made of several lambdas, one per alternative of the variant it visits.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// clang 16 (the fuzz build) does not deduce aggregate template arguments without a guide.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace quorv
