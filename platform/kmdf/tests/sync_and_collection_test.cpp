// Collections, spin locks and wait locks.

#include <thread>
#include <vector>

#include "object_driver_fixture.h"

namespace {

using SyncAndCollectionTest = kmdf_test::BareDriverTest;

// Counts EvtDestroyCallback calls across the memory objects make_memory creates; tests reset it
// before counting.
int destroyed = 0;

VOID CountDestroy(WDFOBJECT) {
  ++destroyed;
}

// Uses EXPECT because ASSERT macros only work in functions returning void; on failure it returns
// nullptr.
WDFMEMORY make_memory() {
  WDF_OBJECT_ATTRIBUTES attributes;
  WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
  attributes.EvtDestroyCallback = CountDestroy;
  WDFMEMORY memory = nullptr;
  EXPECT_EQ(WdfMemoryCreate(&attributes, NonPagedPoolNx, 0, 4, &memory, nullptr), STATUS_SUCCESS);
  return memory;
}

TEST_F(SyncAndCollectionTest, CollectionsKeepOrderAndHoldTheirItems) {
  WDFCOLLECTION collection = nullptr;
  ASSERT_EQ(WdfCollectionCreate(WDF_NO_OBJECT_ATTRIBUTES, &collection), STATUS_SUCCESS);
  const std::vector<WDFMEMORY> items = {make_memory(), make_memory(), make_memory()};
  for (WDFMEMORY item : items) ASSERT_EQ(WdfCollectionAdd(collection, item), STATUS_SUCCESS);
  EXPECT_EQ(WdfCollectionGetCount(collection), 3u);
  EXPECT_EQ(WdfCollectionGetFirstItem(collection), items[0]);
  EXPECT_EQ(WdfCollectionGetLastItem(collection), items[2]);
  // Index 3 is one past the last of the three items.
  EXPECT_EQ(WdfCollectionGetItem(collection, 3), nullptr);

  destroyed = 0;
  WdfObjectDelete(items[1]);
  EXPECT_EQ(destroyed, 0) << "the collection's reference keeps a deleted item";
  // Removing the item drops the last reference, so the destroy callback runs now. The later items
  // move down, which puts items[2] at index 1.
  WdfCollectionRemove(collection, items[1]);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(WdfCollectionGetItem(collection, 1), items[2]);
  // items[0] leaves the collection but is not deleted yet, so it lives until the delete below,
  // which brings the count to 3.
  WdfCollectionRemoveItem(collection, 0);
  EXPECT_EQ(WdfCollectionGetCount(collection), 1u);
  EXPECT_EQ(WdfCollectionGetFirstItem(collection), items[2]);
  WdfObjectDelete(collection);
  WdfObjectDelete(items[0]);
  WdfObjectDelete(items[2]);
  EXPECT_EQ(destroyed, 3);
}

TEST_F(SyncAndCollectionTest, ASpinLockSerialisesItsHolders) {
  WDFSPINLOCK lock = nullptr;
  ASSERT_EQ(WdfSpinLockCreate(WDF_NO_OBJECT_ATTRIBUTES, &lock), STATUS_SUCCESS);
  long counter = 0;
  std::vector<std::thread> threads;
  // Four threads of 10000 increments reach 40000 only if no two holders ever overlap.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        WdfSpinLockAcquire(lock);
        ++counter;
        WdfSpinLockRelease(lock);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, 40000);
}

TEST_F(SyncAndCollectionTest, AWaitLockTimesOutWhileAnotherThreadHoldsIt) {
  WDFWAITLOCK lock = nullptr;
  ASSERT_EQ(WdfWaitLockCreate(WDF_NO_OBJECT_ATTRIBUTES, &lock), STATUS_SUCCESS);
  ASSERT_EQ(WdfWaitLockAcquire(lock, nullptr), STATUS_SUCCESS);
  NTSTATUS while_held = STATUS_SUCCESS;
  // A timeout of 0 asks not to wait. The attempt must come from another thread because the test
  // thread holds the lock.
  std::thread([&] {
    LONGLONG no_wait = 0;
    while_held = WdfWaitLockAcquire(lock, &no_wait);
  }).join();
  EXPECT_EQ(while_held, STATUS_TIMEOUT);
  WdfWaitLockRelease(lock);
  NTSTATUS after_release = STATUS_TIMEOUT;
  std::thread([&] {
    LONGLONG no_wait = 0;
    after_release = WdfWaitLockAcquire(lock, &no_wait);
    // Released again so the lock is not left held when the test ends.
    if (NT_SUCCESS(after_release)) WdfWaitLockRelease(lock);
  }).join();
  EXPECT_EQ(after_release, STATUS_SUCCESS);
}

TEST_F(SyncAndCollectionTest, ReacquiringAHeldLockIsAFrameworkViolation) {
  // Threadsafe style re-runs the test binary for the child, which suits a process that has already
  // started threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WDFSPINLOCK lock = nullptr;
  ASSERT_EQ(WdfSpinLockCreate(WDF_NO_OBJECT_ATTRIBUTES, &lock), STATUS_SUCCESS);
  EXPECT_DEATH(
      {
        WdfSpinLockAcquire(lock);
        WdfSpinLockAcquire(lock);
      },
      "framework violation: WdfSpinLockAcquire by the thread that already holds the lock");
}

}  // namespace
