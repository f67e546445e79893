#pragma once

// IKsControl, the kernel-streaming property, method and event interface that a camera source and its
// streams answer, with the identifier structure its calls carry. Declarations only: our objects implement
// it. On Windows this is the SDK's ks.h and ksproxy.h plus the interface's IID, which mingw-w64 attaches
// only in devicetopology.h.

#include "platform/com.h"

#if defined(_WIN32)
#include <ks.h>
#include <ksproxy.h>

#ifndef __devicetopology_h__
QUORV_DECLARE_INTERFACE(IKsControl, IUnknown, "28F54685-06FD-11D2-B27A-00A0C9223196");
#endif
#else
// A property, method or event set is named by its GUID and an id within it; the union keeps the
// structure 8-byte aligned as the kernel expects.
// The SDK's layout: an anonymous structure inside an anonymous union, which clang warns about.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wnested-anon-types"
#pragma clang diagnostic ignored "-Wgnu-anonymous-struct"
#endif
struct KSIDENTIFIER {
  union {
    __extension__ struct {
      GUID Set;
      ULONG Id;
      ULONG Flags;
    };
    LONGLONG Alignment;
  };
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
static_assert(sizeof(KSIDENTIFIER) == 24 && alignof(KSIDENTIFIER) == 8);

using PKSIDENTIFIER = KSIDENTIFIER*;
using KSPROPERTY = KSIDENTIFIER;
using PKSPROPERTY = KSIDENTIFIER*;
using KSMETHOD = KSIDENTIFIER;
using PKSMETHOD = KSIDENTIFIER*;
using KSEVENT = KSIDENTIFIER;
using PKSEVENT = KSIDENTIFIER*;

// What a kernel-streaming object answers for a set it does not have, as HRESULT_FROM_WIN32 of it.
inline constexpr DWORD ERROR_SET_NOT_FOUND = 1170;

QUORV_INTERFACES_BEGIN

struct IKsControl : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY Property, ULONG PropertyLength,
                                               LPVOID PropertyData, ULONG DataLength,
                                               ULONG* BytesReturned) = 0;
  virtual HRESULT STDMETHODCALLTYPE KsMethod(PKSMETHOD Method, ULONG MethodLength, LPVOID MethodData,
                                             ULONG DataLength, ULONG* BytesReturned) = 0;
  virtual HRESULT STDMETHODCALLTYPE KsEvent(PKSEVENT Event, ULONG EventLength, LPVOID EventData,
                                            ULONG DataLength, ULONG* BytesReturned) = 0;

 protected:
  ~IKsControl() = default;
};
QUORV_DECLARE_INTERFACE(IKsControl, IUnknown, "28F54685-06FD-11D2-B27A-00A0C9223196");

QUORV_INTERFACES_END
#endif
