// Parses generated worksheet parts of N = 100,000 rows x 10 cells (about 35 MB) and of 2N with the
// library's reader, with expat and with libxml2 (SAX2, when built with it), several times each, and
// prints the best throughput of each in MB/s, the peak heap each parse took, and the reader's
// ratios to both peers at N and 2N. All handlers do the work a binding does: look at every name and
// attribute value and at the text of every element; the reader decodes them to UTF-16, the peers
// hand them over as UTF-8.
#include <expat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "bench/heap_peak.h"
#include "bench/targets.h"
#include "bench/xml/expat_parse.h"
#if THC_HAVE_LIBXML2
#include "bench/xml/libxml2_parse.h"
#endif
#include "bench/xml/worksheet_part.h"
#include "core/command_line.h"
#include "core/strings.h"
#include "xml/xml_reader.h"

namespace {

struct Totals {
  long elements = 0;
  long attributes = 0;
  long value_units = 0;
  long text_units = 0;
  bool operator==(const Totals&) const = default;
};

class CountingReader : public xml::TXpgReadXML {
public:
  Totals t;
  void BeginTag() override {
    ++t.elements;
    volatile std::int32_t sum = TagByteSum();  // what the generated dispatch switches on
    (void)sum;
    for (int i = 0; i < Attributes.GetCount(); ++i) {
      ++t.attributes;
      t.value_units += static_cast<long>(Attributes.GetValue(i).size());
    }
    if (HasText()) t.text_units += static_cast<long>(GetText().size());
  }
};

struct ExpatCounter {
  Totals t;
  bool after_start = false;
  static void Start(void* self, const XML_Char*, const XML_Char** atts) {
    auto* c = static_cast<ExpatCounter*>(self);
    ++c->t.elements;
    for (int i = 0; atts[i]; i += 2) {
      ++c->t.attributes;
      c->t.value_units += static_cast<long>(std::strlen(atts[i + 1]));
    }
    c->after_start = true;
  }
  static void End(void* self, const XML_Char*) { static_cast<ExpatCounter*>(self)->after_start = false; }
  static void Chars(void* self, const XML_Char*, int len) {
    auto* c = static_cast<ExpatCounter*>(self);
    if (c->after_start) c->t.text_units += len;
  }
};

#if THC_HAVE_LIBXML2
struct Libxml2Counter {
  Totals t;
  bool after_start = false;
  static void Start(void* self, const xmlChar** ns, int ns_count, const xmlChar** atts, int count) {
    auto* c = static_cast<Libxml2Counter*>(self);
    ++c->t.elements;
    // Namespace declarations are attributes to the other readers.
    for (int i = 0; i < ns_count; ++i) {
      ++c->t.attributes;
      c->t.value_units += static_cast<long>(std::strlen(reinterpret_cast<const char*>(ns[2 * i + 1])));
    }
    for (int i = 0; i < count; ++i) {
      ++c->t.attributes;
      c->t.value_units += static_cast<long>(atts[5 * i + 4] - atts[5 * i + 3]);  // value start and end
    }
    c->after_start = true;
  }
  static void End(void* self) { static_cast<Libxml2Counter*>(self)->after_start = false; }
  static void Chars(void* self, int len) {
    auto* c = static_cast<Libxml2Counter*>(self);
    if (c->after_start) c->t.text_units += len;
  }
};
#endif

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// The best time and the largest heap peak of one parser over the runs, with its totals.
struct Best {
  double seconds = 1e9;
  long peak = 0;
  Totals totals;
  bool ok = true;
  template <class Parse>
  void Run(Parse parse) {
    const long mark = bench::HeapMark();
    Totals t;
    const double s = parse(t);
    if (s < 0) ok = false;
    seconds = std::min(seconds, s < 0 ? seconds : s);
    peak = std::max(peak, bench::HeapPeak() - mark);
    totals = t;
  }
};

void PrintPeer(const char* name, double mb, const Best& b) {
  std::printf("  %-12s %8.1f MB/s (%.3f s)  peak heap ", name, mb / b.seconds, b.seconds);
  if (THC_HEAP_MEASURED) std::printf("%.2f MB\n", static_cast<double>(b.peak) / 1e6);
  else std::printf("not measured (sanitizer build)\n");
}

// Prints the speed and heap ratios against a peer; Target, when given, is printed after the speed.
void PrintRatio(const char* peer, const Best& own, const Best& other, const std::string& Target = "") {
  std::printf("  ratio against %-8s speed %.2f x%s  time %.3f", peer, other.seconds / own.seconds,
              Target.empty() ? "" : (" (" + Target + ")").c_str(), own.seconds / other.seconds);
  if (THC_HEAP_MEASURED && other.peak > 0)
    std::printf("  peak heap %.3f\n", static_cast<double>(own.peak) / static_cast<double>(other.peak));
  else std::printf("\n");
}

bool Disagree(const char* peer, const Totals& a, const Totals& b) {
  if (a == b) return false;
  std::fprintf(stderr, "the reader and %s disagree: elements %ld/%ld attributes %ld/%ld values %ld/%ld text %ld/%ld\n",
               peer, a.elements, b.elements, a.attributes, b.attributes, a.value_units, b.value_units, a.text_units,
               b.text_units);
  return true;
}

}  // namespace

constexpr char kUsage[] = R"(Usage: bench_xml_reader [RUNS] [reader] [ROWS]

Parses generated worksheet parts of ROWS (100000) and twice as many rows x 10 cells with the
library's reader, expat and libxml2, RUNS (5) times each; "reader" times the reader alone.
)";

int main(int argc, char** argv) {
  if (core::AnswerHelp(argc, argv, kUsage)) return 0;
  // Arguments: [runs] [reader] [rows] -- "reader" skips the peers and 2N, for profiling the reader.
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const bool reader_only = argc > 2 && std::strcmp(argv[2], "reader") == 0;
  const int rows = argc > 3 ? std::max(1, std::atoi(argv[3])) : 100000;
  bench::Targets targets;
  // The reader is held to four times expat's speed at each size, and to linear growth.
  auto Fail = [&](const char* Peer) {
    targets.NoFigure(core::format("speed / expat (the reader and %s disagree)", Peer));
    targets.PrintLast();
    return 1;
  };
  double ownSeconds[3] = {0, 0, 0};
  for (int size = 1; size <= (reader_only ? 1 : 2); ++size) {
    const std::string sheet = bench::MakeSheet(rows * size, 10);
    const double mb = static_cast<double>(sheet.size()) / 1e6;
    std::printf("%s: %.1f MB, %d cells; best of %d runs each\n", size == 1 ? "N" : "2N", mb, rows * size * 10, runs);
    Best own, expat, libxml2;
    for (int run = 0; run < runs; ++run) {
      own.Run([&](Totals& t) {
        CountingReader reader;
        xml::XmlViewStream in(sheet);
        auto t0 = std::chrono::steady_clock::now();
        reader.Parse(in);
        auto t1 = std::chrono::steady_clock::now();
        t = reader.t;
        return Seconds(t0, t1);
      });
      if (reader_only) continue;
      expat.Run([&](Totals& t) {
        ExpatCounter counter;
        const double s = bench::ExpatTimedParse(counter, sheet);
        t = counter.t;
        return s;
      });
#if THC_HAVE_LIBXML2
      libxml2.Run([&](Totals& t) {
        Libxml2Counter counter;
        const double s = bench::Libxml2TimedParse(counter, sheet);
        t = counter.t;
        return s;
      });
#endif
    }
    PrintPeer("TXpgReadXML", mb, own);
    if (reader_only) return 0;
    if (!expat.ok || Disagree("expat", own.totals, expat.totals)) return Fail("expat");
    PrintPeer("expat", mb, expat);
#if THC_HAVE_LIBXML2
    if (!libxml2.ok || Disagree("libxml2", own.totals, libxml2.totals)) return Fail("libxml2");
    PrintPeer("libxml2", mb, libxml2);
#else
    std::printf("  libxml2      not built in (libxml2-dev)\n");
#endif
    std::printf("  elements %ld, attributes %ld (the readers agree)\n", own.totals.elements, own.totals.attributes);
    PrintRatio(
        "expat", own, expat,
        targets.AtLeast(core::format("%s speed / expat", size == 1 ? "N" : "2N"), expat.seconds / own.seconds, 4));
    ownSeconds[size] = own.seconds;
#if THC_HAVE_LIBXML2
    PrintRatio("libxml2", own, libxml2);
#endif
  }
  const double growth = ownSeconds[2] / ownSeconds[1];
  std::printf("TXpgReadXML time at 2N / at N: %.2f (the best runs; %s; %s)\n", growth,
              targets.AtMost("2N / N", growth, bench::kGrowthBound).c_str(), bench::kGrowthWhy);
  targets.PrintLast();
  return 0;
}
