// Errors the Windows Runtime originates: RoOriginateErrorW leaves an object that answers
// IRestrictedErrorInfo and IErrorInfo as the thread's error information, in place of what was there; a
// success code or an empty message originates nothing and leaves the thread's error alone. Each case runs
// on a thread of its own in the multithreaded apartment, as a COM caller's thread is.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/com.h"
#include "platform/testing/stand_in_only.h"

namespace {

using Microsoft::WRL::ComPtr;
using Text = std::basic_string_view<OLECHAR>;

// A code of the camera's kind: Windows has no text for it in every language pack, the originator's is
// what tells a user why.
constexpr HRESULT kCode = static_cast<HRESULT>(0xC00D36B4);

constexpr const char* kStubOnWine =
    "Wine originates no restricted errors (its RoOriginateErrorW is unimplemented)";

void RunInApartment(const std::function<void()>& body) {
  std::thread([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    body();
    CoUninitialize();
  }).join();
}

std::basic_string<OLECHAR> TakeText(BSTR text) {
  std::basic_string<OLECHAR> copy(text, SysStringLen(text));
  SysFreeString(text);
  return copy;
}

ComPtr<IErrorInfo> MakePlainError(const OLECHAR* description) {
  ComPtr<ICreateErrorInfo> create;
  ComPtr<IErrorInfo> error;
  EXPECT_EQ(CreateErrorInfo(create.GetAddressOf()), S_OK);
  if (!create) return error;
  EXPECT_EQ(create->SetDescription(const_cast<LPOLESTR>(description)), S_OK);
  EXPECT_EQ(create.As(&error), S_OK);
  return error;
}

// What GetErrorInfo hands over, and so clears.
ComPtr<IErrorInfo> TakeThreadError() {
  ComPtr<IErrorInfo> error;
  GetErrorInfo(0, error.GetAddressOf());
  return error;
}

TEST(RestrictedErrorInfo, NothingIsOriginatedForASuccessCodeOrAnEmptyMessage) {
  const struct {
    const char* name;
    HRESULT code;
    Text message;
    UINT count;
  } cases[] = {
      {"S_OK", S_OK, TEXT("ignored"), 0},
      {"S_FALSE", S_FALSE, TEXT("ignored"), 7},
      {"empty message", kCode, TEXT(""), 0},
      {"NUL first, with a count past it", kCode, Text(TEXT("\0after"), 6), 6},
  };
  RunInApartment([&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const ComPtr<IErrorInfo> previous = MakePlainError(TEXT("earlier failure"));
      ASSERT_EQ(SetErrorInfo(0, previous.Get()), S_OK);
      EXPECT_FALSE(RoOriginateErrorW(c.code, c.count, c.message.data()));
      EXPECT_EQ(TakeThreadError().Get(), previous.Get()) << "the thread's error stays as it was";
    }
  });
}

TEST(RestrictedErrorInfo, AnOriginatedErrorReplacesTheThreadsAndAnswersBothInterfaces) {
  QUORV_STAND_IN_ONLY(kStubOnWine);
  RunInApartment([] {
    const ComPtr<IErrorInfo> previous = MakePlainError(TEXT("earlier failure"));
    ASSERT_EQ(SetErrorInfo(0, previous.Get()), S_OK);
    ASSERT_TRUE(RoOriginateErrorW(kCode, 0, TEXT("no host serves the camera")));

    ComPtr<IRestrictedErrorInfo> restricted;
    ASSERT_EQ(GetRestrictedErrorInfo(restricted.GetAddressOf()), S_OK);
    ASSERT_NE(restricted, nullptr);
    BSTR description = nullptr;
    BSTR restricted_description = nullptr;
    BSTR capability = reinterpret_cast<BSTR>(0x1);
    HRESULT code = S_OK;
    ASSERT_EQ(restricted->GetErrorDetails(&description, &code, &restricted_description, &capability), S_OK);
    EXPECT_EQ(code, kCode);
    EXPECT_EQ(TakeText(restricted_description), TEXT("no host serves the camera"));
    EXPECT_FALSE(TakeText(description).empty()) << "the system's text for the code";
    EXPECT_EQ(capability, nullptr);
    ComPtr<IRestrictedErrorInfo> again;
    EXPECT_EQ(GetRestrictedErrorInfo(again.GetAddressOf()), S_FALSE) << "taking it cleared it";
    EXPECT_EQ(again, nullptr);

    // The same kind of object reaches a caller that knows only IErrorInfo, with the text as description.
    ASSERT_TRUE(RoOriginateErrorW(kCode, 0, TEXT("second failure")));
    const ComPtr<IErrorInfo> plain = TakeThreadError();
    ASSERT_NE(plain, nullptr);
    BSTR plain_description = nullptr;
    ASSERT_EQ(plain->GetDescription(&plain_description), S_OK);
    EXPECT_EQ(TakeText(plain_description), TEXT("second failure"));
    ComPtr<IRestrictedErrorInfo> same;
    EXPECT_EQ(plain.As(&same), S_OK);
  });
}

TEST(RestrictedErrorInfo, TheMessageEndsAtItsCountItsFirstNulOrFiveHundredElevenCharacters) {
  QUORV_STAND_IN_ONLY(kStubOnWine);
  const std::basic_string<OLECHAR> long_text(600, static_cast<OLECHAR>('x'));
  const struct {
    const char* name;
    Text message;
    UINT count;
    std::size_t kept;
  } cases[] = {
      {"a count shorter than the text", TEXT("abcdef"), 3, 3},
      {"no count: up to the NUL", Text(TEXT("ab\0cd"), 5), 0, 2},
      {"a count past a NUL", Text(TEXT("ab\0cd"), 5), 5, 2},
      {"no count on a long text", long_text, 0, 511},
      {"a count above what the system keeps", long_text, 600, 511},
  };
  RunInApartment([&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_TRUE(RoOriginateErrorW(kCode, c.count, c.message.data()));
      ComPtr<IRestrictedErrorInfo> restricted;
      ASSERT_EQ(GetRestrictedErrorInfo(restricted.GetAddressOf()), S_OK);
      BSTR description = nullptr;
      BSTR restricted_description = nullptr;
      BSTR capability = nullptr;
      HRESULT code = S_OK;
      ASSERT_EQ(restricted->GetErrorDetails(&description, &code, &restricted_description, &capability), S_OK);
      SysFreeString(description);
      SysFreeString(capability);
      EXPECT_EQ(TakeText(restricted_description), c.message.substr(0, c.kept));
    }
  });
}

TEST(RestrictedErrorInfo, ANullMessageCarriesTheSystemsTextForTheCode) {
  QUORV_STAND_IN_ONLY(kStubOnWine);
  RunInApartment([] {
    ASSERT_TRUE(RoOriginateErrorW(E_POINTER, 0, nullptr));
    const ComPtr<IErrorInfo> error = TakeThreadError();
    ASSERT_NE(error, nullptr);
    BSTR description = nullptr;
    ASSERT_EQ(error->GetDescription(&description), S_OK);
    EXPECT_EQ(TakeText(description), TEXT("Invalid pointer"));
  });
}

TEST(RestrictedErrorInfo, GetRestrictedErrorInfoClearsAnotherKindOfErrorWithoutHandingItOver) {
  QUORV_STAND_IN_ONLY("Wine's GetRestrictedErrorInfo is a stub");
  RunInApartment([] {
    ASSERT_EQ(SetErrorInfo(0, MakePlainError(TEXT("plain")).Get()), S_OK);
    ComPtr<IRestrictedErrorInfo> restricted;
    EXPECT_EQ(GetRestrictedErrorInfo(restricted.GetAddressOf()), S_FALSE);
    EXPECT_EQ(restricted, nullptr);
    EXPECT_EQ(TakeThreadError(), nullptr);
    EXPECT_EQ(GetRestrictedErrorInfo(nullptr), E_POINTER);
  });
}

TEST(RestrictedErrorInfo, OutsideEveryApartmentTheErrorIsReportedButNotAttached) {
  QUORV_STAND_IN_ONLY(kStubOnWine);
  std::thread([] {
    EXPECT_TRUE(RoOriginateErrorW(kCode, 0, TEXT("nobody hears this")));
    EXPECT_EQ(TakeThreadError(), nullptr);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_TRUE(RoOriginateErrorW(kCode, 0, TEXT("heard")));
    EXPECT_NE(TakeThreadError(), nullptr);
    CoUninitialize();
  }).join();
}

}  // namespace
