// Top-level windows of the stand-in world. A window handle names a window of one world: it carries the
// world's number and the window's place in its Z order, so a handle kept across SetWorld is a stale
// handle, as a handle of a destroyed window is on Windows, rather than another window.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "last_error.h"
#include "platform/sim/call_script.h"
#include "platform/sim/win32_control.h"
#include "platform/sim/world.h"
#include "platform/win32.h"

namespace {

// The value Windows gives the desktop window in every session; no world window can have it, since world
// handles start at 0x20000.
constexpr std::uintptr_t kDesktopWindow = 0x10010;
// Handles look like Windows' own: 32-bit values with the low two bits clear. The world number takes bits
// 16 to 30 and the Z-order place bits 2 to 15.
constexpr std::size_t kMaxWindows = winsim::kMaxWorldWindows;
static_assert(kMaxWindows << 2 <= 0xFFFF);

std::uintptr_t world_bits(std::uint32_t number) {
  return static_cast<std::uintptr_t>(number % 0x7FFE + 2) << 16;
}

HWND handle_of(const winsim::detail::NumberedWorld& world, std::size_t index) {
  return reinterpret_cast<HWND>(world_bits(world.number) | ((index + 1) << 2));
}

std::size_t window_count(const winsim::World& world) {
  return world.windows.size() < kMaxWindows ? world.windows.size() : kMaxWindows;
}

// The world window behind a handle of the current world, or null.
const winsim::WorldWindow* find_window(HWND window) {
  const auto& world = winsim::detail::CurrentNumberedWorld();
  const auto value = reinterpret_cast<std::uintptr_t>(window);
  if ((value & ~std::uintptr_t{0xFFFF}) != world_bits(world.number) || (value & 3) != 0) return nullptr;
  const std::size_t place = (value & 0xFFFF) >> 2;
  if (place == 0 || place > window_count(world.world)) return nullptr;
  return &world.world.windows[place - 1];
}

bool is_desktop(HWND window) {
  return reinterpret_cast<std::uintptr_t>(window) == kDesktopWindow;
}

}  // namespace

namespace winsim {

HWND WorldWindowHandle(std::size_t index) {
  const auto& world = detail::CurrentNumberedWorld();
  return index < window_count(world.world) ? handle_of(world, index) : nullptr;
}

}  // namespace winsim

BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  const auto outcome = winsim::detail::OnCall("EnumWindows", winsim::kAnyTarget);
  if (outcome.failed()) return winsim::detail::fail_with(outcome.error);
  if (lpEnumFunc == nullptr) return winsim::detail::fail_with(ERROR_INVALID_PARAMETER);
  // One world for the whole enumeration, even when the callback replaces it.
  const auto& world = winsim::detail::CurrentNumberedWorld();
  const std::size_t count = window_count(world.world);
  for (std::size_t i = 0; i < count && i < outcome.limit; ++i) {
    // A callback that stops the enumeration makes EnumWindows fail; the last error is whatever the
    // callback left, which is how Windows lets it explain why it stopped.
    if (!lpEnumFunc(handle_of(world, i), lParam)) return FALSE;
  }
  return TRUE;
}

BOOL IsWindow(HWND hWnd) {
  const auto outcome = winsim::detail::OnCall("IsWindow", winsim::TargetOf(hWnd));
  if (outcome.failed()) return FALSE;
  return is_desktop(hWnd) || find_window(hWnd) != nullptr ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hWnd) {
  const auto outcome = winsim::detail::OnCall("IsWindowVisible", winsim::TargetOf(hWnd));
  if (outcome.failed()) return FALSE;
  if (is_desktop(hWnd)) return TRUE;
  const winsim::WorldWindow* window = find_window(hWnd);
  return window != nullptr && window->visible ? TRUE : FALSE;
}

int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
  const auto outcome = winsim::detail::OnCall("GetWindowTextW", winsim::TargetOf(hWnd));
  if (lpString == nullptr || nMaxCount <= 0) return 0;
  lpString[0] = 0;
  if (outcome.failed()) {
    SetLastError(outcome.error);
    return 0;
  }
  if (is_desktop(hWnd)) return 0;
  const winsim::WorldWindow* window = find_window(hWnd);
  if (window == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (window->title.empty()) return 0;
  // A world set from code may hold titles that are not UTF-8; they read as Windows would convert them.
  std::u16string text(window->title.size(), u'\0');
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, window->title.data(), static_cast<int>(window->title.size()),
                          text.data(), static_cast<int>(text.size()));
  // Truncation counts UTF-16 units and keeps room for the terminator, even inside a surrogate pair.
  const int copied = length < nMaxCount - 1 ? length : nMaxCount - 1;
  std::memcpy(lpString, text.data(), static_cast<std::size_t>(copied) * sizeof(WCHAR));
  lpString[copied] = 0;
  return copied;
}

HWND GetDesktopWindow() {
  return reinterpret_cast<HWND>(kDesktopWindow);
}

namespace {

RECT to_rect(const winsim::WorldRect& rect) {
  return RECT{rect.left, rect.top, rect.right, rect.bottom};
}

std::int64_t intersection_area(const RECT& a, const RECT& b) {
  const std::int64_t width = std::int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left);
  const std::int64_t height = std::int64_t{std::min(a.bottom, b.bottom)} - std::max(a.top, b.top);
  return width > 0 && height > 0 ? width * height : 0;
}

// The squared distance between two rectangles: 0 when they touch or overlap.
std::int64_t squared_distance(const RECT& a, const RECT& b) {
  auto gap = [](LONG low_a, LONG high_a, LONG low_b, LONG high_b) -> std::int64_t {
    if (high_a <= low_b) return std::int64_t{low_b} - high_a;
    if (high_b <= low_a) return std::int64_t{low_a} - high_b;
    return 0;
  };
  const std::int64_t dx = gap(a.left, a.right, b.left, b.right);
  const std::int64_t dy = gap(a.top, a.bottom, b.top, b.bottom);
  return dx * dx + dy * dy;
}

HMONITOR monitor_at(std::optional<winsim::WorldOutputPlace> place) {
  return place ? reinterpret_cast<HMONITOR>(winsim::WorldMonitorValue(*place)) : nullptr;
}

std::optional<winsim::WorldOutputPlace> primary_active_output() {
  const auto place = winsim::WorldPrimaryOutput();
  if (!place) return std::nullopt;
  const auto& output = winsim::CurrentWorld().adapters[place->adapter].outputs[place->output];
  return output.active ? place : std::nullopt;
}

// The active output that shows most of `window`, or the closest one when none shows any.
struct Placement {
  std::optional<winsim::WorldOutputPlace> largest;
  std::optional<winsim::WorldOutputPlace> nearest;
};

Placement place_window(const RECT& window) {
  Placement placement;
  std::int64_t largest_area = 0;
  std::int64_t nearest_distance = INT64_MAX;
  const auto& adapters = winsim::CurrentWorld().adapters;
  for (std::size_t a = 0; a < adapters.size(); ++a) {
    for (std::size_t o = 0; o < adapters[a].outputs.size(); ++o) {
      const auto& output = adapters[a].outputs[o];
      if (!output.active) continue;
      const RECT monitor = to_rect(output.desktop);
      if (const auto area = intersection_area(window, monitor); area > largest_area) {
        largest_area = area;
        placement.largest = winsim::WorldOutputPlace{a, o};
      }
      if (const auto distance = squared_distance(window, monitor); distance < nearest_distance) {
        nearest_distance = distance;
        placement.nearest = winsim::WorldOutputPlace{a, o};
      }
    }
  }
  return placement;
}

}  // namespace

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
  const auto outcome = winsim::detail::OnCall("GetWindowRect", winsim::TargetOf(hWnd));
  if (outcome.failed()) return winsim::detail::fail_with(outcome.error);
  if (lpRect == nullptr) return winsim::detail::fail_with(ERROR_INVALID_PARAMETER);
  if (is_desktop(hWnd)) {
    const auto primary = winsim::WorldPrimaryOutput();
    *lpRect =
        primary ? to_rect(winsim::CurrentWorld().adapters[primary->adapter].outputs[primary->output].desktop)
                : RECT{0, 0, 0, 0};
    return TRUE;
  }
  const winsim::WorldWindow* window = find_window(hWnd);
  if (window == nullptr) return winsim::detail::fail_with(ERROR_INVALID_WINDOW_HANDLE);
  *lpRect = to_rect(window->rect);
  return TRUE;
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD dwFlags) {
  const auto outcome = winsim::detail::OnCall("MonitorFromWindow", winsim::TargetOf(hwnd));
  if (outcome.failed()) {
    SetLastError(outcome.error);
    return nullptr;
  }
  if (dwFlags > MONITOR_DEFAULTTONEAREST) {
    SetLastError(ERROR_INVALID_FLAGS);
    return nullptr;
  }
  if (is_desktop(hwnd)) return monitor_at(primary_active_output());
  const winsim::WorldWindow* window = find_window(hwnd);
  if (window == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  const Placement placement = place_window(to_rect(window->rect));
  if (placement.largest) return monitor_at(placement.largest);
  switch (dwFlags) {
    case MONITOR_DEFAULTTOPRIMARY:
      return monitor_at(primary_active_output());
    case MONITOR_DEFAULTTONEAREST:
      return monitor_at(placement.nearest);
    default:
      return nullptr;
  }
}
