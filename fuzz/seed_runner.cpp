// The plain program around a fuzz driver: feeds it every file of the folders
// (or the files) named on its command line, once each, as the test command
// runs it on the driver's seed corpus. A fault shows as a crash or an abort.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int Feed(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int fed = 0;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path path(argv[i]);
    if (std::filesystem::is_directory(path)) {
      for (const auto& entry : std::filesystem::directory_iterator(path))
        if (entry.is_regular_file()) fed += Feed(entry.path());
    } else {
      fed += Feed(path);
    }
  }
  std::printf("%d inputs fed\n", fed);
  // An empty corpus is a mistake of the build, not a pass.
  return fed > 0 ? 0 : 1;
}
