// Taking a particular file's request out of a manual queue, giving a retrieved request back to the head
// of its queue, and general objects a driver makes for its own state.

#include <platform/sim/call_script.h>

#include "object_driver_fixture.h"
#include "sample_driver_fixture.h"

namespace {

using kmdf_test::eventually;
using kmdf_test::IoResult;
using ManualQueueRetrievalTest = kmdf_test::SampleDriverTest;

// Takes the head request of the parking queue and expects one to be there.
WDFREQUEST RetrieveNext() {
  WDFREQUEST request = nullptr;
  EXPECT_EQ(WdfIoQueueRetrieveNextRequest(kmdf_test::parking_queue(), &request), STATUS_SUCCESS);
  return request;
}

TEST_F(ManualQueueRetrievalTest, RetrievesByFileAndRequeuesAtTheHead) {
  auto first_file = open();
  auto second_file = open();
  IoResult first;
  IoResult second;
  std::thread first_sender = send_async(first_file.get(), IOCTL_SAMPLE_PARK, first);
  // Waiting for the first request to park before sending the second fixes their order in the
  // queue.
  ASSERT_TRUE(eventually([] { return kmdf_test::counts_of(kmdf_test::parking_queue()).waiting == 1; }));
  std::thread second_sender = send_async(second_file.get(), IOCTL_SAMPLE_PARK, second);
  ASSERT_TRUE(eventually([] { return kmdf_test::counts_of(kmdf_test::parking_queue()).waiting == 2; }));

  // Retrieval is first in, first out, so first_request belongs to the first file.
  WDFREQUEST first_request = RetrieveNext();
  WDFREQUEST second_request = RetrieveNext();
  const WDFFILEOBJECT second_object = WdfRequestGetFileObject(second_request);
  // Requeueing second and then first puts first at the head, ahead of second.
  EXPECT_EQ(WdfRequestRequeue(second_request), STATUS_SUCCESS);
  EXPECT_EQ(WdfRequestRequeue(first_request), STATUS_SUCCESS);
  EXPECT_EQ(RetrieveNext(), first_request) << "a requeued request goes to the head";
  EXPECT_EQ(WdfRequestRequeue(first_request), STATUS_SUCCESS);

  WDFREQUEST found = nullptr;
  // Retrieval by file object finds that file's request even when it is not at the head, as here
  // behind first_request.
  ASSERT_EQ(WdfIoQueueRetrieveRequestByFileObject(kmdf_test::parking_queue(), second_object, &found),
            STATUS_SUCCESS);
  EXPECT_EQ(found, second_request);
  WdfRequestComplete(found, STATUS_SUCCESS);
  second_sender.join();
  EXPECT_TRUE(second.ok);
  // Once the file has no request parked, the call reports no more entries and clears found.
  EXPECT_EQ(WdfIoQueueRetrieveRequestByFileObject(kmdf_test::parking_queue(), second_object, &found),
            STATUS_NO_MORE_ENTRIES);
  EXPECT_EQ(found, nullptr);
  // The default queue refuses retrieval by file object.
  EXPECT_EQ(WdfIoQueueRetrieveRequestByFileObject(kmdf_test::default_queue(), second_object, &found),
            STATUS_INVALID_DEVICE_REQUEST);

  // A request cancelled while the driver held it is cancelled by the queue it goes back to.
  WDFREQUEST held = RetrieveNext();
  // Cancels the first file's I/O while the driver holds its request. Nothing is completed at this
  // point.
  EXPECT_TRUE(CancelIoEx(first_file.get(), nullptr));
  EXPECT_EQ(WdfRequestRequeue(held), STATUS_SUCCESS);
  first_sender.join();
  EXPECT_EQ(first.error, ERROR_OPERATION_ABORTED);
  // The cancelled request has left the queue, which is now empty.
  EXPECT_EQ(kmdf_test::counts_of(kmdf_test::parking_queue()).waiting, 0u);
}

using GeneralObjectTest = kmdf_test::BareDriverTest;

struct Counter {
  int value;
};
// Declares GetCounter, which returns an object's Counter context.
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(Counter, GetCounter)

int destroyed = 0;
// Counts the destroy callbacks of every object created with these attributes.
VOID CountDestroy(WDFOBJECT) {
  ++destroyed;
}

TEST_F(GeneralObjectTest, CarriesContextAndDiesWithParent) {
  WDF_OBJECT_ATTRIBUTES attributes;
  WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&attributes, Counter);
  attributes.EvtDestroyCallback = CountDestroy;
  WDFOBJECT parent = nullptr;
  ASSERT_EQ(WdfObjectCreate(&attributes, &parent), STATUS_SUCCESS);
  EXPECT_EQ(GetCounter(parent)->value, 0);
  // The child reuses the same attributes and adds only its parent.
  attributes.ParentObject = parent;
  WDFOBJECT child = nullptr;
  ASSERT_EQ(WdfObjectCreate(&attributes, &child), STATUS_SUCCESS);
  GetCounter(child)->value = 5;
  // Reset here because destroyed is global and persists across tests.
  destroyed = 0;
  WdfObjectDelete(parent);
  // Deleting the parent destroys the child along with it, so two destroy callbacks run.
  EXPECT_EQ(destroyed, 2);
  // Makes WdfObjectCreate fail with insufficient resources. The failed call must leave its output
  // null.
  winsim::FailCall("WdfObjectCreate", static_cast<std::uint32_t>(STATUS_INSUFFICIENT_RESOURCES));
  EXPECT_EQ(WdfObjectCreate(WDF_NO_OBJECT_ATTRIBUTES, &child), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(child, nullptr);
}

}  // namespace
