#include "memory.h"

#include "driver.h"
#include "irql.h"

namespace winsim::kmdf::detail {

Memory::Memory(size_t size)
    : Object(ObjectType::Memory), owned_(make_zeroed_block(size)), buffer_(owned_.get()), size_(size) {}

Memory::Memory(void* buffer, size_t size) : Object(ObjectType::Memory), buffer_(buffer), size_(size) {}

}  // namespace winsim::kmdf::detail

using winsim::kmdf::detail::as;
using winsim::kmdf::detail::Memory;
using winsim::kmdf::detail::ObjectType;

NTSTATUS WdfMemoryCreate(PWDF_OBJECT_ATTRIBUTES Attributes, POOL_TYPE PoolType, ULONG, size_t BufferSize,
                         WDFMEMORY* Memory, PVOID* Buffer) {
  // Paged pool may itself be paged out, and a page fault cannot be served at DISPATCH_LEVEL.
  if (PoolType == PagedPool) {
    winsim::kmdf::detail::require_irql_at_most(APC_LEVEL, "WdfMemoryCreate from paged pool");
  }
  if (Memory != nullptr) *Memory = nullptr;
  if (Memory == nullptr || BufferSize == 0) return STATUS_INVALID_PARAMETER;
  if (const NTSTATUS scripted = winsim::kmdf::detail::scripted_status("WdfMemoryCreate", nullptr);
      !NT_SUCCESS(scripted)) {
    return scripted;
  }
  NTSTATUS status = STATUS_SUCCESS;
  auto* created = winsim::kmdf::detail::create_object<::winsim::kmdf::detail::Memory>(
      Attributes, winsim::kmdf::detail::Driver::current(), status, BufferSize);
  if (created == nullptr) return status;
  *Memory = created->handle<WDFMEMORY>();
  if (Buffer != nullptr) *Buffer = created->buffer();
  return STATUS_SUCCESS;
}

PVOID WdfMemoryGetBuffer(WDFMEMORY Memory, size_t* BufferSize) {
  auto* memory = as<::winsim::kmdf::detail::Memory>(Memory, ObjectType::Memory, "WdfMemoryGetBuffer");
  if (BufferSize != nullptr) *BufferSize = memory->size();
  return memory->buffer();
}

NTSTATUS WdfMemoryCopyToBuffer(WDFMEMORY SourceMemory, size_t SourceOffset, PVOID Buffer,
                               size_t NumBytesToCopyTo) {
  auto* memory =
      as<::winsim::kmdf::detail::Memory>(SourceMemory, ObjectType::Memory, "WdfMemoryCopyToBuffer");
  if (Buffer == nullptr) return STATUS_INVALID_PARAMETER;
  if (SourceOffset > memory->size() || NumBytesToCopyTo > memory->size() - SourceOffset) {
    return STATUS_BUFFER_TOO_SMALL;
  }
  RtlCopyMemory(Buffer, static_cast<const std::byte*>(memory->buffer()) + SourceOffset, NumBytesToCopyTo);
  return STATUS_SUCCESS;
}

NTSTATUS WdfMemoryCopyFromBuffer(WDFMEMORY DestinationMemory, size_t DestinationOffset, PVOID Buffer,
                                 size_t NumBytesToCopyFrom) {
  auto* memory =
      as<::winsim::kmdf::detail::Memory>(DestinationMemory, ObjectType::Memory, "WdfMemoryCopyFromBuffer");
  if (Buffer == nullptr) return STATUS_INVALID_PARAMETER;
  if (DestinationOffset >= memory->size()) return STATUS_INVALID_BUFFER_SIZE;
  if (NumBytesToCopyFrom > memory->size() - DestinationOffset) return STATUS_BUFFER_TOO_SMALL;
  RtlCopyMemory(static_cast<std::byte*>(memory->buffer()) + DestinationOffset, Buffer, NumBytesToCopyFrom);
  return STATUS_SUCCESS;
}
