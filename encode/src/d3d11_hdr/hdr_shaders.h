#pragma once

#include <platform/d3d11.h>

#include <expected>

#include "common/error.h"

namespace quorv::encode {

// The converters' shaders, compiled from hdr_shader_source() for `entry`.
std::expected<Microsoft::WRL::ComPtr<ID3D11VertexShader>, Error> create_hdr_vertex_shader(
    ID3D11Device* device);
std::expected<Microsoft::WRL::ComPtr<ID3D11PixelShader>, Error> create_hdr_pixel_shader(ID3D11Device* device,
                                                                                        const char* entry);

}  // namespace quorv::encode
