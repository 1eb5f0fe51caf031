/*
 * Supplies the non-visual components a form table can create by class name, and the skin stream.
 * Each component publishes named properties whose accessors work directly on its own members, so a
 * value set by the form is at once what the getters return. Registration ties each class name to a
 * factory, and has to come before a form that uses these names is created.
 */
#include "console/form_components.h"

#include <algorithm>
#include <mutex>

#include "core/byte_io.h"
#include "platform/components/comctrls.h"
#include "platform/components/form_table.h"
#include "skin/skin_data.h"

namespace console {

using platform::components::TComponent;

CommComponent::CommComponent(TComponent* owner)
    : TComponent(owner), comm_(std::make_unique<serial::TCommNotifyWindow>(), owner) {
  // The lambdas below capture c by reference. It names the member comm_, not a local object, so
  // they stay valid after the constructor returns, for as long as this component lives.
  auto& c = comm_;
  // Publishes one boolean through a getter and setter pair of TComm. The member pointers are
  // captured by value because the parameters are gone once the helper returns, while the accessors
  // are called later.
  auto flag = [this](const char* name, bool (serial::TComm::*get)() const, void (serial::TComm::*set)(bool)) {
    PublishBool(
        name, [this, get] { return (comm_.*get)(); }, [this, set](bool v) { (comm_.*set)(v); });
  };
  // clang-format off
  PublishString("CommName", [&c] { return c.GetCommName(); }, [&c](std::string v) { c.SetCommName(v); });
  // Published integers are 64 bits wide and are narrowed to the setter's type without a range
  // check, here to 32 bits.
  PublishInt("BaudRate", [&c] { return c.GetBaudRate(); }, [&c](std::int64_t v) { c.SetBaudRate(static_cast<std::uint32_t>(v)); });
  flag("ParityCheck", &serial::TComm::GetParityCheck, &serial::TComm::SetParityCheck);
  flag("Outx_CtsFlow", &serial::TComm::GetOutx_CtsFlow, &serial::TComm::SetOutx_CtsFlow);
  flag("Outx_DsrFlow", &serial::TComm::GetOutx_DsrFlow, &serial::TComm::SetOutx_DsrFlow);
  // For each PublishEnum here, a name's position in the list is the number cast to the enum:
  // DtrDisable is 1. The names must therefore follow the order of the enumerators' values.
  PublishEnum("DtrControl", {"DtrEnable", "DtrDisable", "DtrHandshake"}, [&c] { return static_cast<int>(c.GetDtrControl()); },
              [&c](int v) { c.SetDtrControl(static_cast<serial::TDtrControl>(v)); });
  flag("DsrSensitivity", &serial::TComm::GetDsrSensitivity, &serial::TComm::SetDsrSensitivity);
  flag("TxContinueOnXoff", &serial::TComm::GetTxContinueOnXoff, &serial::TComm::SetTxContinueOnXoff);
  flag("Outx_XonXoffFlow", &serial::TComm::GetOutx_XonXoffFlow, &serial::TComm::SetOutx_XonXoffFlow);
  flag("Inx_XonXoffFlow", &serial::TComm::GetInx_XonXoffFlow, &serial::TComm::SetInx_XonXoffFlow);
  flag("ReplaceWhenParityError", &serial::TComm::GetReplaceWhenParityError, &serial::TComm::SetReplaceWhenParityError);
  flag("IgnoreNullChar", &serial::TComm::GetIgnoreNullChar, &serial::TComm::SetIgnoreNullChar);
  PublishEnum("RtsControl", {"RtsEnable", "RtsDisable", "RtsHandshake", "RtsTransmissionAvailable"},
              [&c] { return static_cast<int>(c.GetRtsControl()); },
              [&c](int v) { c.SetRtsControl(static_cast<serial::TRtsControl>(v)); });
  // Both limits are cut to 16 bits, so 65537 would arrive as 1.
  PublishInt("XonLimit", [&c] { return c.GetXonLimit(); }, [&c](std::int64_t v) { c.SetXonLimit(static_cast<std::uint16_t>(v)); });
  PublishInt("XoffLimit", [&c] { return c.GetXoffLimit(); }, [&c](std::int64_t v) { c.SetXoffLimit(static_cast<std::uint16_t>(v)); });
  PublishEnum("ByteSize", {"_5", "_6", "_7", "_8"}, [&c] { return static_cast<int>(c.GetByteSize()); },
              [&c](int v) { c.SetByteSize(static_cast<serial::TByteSize>(v)); });
  PublishEnum("Parity", {"None", "Odd", "Even", "Mark", "Space"}, [&c] { return static_cast<int>(c.GetParity()); },
              [&c](int v) { c.SetParity(static_cast<serial::TParity>(v)); });
  PublishEnum("StopBits", {"_1", "_1_5", "_2"}, [&c] { return static_cast<int>(c.GetStopBits()); },
              [&c](int v) { c.SetStopBits(static_cast<serial::TStopBits>(v)); });
  // Going through unsigned char publishes the character as 0 to 255. Where char is signed, a byte
  // of 0xFF would otherwise read as -1 instead of 255.
  PublishInt("XonChar", [&c] { return static_cast<unsigned char>(c.GetXonChar()); }, [&c](std::int64_t v) { c.SetXonChar(static_cast<char>(v)); });
  PublishInt("XoffChar", [&c] { return static_cast<unsigned char>(c.GetXoffChar()); }, [&c](std::int64_t v) { c.SetXoffChar(static_cast<char>(v)); });
  PublishInt("ReplacedChar", [&c] { return static_cast<unsigned char>(c.GetReplacedChar()); },
             [&c](std::int64_t v) { c.SetReplacedChar(static_cast<char>(v)); });
  PublishInt("ReadIntervalTimeout", [&c] { return c.GetReadIntervalTimeout(); },
             [&c](std::int64_t v) { c.SetReadIntervalTimeout(static_cast<std::uint32_t>(v)); });
  PublishInt("ReadTotalTimeoutMultiplier", [&c] { return c.GetReadTotalTimeoutMultiplier(); },
             [&c](std::int64_t v) { c.SetReadTotalTimeoutMultiplier(static_cast<std::uint32_t>(v)); });
  PublishInt("ReadTotalTimeoutConstant", [&c] { return c.GetReadTotalTimeoutConstant(); },
             [&c](std::int64_t v) { c.SetReadTotalTimeoutConstant(static_cast<std::uint32_t>(v)); });
  PublishInt("WriteTotalTimeoutMultiplier", [&c] { return c.GetWriteTotalTimeoutMultiplier(); },
             [&c](std::int64_t v) { c.SetWriteTotalTimeoutMultiplier(static_cast<std::uint32_t>(v)); });
  PublishInt("WriteTotalTimeoutConstant", [&c] { return c.GetWriteTotalTimeoutConstant(); },
             [&c](std::int64_t v) { c.SetWriteTotalTimeoutConstant(static_cast<std::uint32_t>(v)); });
  // clang-format on
}

HeldSettingsComponent::HeldSettingsComponent(TComponent* owner, std::string class_name,
                                             std::vector<std::string> property_names)
    : TComponent(owner), class_name_(std::move(class_name)) {
  values_.reserve(property_names.size());
  // All entries are in place before the first one is published, so values_ no longer grows once
  // accessors exist for it.
  for (auto& n : property_names) values_.emplace_back(n, std::string());
  for (std::size_t i = 0; i < values_.size(); ++i) {
    // The accessors capture the index and look the entry up on each call, so entries must not be
    // removed or reordered later. Setting() and Settings() see whatever the setter stored.
    PublishString(
        values_[i].first, [this, i] { return values_[i].second; },
        [this, i](std::string v) { values_[i].second = std::move(v); });
  }
}

std::string HeldSettingsComponent::Setting(std::string_view name) const {
  // A linear search in which the first match wins. An unknown name and a setting that was never
  // set both give an empty string, so the caller can't tell them apart; Settings() shows which
  // names exist.
  for (const auto& [n, v] : values_)
    if (n == name) return v;
  return {};
}

std::span<const std::uint8_t> ConsoleSkinStream() {
  // Built on the first call and kept until the program ends, so the returned span stays valid
  // between calls. The language makes this initialisation safe for concurrent first calls.
  static const std::vector<std::uint8_t> stream = [] {
    const std::span<const std::uint8_t> package = ConsoleSkinPackage();
    std::vector<std::uint8_t> s(4 + package.size());
    // The count covers the package alone, not its own four bytes. A package of 300 bytes gives 2C
    // 01 00 00 followed by the data, 304 bytes in all.
    core::store_le32(s.data(), static_cast<std::uint32_t>(package.size()));
    std::copy(package.begin(), package.end(), s.begin() + 4);
    return s;
  }();
  return stream;
}

void RegisterConsoleComponentClasses() {
  static std::once_flag once;
  // Later calls return without registering again. If a registration throws, the flag stays unset
  // and the next call runs the whole block once more.
  std::call_once(once, [] {
    using platform::components::RegisterComponentClass;
    RegisterComponentClass("TComm", [](TComponent* o) { return new CommComponent(o); });
    RegisterComponentClass("TSkinData", [](TComponent* o) { return new skin::TSkinData(o); });
    // The class name is given twice, as the registration key and as what ClassName() reports, and
    // the two must match. The same holds for TPDFDocument below.
    RegisterComponentClass("TXLSSpreadsheet5", [](TComponent* o) {
      return new HeldSettingsComponent(o, "TXLSSpreadsheet5",
                                       {"ComponentVersion", "Version", "DirectRead", "DirectWrite"});
    });
    // Names with a dot, such as DocumentInfo.Author, are single flat keys here: no nested object
    // is created, and Setting() needs the full dotted name.
    RegisterComponentClass("TPDFDocument", [](TComponent* o) {
      // clang-format off
      return new HeldSettingsComponent(
          o, "TPDFDocument",
          {"AutoLaunch", "Compression", "DocumentInfo.Author", "DocumentInfo.Creator", "DocumentInfo.Keywords",
           "DocumentInfo.Subject", "DocumentInfo.Title", "PageLayout", "PageMode", "ProtectionEnabled",
           "ProtectionOptions", "JPEGQuality", "Resolution", "ViewerPreferences", "AutoCreateURL", "OnePass",
           "Version", "EMFImageAsJpeg", "ProtectionKeyLength", "EmulateStandardFont", "ReDrawEMFFile"});
      // clang-format on
    });
  });
}

}  // namespace console
