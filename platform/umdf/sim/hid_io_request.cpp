// A request the HID class driver sent, as the sender keeps it: its result with the output buffer the
// driver answered into.

#include "platform/sim/umdf_hid_class_driver.h"

namespace winsim::umdf {

HidIoRequest::HidIoRequest(std::shared_ptr<kmdf::InternalIoRequest> io,
                           std::shared_ptr<const Buffers> buffers, NTSTATUS refused)
    : io_(std::move(io)), buffers_(std::move(buffers)), refused_(refused) {}

HidIoResult HidIoRequest::result(const kmdf::InternalIoResult& io) const {
  return {io.status, io.information, buffers_->output};
}

bool HidIoRequest::Completed() const {
  return io_ == nullptr || io_->Completed();
}

HidIoResult HidIoRequest::Wait() const {
  return result(io_ != nullptr ? io_->Wait() : kmdf::InternalIoResult{refused_, 0});
}

std::optional<HidIoResult> HidIoRequest::WaitFor(std::chrono::milliseconds timeout) const {
  if (io_ == nullptr) return Wait();
  const auto io = io_->WaitFor(timeout);
  if (!io) return std::nullopt;
  return result(*io);
}

bool HidIoRequest::Cancel() {
  return io_ != nullptr && io_->Cancel();
}

}  // namespace winsim::umdf
