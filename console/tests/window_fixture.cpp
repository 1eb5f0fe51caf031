/*
 * Gives each window test a process-wide environment of its own and drives the main window in it.
 * SetUp swaps in the virtual clock, the service doubles, the dialog script and a temporary working
 * folder; Start then builds the form, and TearDown undoes it all after checking the script. Input
 * is injected into the window system and takes effect when Pump runs the message loop. The
 * fake-line half connects through the form's own button and reads what the console wrote from
 * port_, which stays null until StartConnected.
 */
#include "console/tests/window_fixture.h"

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "console/crc16.h"
#include "console/tests/recording_reports.h"
#include "core/testing/time_factor.h"
#include "platform/components/controls.h"
#include "platform/win/controls.h"
#include "platform/win/display.h"
#include "platform/win/win.h"
#include "skin/skin_manager.h"

namespace console::test {

void WindowTest::SetUp() {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  platform::win::reset_window_system();
  platform::win::InitControls();
  clock_.set_wall(FixedWallTime());
  scoped_clock_ = std::make_unique<core::ScopedClock>(clock_);
  platform::os::Services doubles;
  // fake_serial_ is read just here, so a derived fixture must clear it before this SetUp runs.
  if (fake_serial_) doubles.serial = &opener_;
  doubles.ports = &ports_;
  doubles.shell = &shell_;
  services_ = std::make_unique<platform::os::ScopedServices>(doubles);
  dialogs_ = std::make_unique<pc::DialogScript>();
  old_dir_ = std::filesystem::current_path().string();
  // mkdtemp overwrites the X characters in place, so this must be a writable array, not a pointer
  // to a literal.
  char tmpl[] = "/tmp/thc_console_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  work_dir_ = tmpl;
  std::filesystem::current_path(work_dir_);
}

void WindowTest::TearDown() {
  for (const auto& u : dialogs_->unexpected()) ADD_FAILURE() << "unexpected dialog: " << u;
  EXPECT_EQ(dialogs_->pending(), 0u) << "dialogs expected but never shown";
  pc::ResetApplication();
  // The application created the form, so the pointer dangles once the application is reset.
  form_ = nullptr;
  dialogs_.reset();
  // The skin manager's hook lives in the window system: both go, as at the program's exit, so the
  // next test's window is skinned by a fresh manager with a live hook.
  skin::DestroySkinManager();
  platform::win::reset_window_system();
  services_.reset();
  scoped_clock_.reset();
  // Leave the folder before it is deleted, or the process would be left with a working directory
  // that no longer exists.
  std::filesystem::current_path(old_dir_);
  // With an error code, a failed removal does not throw out of TearDown.
  std::error_code ec;
  std::filesystem::remove_all(work_dir_, ec);
}

void WindowTest::Start() {
  form_ = pc::Application().CreateForm<Tform1>([](Tform1& f) { f.Build(); });
  form_->Show();
  Pump();
  // Every window test runs with the skin on, as the program does.
  skin::TSkinManage* manager = skin::SkinManager();
  EXPECT_TRUE(manager && manager->FindForm(form_->Handle())) << "the main window is not skinned";
}

void WindowTest::Pump() { pc::Application().ProcessMessages(); }

void WindowTest::Pass(int ms) {
  clock_.advance(std::chrono::milliseconds(ms));
  Pump();
}

void WindowTest::Click(pc::TWinControl& c) {
  ASSERT_TRUE(c.Showing()) << c.Name() << " is not on screen";
  platform::gdi::RECT r;
  platform::win::GetWindowRect(c.Handle(), &r);
  // The centre in screen coordinates: left 100 and right 180 give x = 140.
  platform::gdi::POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  platform::win::inject_mouse_move(p);
  platform::win::inject_mouse_button(p, platform::win::MouseButton::kLeft, true);
  platform::win::inject_mouse_button(p, platform::win::MouseButton::kLeft, false);
  Pump();
}

bool WindowTest::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  // The bound is a quiet machine's: a busy one gets longer, also while it waits.
  core::testing::Deadline deadline(bound);
  for (;;) {
    Pump();
    // Tested before the deadline, so a condition met by the last pump still counts, and even a
    // zero bound gets one try.
    if (done()) return true;
    if (deadline.Passed()) return false;
    // A real pause: waiting through the window system would let virtual time pass and fire timers.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

Bytes WithCrc(Bytes b) {
  const std::uint16_t crc = Crc16Modbus(b.data(), b.size());
  // A CRC of 0x1234 is appended as 0x12, 0x34.
  b.push_back(static_cast<std::uint8_t>(crc >> 8));
  b.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  return b;
}

void FakeLineWindowTest::StartConnected(const char* address, std::vector<std::string>* reports) {
  port_ = &opener_.add_port("fake0");
  ports_.set_ports({"fake0"});
  Start();
  if (reports) form_->SetReports(std::make_unique<RecordingReports>(reports));
  form_->N1->Click();
  if (address) form_->LabeledEdit14->SetText(address);
  Click(*form_->BitBtn2);
  // A fatal assertion returns from this helper alone; the calling test runs on unless it checks
  // for the failure.
  ASSERT_TRUE(form_->State().Connected);
  TakeProbe();
}

// Six frame bytes plus two of CRC make the eight awaited: function 0x03 reads one register at
// 0x00C8.
void FakeLineWindowTest::TakeProbe() { ASSERT_EQ(Output(8), WithCrc({0xFF, 0x03, 0x00, 0xC8, 0x00, 0x01})); }

void FakeLineWindowTest::Feed(const Bytes& block) {
  // Calls the receive handler directly, bypassing the fake port; the length is 16 bits, so a block
  // may hold at most 65535 bytes.
  form_->Comm1ReceiveData(&form_->Comm(), block.data(), static_cast<std::uint16_t>(block.size()));
}

void FakeLineWindowTest::StartTenRecordReading(int page, pc::TCheckBox* report) {
  if (page >= 0) {
    form_->PageControl1->SetActivePageIndex(page);
    form_->PageControl1Change(form_->PageControl1);
  }
  form_->CheckBox3->SetChecked(true);
  report->SetEnabled(true);
  report->SetChecked(true);
  // Set before the click, which starts the reading.
  form_->State().RecordsToRead = 10;
  form_->State().ExtendedCounters = false;
  form_->BitBtn19->SetEnabled(true);
  form_->BitBtn19->Click();
  // Discards the first request, so the next Output call begins with whatever follows it.
  Output(8);
  ASSERT_TRUE(form_->State().ContinuousRead);
}

Bytes FakeLineWindowTest::Output(std::size_t n) {
  return port_->wait_output(n, core::testing::Scaled(std::chrono::milliseconds(5000)));
}

}  // namespace console::test
