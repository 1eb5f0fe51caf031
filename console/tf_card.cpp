// The TF-card panel: finding the card among the removable drives, the devices and days it holds,
// exporting a range of days to the reports, and deleting day files.
#include "console/tf_card.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>

#include "console/form_helpers.h"
#include "console/main_form.h"
#include "console/records.h"
#include "core/calendar.h"
#include "core/error.h"
#include "core/strings.h"
#include "platform/components/dialogs.h"
#include "platform/os/drives.h"
#include "platform/os/services.h"
#include "platform/win/win.h"

namespace console {
namespace {

namespace win = platform::win;

// Includes the dot, since it serves both as the listing pattern "*.hhw" and as the tail of a built
// file name.
constexpr const char* kDayFileExtension = ".hhw";
constexpr const char* kPdfTitle = "温湿度历史记录";
constexpr std::int32_t kPdfTitleX = 300;

// Runs whatever handlers are waiting, so state may differ on return. Long jobs therefore lock
// their controls and work on copies, and an export checks Terminated() afterwards.
void ProcessMessages() { pc::Application().ProcessMessages(); }

// The eight digits of a day-file date as year, month and day.
struct DateFields {
  int year, month, day;
};
// Checks nothing itself: the caller must already know that the first eight characters are digits.
// Anything after them is ignored, so a whole file name will do. "20240229" gives 2024, 2 and 29.
DateFields SplitDate(std::string_view date) {
  auto num = [&](std::size_t from, std::size_t n) {
    int v = 0;
    for (std::size_t i = from; i < from + n; ++i) v = v * 10 + (date[i] - '0');
    return v;
  };
  return {num(0, 4), num(4, 2), num(6, 2)};
}
// The month is tested before days_in_month is asked about it. 20230229 fails here because that
// February has 28 days.
bool IsCardDate(const DateFields& f) {
  return f.year >= 2000 && f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= core::days_in_month(f.year, f.month);
}

// The numeric value of a listed date (digits only; anything else counts as 0).
std::int64_t DateNumber(std::string_view date) {
  // Eighteen digits stay below the largest 64-bit signed value, so the sum built below cannot
  // overflow.
  if (date.empty() || date.size() > 18) return 0;
  std::int64_t v = 0;
  for (char c : date) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  return v;
}

// The precision in the format pads with zeros: 2024, 3, 5 reads 2024年03月05日.
std::string PickerDateText(const char* prefix, const core::LocalTime& t) {
  return prefix + core::format("%.4d年%.2d月%.2d日", t.year, t.month, t.day);
}

}  // namespace

// ---- module routines ----

bool IsDigitDayName(std::string_view name) {
  // Looks at the first eight characters only; callers that need an exact length test it
  // themselves.
  if (name.size() < 8) return false;
  return std::all_of(name.begin(), name.begin() + 8, [](char c) { return c >= '0' && c <= '9'; });
}

std::string CopyBeforeSeparator(std::string_view separator, std::string_view s) {
  // Searching for an empty separator would match at position 0 and cut away the whole text, so it
  // is treated as not found.
  const std::size_t at = separator.empty() ? std::string_view::npos : s.find(separator);
  return std::string(at == std::string_view::npos ? s : s.substr(0, at));
}

std::vector<std::string> ListDayFiles(const std::string& folder) {
  std::vector<std::string> dates;
  for (const platform::os::FolderEntry& e : platform::os::list_folder(folder, std::string("*") + kDayFileExtension)) {
    // Twelve characters are eight digits plus the four of the extension. This test also guarantees
    // SplitDate the digits it relies on.
    if (e.is_directory || e.name.size() != 12 || !IsDigitDayName(e.name)) continue;
    // A date the calendar does not have (31 February) would stop every later use of the list.
    if (!IsCardDate(SplitDate(e.name))) continue;
    // Only the date is kept, so "20240305.hhw" and "20240305.HHW" give the same entry twice;
    // SortDayFileNames removes the repeat.
    dates.push_back(CopyBeforeSeparator(".", e.name));
  }
  return dates;
}

int CompareDayFileNames(const std::vector<std::string>& list, int index1, int index2) {
  // An index outside the list, negative ones included, makes at() throw std::out_of_range.
  const std::int64_t a = DateNumber(list.at(static_cast<std::size_t>(index1)));
  const std::int64_t b = DateNumber(list.at(static_cast<std::size_t>(index2)));
  return a < b ? -1 : (a > b ? 1 : 0);
}

void SortDayFileNames(std::vector<std::string>& list) {
  std::sort(list.begin(), list.end(),
            [](const std::string& a, const std::string& b) { return DateNumber(a) < DateNumber(b); });
  // std::unique only drops neighbours that are equal, so it has to follow the sort. Texts that are
  // not numbers all count as 0 and would shrink to a single entry.
  list.erase(std::unique(list.begin(), list.end(),
                         [](const std::string& a, const std::string& b) { return DateNumber(a) == DateNumber(b); }),
             list.end());
}

// Stricter than IsDigitDayName on length, as exactly eight characters are required, but without
// the year-2000 limit of IsCardDate. "20230431" throws because April has 30 days.
core::LocalTime DayFileDate(std::string_view date) {
  if (date.size() != 8 || !IsDigitDayName(date)) throw core::Error("\"" + std::string(date) + "\" is not a valid date");
  const DateFields f = SplitDate(date);
  if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > core::days_in_month(f.year, f.month)) {
    throw core::Error("\"" + std::string(date) + "\" is not a valid date");
  }
  core::LocalTime t;
  t.year = f.year;
  t.month = f.month;
  t.day = f.day;
  t.day_of_week = core::day_of_week(core::days_from_civil(f.year, f.month, f.day));
  return t;
}

double DayFileDateValue(std::string_view date) {
  const core::LocalTime t = DayFileDate(date);
  // Both terms are whole day counts, so the result has no fraction: 19000101 gives 2.
  return static_cast<double>(core::days_from_civil(t.year, t.month, t.day) - core::kDateSerialEpoch);
}

std::string TfDeviceFolder(const std::string& root, int number) {
  const std::string name = "THdb" + std::to_string(number);
  // The name as it stands on the card wins, which matters where the file system tells upper from
  // lower case.
  if (auto found = platform::os::find_entry_icase(root, name)) return *found;
  return (std::filesystem::path(root) / name).string();
}

std::string TfDayFilePath(const std::string& root, int number, std::string_view date) {
  const std::string folder_name = "THdb" + std::to_string(number);
  const std::string file_name = std::string(date) + kDayFileExtension;
  // Folder and file are matched in one go, so either may differ in case from the names built
  // above.
  if (auto found = platform::os::resolve_icase(root, folder_name + "/" + file_name)) return *found;
  return (std::filesystem::path(root) / folder_name / file_name).string();
}

// ---- the window's side ----

ReportHost Tform1::MakeReportHost() {
  ReportHost host;
  // The host points into this window and its callbacks capture `this`, so it must not be used
  // after the window is gone.
  host.state = &state_;
  host.data_folder = std::filesystem::current_path() / kDataFolder;
  host.set_status = [this](int panel, std::string_view text) { SetStatus(panel, text); };
  host.status = [this](int panel) { return Status(panel); };
  // tf_exporting_ is read at each call, not when the host is made, so one host serves both record
  // lists.
  host.scroll_record_list = [this] { ScrollToEnd(tf_exporting_ ? ListBox3 : ListBox2); };
  // Lets waiting messages run, then turns a close during a card export into ReportStopped, which
  // BitBtn30Click catches. With `written` true nothing is thrown: the file exists by then, and the
  // click handler looks at Terminated() itself to name it.
  host.pump = [this](bool written) {
    ProcessMessages();
    if (!written && tf_exporting_ && pc::Application().Terminated()) throw ReportStopped{};
  };
  // The pump is captured by value because `host` is a local about to be returned. Passing false
  // means a close takes effect at the next progress line.
  host.progress_line = [this, pump = host.pump](std::string_view line) {
    ListBox3->Items().Add(line);
    pump(false);
  };
  return host;
}

// The controls locked while an export or delete runs. BeginTfJob disables them; each way out of a
// job has to give back those that apply.
std::vector<pc::TControl*> Tform1::TfBusyControls() {
  return {CheckBox4, CheckBox7, DateTimePicker4, DateTimePicker5, BitBtn28, BitBtn30,  BitBtn31,
          BitBtn48,  BitBtn9,   BitBtn22,        BitBtn11,        BitBtn10, ComboBox19};
}

// Covers only what needs a device with day files. The search button BitBtn28 is not among them, so
// callers switch it on separately.
void Tform1::EnableTfDevice(bool on) {
  Enable({DateTimePicker4, DateTimePicker5, CheckBox4, CheckBox7, BitBtn30, BitBtn31, ComboBox19}, on);
}

// The position in ComboBox19 selects the list in DayFileIndex, while its text gives the instrument
// number. With files for instruments 3 and 12 only, choosing the second entry yields index 1 and
// number 12. The outputs are meant for use only when the result is true.
bool Tform1::SelectedTfDevice(int& index, int& number) {
  index = ComboBox19->ItemIndex();
  if (index < 0 || static_cast<std::size_t>(index) >= state_.DayFileIndex.size()) return false;
  if (state_.DayFileIndex[static_cast<std::size_t>(index)].empty()) return false;
  const std::string text(core::trim(ComboBox19->Text()));
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // At most three digits reach std::stoi, so it can neither fail nor overflow; a value such as 250
  // is then turned down by the range test.
  if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), digit)) return false;
  number = std::stoi(text);
  return number >= kTfFirstDevice && number <= kTfLastDevice;
}

// Packs the instruments that have day files into the front of DayFileIndex and adds their numbers
// to ComboBox19 in step, so entry k of the one belongs to entry k of the other. The caller must
// empty the combo box first, or the two no longer line up. Returns how many were found.
int Tform1::FillDayFileIndex(const std::string& root) {
  auto& lists = state_.DayFileIndex;
  std::size_t k = 0;
  for (int n = kTfFirstDevice; n <= kTfLastDevice && k < lists.size(); ++n) {
    std::vector<std::string> days = ListDayFiles(TfDeviceFolder(root, n));
    SortDayFileNames(days);
    if (days.empty()) continue;
    // k advances only for an instrument with files, which leaves no gaps between the lists.
    lists[k++] = std::move(days);
    ComboBox19->Items().Add(std::to_string(n));
  }
  // Lists of an earlier search do not outlive it.
  for (std::size_t i = k; i < lists.size(); ++i) lists[i].clear();
  return static_cast<int>(k);
}

// Goes through the removable drives and settles on the first that holds day files. Devices, lists
// and date range then come from that drive alone, and TfRoot names it for later exports and
// deletes.
void Tform1::SearchTfCard() {
  auto& s = state_;
  SetStatus(kCommPanel, "正在搜索");
  SetStatus(kCountsPanel, "");
  ComboBox19->Items().Clear();
  for (auto& list : s.DayFileIndex) list.clear();
  bool removable = false;
  int devices = 0;
  for (const std::string& root : platform::os::drive_lister().removable_drives()) {
    s.TfRoot = root;
    SetStatus(kPortPanel, "TF卡插入");
    removable = true;
    devices = FillDayFileIndex(root);
    // A removable drive without day files does not end the search, but `removable` remembers it so
    // that the closing message can tell an empty card from no card.
    if (devices == 0) continue;
    // List 0 belongs to the combo box entry selected just below, so the pickers match the device
    // shown.
    ApplyDayRange(s.DayFileIndex[0]);
    EnableTfDevice(true);
    ComboBox19->SetItemIndex(0);
    std::size_t days = 0;
    for (int k = 0; k < devices; ++k) days += s.DayFileIndex[static_cast<std::size_t>(k)].size();
    Edit7->SetText(core::format("搜索完成,共%d设备%zu天的记录文件!", devices, days));
    SetStatus(kCountsPanel, core::format("%d设备%zu天的记录文件!", devices, days));
    break;
  }
  if (devices == 0) {
    Edit7->SetText(removable ? "搜索完成,未发现记录文件!" : "搜索完成,未发现TF卡!");
    SetStatus(kCountsPanel, removable ? "未发现记录文件!" : "未发现TF卡!");
    Enable({DateTimePicker4, DateTimePicker5}, false);
    // Nothing is selectable any more: export and delete have no device to act on.
    Enable({BitBtn30, BitBtn31}, false);
  }
  SetStatus(kCommPanel, "搜索完成");
}

// Expects the list in ascending order, because its ends become the limits of both pickers and
// their starting values. An empty list leaves the pickers and the stored dates as they were.
void Tform1::ApplyDayRange(const std::vector<std::string>& list) {
  if (list.empty()) return;
  auto& s = state_;
  const core::LocalTime first = DayFileDate(list.front());
  const core::LocalTime last = DayFileDate(list.back());
  s.TfFirstDate = DayFileDateValue(list.front());
  s.TfLastDate = DayFileDateValue(list.back());
  for (pc::TDateTimePicker* p : {DateTimePicker4, DateTimePicker5}) {
    // The widest range first, so that no intermediate range is empty.
    p->SetMinDate(core::LocalTime{1900, 1, 1});
    p->SetMaxDate(core::LocalTime{9999, 12, 31});
    p->SetMinDate(first);
    p->SetMaxDate(last);
  }
  DateTimePicker4->SetDateTime(first);
  DateTimePicker5->SetDateTime(last);
}

// For each picker, finds the last listed day that is not after the picked date; the list must be
// ascending. With days 0301, 0305 and 0309 of one year, picking 0306 to 0309 gives indexes 1 and
// 2. A date before the first day gives 0.
void Tform1::FindDayRange(const std::vector<std::string>& list) {
  auto& s = state_;
  const int start = DayKey(DateTimePicker4->DateTime());
  const int end = DayKey(DateTimePicker5->DateTime());
  s.TfFirstDayIndex = s.TfLastDayIndex = 0;
  for (std::size_t j = 0; j < list.size(); ++j) {
    // DayKey leaves out the time of day, so a picker value at any hour equals the file of the same
    // day.
    const int d = DayKey(DayFileDate(list[j]));
    if (start >= d) s.TfFirstDayIndex = static_cast<std::int32_t>(j);
    if (end >= d) s.TfLastDayIndex = static_cast<std::int32_t>(j);
  }
}

// Unlike FindDayRange, this takes only days that lie within the picked dates, in whichever order
// they were picked. With days 0301, 0305 and 0309, picking 0306 to 0309 gives index 2 for both
// ends, so 0305 is not touched.
void Tform1::FindDeleteRange(const std::vector<std::string>& list) {
  auto& s = state_;
  int from = DayKey(DateTimePicker4->DateTime());
  int to = DayKey(DateTimePicker5->DateTime());
  if (from > to) std::swap(from, to);
  // First day inside the dates, and the last one; an empty range when none lies inside.
  std::int32_t first = static_cast<std::int32_t>(list.size()), last = -1;
  for (std::size_t j = 0; j < list.size(); ++j) {
    const int d = DayKey(DayFileDate(list[j]));
    if (d >= from && d <= to) {
      first = std::min(first, static_cast<std::int32_t>(j));
      last = static_cast<std::int32_t>(j);
    }
  }
  // First 0 with last -1 makes the count last - first + 1 come out as 0, and the delete loop does
  // not run.
  if (last < 0) first = 0;
  s.TfFirstDayIndex = first;
  s.TfLastDayIndex = last;
}

void Tform1::BitBtn28Click(pc::TObject*) { SearchTfCard(); }

void Tform1::ComboBox19Change(pc::TObject*) {
  int index = 0, number = 0;
  // Without a usable device the panel stays exactly as it is.
  if (!SelectedTfDevice(index, number)) return;
  const auto& list = state_.DayFileIndex[static_cast<std::size_t>(index)];
  Enable({DateTimePicker4, DateTimePicker5, CheckBox4, CheckBox7}, true);
  ApplyDayRange(list);
  SetStatus(kCommPanel, "设备" + ComboBox19->Text());
  const std::string text = core::format("有%zu天的记录文件!", list.size());
  Edit7->SetText(text);
  SetStatus(kCountsPanel, text);
  Enable({BitBtn30, BitBtn31}, true);
}

// Only shows the choice. The pickers are read again when a job starts, so no range needs to be
// stored here.
void Tform1::DateTimePicker4Change(pc::TObject*) {
  const std::string text = PickerDateText("导出的起始日期", DateTimePicker4->DateTime());
  SetStatus(kCountsPanel, text);
  Edit7->SetText(text);
}

void Tform1::DateTimePicker5Change(pc::TObject*) {
  const std::string text = PickerDateText("导出的结束日期", DateTimePicker5->DateTime());
  SetStatus(kCountsPanel, text);
  Edit7->SetText(text);
}

// Sends one day file to the chosen reports. Returns false only when the window was closed on the
// way; a cut-off tail is added to `cut` and does not stop the export.
bool Tform1::ExportDayFile(const std::string& path, int number, bool excel, bool pdf, std::vector<std::string>& cut) {
  auto& s = state_;
  // No more than kDayFileReadLimit bytes are taken: at 10 bytes a record, 1024000 bytes make
  // 102400 records.
  const std::vector<std::uint8_t> bytes = platform::os::read_file_prefix(path, kDayFileReadLimit);
  // Whole records only: a cut-off record at the end (a card taken out while the instrument wrote)
  // has no data to show, and is named rather than dropped without a word.
  const std::size_t records = bytes.size() / kHistoryRecordSize;
  if (const std::size_t left = bytes.size() % kHistoryRecordSize)
    cut.push_back(core::format("%s末尾%zu字节不足一条记录,未导出",
                               std::filesystem::path(path).filename().string().c_str(), left));
  for (std::size_t k = 0; k < records; ++k) {
    const HistoryRecord r = DecodeHistoryRecord(&bytes[k * kHistoryRecordSize]);
    // Runs on from one day file to the next, so rows are numbered across the whole export;
    // BitBtn30Click sets it to 0 beforehand.
    ++s.RecordNumber;
    const std::string time = RecordTimeText(r);
    if (excel) {
      reports_->AddReportRow(s.RecordNumber, r.degrees(), r.percent(), time, kTfRowLimit, number);
    }
    if (pdf) reports_->AddPdfRow(s.RecordNumber, r.degrees(), r.percent(), time);
    // With 10-byte records this holds for every hundredth one (k = 99 gives 1000), which keeps the
    // window responsive without pumping messages for each row.
    if ((k + 1) * kHistoryRecordSize % 1000 == 0) {
      ListBox3->Items().Clear();
      ListBox3->Items().Add(core::format("正在导出记录...已导出%d条", s.RecordNumber));
      ProcessMessages();
      // The window was closed meanwhile: the export stops here.
      if (pc::Application().Terminated()) return false;
    }
  }
  return true;
}

// An empty `saved` means no report file was finished. It returns normally, so BitBtn30Click has to
// leave right after the call.
void Tform1::StopTfExport(bool excel, bool pdf, const std::string& saved) {
  // The window was closed during the export: the report begun is dropped (or, closed while its file
  // was written, kept), the user is told what was saved, and the program ends as the close asked.
  tf_exporting_ = false;
  EnableAll(TfBusyControls(), true);
  SetStatus(kCommPanel, "");
  SetStatus(kCountsPanel, "");
  const std::string text =
      saved.empty()
          ? core::format("窗口已关闭，导出已停止，未保存报表文件（已读出%d条记录）。", state_.RecordNumber)
          : core::format("窗口已关闭，导出已停止，报表已保存为%s（共%d条记录）。", saved.c_str(), state_.RecordNumber);
  Edit7->SetText(text);
  // Told first: dropping a report of many records takes a while.
  pc::MessageBox(text, kWindowTitle, win::MB_OK | win::MB_ICONINFORMATION);
  if (saved.empty()) {
    if (excel) reports_->EmptyReportWorkbook();
    if (pdf) reports_->AbortPdfReport();
  }
}

// Checks the selection and locks the panel for an export or delete. After true the caller must
// release the controls again; after false nothing was locked and the other outputs must not be
// used.
bool Tform1::BeginTfJob(std::string_view status, int& index, int& number, std::vector<std::string>& days) {
  if (!SelectedTfDevice(index, number)) {
    Enable({BitBtn30, BitBtn31}, false);
    return false;
  }
  // A copy: the messages processed during the job must not pull the list from under it.
  days = state_.DayFileIndex[static_cast<std::size_t>(index)];
  SetStatus(kCommPanel, status);
  SetStatus(kCountsPanel, "");
  EnableAll(TfBusyControls(), false);
  return true;
}

// Exports the days between the pickers in three stages: begin the report, feed it one day file at
// a time, save it. A close of the window leaves through StopTfExport at any stage, and an error
// leaves through the last handler, which unlocks the panel first.
void Tform1::BitBtn30Click(pc::TObject*) {
  auto& s = state_;
  int index = 0, number = 0;
  std::vector<std::string> days;
  if (!BeginTfJob("正在导出", index, number, days)) return;
  const std::string device_text = std::to_string(number);
  const bool excel = CheckBox4->Checked();
  const bool pdf = CheckBox7->Checked();
  // Set before the first report call, since the report host's callbacks look at it to choose the
  // list box and to notice a close.
  tf_exporting_ = true;
  std::vector<std::string> cut;  // the day files that end in a cut record
  std::int32_t lo = 0, hi = -1;
  bool saving = false;
  try {
    if (excel) {
      reports_->LayoutReportSheet(0, kReportTitle);
      s.ReportSheetIndex = 0;
      s.SheetRowCount = 0;
    }
    if (pdf) {
      CheckBox2->SetEnabled(false);
      reports_->BeginPdfReport(device_text, kPdfTitle, kPdfTitleX);
    }
    FindDayRange(days);
    // The pickers may be set in reverse order, so the smaller index starts the loop. Both ends are
    // included: 1 to 2 is two days.
    lo = std::min(s.TfFirstDayIndex, s.TfLastDayIndex);
    hi = std::max(s.TfFirstDayIndex, s.TfLastDayIndex);
    const std::int32_t chosen = hi - lo + 1;
    s.RecordNumber = 0;
    for (std::int32_t j = lo; j <= hi; ++j) {
      bool going =
          ExportDayFile(TfDayFilePath(s.TfRoot, number, days[static_cast<std::size_t>(j)]), number, excel, pdf, cut);
      if (going) {
        ScrollToEnd(ListBox3);
        const std::int32_t done = j + 1 - lo;
        SetStatus(kCountsPanel, core::format("已导出%d天%d条/%d天记录！", done, s.RecordNumber, chosen));
        Edit7->SetText(core::format("已导出%d天,%d条共选择导出%d天记录！", done, s.RecordNumber, chosen));
        ProcessMessages();
        // ExportDayFile pumps messages only at intervals, so a short file may never notice a
        // close; this check catches it between days.
        going = !pc::Application().Terminated();
      }
      if (!going) return StopTfExport(excel, pdf);
    }
    ListBox3->Items().Clear();
    ListBox3->Items().Add(core::format("共导出%d条", s.RecordNumber));
    saving = true;
    // A close while the messages run stops the export before the save (and, once the workbook is
    // written, names the file saved).
    if (excel) {
      SetStatus(kCountsPanel, "正在保存excel!");
      Edit7->SetText("正在保存excel!");
      ProcessMessages();
      if (pc::Application().Terminated()) return StopTfExport(excel, pdf);
      reports_->FinishReportWorkbook(number, device_text, kTfLastFullRow, "", true);
      // By now the workbook is written, so the file name is passed on and the user is told where
      // the report went instead of it being dropped.
      if (pc::Application().Terminated()) return StopTfExport(excel, pdf, s.ReportFileName);
    }
    if (pdf) {
      ListBox3->Items().Add("正在保存文件...");
      ProcessMessages();
      SetStatus(kCountsPanel, "正在保存PDF!");
      Edit7->SetText("正在保存PDF!");
      ProcessMessages();
      if (pc::Application().Terminated()) return StopTfExport(excel, pdf);
      reports_->EndPdfReport();
    }
  } catch (const ReportStopped&) {
    // The window was closed during the save: nothing was written.
    return StopTfExport(excel, pdf);
  } catch (...) {
    // The export ends here with the error shown; the panel stays usable for another try and no
    // report is left half made.
    tf_exporting_ = false;
    EnableAll(TfBusyControls(), true);
    SetStatus(kCommPanel, "");
    // Before the save, the texts show how many days were exported and may stay; a "saving" text
    // would be misleading once the save has failed.
    if (saving) {
      // The save that failed is under way no more.
      SetStatus(kCountsPanel, "");
      Edit7->SetText("");
    }
    // The inner try keeps a failing cleanup from replacing the error that ended the export; the
    // bare throw below passes on that first one.
    try {
      if (excel) reports_->EmptyReportWorkbook();
      if (pdf) reports_->AbortPdfReport();
    } catch (...) {
      // The first error is the one to show.
    }
    throw;
  }
  tf_exporting_ = false;

  ListBox3->Items().Add("已完成");
  for (const std::string& line : cut) ListBox3->Items().Add(line);
  Enable({BitBtn28, BitBtn31, BitBtn48}, true);
  // With five days and indexes 0 to 1 just exported, the pickers move to the days at indexes 2 and
  // 4, so a further click continues where this one ended.
  if (static_cast<std::size_t>(hi) + 1 < days.size()) {
    // Ready to export the days after the range.
    DateTimePicker4->SetDateTime(DayFileDate(days[static_cast<std::size_t>(hi) + 1]));
    DateTimePicker5->SetDateTime(DayFileDate(days.back()));
    Enable({CheckBox4, CheckBox7, BitBtn30, ComboBox19, DateTimePicker4, DateTimePicker5}, true);
  } else {
    // The last listed day has been exported. BitBtn30 stays locked from BeginTfJob until a device
    // is chosen again or a new search finds one.
    Enable({DateTimePicker4, DateTimePicker5, CheckBox4, CheckBox7}, false);
    ComboBox19->SetEnabled(ComboBox19->Items().Count() > 0);
  }
  Enable({BitBtn9, BitBtn22, BitBtn11, BitBtn10}, true);
  const std::int32_t chosen = hi - lo + 1;
  SetStatus(kCountsPanel, core::format("导出%d天%d条记录!", chosen, s.RecordNumber));
  Edit7->SetText(core::format("导出完成,共导出%d天%d条记录!", chosen, s.RecordNumber));
  SetStatus(kCommPanel, "导出完成");
}

// Deletes the files first, then brings lists, combo box and pickers back in line with what is
// left. The indexes from FindDeleteRange refer to the copy in `days`, which does not change while
// messages run.
void Tform1::BitBtn31Click(pc::TObject*) {
  auto& s = state_;
  int index = 0, number = 0;
  std::vector<std::string> days;
  if (!BeginTfJob("正在删除", index, number, days)) return;
  FindDeleteRange(days);
  const std::int32_t first = s.TfFirstDayIndex;
  const std::int32_t last = s.TfLastDayIndex;
  const std::int32_t chosen = std::max(0, last - first + 1);
  for (std::int32_t j = first; j <= last; ++j) {
    // A file already gone is passed over.
    platform::os::delete_file(TfDayFilePath(s.TfRoot, number, days[static_cast<std::size_t>(j)]));
    const std::int32_t k = j + 1 - first;
    Edit7->SetText(core::format("正在删除第%d个,共选择%d个文件！", k, chosen));
    SetStatus(kCountsPanel, core::format("第%d个/%d个文件！", k, chosen));
    ProcessMessages();
  }
  auto& list = s.DayFileIndex[static_cast<std::size_t>(index)];
  // Starts again from the copy the indexes were worked out on, as messages ran during the loop.
  // The end of an erase is exclusive, hence last + 1: from five days, first 1 and last 2 leave
  // three.
  list = days;
  if (chosen > 0) list.erase(list.begin() + first, list.begin() + last + 1);

  if (!list.empty()) {
    SortDayFileNames(list);
    ApplyDayRange(list);
    s.TfFirstDayIndex = 0;
    s.TfLastDayIndex = static_cast<std::int32_t>(list.size()) - 1;
    EnableTfDevice(true);
    BitBtn28->SetEnabled(true);
  } else {
    Enable({DateTimePicker4, DateTimePicker5}, false);
    // The device has no days left. The entry is removed so that the count below tells whether
    // other devices remain.
    ComboBox19->Items().Delete(index);
    bool found = false;
    if (ComboBox19->Items().Count() > 0) {
      // The remaining devices move up in the lists: look at the card again.
      ComboBox19->Items().Clear();
      // The drive is checked before it is read, as the card may have been pulled out during the
      // delete. Refilling packs the lists anew, so combo box positions and lists agree again.
      if (platform::os::drive_lister().is_removable(s.TfRoot) && FillDayFileIndex(s.TfRoot) > 0) {
        found = true;
        ApplyDayRange(s.DayFileIndex[0]);
        EnableTfDevice(true);
        BitBtn28->SetEnabled(true);
        ComboBox19->SetItemIndex(0);
        Edit7->SetText("设备" + ComboBox19->Text() + core::format("有%zu天的记录文件!", s.DayFileIndex[0].size()));
      }
    }
    if (!found) {
      for (auto& l : s.DayFileIndex) l.clear();
      // With no device to act on, only the search button among the card controls is switched back
      // on here.
      EnableTfDevice(false);
      BitBtn28->SetEnabled(true);
    }
  }
  Edit7->SetText(core::format("删除完成,共删除%d个文件！", chosen));
  SetStatus(kCommPanel, "删除完成");
  SetStatus(kCountsPanel, core::format("共删除%d个文件！", chosen));
  BitBtn48->SetEnabled(true);
  // The other panels stay reachable after a delete.
  Enable({BitBtn9, BitBtn22, BitBtn11, BitBtn10}, true);
}

void Tform1::BitBtn48Click(pc::TObject*) {
  // Clears the display only; the lists found on the card and the chosen device are kept.
  ListBox3->Items().Clear();
  Edit7->SetText("显示已清除！");
}

// The two reports of an export exclude each other.
void Tform1::CheckBox4Click(pc::TObject*) {
  // Acts only when this box is ticked, so unticking one leaves the other alone and both may be
  // off. The two handlers therefore cannot set each other off in a loop.
  if (CheckBox4->Checked()) CheckBox7->SetChecked(false);
}
void Tform1::CheckBox7Click(pc::TObject*) {
  if (CheckBox7->Checked()) CheckBox4->SetChecked(false);
}

}  // namespace console
