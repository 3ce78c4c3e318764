/*
 * Opens a HID interface of the Windows bus as a channel for the maker's protocol. open_channel
 * opens the path for overlapped reading and writing. When a layout is asked for, validate fills it
 * from the attributes, the preparsed capabilities and the product string, refusing collections
 * that are not the maker's single-capability protocol collections. A handle that is kept is handed
 * to the bus, which owns it from then on, and the channel is built on that handle, its
 * notification and the input length validate found. Refusals set LastError and log why.
 */
#include "Source/Windows/Win32Device.h"

#include <vector>

#include "Source/ProtocolCollections.h"
#include "Source/Windows/DovodException.h"
#include "Source/Windows/PathText.h"
#include "Source/Windows/Win32Bus.h"
#include "Source/Windows/Win32Channel.h"
#include "dovod/LastError.h"
#include "dovod/MakerValues.h"
#include "dovod/xLog.h"
#include "platform/WideText_win32.h"

namespace dovod {
namespace {

constexpr const char* kTag = "Win32Device";
constexpr const char* kFn = "dovod::Win32Device::open";
constexpr const char* kNotProtocolUsage = "not a vexapp collection usage code";
// HidP_* report failures as negative status values.
bool hidp_failed(NTSTATUS status) { return status < 0; }

// It always answers false, so that a check can return refuse_open(...) directly.
bool refuse_open(ErrorCode code, unsigned long system_error, const char* message, const char* why) {
  set_last_error(code, system_error, message);
  xLog(kTag, LOG_WARNING, kFn, "Win32Device::open exit (false, %s)", why);
  return false;
}

// Frees the preparsed data however the checks end.
class PreparsedData {
 public:
  explicit PreparsedData(IWin32System& system) : system_(system) {}
  // A DovodException from the free is logged rather than thrown, because this runs in a
  // destructor, often while a refusal is already returning.
  ~PreparsedData() {
    if (!data_) return;
    try {
      system_.HidD_FreePreparsedData(data_);
    } catch (const DovodException& e) {
      xLog(kTag, LOG_ERROR, kFn, "HidD_FreePreparsedData: %s", e.what());
    }
  }
  PreparsedData(const PreparsedData&) = delete;
  PreparsedData& operator=(const PreparsedData&) = delete;
  // out() lets HidD_GetPreparsedData write straight into the owned pointer, so the destructor
  // frees whatever the call stored.
  PHIDP_PREPARSED_DATA* out() { return &data_; }
  PHIDP_PREPARSED_DATA get() const { return data_; }

 private:
  IWin32System& system_;
  PHIDP_PREPARSED_DATA data_ = nullptr;
};

}  // namespace

// The base receives `bus` before win32_bus_ moves it, because base classes are initialised before
// members.
Win32Device::Win32Device(std::weak_ptr<Win32Bus> bus, std::shared_ptr<IWin32System> system, std::string path,
                         DEVINST devnode, std::chrono::milliseconds write_limit)
    : HidDevice(kTag, bus, std::move(path), write_limit, 0),
      win32_bus_(std::move(bus)),
      system_(std::move(system)),
      devnode_(devnode) {}

std::shared_ptr<HidChannel> Win32Device::open_channel(HidLayout* layout) {
  // Read and write sharing lets other openers of the same collection keep it open alongside this
  // handle.
  HANDLE handle = system_->CreateFileW(platform::to_wide(device_path()).c_str(), GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    refuse_open(ErrorCode::OpenFailed, GetLastError(), "CreateFile failed", "CreateFile failed");
    return nullptr;
  }
  // Without a layout the handle is kept unchecked; only callers that need the layout filled pay
  // for validation.
  if (layout) {
    bool valid = false;
    try {
      valid = validate(handle, *layout);
    } catch (const DovodException& e) {
      // A thrown check error becomes LastError, and valid stays false, so the handle is closed
      // below.
      e.store_as_last_error();
      xLog(kTag, LOG_WARNING, kFn, "Win32Device::open exit (false, %s)", e.what());
    }
    if (!valid) {
      CloseHandle(handle);
      return nullptr;
    }
  }
  auto bus = win32_bus_.lock();
  // Without the bus nothing could close the handle when the device is removed, so the open is
  // refused.
  if (!bus) {
    CloseHandle(handle);
    refuse_open(ErrorCode::NotAvailable, 0, nullptr, "bus gone");
    return nullptr;
  }
  HDEVNOTIFY notification = bus->registerDeviceNotificationAndTakeOwnershipOfHandle(handle);
  if (!notification) {
    // LastError is saved before the close and set again afterwards, so the registration's code is
    // what the caller sees.
    const LastError error = last_error();
    CloseHandle(handle);
    set_last_error(error.code, error.system_error, error.message);
    xLog(kTag, LOG_WARNING, kFn, "Win32Device::open exit (false, could not register device notification)");
    return nullptr;
  }
  auto channel = std::make_shared<Win32Channel>(win32_bus_, handle, notification, input_length_);
  // The handle is not closed here, because from the registration on the bus owns it.
  if (!channel->ready()) {
    refuse_open(ErrorCode::OpenFailed, GetLastError(), "CreateEvent failed", "CreateEvent failed");
    return nullptr;
  }
  return channel;
}

bool Win32Device::validate(HANDLE handle, HidLayout& layout) {
  if (!read_identity(handle, layout) || !read_capabilities(handle, layout)) return false;
  WCHAR name[126] = {};
  // The size is in bytes, 252 for 126 wide characters; the last character is zeroed so a name that
  // fills the buffer still ends.
  if (system_->HidD_GetProductString(handle, name, sizeof(name))) {
    name[125] = L'\0';
    layout.product_name = platform::to_utf8(name);
  } else {
    xLog(kTag, LOG_WARNING, kFn, "Win32Device::open HidD_GetProductString failed, err=%lu", GetLastError());
  }
  input_length_ = layout.input_length;
  // When the usage's piece bits differ from the product's expected count, the collection's group
  // becomes its parent device instance, which is empty when there is no parent.
  if (layout.piece_bits != layout.expected_pieces) layout.group = parent_instance();
  return true;
}

bool Win32Device::read_identity(HANDLE handle, HidLayout& layout) {
  HIDD_ATTRIBUTES attributes{};
  attributes.Size = sizeof(attributes);
  if (!system_->HidD_GetAttributes(handle, &attributes)) {
    return refuse_open(ErrorCode::AttributesFailed, GetLastError(), nullptr, "HidD_GetAttributes failed");
  }
  layout.vendor_id = attributes.VendorID;
  layout.product_id = attributes.ProductID;
  xLog(kTag, LOG_INFO, kFn, "Win32Device::open vid=0x%04x pid=0x%04x ver=0x%04x", attributes.VendorID,
       attributes.ProductID, attributes.VersionNumber);
  // A Bluetooth LE HID collection reports no ids; its path carries them.
  if (layout.vendor_id == 0 && layout.product_id == 0 &&
      ids_from_path(device_path(), layout.vendor_id, layout.product_id)) {
    xLog(kTag, LOG_INFO, kFn, "vid is %04x and pid is %04x", layout.vendor_id, layout.product_id);
  }
  // The vendor is checked after the path fallback, so an LE collection with no ids in its path
  // stays at 0 and is refused. The product id is stored as the system error to record which
  // product was turned away.
  if (layout.vendor_id != maker::kVendorId) {
    return refuse_open(ErrorCode::NotMakerDevice, layout.product_id, nullptr, "ignoring non corvane device");
  }
  return true;
}

bool Win32Device::read_capabilities(HANDLE handle, HidLayout& layout) {
  PreparsedData preparsed(*system_);
  // Both a failed call and a null pointer count as refusals, so every later HidP call gets real
  // preparsed data.
  if (!system_->HidD_GetPreparsedData(handle, preparsed.out()) || !preparsed.get()) {
    return refuse_open(ErrorCode::DescriptorFailed, GetLastError(), nullptr, "HidD_GetPreparsedData failed");
  }
  HIDP_CAPS caps{};
  if (hidp_failed(system_->HidP_GetCaps(preparsed.get(), &caps))) {
    return refuse_open(ErrorCode::CapabilitiesFailed, GetLastError(), nullptr, "HidP_GetCaps failed");
  }
  xLog(kTag, LOG_INFO, kFn,
       "Win32Device::open inlen=%u outlen=%u usagepage=0x%04x usage=0x%04x inputs=%u outputs=%u links=%u",
       caps.InputReportByteLength, caps.OutputReportByteLength, caps.UsagePage, caps.Usage,
       caps.NumberInputValueCaps + caps.NumberInputButtonCaps, caps.NumberOutputValueCaps + caps.NumberOutputButtonCaps,
       caps.NumberLinkCollectionNodes);
  if (!is_vendor_page(caps.UsagePage)) {
    return refuse_open(ErrorCode::NotVendorUsagePage, 0, nullptr, "not vendor usage page");
  }
  if (caps.UsagePage != 0xFF00) {
    // The usage is logged as its low byte, its high byte and its low byte again; for example,
    // usage 0x0304 logs 4, 3, 4.
    xLog(kTag, LOG_DEBUG, kFn, "Win32Device::open thisusage=%d expected=%d bit=%d", caps.Usage & 0xFF,
         caps.Usage >> 8, caps.Usage & 0xFF);
  }
  if (!is_protocol_usage(caps.UsagePage, caps.Usage)) {
    return refuse_open(ErrorCode::NotProtocolCollection, 0, nullptr, kNotProtocolUsage);
  }
  // The totals must be exactly one input and one output capability; for example, one output value
  // cap plus one output button cap makes 2 and is refused.
  if (caps.NumberOutputValueCaps + caps.NumberOutputButtonCaps != 1 ||
      caps.NumberInputValueCaps + caps.NumberInputButtonCaps != 1) {
    return refuse_open(ErrorCode::NotProtocolCollection, 0, nullptr, "not just a single button or value cap");
  }
  // Input and output reports must share one nonzero length, which becomes the length of every
  // report id below.
  if (caps.InputReportByteLength != caps.OutputReportByteLength || caps.OutputReportByteLength == 0) {
    return refuse_open(ErrorCode::NotProtocolCollection, 0, nullptr, "mismatched input and output report sizes");
  }

  const unsigned length = caps.OutputReportByteLength;
  USHORT values = caps.NumberOutputValueCaps;
  std::vector<HIDP_VALUE_CAPS> value_caps(values);
  // The count goes in as the array size and comes back as the number filled; a zero count skips
  // the call, since the vector is then empty.
  if (values && hidp_failed(system_->HidP_GetValueCaps(HidP_Output, value_caps.data(), &values, preparsed.get()))) {
    return refuse_open(ErrorCode::CapabilitiesFailed, GetLastError(), nullptr, "HidP_GetCaps failed");
  }
  USHORT buttons = caps.NumberOutputButtonCaps;
  std::vector<HIDP_BUTTON_CAPS> button_caps(buttons);
  if (buttons && hidp_failed(system_->HidP_GetButtonCaps(HidP_Output, button_caps.data(), &buttons, preparsed.get()))) {
    return refuse_open(ErrorCode::CapabilitiesFailed, GetLastError(), nullptr, "HidP_GetCaps failed");
  }
  // The system may answer fewer capabilities than it counted; only those it filled are read.
  for (USHORT i = 0; i < values && i < value_caps.size(); ++i) {
    xLog(kTag, LOG_DEBUG, kFn, "Win32Device::open value cap reportid=0x%02x", value_caps[i].ReportID);
    // Every report id found maps to the common length, so repeated ids just write the same value
    // again.
    layout.report_lengths[value_caps[i].ReportID] = length;
  }
  for (USHORT i = 0; i < buttons && i < button_caps.size(); ++i) {
    xLog(kTag, LOG_DEBUG, kFn, "Win32Device::open button cap reportid=0x%02x", button_caps[i].ReportID);
    layout.report_lengths[button_caps[i].ReportID] = length;
  }
  layout.output_length = length;
  layout.input_length = caps.InputReportByteLength;
  // The low byte of the usage gives piece_bits; for example, usage 0x0108 gives 8, which validate
  // compares with the product's expected count.
  layout.piece_bits = caps.Usage & 0xFF;
  layout.expected_pieces = expected_pieces_of(layout.product_id, caps.UsagePage, caps.Usage);
  return true;
}

std::string Win32Device::parent_instance() {
  try {
    // A path whose instance cannot be found gives an empty group, as does any DovodException
    // caught below.
    const std::string instance = system_->setupdi_instance_from_path(device_path());
    if (instance.empty()) return {};
    const std::string parent = system_->setupdi_parent(instance);
    // The parent lookup answers the instance itself when it cannot go up.
    return parent == instance ? std::string() : parent;
  } catch (const DovodException& e) {
    xLog(kTag, LOG_WARNING, kFn, "Win32Device::open no parent instance: %s", e.what());
    return {};
  }
}

}  // namespace dovod
