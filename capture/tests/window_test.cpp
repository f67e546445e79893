/*
 * Tests find_window_by_title against a simulated desktop. Each LookupCase builds a world whose
 * windows are listed top first, may script failing system calls, and then checks which window
 * handle the lookup returns, if any. The cases cover exact matching against substring matching,
 * hidden windows, empty keys, lower-casing of non-ASCII keys, truncated long titles, and failures
 * in enumeration, text reading or case mapping. A separate test checks that a repeated lookup
 * finds a window again after the world is rebuilt and the old handle has gone.
 */
#include "windows/capture/window.h"

#include <platform/sim/call_script.h>
#include <platform/sim/win32_control.h>
#include <platform/sim/world.h>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quorv::capture {
namespace {

// One window of a case's world: the test body turns it into a world window with a fixed 640x480
// rect, so only title and visibility vary.
struct Window {
  std::string title;
  bool visible = true;
};

struct LookupCase {
  const char* name;
  std::vector<Window> windows;  // Z order, top first
  std::string title;
  // True needs the whole title, compared case-sensitively; false finds the key anywhere in the
  // title, ignoring case as the cases below show.
  bool exact;
  std::optional<std::size_t> found;  // the place of the window found in `windows`
  void (*script)() = nullptr;        // steers the stand-in once the world is set
};

// Lets test names and failure messages show a case by its name rather than by its fields.
void PrintTo(const LookupCase& c, std::ostream* out) {
  *out << c.name;
}

class FindWindowByTitle : public ::testing::TestWithParam<LookupCase> {
 protected:
  // Clears any scripted call failure and puts back the default world, so each case starts from the
  // same state whatever the previous one set.
  void TearDown() override {
    winsim::ClearCallScripts();
    winsim::SetWorld(winsim::DefaultWorld());
  }
};

TEST_P(FindWindowByTitle, FindsTheTopmostMatchingVisibleWindow) {
  const LookupCase& c = GetParam();
  // Starts from an empty World rather than DefaultWorld, so the only windows are those of the
  // case; NoWindowsAtAll relies on this.
  winsim::World world;
  for (const Window& window : c.windows)
    world.windows.push_back({window.title, {0, 0, 640, 480}, window.visible});
  winsim::SetWorld(world);
  // The script runs after SetWorld because it may target a handle of this world, as
  // UnreadableTextCountsAsEmpty does.
  if (c.script != nullptr) c.script();
  const std::optional<HWND> found = find_window_by_title(c.title, c.exact);
  if (c.found) {
    ASSERT_TRUE(found.has_value());
    // The world assigns handles, so the expected handle is looked up by index rather than written
    // into the case.
    EXPECT_EQ(*found, winsim::WorldWindowHandle(*c.found));
  } else {
    EXPECT_EQ(found, std::nullopt);
  }
}

// Names for the exact argument, so the cases read as words rather than bare booleans.
constexpr bool kExact = true;
constexpr bool kSubstring = false;

// 600 units is more than the 511 that are kept, so anything appended after it is never read.
const std::string kLongA(600, 'a');
// GetWindowTextW keeps 511 units of a longer text.
const std::string kTruncatedA(511, 'a');
// The pair of the emoji starts at unit 511, so truncation keeps only its high half, which reads as U+FFFD.
const std::string kSplitPairTitle = std::string(510, 'a') + "\xF0\x9F\x98\x80";
const std::string kSplitPairText = std::string(510, 'a') + "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Worlds, FindWindowByTitle,
    ::testing::Values(
        LookupCase{"ExactFindsTheWholeTitle", {{"Notepad"}, {"Calculator"}}, "Calculator", kExact, 1},
        LookupCase{"ExactIsCaseSensitive", {{"Calculator"}}, "calculator", kExact, std::nullopt},
        LookupCase{"ExactNeedsTheWholeTitle", {{"Calculator - Work"}}, "Calculator", kExact, std::nullopt},
        LookupCase{"ExactComparesNonAsciiBytes", {{"Caf\xC3\xA9 menu"}}, "Caf\xC3\xA9 menu", kExact, 0},
        LookupCase{"ExactEmptyTitleFindsAnUntitledWindow", {{"Named"}, {""}}, "", kExact, 1},
        LookupCase{"CapitalKeyFindsATitleThatContainsIt",
                   {{"Mail"}, {"Untitled - Notepad"}},
                   "NOTEPAD",
                   kSubstring,
                   1},
        LookupCase{
            "TitleInCapitalsIsFoundBySmallLetters", {{"UNTITLED - NOTEPAD"}}, "notepad", kSubstring, 0},
        LookupCase{"SubstringMissIsNotFound", {{"Notepad"}}, "paint", kSubstring, std::nullopt},
        LookupCase{"EmptyKeyFindsTheTopmostVisibleWindow",
                   {{"Hidden", false}, {"Second"}, {"Third"}},
                   "",
                   kSubstring,
                   1},
        LookupCase{"EmptyKeyWithoutVisibleWindows", {{"Hidden", false}}, "", kSubstring, std::nullopt},
        LookupCase{"HiddenWindowNeverMatchesExactly", {{"Game", false}}, "Game", kExact, std::nullopt},
        LookupCase{"HiddenWindowNeverMatchesASubstring", {{"Game", false}}, "game", kSubstring, std::nullopt},
        LookupCase{"HiddenWindowIsPassedOver", {{"Game", false}, {"Game"}}, "Game", kExact, 1},
        LookupCase{
            "FirstMatchInZOrderWins", {{"Doc 1 - Editor"}, {"Doc 2 - Editor"}}, "editor", kSubstring, 0},
        LookupCase{"NoWindowsAtAll", {}, "", kSubstring, std::nullopt},
        // The key is lower-cased by Unicode rules: capitals of other scripts find their small letters.
        LookupCase{"LatinCapitalsInKeyFindSmallLetters",
                   {{"\xC3\xA9"
                     "cole primaire"}},
                   "\xC3\x89"
                   "COLE",
                   kSubstring,
                   0},
        LookupCase{"GreekCapitalsInKeyFindSmallLetters",
                   {{"\xCE\xB1\xCE\xB8\xCE\xB7\xCE\xBD\xCE\xB1 news"}},
                   "\xCE\x91\xCE\x98\xCE\x97\xCE\x9D\xCE\x91",
                   kSubstring,
                   0},
        LookupCase{"CyrillicCapitalsInKeyFindSmallLetters",
                   {{"\xD0\xBC\xD0\xB8\xD1\x80 - Player"}},
                   "\xD0\x9C\xD0\x98\xD0\xA0",
                   kSubstring,
                   0},
        // The window text is lower-cased for ASCII letters only.
        LookupCase{"NonAsciiCapitalsInTitleAreNotFoundBySmallLetters",
                   {{"\xC3\x89"
                     "COLE"}},
                   "\xC3\xA9"
                   "cole",
                   kSubstring,
                   std::nullopt},
        LookupCase{"NonAsciiCapitalsInTitleAreNotFoundByCapitals",
                   {{"\xC3\x89"
                     "COLE"}},
                   "\xC3\x89"
                   "COLE",
                   kSubstring,
                   std::nullopt},
        LookupCase{
            "LongTitleComparedAsTruncated", {{kLongA + "TAIL"}}, kLongA + "TAIL", kExact, std::nullopt},
        LookupCase{"LongTitleMatchesItsTruncatedText", {{kLongA + "TAIL"}}, kTruncatedA, kExact, 0},
        LookupCase{"LongTitleTailIsNotSearched", {{kLongA + "TAIL"}}, "tail", kSubstring, std::nullopt},
        LookupCase{"SplitSurrogatePairReadsAsReplacement", {{kSplitPairTitle}}, kSplitPairText, kExact, 0},
        LookupCase{"FailingEnumerationFindsNothing",
                   {{"Notepad"}},
                   "Notepad",
                   kExact,
                   std::nullopt,
                   [] { winsim::FailCall("EnumWindows", 5); }},
        LookupCase{"UnreadableTextCountsAsEmpty",
                   {{"Notepad"}, {"Notepad"}},
                   "notepad",
                   kSubstring,
                   1,
                   [] {
                     // Only the first window's text read fails. Its title counts as empty and does
                     // not contain the key, so the lookup moves on to the identical second window,
                     // index 1.
                     winsim::FailCall("GetWindowTextW", 5,
                                      {.target = winsim::TargetOf(winsim::WorldWindowHandle(0))});
                   }},
        LookupCase{"FailingCaseMappingFallsBackToAscii", {{"notepad"}}, "NOTEPAD", kSubstring, 0, [] {
                     // With case mapping failing, ASCII lower-casing alone still lets the key
                     // NOTEPAD find the title notepad.
                     winsim::FailCall("LCMapStringEx", 8);
                   }}));

// Rebuilding the world gives windows new handles. The handle from the first lookup stops being a
// window, and a fresh lookup must return Game's new handle.
TEST(FindWindowByTitleAgain, FindsTheWindowUnderItsNewHandle) {
  winsim::World world;
  world.windows = {{"Game", {0, 0, 640, 480}, true}};
  winsim::SetWorld(world);
  const auto before = find_window_by_title("Game", kExact);
  ASSERT_TRUE(before.has_value());
  // Inserted at the front, so Overlay is topmost and Game moves to index 1.
  world.windows.insert(world.windows.begin(), winsim::WorldWindow{"Overlay", {0, 0, 10, 10}, true});
  winsim::SetWorld(world);
  EXPECT_FALSE(IsWindow(*before));
  EXPECT_EQ(find_window_by_title("Game", kExact), winsim::WorldWindowHandle(1));
  // Restored by hand, because a plain TEST has no fixture TearDown.
  winsim::SetWorld(winsim::DefaultWorld());
}

}  // namespace
}  // namespace quorv::capture
