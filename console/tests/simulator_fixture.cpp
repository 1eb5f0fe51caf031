/*
 * Runs the console window against an instrument simulator that works on its own thread behind a
 * port, and lets tests wait for the outcome without sleeping through time-outs. Connect starts the
 * simulator, then the window, hooks byte counters into the window's line and connects through the
 * form's own controls. LineIdle compares those counters with the simulator's, and Await uses the
 * answer to choose between waiting in real time and advancing virtual time.
 */
#include "console/tests/simulator_fixture.h"

#include <cstdlib>
#include <iostream>

#include "core/testing/time_factor.h"

namespace console::test {

using namespace std::chrono_literals;

void SimulatorWindowTest::SetUp() {
  fake_serial_ = false;
  WindowTest::SetUp();
}

// The form may be null when a test ends before Start. Assigning an empty jthread requests a stop
// and joins, so the simulator loop has ended before the base class tears down.
void SimulatorWindowTest::TearDown() {
  if (form_) form_->Comm().ClosePort();
  runner_ = {};
  WindowTest::TearDown();
}

// The order matters: the port path exists only once the simulator is there, and WatchLine wraps
// handlers of a form that Start must have made. The same baud goes to the instrument and into the
// form, and the last check maps the form's index back to it.
void SimulatorWindowTest::Connect(const std::vector<sim::HistoryRecord>& history,
                                  std::unique_ptr<ReportOperations> reports, int baud) {
  sim::Instrument inst;
  inst.set_baud(baud);
  for (const sim::HistoryRecord& r : history) inst.add_history(r);
  for (const sim::AlarmRecord& r : sim::generate_alarms({2024, 5, 1, 8, 0, 0}, 16)) inst.add_alarm(r);
  StartSimulator(std::move(inst));
  ports_.set_ports({sim_->port_path()});
  Start();
  WatchLine();
  form_->SetReports(std::move(reports));
  form_->N1->Click();
  form_->ComboBox7->SetText(std::to_string(baud));
  form_->LabeledEdit14->SetText("1");
  Click(*form_->BitBtn2);
  ASSERT_TRUE(PumpUntil([&] { return form_->Status(kCommPanel) == "正常"; })) << form_->Status(kCommPanel);
  ASSERT_EQ(BaudOfIndex(form_->State().BaudIndex), baud);
}

void SimulatorWindowTest::StartSimulator(sim::Instrument instrument, const std::string& link) {
  sim_ = std::make_unique<sim::Simulator>(std::move(instrument));
  if (!link.empty()) sim_->port().create_link(link);
  if (std::getenv("THC_SIM_TRACE")) sim_->set_trace(&std::cerr);
  // The thread holds a plain pointer to the simulator, so runner_ must be stopped before sim_ is
  // reset or replaced.
  runner_ = std::jthread([s = sim_.get()](std::stop_token stop) { s->run(stop, 5ms); });
}

void SimulatorWindowTest::WatchLine() {
  // The capture copies the current writer before the assignment replaces it. Call this once per
  // form, since a second wrapper would count each byte twice. Only frames the writer took are
  // counted.
  form_->Writer() = [this, send = form_->Writer()](std::span<const std::uint8_t> bytes) {
    const bool queued = send(bytes);
    if (queued) console_sent_ += bytes.size();
    return queued;
  };
  form_->Comm().OnReceiveData = [this, receive = form_->Comm().OnReceiveData](serial::TComm* s, const void* b,
                                                                              std::uint16_t n) {
    // Counted before the handler runs, so a LineIdle call made from within it already includes
    // these bytes.
    console_received_ += n;
    receive(s, b, n);
  };
}

bool SimulatorWindowTest::LineIdle() {
  // The simulator answers a frame under the same lock as it reads it, so its counts never show a
  // frame read but not yet answered.
  const sim::SimulatorStats st = sim_->stats();
  // After an 8-byte request the line is busy until the simulator has read all 8 and the console
  // has received whatever was sent back. A request left unanswered also ends up idle, which lets
  // Await move on to the time-out.
  return st.bytes_in == console_sent_ && st.bytes_out == console_received_;
}

// Only rounds that find the line idle use up idle_steps, so a long transfer is bounded by the
// deadline alone.
bool SimulatorWindowTest::Await(const std::function<bool()>& done, int idle_steps) {
  core::testing::Deadline deadline(300s);
  for (int idle = 0; idle < idle_steps && !deadline.Passed();) {
    // Real time only while something is on its way: once the line is idle the console waits on its
    // own timers, which virtual time serves at once.
    bool finished = false;
    // The pump stops for either reason, so finished records whether it was done() that held.
    PumpUntil([&] { return (finished = done()) || LineIdle(); }, 20ms);
    if (finished) return true;
    if (!LineIdle()) continue;
    ++idle;
    Pass(1000);
  }
  // The last Pass may have completed the work, so the condition gets one more look.
  return done();
}

std::vector<sim::HistoryRecord> SimulatorWindowTest::SimHistory() {
  return Sim(
      [](sim::Instrument& i) { return std::vector<sim::HistoryRecord>(i.history().begin(), i.history().end()); });
}

std::vector<std::string> SimulatorWindowTest::Lines(pc::TListBox* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->Count(); ++i) out.push_back(list->Items().Get(i));
  return out;
}

HistoryRecord SimulatorWindowTest::Console(const sim::HistoryRecord& r) {
  return HistoryRecord{r.temperature,
                       r.humidity,
                       static_cast<std::uint8_t>(r.time.year - 2000),
                       static_cast<std::uint8_t>(r.time.month),
                       static_cast<std::uint8_t>(r.time.day),
                       static_cast<std::uint8_t>(r.time.hour),
                       static_cast<std::uint8_t>(r.time.minute),
                       static_cast<std::uint8_t>(r.time.second)};
}

}  // namespace console::test
