// Every I/O control's answer byte for byte, the start-up the class driver sees, and the answer errors.

#include <string>
#include <vector>

#include "mouse_fixture.h"

namespace mouse_test {
namespace {

using winsim::umdf::HidClassDriver;

// The 9-byte HID descriptor. Its length matches the 9-byte buffer of the HidDescriptor case and
// the first start-up request.
const std::vector<UCHAR> kHidDescriptor = {0x09, 0x21, 0x00, 0x01, 0x00, 0x01, 0x22, 0x36, 0x00};

// The 54-byte report descriptor. It is compared whole against both the direct answer and what the
// class driver keeps after start-up.
const std::vector<UCHAR> kReportDescriptor = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x09,
    0x19, 0x01, 0x29, 0x05, 0x15, 0x00, 0x25, 0x01, 0x95, 0x05, 0x75, 0x01, 0x81, 0x02,
    0x95, 0x01, 0x75, 0x03, 0x81, 0x03, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x09, 0x38,
    0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x03, 0x81, 0x06, 0xC0, 0xC0};

// The 32-byte attributes answer. Its size matches the buffer of the Attributes case and the
// start-up request.
const std::vector<UCHAR> kAttributes = {0x20, 0x00, 0x00, 0x00, 0x09, 0x12, 0x56, 0x52, 0x01, 0x00, 0,
                                        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                        0,    0,    0,    0,    0,    0,    0,    0,    0,    0};

// The same 5-byte input report is expected for every report ID tried below, and for an input with
// no ID at all.
const std::vector<UCHAR> kIdleReport = {0x01, 0x00, 0x00, 0x00, 0x00};

// Builds the UTF-16 bytes of a string answer followed by its two-byte terminator. For example, a
// 5-character string gives 10 + 2 = 12 bytes, which is the Manufacturer case's buffer size.
std::vector<UCHAR> Terminated(std::u16string_view text) {
  std::vector<UCHAR> bytes = Utf16Bytes(text);
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// One I/O control call and what must come back. output_length is the buffer size offered to the
// driver. status and answer are what the driver must return.
struct AnswerCase {
  const char* name;
  ULONG code;
  std::vector<UCHAR> input;
  size_t output_length;
  NTSTATUS status;
  std::vector<UCHAR> answer;  // what the output starts with; the rest stays unwritten
};

// The whole output buffer as it must come back: the answer, then bytes the driver did not touch.
std::vector<UCHAR> ExpectedOutput(const AnswerCase& c) {
  // Padding the answer with kUnwritten up to the buffer size lets the comparison catch bytes
  // written past the answer as well as a wrong answer. Failure cases have an empty answer, so
  // their whole buffer must stay unwritten.
  std::vector<UCHAR> output = c.answer;
  output.resize(c.output_length, HidClassDriver::kUnwritten);
  return output;
}

// Buffer sizes are exact: the 19-character product needs 19 × 2 + 2 = 40 bytes, so
// ProductIntoShortBuffer at 38 has no room for the terminator and fails with nothing written. The
// string cases show that the language half of the input is ignored and bytes past the first four
// are ignored. Two-byte and empty inputs get STATUS_INVALID_BUFFER_SIZE, and IDs 0 and 17 are
// invalid parameters. Controls that have no answer write nothing, even into an 8- or 16-byte
// buffer.
const AnswerCase kAnswerCases[] = {
    {"HidDescriptor", IOCTL_HID_GET_DEVICE_DESCRIPTOR, {}, 9, STATUS_SUCCESS, kHidDescriptor},
    {"HidDescriptorIntoLargerBuffer",
     IOCTL_HID_GET_DEVICE_DESCRIPTOR,
     {},
     64,
     STATUS_SUCCESS,
     kHidDescriptor},
    {"ReportDescriptor", IOCTL_HID_GET_REPORT_DESCRIPTOR, {}, 54, STATUS_SUCCESS, kReportDescriptor},
    {"Attributes", IOCTL_HID_GET_DEVICE_ATTRIBUTES, {}, 32, STATUS_SUCCESS, kAttributes},
    {"Manufacturer", IOCTL_HID_GET_STRING, StringRequest(14), 12, STATUS_SUCCESS, Terminated(u"Quorv")},
    {"Product", IOCTL_HID_GET_STRING, StringRequest(15), 40, STATUS_SUCCESS,
     Terminated(u"Quorv Virtual Mouse")},
    {"SerialNumber", IOCTL_HID_GET_STRING, StringRequest(16), 50, STATUS_SUCCESS,
     Terminated(u"Quorv-virtual-mouse-0001")},
    {"ProductInAnyLanguage", IOCTL_HID_GET_STRING, StringRequest(15, 0x0407), 256, STATUS_SUCCESS,
     Terminated(u"Quorv Virtual Mouse")},
    {"StringWithLongerInput",
     IOCTL_HID_GET_STRING,
     {16, 0, 0, 0, 0xAA, 0xBB},
     50,
     STATUS_SUCCESS,
     Terminated(u"Quorv-virtual-mouse-0001")},
    {"ProductIntoShortBuffer", IOCTL_HID_GET_STRING, StringRequest(15), 38, STATUS_INVALID_BUFFER_SIZE, {}},
    {"StringWithTwoByteInput", IOCTL_HID_GET_STRING, {15, 0}, 256, STATUS_INVALID_BUFFER_SIZE, {}},
    {"StringWithoutInput", IOCTL_HID_GET_STRING, {}, 256, STATUS_INVALID_BUFFER_SIZE, {}},
    {"UnknownStringId", IOCTL_HID_GET_STRING, StringRequest(17), 256, STATUS_INVALID_PARAMETER, {}},
    {"StringIdZero", IOCTL_HID_GET_STRING, StringRequest(0), 256, STATUS_INVALID_PARAMETER, {}},
    {"InputReportId1", IOCTL_UMDF_HID_GET_INPUT_REPORT, {1}, 5, STATUS_SUCCESS, kIdleReport},
    {"InputReportId0", IOCTL_UMDF_HID_GET_INPUT_REPORT, {0}, 5, STATUS_SUCCESS, kIdleReport},
    {"InputReportId7", IOCTL_UMDF_HID_GET_INPUT_REPORT, {7}, 16, STATUS_SUCCESS, kIdleReport},
    {"InputReportId255", IOCTL_UMDF_HID_GET_INPUT_REPORT, {0xFF}, 5, STATUS_SUCCESS, kIdleReport},
    {"InputReportWithoutId", IOCTL_UMDF_HID_GET_INPUT_REPORT, {}, 5, STATUS_SUCCESS, kIdleReport},
    {"Activate", IOCTL_HID_ACTIVATE_DEVICE, {}, 0, STATUS_SUCCESS, {}},
    {"Deactivate", IOCTL_HID_DEACTIVATE_DEVICE, {}, 8, STATUS_SUCCESS, {}},
    {"IdleNotification", IOCTL_HID_SEND_IDLE_NOTIFICATION_REQUEST, {1, 2, 3, 4}, 0, STATUS_SUCCESS, {}},
    {"WriteReport", IOCTL_HID_WRITE_REPORT, {1, 0, 0, 0, 0}, 0, STATUS_NOT_IMPLEMENTED, {}},
    {"GetFeature", IOCTL_UMDF_HID_GET_FEATURE, {1}, 16, STATUS_NOT_IMPLEMENTED, {}},
    {"SetOutputReport", IOCTL_UMDF_HID_SET_OUTPUT_REPORT, {1, 0}, 0, STATUS_NOT_IMPLEMENTED, {}},
    {"CodeZero", 0, {}, 16, STATUS_NOT_IMPLEMENTED, {}},
    {"AllBitsSet", 0xFFFFFFFF, {}, 16, STATUS_NOT_IMPLEMENTED, {}},
};

// Runs the same test body once for each entry of kAnswerCases, each time on a fresh class driver
// created by MouseTest's SetUp.
class HidAnswerTest : public MouseTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(HidAnswerTest, AnswersByteForByte) {
  StartMouse();
  const AnswerCase& c = GetParam();
  const auto result = Call(c.code, c.input, c.output_length);
  EXPECT_EQ(result.status, c.status);
  // The reported byte count must equal the answer's size, so every failing case must report zero
  // bytes.
  EXPECT_EQ(result.information, c.answer.size());
  EXPECT_EQ(result.output, ExpectedOutput(c));
}

// Names each instance after its case, so a failure reads like
// EveryControl/HidAnswerTest.AnswersByteForByte/ProductIntoShortBuffer.
INSTANTIATE_TEST_SUITE_P(EveryControl, HidAnswerTest, testing::ValuesIn(kAnswerCases),
                         [](const auto& param) { return std::string(param.param.name); });

// Start-up alone, without any direct call, must leave the class driver holding the same
// descriptors, attributes and strings that the direct calls return.
TEST_F(MouseTest, ClassDriverStartUpLearnsTheMouse) {
  StartMouse();
  EXPECT_EQ(class_driver_->HidDescriptor(), kHidDescriptor);
  EXPECT_EQ(class_driver_->ReportDescriptor(), kReportDescriptor);
  EXPECT_EQ(class_driver_->Attributes(), kAttributes);
  EXPECT_EQ(class_driver_->String(HID_STRING_ID_IMANUFACTURER), u"Quorv");
  EXPECT_EQ(class_driver_->String(HID_STRING_ID_IPRODUCT), u"Quorv Virtual Mouse");
  EXPECT_EQ(class_driver_->String(HID_STRING_ID_ISERIALNUMBER), u"Quorv-virtual-mouse-0001");
  // The exact start-up requests, in order. Their sizes equal the answer sizes in kAnswerCases, and
  // activation comes last, after all three strings.
  const std::vector<winsim::umdf::HidRequestRecord> start_up = {
      {IOCTL_HID_GET_DEVICE_DESCRIPTOR, STATUS_SUCCESS, 9},
      {IOCTL_HID_GET_REPORT_DESCRIPTOR, STATUS_SUCCESS, 54},
      {IOCTL_HID_GET_DEVICE_ATTRIBUTES, STATUS_SUCCESS, 32},
      {IOCTL_HID_GET_STRING, STATUS_SUCCESS, 12},
      {IOCTL_HID_GET_STRING, STATUS_SUCCESS, 40},
      {IOCTL_HID_GET_STRING, STATUS_SUCCESS, 50},
      {IOCTL_HID_ACTIVATE_DEVICE, STATUS_SUCCESS, 0}};
  EXPECT_EQ(class_driver_->Requests(), start_up);
  // The started device must also count as a filter device in the simulated framework.
  EXPECT_TRUE(winsim::umdf::IsFilterDevice(class_driver_->Device()));
}

// The answers come from the device context; an empty one is refused rather than answered with nothing.
TEST_F(MouseTest, EmptyAnswerIsAnInvalidParameter) {
  StartMouse();
  // Reaches into the started device's context, which the driver answers from.
  QUORV_MOUSE_DEVICE_CONTEXT* context = QuorvMouseGetDeviceContext(class_driver_->Device());
  // Zeroing both the HID descriptor's length and the report length it lists empties the two
  // answers at once.
  context->HidDescriptor.bLength = 0;
  context->HidDescriptor.DescriptorList[0].wReportLength = 0;
  for (const ULONG code : {IOCTL_HID_GET_DEVICE_DESCRIPTOR, IOCTL_HID_GET_REPORT_DESCRIPTOR}) {
    // A 64-byte buffer is larger than either answer, so the refusal cannot come from a short
    // buffer.
    const auto result = Call(code, {}, 64);
    EXPECT_EQ(result.status, STATUS_INVALID_PARAMETER) << std::hex << code;
    EXPECT_EQ(result.information, 0u);
    // All 64 bytes must stay kUnwritten, so a refusal writes nothing.
    EXPECT_EQ(result.output, std::vector<UCHAR>(64, HidClassDriver::kUnwritten));
  }
}

}  // namespace
}  // namespace mouse_test
