#pragma once

// Compiling HLSL in the shader tests, on both builds.

#include <string>
#include <string_view>

#include "d3d11_test_support.h"
#include "platform/d3dcompiler.h"

namespace d3d11_testing {

struct Compiled {
  HRESULT hr = E_FAIL;
  ComPtr<ID3DBlob> code;
  std::string messages;  // the compiler's, warnings or errors
};

inline Compiled Compile(std::string_view source, const char* entry, const char* target,
                        const char* source_name = nullptr) {
  Compiled compiled;
  ComPtr<ID3DBlob> errors;
  compiled.hr =
      D3DCompile(source.data(), source.size(), source_name, nullptr, nullptr, entry, target,
                 D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, compiled.code.GetAddressOf(), errors.GetAddressOf());
  if (errors) compiled.messages = static_cast<const char*>(errors->GetBufferPointer());
  return compiled;
}

}  // namespace d3d11_testing
