// Typed contexts, the order of cleanup and destroy callbacks, references, and memory objects.

#include <string>
#include <vector>

#include "object_driver_fixture.h"

namespace {

// Sixteen bytes, so make's snprintf cuts names longer than 15 characters.
struct NAMED_CONTEXT {
  char Name[16];
};
// Declares GetNamedContext as the accessor for this context.
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(NAMED_CONTEXT, GetNamedContext)

struct COUNTER_CONTEXT {
  ULONG Value;
};
// Without a given name, the accessor is WdfObjectGet_COUNTER_CONTEXT.
WDF_DECLARE_CONTEXT_TYPE(COUNTER_CONTEXT)

std::vector<std::string> callbacks;

// Reads the name from the context, so the context must still exist when cleanup runs.
VOID RecordCleanup(WDFOBJECT Object) {
  callbacks.push_back(std::string("cleanup ") + GetNamedContext(Object)->Name);
}

VOID RecordDestroy(WDFOBJECT Object) {
  // The context is still there for the destroy callback.
  callbacks.push_back(std::string("destroy ") + GetNamedContext(Object)->Name);
}

class ObjectModelTest : public kmdf_test::BareDriverTest {
 protected:
  void SetUp() override {
    BareDriverTest::SetUp();
    // callbacks is global and outlives each fixture, so it is emptied before every test.
    callbacks.clear();
  }

  // A memory object with a named context and both callbacks, under `parent` (the driver when null).
  static WDFMEMORY make(const char* name, WDFOBJECT parent = nullptr) {
    WDF_OBJECT_ATTRIBUTES attributes;
    WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&attributes, NAMED_CONTEXT);
    // A null parent leaves the driver as the parent, so stopping the driver deletes the object.
    attributes.ParentObject = parent;
    attributes.EvtCleanupCallback = RecordCleanup;
    attributes.EvtDestroyCallback = RecordDestroy;
    WDFMEMORY memory = nullptr;
    // Creates an 8-byte nonpaged buffer. The buffer pointer is not asked for.
    EXPECT_EQ(WdfMemoryCreate(&attributes, NonPagedPoolNx, 0, 8, &memory, nullptr), STATUS_SUCCESS);
    // snprintf truncates the name to fit, with a terminator. The %s format copies the name without
    // interpreting it as a format.
    std::snprintf(GetNamedContext(memory)->Name, sizeof(NAMED_CONTEXT::Name), "%s", name);
    return memory;
  }
};

TEST_F(ObjectModelTest, ContextsStartZeroedAndAreFoundByTheirType) {
  WDF_OBJECT_ATTRIBUTES attributes;
  WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&attributes, NAMED_CONTEXT);
  WDFMEMORY memory = nullptr;
  ASSERT_EQ(WdfMemoryCreate(&attributes, NonPagedPoolNx, 0, 8, &memory, nullptr), STATUS_SUCCESS);
  NAMED_CONTEXT* named = GetNamedContext(memory);
  ASSERT_NE(named, nullptr);
  // A fresh context is zero-filled across all 16 bytes.
  EXPECT_EQ(std::string(named->Name, sizeof(named->Name)), std::string(sizeof(named->Name), '\0'));
  EXPECT_EQ(WdfObjectGetTypedContext(memory, NAMED_CONTEXT), named);
  // An object carries only the context types given to it. Asking for any other type yields null.
  EXPECT_EQ(WdfObjectGet_COUNTER_CONTEXT(memory), nullptr);

  WDF_OBJECT_ATTRIBUTES second;
  WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&second, COUNTER_CONTEXT);
  PVOID counter = nullptr;
  // A context of a second type can be added after creation, and the first stays where it was.
  ASSERT_EQ(WdfObjectAllocateContext(memory, &second, &counter), STATUS_SUCCESS);
  EXPECT_EQ(WdfObjectGet_COUNTER_CONTEXT(memory), counter);
  EXPECT_EQ(GetNamedContext(memory), named);
  // Adding a type the object already has is refused with STATUS_OBJECT_NAME_EXISTS.
  EXPECT_EQ(WdfObjectAllocateContext(memory, &attributes, &counter), STATUS_OBJECT_NAME_EXISTS);
  WdfObjectDelete(memory);
}

TEST_F(ObjectModelTest, DeletionCleansChildrenUpBeforeParentsThenDestroysThem) {
  WDFMEMORY root = make("root");
  WDFMEMORY first = make("first", root);
  make("grandchild", first);
  make("second", root);
  WdfObjectDelete(root);
  // Cleanup visits children before their parent, with later siblings first: second, then first's
  // subtree, then root. Destroy follows in the same order, after every cleanup has run.
  EXPECT_EQ(callbacks, (std::vector<std::string>{"cleanup second", "cleanup grandchild", "cleanup first",
                                                 "cleanup root", "destroy second", "destroy grandchild",
                                                 "destroy first", "destroy root"}));
}

TEST_F(ObjectModelTest, AReferenceHoldsTheDestroyBackUntilItIsReleased) {
  WDFMEMORY parent = make("parent");
  WDFMEMORY child = make("child", parent);
  // The extra reference keeps the child alive past the delete.
  WdfObjectReference(child);
  WdfObjectDelete(parent);
  // Delete runs cleanup for both objects at once, but destroy waits.
  EXPECT_EQ(callbacks, (std::vector<std::string>{"cleanup child", "cleanup parent"}));
  // The parent outlives its child: the child's reference keeps both.
  callbacks.clear();
  WdfObjectDereference(child);
  // Dropping the last reference destroys the child, then the parent it was holding.
  EXPECT_EQ(callbacks, (std::vector<std::string>{"destroy child", "destroy parent"}));
}

TEST_F(ObjectModelTest, StoppingTheDriverDeletesWhatItOwns) {
  make("owned");
  winsim::kmdf::StopDriver(u"QuorvBare");
  // make with no parent hangs the object off the driver, so stopping the driver deletes it.
  EXPECT_EQ(callbacks, (std::vector<std::string>{"cleanup owned", "destroy owned"}));
}

TEST_F(ObjectModelTest, MemoryCopiesStayInsideTheBuffer) {
  PVOID buffer = nullptr;
  WDFMEMORY memory = nullptr;
  ASSERT_EQ(WdfMemoryCreate(WDF_NO_OBJECT_ATTRIBUTES, NonPagedPoolNx, 0, 8, &memory, &buffer),
            STATUS_SUCCESS);
  size_t size = 0;
  // The reported buffer and length match what creation returned: 8 bytes.
  EXPECT_EQ(WdfMemoryGetBuffer(memory, &size), buffer);
  EXPECT_EQ(size, 8u);
  struct Case {
    size_t offset, count;
    NTSTATUS to_buffer, from_buffer;
  };
  UCHAR bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // In an 8-byte object, a copy fits when offset plus count is at most 8. So 0+8 and 6+2 work,
  // while 6+3 and 0+9 do not. With a count of 0, copying out accepts offset 8 but not 9. Copying
  // in with a count of 0 is refused at either offset.
  for (const Case& c :
       {Case{0, 8, STATUS_SUCCESS, STATUS_SUCCESS}, Case{6, 2, STATUS_SUCCESS, STATUS_SUCCESS},
        Case{6, 3, STATUS_BUFFER_TOO_SMALL, STATUS_BUFFER_TOO_SMALL},
        Case{8, 0, STATUS_SUCCESS, STATUS_INVALID_BUFFER_SIZE},
        Case{9, 0, STATUS_BUFFER_TOO_SMALL, STATUS_INVALID_BUFFER_SIZE},
        Case{0, 9, STATUS_BUFFER_TOO_SMALL, STATUS_BUFFER_TOO_SMALL}}) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " count " << c.count);
    // Writes the source bytes into the memory at offset, before they are read back out.
    EXPECT_EQ(WdfMemoryCopyFromBuffer(memory, c.offset, bytes, c.count), c.from_buffer);
    UCHAR out[16] = {};
    EXPECT_EQ(WdfMemoryCopyToBuffer(memory, c.offset, out, c.count), c.to_buffer);
    if (NT_SUCCESS(c.from_buffer)) {
      // A round trip at the same offset returns the first count bytes of the source.
      EXPECT_EQ(std::memcmp(out, bytes, c.count), 0);
    }
  }
  // A zero-byte memory object cannot be created.
  EXPECT_EQ(WdfMemoryCreate(WDF_NO_OBJECT_ATTRIBUTES, NonPagedPoolNx, 0, 0, &memory, nullptr),
            STATUS_INVALID_PARAMETER);
}

TEST_F(ObjectModelTest, AHandleOfADeletedObjectIsAFrameworkViolation) {
  // The threadsafe style re-runs the test in a fresh child process rather than forking a process
  // that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WDFMEMORY memory = make("gone");
  WdfObjectDelete(memory);
  // Using a handle after its object was deleted must abort with a message naming the call.
  EXPECT_DEATH(WdfMemoryGetBuffer(memory, nullptr), "framework violation: WdfMemoryGetBuffer");
}

}  // namespace
