// Named pipes between a server and its clients, in one process and across processes: who may connect
// when, what each side's reads and writes report when the other side goes, and an instance serving one
// client after another.

#include <platform/win32.h>

#include <gtest/gtest.h>
#include <platform/testing/stand_in_only.h>

#include <ostream>
#include <string>
#include <thread>

#include "win32_test_support.h"

namespace winsim::testing {
namespace {

constexpr DWORD kByteMode = PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT;

WideString unique_pipe_name(std::string_view stem) {
  return TEXT("\\\\.\\pipe\\") + unique_object_name("", stem);
}

OwnedHandle create_instance(const WideString& name, DWORD open_mode = PIPE_ACCESS_DUPLEX,
                            DWORD max_instances = 1) {
  return OwnedHandle(
      CreateNamedPipeW(name.c_str(), open_mode, kByteMode, max_instances, 4096, 4096, 0, nullptr));
}

OwnedHandle open_client(const WideString& name, DWORD access = GENERIC_READ | GENERIC_WRITE) {
  return OwnedHandle(CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr));
}

// ConnectNamedPipe's two successes: a client came during the call, or before it.
bool connect_succeeded(HANDLE instance) {
  return ConnectNamedPipe(instance, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
}

// A client connected while the server waits in ConnectNamedPipe on another thread, as a server's loop
// does; empty when it failed.
OwnedHandle connect_while_serving(HANDLE server, const WideString& name) {
  bool connected = false;
  std::thread serving([&] { connected = connect_succeeded(server); });
  EXPECT_TRUE(WaitNamedPipeW(name.c_str(), NMPWAIT_WAIT_FOREVER)) << GetLastError();
  OwnedHandle client = open_client(name);
  serving.join();
  EXPECT_TRUE(connected) << GetLastError();
  return client;
}

void write_text(HANDLE handle, std::string_view text) {
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
      << GetLastError();
  EXPECT_EQ(written, text.size());
}

// Reads until `size` bytes have come.
std::string read_exactly(HANDLE handle, std::size_t size) {
  std::string text(size, '\0');
  std::size_t have = 0;
  while (have < size) {
    DWORD got = 0;
    if (!ReadFile(handle, text.data() + have, static_cast<DWORD>(size - have), &got, nullptr)) {
      ADD_FAILURE() << "ReadFile failed with " << GetLastError();
      break;
    }
    have += got;
  }
  text.resize(have);
  return text;
}

TEST(NamedPipes, ConnectWaitsForAClientAndThenBothSidesTalk) {
  const WideString name = unique_pipe_name("talk");
  const OwnedHandle server = create_instance(name);
  ASSERT_TRUE(server) << GetLastError();
  const OwnedHandle client = connect_while_serving(server.get(), name);
  ASSERT_TRUE(client) << GetLastError();
  write_text(server.get(), "from the server");

  EXPECT_EQ(read_exactly(client.get(), 15), "from the server");
  write_text(client.get(), "from the client");
  EXPECT_EQ(read_exactly(server.get(), 15), "from the client");
}

TEST(NamedPipes, AClientMayConnectBeforeTheServerAsksForOne) {
  const WideString name = unique_pipe_name("early");
  const OwnedHandle server = create_instance(name);
  ASSERT_TRUE(server) << GetLastError();
  const OwnedHandle client = open_client(name);
  ASSERT_TRUE(client) << GetLastError();

  EXPECT_FALSE(ConnectNamedPipe(server.get(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PIPE_CONNECTED);
  write_text(client.get(), "early");
  EXPECT_EQ(read_exactly(server.get(), 5), "early");
}

TEST(NamedPipes, AClientThatCameAndWentMustBeDisconnectedBeforeTheNext) {
  const WideString name = unique_pipe_name("gone");
  const OwnedHandle server = create_instance(name);
  ASSERT_TRUE(server) << GetLastError();
  ASSERT_TRUE(open_client(name)) << GetLastError();

  EXPECT_FALSE(ConnectNamedPipe(server.get(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NO_DATA);
  ASSERT_TRUE(DisconnectNamedPipe(server.get())) << GetLastError();
  EXPECT_TRUE(connect_while_serving(server.get(), name));
}

TEST(NamedPipes, ANameWithoutInstancesIsNotFound) {
  const WideString name = unique_pipe_name("missing");
  EXPECT_FALSE(open_client(name));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(WaitNamedPipeW(name.c_str(), 1));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // Nor once its last instance is closed.
  create_instance(name);
  EXPECT_FALSE(open_client(name));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(NamedPipes, InstancesAreCountedAndAllConnectedIsBusy) {
  const WideString name = unique_pipe_name("busy");
  const OwnedHandle first = create_instance(name, PIPE_ACCESS_DUPLEX, 2);
  const OwnedHandle second = create_instance(name, PIPE_ACCESS_DUPLEX, 2);
  ASSERT_TRUE(first && second) << GetLastError();
  EXPECT_FALSE(create_instance(name, PIPE_ACCESS_DUPLEX, 2));
  EXPECT_EQ(GetLastError(), ERROR_PIPE_BUSY);

  EXPECT_TRUE(WaitNamedPipeW(name.c_str(), NMPWAIT_USE_DEFAULT_WAIT)) << GetLastError();
  const OwnedHandle one = open_client(name);
  const OwnedHandle two = open_client(name);
  ASSERT_TRUE(one && two) << GetLastError();
  EXPECT_FALSE(open_client(name));
  EXPECT_EQ(GetLastError(), ERROR_PIPE_BUSY);
  EXPECT_FALSE(WaitNamedPipeW(name.c_str(), 1));
  EXPECT_EQ(GetLastError(), ERROR_SEM_TIMEOUT);

  // Each client has an instance of its own.
  for (const HANDLE server : {first.get(), second.get()}) write_text(server, "x");
  EXPECT_EQ(read_exactly(one.get(), 1), "x");
  EXPECT_EQ(read_exactly(two.get(), 1), "x");
}

TEST(NamedPipes, UnlimitedInstancesTakeAsManyClientsAsThereAreInstances) {
  const WideString name = unique_pipe_name("unlimited");
  OwnedHandle servers[3];
  OwnedHandle clients[3];
  for (auto& server : servers) {
    server = create_instance(name, PIPE_ACCESS_INBOUND, PIPE_UNLIMITED_INSTANCES);
    ASSERT_TRUE(server) << GetLastError();
  }
  for (auto& client : clients) {
    client = open_client(name, GENERIC_WRITE);
    ASSERT_TRUE(client) << GetLastError();
  }
  EXPECT_FALSE(open_client(name, GENERIC_WRITE));
  EXPECT_EQ(GetLastError(), ERROR_PIPE_BUSY);
}

TEST(NamedPipes, AClientGetsOnlyTheDirectionThePipeHas) {
  const WideString name = unique_pipe_name("direction");
  const OwnedHandle server = create_instance(name, PIPE_ACCESS_OUTBOUND);
  ASSERT_TRUE(server) << GetLastError();
  EXPECT_FALSE(open_client(name, GENERIC_READ | GENERIC_WRITE));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  const OwnedHandle client = open_client(name, GENERIC_READ);
  ASSERT_TRUE(client) << GetLastError();

  DWORD done = 0;
  char byte = 0;
  EXPECT_FALSE(WriteFile(client.get(), "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(ReadFile(server.get(), &byte, 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(NamedPipes, AReadReturnsWhatHasArrivedAndLeavesTheRest) {
  const WideString name = unique_pipe_name("partial");
  const OwnedHandle server = create_instance(name);
  const OwnedHandle client = open_client(name);
  ASSERT_TRUE(server && client) << GetLastError();
  write_text(server.get(), "0123456789");

  char buffer[64] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(client.get(), buffer, 4, &got, nullptr)) << GetLastError();
  EXPECT_EQ(std::string(buffer, got), "0123");
  ASSERT_TRUE(ReadFile(client.get(), buffer, sizeof buffer, &got, nullptr)) << GetLastError();
  EXPECT_EQ(std::string(buffer, got), "456789");
}

struct ClosingCase {
  const char* name;
  bool server_closes;
};

void PrintTo(const ClosingCase& c, std::ostream* out) {
  *out << c.name;
}

class NamedPipeClosing : public ::testing::TestWithParam<ClosingCase> {};

TEST_P(NamedPipeClosing, TheOtherSideReadsWhatIsLeftThenFindsThePipeBroken) {
  const WideString name = unique_pipe_name("closing");
  OwnedHandle server = create_instance(name);
  OwnedHandle client = open_client(name);
  ASSERT_TRUE(server && client) << GetLastError();
  OwnedHandle& closing = GetParam().server_closes ? server : client;
  const OwnedHandle& staying = GetParam().server_closes ? client : server;
  write_text(closing.get(), "last words");
  closing.reset();

  EXPECT_EQ(read_exactly(staying.get(), 10), "last words");
  char byte = 0;
  DWORD done = 0;
  EXPECT_FALSE(ReadFile(staying.get(), &byte, 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
  EXPECT_EQ(done, 0u);
  EXPECT_FALSE(WriteFile(staying.get(), "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NO_DATA);
}

INSTANTIATE_TEST_SUITE_P(Sides, NamedPipeClosing,
                         ::testing::Values(ClosingCase{"ServerCloses", true},
                                           ClosingCase{"ClientCloses", false}),
                         [](const auto& test) { return std::string(test.param.name); });

// A synchronous read waits for the other side; another thread can end it with CancelIoEx, and the pipe
// goes on as before. Either side's read can be cancelled.
struct ReadingSide {
  const char* name;
  bool server_reads;
};

void PrintTo(const ReadingSide& side, std::ostream* out) {
  *out << side.name;
}

class NamedPipeCancelling : public ::testing::TestWithParam<ReadingSide> {};

TEST_P(NamedPipeCancelling, ABlockedReadEndsAbortedAndThePipeStillWorks) {
  QUORV_STAND_IN_ONLY(
      "Wine finds no pending I/O to cancel in a synchronous pipe read, so the read never ends");
  const WideString name = unique_pipe_name("cancel");
  const OwnedHandle server = create_instance(name);
  const OwnedHandle client = open_client(name);
  ASSERT_TRUE(server && client) << GetLastError();
  const OwnedHandle& reading = GetParam().server_reads ? server : client;
  const OwnedHandle& writing = GetParam().server_reads ? client : server;

  EXPECT_FALSE(CancelIoEx(reading.get(), nullptr)) << "no read is pending yet";
  EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);

  BOOL read = TRUE;
  DWORD error = ERROR_SUCCESS;
  std::thread reader([&] {
    char byte = 0;
    DWORD done = 0;
    read = ReadFile(reading.get(), &byte, 1, &done, nullptr);
    error = GetLastError();
  });
  // The read may not have begun when the first cancel comes; a cancel that finds nothing is repeated.
  while (!CancelIoEx(reading.get(), nullptr)) {
    ASSERT_EQ(GetLastError(), ERROR_NOT_FOUND);
    Sleep(1);
  }
  reader.join();
  EXPECT_FALSE(read);
  EXPECT_EQ(error, ERROR_OPERATION_ABORTED);

  write_text(writing.get(), "still here");
  EXPECT_EQ(read_exactly(reading.get(), 10), "still here");
}

INSTANTIATE_TEST_SUITE_P(Sides, NamedPipeCancelling,
                         ::testing::Values(ReadingSide{"ServerReads", true},
                                           ReadingSide{"ClientReads", false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(NamedPipes, AnInstanceServesANewClientAfterDisconnecting) {
  const WideString name = unique_pipe_name("reconnect");
  const OwnedHandle server = create_instance(name);
  ASSERT_TRUE(server) << GetLastError();
  {
    const OwnedHandle first = open_client(name);
    ASSERT_TRUE(first) << GetLastError();
    write_text(first.get(), "first");
    EXPECT_EQ(read_exactly(server.get(), 5), "first");
    ASSERT_TRUE(DisconnectNamedPipe(server.get())) << GetLastError();

    char byte = 0;
    DWORD done = 0;
    EXPECT_FALSE(ReadFile(first.get(), &byte, 1, &done, nullptr));
    EXPECT_FALSE(ReadFile(server.get(), &byte, 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PIPE_NOT_CONNECTED);
  }
  // Disconnected, the instance does not listen until the server connects it again.
  EXPECT_FALSE(open_client(name));
  EXPECT_EQ(GetLastError(), ERROR_PIPE_BUSY);

  const OwnedHandle second = connect_while_serving(server.get(), name);
  ASSERT_TRUE(second) << GetLastError();
  write_text(second.get(), "second");
  EXPECT_EQ(read_exactly(server.get(), 6), "second");
}

TEST(NamedPipes, AChildProcessReadsWhatTheServerWrites) {
  const WideString name = unique_pipe_name("child");
  OwnedHandle server = create_instance(name, PIPE_ACCESS_OUTBOUND);
  ASSERT_TRUE(server) << GetLastError();
  PipePair output = make_pipe(PipeInheritance::WriteEnd);
  STARTUPINFOW startup = startup_with_standard_handles(nullptr, output.write.get(), nullptr);
  PROCESS_INFORMATION process;
  ASSERT_TRUE(start_process(nullptr, child_command(TEXT("pipe-read ") + name), TRUE, &startup, process))
      << GetLastError();
  output.write.reset();

  ASSERT_TRUE(connect_succeeded(server.get())) << GetLastError();
  write_text(server.get(), "across ");
  write_text(server.get(), "processes");
  ASSERT_TRUE(CloseHandle(server.release())) << GetLastError();

  EXPECT_EQ(read_pipe_to_end(output.read.get()), "across processes");
  EXPECT_EQ(wait_for_exit(process), ERROR_SUCCESS);
}

}  // namespace
}  // namespace winsim::testing
