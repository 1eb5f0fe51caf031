// Stand-in for libFuzzer's driver: replays every file of the seed corpus through the target, then a
// bounded number of deterministic mutations of them (bit flips, byte changes, insertions, deletions,
// truncations, splices). Any crash or sanitizer report fails the run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Input = std::vector<std::uint8_t>;

void run(const Input& in) {
  // A copy of exactly the input's size, so that the sanitizer sees any read past its end.
  std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[in.size() ? in.size() : 1]);
  // An empty vector's data() may be null, which memcpy must not be given; the target still gets a
  // non-null pointer, with size 0.
  if (!in.empty()) std::memcpy(copy.get(), in.data(), in.size());
  LLVMFuzzerTestOneInput(copy.get(), in.size());
}

// Applies 1 to 4 random edits to a copy of base. All choices come from rng, so results depend on
// the order of calls. The corpus must not be empty, as the splice case indexes into it.
Input mutate(const Input& base, const std::vector<Input>& corpus, std::mt19937& rng) {
  Input out = base;
  // Yields 0..n-1; for n = 0 it returns 0, since n - 1 would wrap round to the largest size_t.
  auto pick = [&](std::size_t n) { return n ? std::uniform_int_distribution<std::size_t>(0, n - 1)(rng) : 0; };
  int steps = 1 + static_cast<int>(pick(4));
  for (int s = 0; s < steps; ++s) {
    switch (pick(7)) {
      case 0:
        if (!out.empty()) out[pick(out.size())] ^= static_cast<std::uint8_t>(1u << pick(8));
        break;
      case 1:
        if (!out.empty()) out[pick(out.size())] = static_cast<std::uint8_t>(rng());
        break;
      case 2: {
        static const std::uint8_t interesting[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xFE};
        if (!out.empty()) out[pick(out.size())] = interesting[pick(sizeof interesting)];
        break;
      }
      case 3:
        // The + 1 allows insertion at the end, which also lets an empty input grow.
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(pick(out.size() + 1)), static_cast<std::uint8_t>(rng()));
        break;
      case 4:
        if (!out.empty()) {
          std::size_t at = pick(out.size());
          // The length is capped by what follows `at`: with 20 bytes and at = 15, n is 1..5, so
          // the erase stays within the input.
          std::size_t n = 1 + pick(std::min<std::size_t>(16, out.size() - at));
          out.erase(out.begin() + static_cast<std::ptrdiff_t>(at), out.begin() + static_cast<std::ptrdiff_t>(at + n));
        }
        break;
      case 5: out.resize(pick(out.size() + 1)); break;
      case 6: {
        // The inserted range belongs to the corpus, never to out, so growing out cannot invalidate
        // it.
        const Input& other = corpus[pick(corpus.size())];
        if (!other.empty()) {
          std::size_t from = pick(other.size());
          std::size_t n = 1 + pick(std::min<std::size_t>(64, other.size() - from));
          std::size_t at = pick(out.size() + 1);
          out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), other.begin() + static_cast<std::ptrdiff_t>(from),
                     other.begin() + static_cast<std::ptrdiff_t>(from + n));
        }
        break;
      }
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  long runs = 3000;
  std::vector<Input> corpus;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // rfind from position 0 matches only a prefix; the number starts after its 7 characters.
    if (arg.rfind("--runs=", 0) == 0) {
      runs = std::strtol(arg.c_str() + 7, nullptr, 10);
      continue;
    }
    std::filesystem::path p(arg);
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(p)) {
        if (e.is_regular_file()) files.push_back(e.path());
      }
    } else if (std::filesystem::exists(p)) {
      files.push_back(p);
    }
    // Directory iteration order is unspecified; sorting fixes the seed order within each argument,
    // and with it which seed each mutation starts from.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  // The environment variable wins over --runs, wherever that stood.
  if (const char* env = std::getenv("THC_FUZZ_RUNS")) runs = std::strtol(env, nullptr, 10);
  // One empty seed keeps the modulo below from dividing by zero and gives mutate() something to
  // pick.
  if (corpus.empty()) corpus.emplace_back();
  for (const auto& in : corpus) run(in);
  std::mt19937 rng(12345);
  // Seeds take turns: with 3 of them, runs 0, 1, 2, 3 start from seeds 0, 1, 2, 0. Each mutation
  // starts from an original seed, not from an earlier mutation.
  for (long i = 0; i < runs; ++i) run(mutate(corpus[i % static_cast<long>(corpus.size())], corpus, rng));
  std::printf("fuzz: %zu seeds and %ld mutations ran clean\n", corpus.size(), runs);
  return 0;
}
