/*
 * Compiles one entry point of the HDR source on each call and turns its bytecode into a device
 * shader object. Each create function compiles afresh through compile, then hands the blob to the
 * device. A failure at either step comes back as an Error naming that step, and the blob is
 * released when the function returns, so only the shader object is kept.
 */
#include "d3d11_hdr/hdr_shaders.h"

#include <platform/d3dcompiler.h>

#include <cstdio>
#include <string>

#include "common/system_error.h"
#include "d3d11_hdr/hdr_shader_source.h"

namespace quorv::encode {
namespace {

using Microsoft::WRL::ComPtr;

// The error text is the HRESULT as eight hex digits followed by the compiler's messages, so E_FAIL
// reads "compile HDR shader failed: 0x80004005; " and then whatever the compiler reported.
std::expected<ComPtr<ID3DBlob>, Error> compile(const char* entry, const char* target) {
  const std::string_view source = hdr_shader_source();
  ComPtr<ID3DBlob> code;
  ComPtr<ID3DBlob> messages;
  // No file name, macros or include handler are given, so the source has to compile on its own.
  const HRESULT hr =
      D3DCompile(source.data(), source.size(), nullptr, nullptr, nullptr, entry, target,
                 D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, code.GetAddressOf(), messages.GetAddressOf());
  if (FAILED(hr)) {
    char code_text[16];
    std::snprintf(code_text, sizeof(code_text), "0x%08X", static_cast<unsigned>(hr));
    // Rebuilding the text through c_str() below stops it at the first NUL byte, so a terminator in
    // the blob does not land inside the message.
    const std::string text = messages ? std::string(static_cast<const char*>(messages->GetBufferPointer()),
                                                    messages->GetBufferSize())
                                      : std::string();
    return std::unexpected(
        Error("compile HDR shader failed: " + std::string(code_text) + "; " + std::string(text.c_str())));
  }
  // A success that hands out no blob becomes an error here rather than a null dereference in the
  // callers.
  if (!code) return std::unexpected(Error("HDR shader returned no bytecode"));
  return code;
}

}  // namespace

std::expected<ComPtr<ID3D11VertexShader>, Error> create_hdr_vertex_shader(ID3D11Device* device) {
  auto code = compile("vs_main", "vs_5_0");
  if (!code) return std::unexpected(std::move(code).error());
  ComPtr<ID3D11VertexShader> shader;
  if (auto created =
          check_hr(device->CreateVertexShader((*code)->GetBufferPointer(), (*code)->GetBufferSize(), nullptr,
                                              shader.GetAddressOf()),
                   "create HDR vertex shader");
      !created) {
    return std::unexpected(std::move(created).error());
  }
  return shader;
}

// entry names a pixel function of the source, such as y_main or y410_main, and is compiled for
// shader model 5.0.
std::expected<ComPtr<ID3D11PixelShader>, Error> create_hdr_pixel_shader(ID3D11Device* device,
                                                                        const char* entry) {
  auto code = compile(entry, "ps_5_0");
  if (!code) return std::unexpected(std::move(code).error());
  ComPtr<ID3D11PixelShader> shader;
  if (auto created = check_hr(device->CreatePixelShader((*code)->GetBufferPointer(), (*code)->GetBufferSize(),
                                                        nullptr, shader.GetAddressOf()),
                              "create HDR pixel shader");
      !created) {
    return std::unexpected(std::move(created).error());
  }
  return shader;
}

}  // namespace quorv::encode
