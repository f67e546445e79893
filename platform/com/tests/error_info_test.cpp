// The thread's error information: an error object made with CreateErrorInfo carries its texts back out as
// BSTRs, SetErrorInfo gives it to the calling thread alone, and GetErrorInfo hands it over once.

#include <gtest/gtest.h>

#include <string_view>
#include <thread>

#include "platform/com.h"

namespace {

using Microsoft::WRL::ComPtr;

constexpr GUID kSourceInterface = {
    0x1c26fc54, 0xfd3f, 0x4b0c, {0xb3, 0x7c, 0xbd, 0xb7, 0x52, 0xe0, 0x61, 0xf7}};

using Text = std::basic_string_view<OLECHAR>;

Text TextOf(BSTR text) {
  return {text, SysStringLen(text)};
}

ComPtr<IErrorInfo> MakeError(const OLECHAR* description) {
  ComPtr<ICreateErrorInfo> create;
  EXPECT_EQ(CreateErrorInfo(create.GetAddressOf()), S_OK);
  ComPtr<IErrorInfo> error;
  if (!create) return error;
  EXPECT_EQ(create->SetDescription(const_cast<LPOLESTR>(description)), S_OK);
  EXPECT_EQ(create->SetSource(const_cast<LPOLESTR>(TEXT("camera"))), S_OK);
  EXPECT_EQ(create->SetHelpFile(const_cast<LPOLESTR>(TEXT("help.txt"))), S_OK);
  EXPECT_EQ(create->SetHelpContext(42), S_OK);
  EXPECT_EQ(create->SetGUID(kSourceInterface), S_OK);
  EXPECT_EQ(create.As(&error), S_OK);
  return error;
}

// Whatever the calling thread holds, handed over (and so cleared).
ComPtr<IErrorInfo> TakeThreadError(HRESULT* result) {
  ComPtr<IErrorInfo> error;
  *result = GetErrorInfo(0, error.GetAddressOf());
  return error;
}

TEST(ErrorInfo, AnErrorObjectGivesBackWhatWasSetOnIt) {
  ComPtr<IErrorInfo> error = MakeError(TEXT("no frames from the host"));
  ASSERT_NE(error, nullptr);

  struct TextCase {
    const char* name;
    HRESULT (STDMETHODCALLTYPE IErrorInfo::*get)(BSTR*);
    Text expected;
  };
  const TextCase kTexts[] = {
      {"description", &IErrorInfo::GetDescription, TEXT("no frames from the host")},
      {"source", &IErrorInfo::GetSource, TEXT("camera")},
      {"help file", &IErrorInfo::GetHelpFile, TEXT("help.txt")},
  };
  for (const TextCase& c : kTexts) {
    SCOPED_TRACE(c.name);
    BSTR text = nullptr;
    ASSERT_EQ((error.Get()->*c.get)(&text), S_OK);
    EXPECT_EQ(TextOf(text), c.expected);
    SysFreeString(text);
  }
  GUID guid{};
  EXPECT_EQ(error->GetGUID(&guid), S_OK);
  EXPECT_EQ(guid, kSourceInterface);
  DWORD context = 0;
  EXPECT_EQ(error->GetHelpContext(&context), S_OK);
  EXPECT_EQ(context, 42u);
}

TEST(ErrorInfo, GetErrorInfoHandsTheThreadsObjectOverOnceAndOtherThreadsNeverSeeIt) {
  std::thread([] {
    ComPtr<IErrorInfo> error = MakeError(TEXT("decoder refused the stream"));
    ASSERT_EQ(SetErrorInfo(0, error.Get()), S_OK);

    std::thread([] {
      HRESULT hr = E_FAIL;
      EXPECT_EQ(TakeThreadError(&hr), nullptr);
      EXPECT_EQ(hr, S_FALSE);
    }).join();

    HRESULT hr = E_FAIL;
    ComPtr<IErrorInfo> taken = TakeThreadError(&hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(taken.Get(), error.Get());
    BSTR description = nullptr;
    ASSERT_EQ(taken->GetDescription(&description), S_OK);
    EXPECT_EQ(TextOf(description), TEXT("decoder refused the stream"));
    SysFreeString(description);

    EXPECT_EQ(TakeThreadError(&hr), nullptr) << "taking it cleared it";
    EXPECT_EQ(hr, S_FALSE);
  }).join();
}

TEST(ErrorInfo, SettingNullOrAnotherObjectReplacesTheThreadsOne) {
  std::thread([] {
    ComPtr<IErrorInfo> first = MakeError(TEXT("first"));
    ComPtr<IErrorInfo> second = MakeError(TEXT("second"));
    ASSERT_EQ(SetErrorInfo(0, first.Get()), S_OK);
    ASSERT_EQ(SetErrorInfo(0, second.Get()), S_OK);
    HRESULT hr = E_FAIL;
    EXPECT_EQ(TakeThreadError(&hr).Get(), second.Get());

    ASSERT_EQ(SetErrorInfo(0, first.Get()), S_OK);
    ASSERT_EQ(SetErrorInfo(0, nullptr), S_OK);
    EXPECT_EQ(TakeThreadError(&hr), nullptr);
    EXPECT_EQ(hr, S_FALSE);
  }).join();
}

}  // namespace
