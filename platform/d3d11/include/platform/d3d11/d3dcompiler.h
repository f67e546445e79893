#pragma once

// D3DCompile of the stand-in and the blob it hands back. Included through platform/d3dcompiler.h only.

#include "platform/com.h"
#include "platform/win32.h"

struct ID3D10Blob : IUnknown {
  virtual LPVOID GetBufferPointer() = 0;
  virtual SIZE_T GetBufferSize() = 0;

 protected:
  ~ID3D10Blob() = default;
};
QUORV_DECLARE_INTERFACE(ID3D10Blob, IUnknown, "8ba5fb08-5195-40e2-ac58-0d989c3a0102");
using ID3DBlob = ID3D10Blob;

struct D3D_SHADER_MACRO {
  LPCSTR Name;
  LPCSTR Definition;
};

// Our code compiles self-contained sources, so it passes no include handler.
struct ID3DInclude;

inline constexpr UINT D3DCOMPILE_DEBUG = 1u << 0;
inline constexpr UINT D3DCOMPILE_SKIP_OPTIMIZATION = 1u << 2;
inline constexpr UINT D3DCOMPILE_PACK_MATRIX_ROW_MAJOR = 1u << 3;
inline constexpr UINT D3DCOMPILE_PACK_MATRIX_COLUMN_MAJOR = 1u << 4;
inline constexpr UINT D3DCOMPILE_OPTIMIZATION_LEVEL0 = 1u << 14;
inline constexpr UINT D3DCOMPILE_OPTIMIZATION_LEVEL1 = 0;
inline constexpr UINT D3DCOMPILE_OPTIMIZATION_LEVEL2 = (1u << 14) | (1u << 15);
inline constexpr UINT D3DCOMPILE_OPTIMIZATION_LEVEL3 = 1u << 15;
inline constexpr UINT D3DCOMPILE_WARNINGS_ARE_ERRORS = 1u << 18;

// Targets "vs_5_0" and "ps_5_0". A source that does not compile gives E_FAIL, no code and the compiler's
// messages in *ppErrorMsgs; a compile with warnings gives S_OK and the warnings there too.
HRESULT D3DCompile(LPCVOID pSrcData, SIZE_T SrcDataSize, LPCSTR pSourceName, const D3D_SHADER_MACRO* pDefines,
                   ID3DInclude* pInclude, LPCSTR pEntrypoint, LPCSTR pTarget, UINT Flags1, UINT Flags2,
                   ID3DBlob** ppCode, ID3DBlob** ppErrorMsgs);
