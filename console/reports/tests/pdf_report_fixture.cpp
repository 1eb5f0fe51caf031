/*
 * Sets up and takes down the surroundings of the PDF report tests, writes reports from generated
 * records, and reads finished files back. Reading starts at the end of the file: the
 * cross-reference table gives each object's byte offset, the trailer leads to the catalog, and the
 * page tree is walked from there down to each page's content stream. The content helpers then scan
 * such a stream as plain text, so they depend on it being uncompressed with one operator to a
 * line. Malformed files raise std::runtime_error, which fails the test that reads them.
 */
#include "console/reports/tests/pdf_report_fixture.h"

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/strings.h"
#include "platform/win/controls.h"
#include "platform/win/display.h"

namespace console::test {
namespace {

namespace pc = platform::components;

// 2014-04-08 09:05:03 UTC.
core::WallTime ReportBeginTime() { return core::WallTime{} + std::chrono::seconds(1396947903); }

// Binary mode matters: the cross-reference offsets count bytes from the start of the file.
std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::string data(std::filesystem::file_size(file), '\0');
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  return data;
}

// The objects of a file through its cross-reference table.
class PdfObjects {
public:
  explicit PdfObjects(std::string data) : data_(std::move(data)) {
    // Searched from the back, so the last startxref decides which table is used.
    const std::size_t sx = data_.rfind("startxref");
    if (sx == std::string::npos) throw std::runtime_error("no startxref");
    std::istringstream start(data_.substr(sx + 9, 32));
    std::size_t xref = 0;
    start >> xref;
    // Accepts a classic table alone. A number that cannot be read gives 0, where a PDF has its
    // header, so that ends here too.
    if (xref >= data_.size() || data_.compare(xref, 4, "xref") != 0) throw std::runtime_error("no xref table");
    std::istringstream table(data_.substr(xref + 4));
    int first = 0, count = 0;
    table >> first >> count;
    // One subsection starting at object 0 is required, which lets an object's number serve
    // directly as its index in offsets_.
    if (first != 0 || count < 1) throw std::runtime_error("unexpected xref subsection");
    offsets_.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      std::string gen, kind;
      // The generation and kind are read just to step to the next entry's offset.
      table >> offsets_[static_cast<std::size_t>(i)] >> gen >> kind;
    }
    const std::size_t tr = data_.find("trailer", xref);
    if (tr == std::string::npos) throw std::runtime_error("no trailer");
    // Ends at the first ">>", so keys after a nested dictionary would be cut off.
    trailer_ = data_.substr(tr, data_.find(">>", tr) - tr);
  }

  // The object's text up to its stream or its end.
  std::string Dictionary(int n) const {
    const std::size_t at = Offset(n);
    // For a stream object "stream" comes first, for a plain one "endobj". With neither, the text
    // runs to the end of the data.
    const std::size_t end = std::min(data_.find("endobj", at), data_.find("stream", at));
    return data_.substr(at, end - at);
  }
  std::string Stream(int n) const {
    const std::string dict = Dictionary(n);
    // The length must stand in the dictionary itself: for a reference, Number would return the
    // object number instead.
    const int length = Number(dict, "/Length");
    std::size_t at = data_.find("stream", Offset(n)) + 6;
    // The line break after the keyword is not part of the data and not counted in /Length.
    if (data_.compare(at, 2, "\r\n") == 0) at += 2;
    else if (data_[at] == '\n') at += 1;
    if (length < 0 || at + static_cast<std::size_t>(length) > data_.size()) throw std::runtime_error("bad stream");
    return data_.substr(at, static_cast<std::size_t>(length));
  }
  const std::string& Trailer() const { return trailer_; }

  // The number (or the object number of the reference) after `key`.
  static int Number(const std::string& text, const std::string& key) {
    // The space keeps a longer key from matching: "/Length" does not stop at "/Length1 ".
    const std::size_t at = text.find(key + " ");
    if (at == std::string::npos) throw std::runtime_error("no " + key + " in " + text);
    std::size_t from = at + key.size() + 1;
    if (from < text.size() && text[from] == '[') ++from;  // a one-element array
    // atoi stops at the first non-digit, so "/Root 1 0 R" gives 1 and "/Contents [5 0 R]" gives 5.
    return std::atoi(text.c_str() + from);
  }
  // Reads triples until one does not parse: "/Kids [3 0 R 5 0 R]" gives {3, 5}.
  static std::vector<int> References(const std::string& text, const std::string& key) {
    const std::size_t at = text.find(key);
    if (at == std::string::npos) throw std::runtime_error("no " + key);
    const std::size_t open = text.find('[', at), close = text.find(']', at);
    std::istringstream in(text.substr(open + 1, close - open - 1));
    std::vector<int> refs;
    int n = 0, gen = 0;
    std::string r;
    while (in >> n >> gen >> r) refs.push_back(n);
    return refs;
  }

private:
  std::size_t Offset(int n) const {
    // Object 0 heads the free list and is never a real object, so numbers start at 1.
    if (n < 1 || static_cast<std::size_t>(n) >= offsets_.size() ||
        offsets_[static_cast<std::size_t>(n)] >= data_.size())
      throw std::runtime_error("no object " + std::to_string(n));
    return offsets_[static_cast<std::size_t>(n)];
  }

  std::string data_;
  std::vector<std::size_t> offsets_;
  std::string trailer_;
};

// Goes depth first through /Kids in their order, which is page order.
void CollectPages(const PdfObjects& objects, int node, PdfPages& pages, int depth) {
  // Ends the recursion when a damaged tree has a node among its own descendants.
  if (depth > 16) throw std::runtime_error("page tree too deep");
  const std::string dict = objects.Dictionary(node);
  const std::size_t box = dict.find("/MediaBox");
  // A box may stand on a /Pages node and hold for its kids, so it is read at every level. The last
  // one visited sets the height: [0 0 595 842] gives 842.
  if (box != std::string::npos) {
    std::istringstream in(dict.substr(dict.find('[', box) + 1));
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    in >> x0 >> y0 >> x1 >> y1;
    pages.height = y1 - y0;
  }
  // Tests for the plural, since "/Type /Page" is also a prefix of "/Type /Pages".
  if (dict.find("/Type /Pages") != std::string::npos) {
    for (int kid : PdfObjects::References(dict, "/Kids")) CollectPages(objects, kid, pages, depth + 1);
  } else {
    pages.contents.push_back(objects.Stream(PdfObjects::Number(dict, "/Contents")));
  }
}

}  // namespace

// The same index gives the same record each time, so a test can rebuild what it expects. Record
// 1500 has number 1501, temperature -100, humidity 500 and time "2014-04-09 01:00:00".
PdfRecord MakePdfRecord(int i) {
  const int minutes = i;
  const int day = 8 + minutes / 1440, hour = minutes / 60 % 24, minute = minutes % 60;
  // Days are counted on from 1 April in months of 30: day 31 becomes 05-01.
  return {i + 1, static_cast<std::int16_t>((i * 37) % 1200 - 400), static_cast<std::uint16_t>((i * 53) % 1000),
          core::format("2014-%.2d-%.2d %.2d:%.2d:%.2d", 4 + (day - 1) / 30, (day - 1) % 30 + 1, hour, minute, i % 60)};
}

PdfPages ReadPdfPages(const std::filesystem::path& file) {
  PdfObjects objects(ReadFile(file));
  const int root = PdfObjects::Number(objects.Trailer(), "/Root");
  PdfPages pages;
  CollectPages(objects, PdfObjects::Number(objects.Dictionary(root), "/Pages"), pages, 0);
  return pages;
}

std::vector<double> GridTops(const std::string& content, double page_height) {
  std::vector<double> tops;
  std::istringstream in(content);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Matches the operator at the end of the line, with its leading space, so other words ending
    // in "re" do not count.
    if (line.size() < 3 || line.compare(line.size() - 3, 3, " re") != 0) continue;
    std::istringstream nums(line);
    double x = 0, y = 0, w = 0, h = 0;
    nums >> x >> y >> w >> h;
    // PDF measures y upward from the bottom edge. On a page 842 high, "57 754 63 15 re" has its
    // top at 842 - (754 + 15) = 73.
    tops.push_back(page_height - (y + h));
  }
  return tops;
}

std::vector<double> TextBaselines(const std::string& content, double page_height) {
  std::vector<double> baselines;
  std::istringstream in(content);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 3 || line.compare(line.size() - 3, 3, " Tm") != 0) continue;
    std::istringstream nums(line);
    double a = 0, b = 0, c = 0, d = 0, x = 0, y = 0;
    // The last two of the six matrix numbers are the text's position, y being its baseline.
    nums >> a >> b >> c >> d >> x >> y;
    baselines.push_back(page_height - y);
  }
  return baselines;
}

// "q q Q Q" gives 2, "q" or "Q" alone gives -1, and a stream with neither gives 0.
int StateNesting(const std::string& content) {
  std::istringstream in(content);
  std::string token;
  int depth = 0, deepest = 0;
  while (in >> token) {
    if (token == "q") deepest = std::max(deepest, ++depth);
    if (token == "Q" && --depth < 0) return -1;
  }
  return depth == 0 ? deepest : -1;
}

void PdfReportTest::SetUp() {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  platform::win::reset_window_system();
  platform::win::InitControls();
  clock_.set_wall(ReportBeginTime());
  scoped_clock_ = std::make_unique<core::ScopedClock>(clock_);
  platform::os::Services doubles;
  doubles.shell = &shell_;
  services_ = std::make_unique<platform::os::ScopedServices>(doubles);
  // Made before the assertion below: TearDown still runs when SetUp fails there, and it uses
  // dialogs_.
  dialogs_ = std::make_unique<pc::DialogScript>();
  // A writable array, because mkdtemp puts the generated name into it.
  char tmpl[] = "/tmp/thc_pdf_report_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  work_ = tmpl;
  data_ = work_ / "data";
  std::filesystem::create_directory(data_);
  ReportHost host;
  // The report writes its file name into this state, where ReportPath finds it.
  host.state = &state_;
  host.data_folder = data_;
  report_ = std::make_unique<PdfReport>(host);
}

void PdfReportTest::TearDown() {
  // The report goes first, while the clock, shell and dialog script it may use are still in place.
  report_.reset();
  for (const auto& u : dialogs_->unexpected()) ADD_FAILURE() << "unexpected dialog: " << u;
  EXPECT_EQ(dialogs_->pending(), 0u) << "dialogs expected but never shown";
  dialogs_.reset();
  platform::win::reset_window_system();
  services_.reset();
  scoped_clock_.reset();
  // THC_KEEP_REPORTS=1 keeps the written files for a look.
  if (::getenv("THC_KEEP_REPORTS") == nullptr) {
    // With an error code, a failing removal does not throw out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(work_, ec);
  }
}

void PdfReportTest::AddRecord(int i) {
  // The registers hold tenths: -400 is passed on as -40.0.
  const PdfRecord r = MakePdfRecord(i);
  report_->AddPdfRow(r.number, r.temperature / 10.0, r.humidity / 10.0, r.time_text);
}

// The file name carries the clock's time at the begin, to the second, so reports written in a row
// need the clock moved on to get different names.
void PdfReportTest::WriteReport(int count) {
  // Scripted ahead, because EndPdfReport asks the question before it returns.
  dialogs_->Expect(pc::DialogKind::kMessageBox, "询问", "导出成功，是否打开文件？", 2);
  report_->BeginPdfReport("1", "温湿度历史记录", 300);
  for (int i = 0; i < count; ++i) AddRecord(i);
  report_->EndPdfReport();
}

std::vector<std::string> PdfReportTest::DataEntries() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(data_)) names.push_back(e.path().filename().string());
  // A directory is listed in no particular order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace console::test
