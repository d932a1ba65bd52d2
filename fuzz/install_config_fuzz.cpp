// The installer's configuration reader over arbitrary bytes: no exception, no crash, and a
// result that the installer can use as it is.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/boot/install_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  AppFramework::Config config;
  std::string error;
  if (AppFramework::ParseConfig(text, &config, &error)) {
    if (!error.empty()) fuzz::Fail("success with an error message");
    if (config.unzips && config.unzips->empty()) fuzz::Fail("an empty unzips list is kept");
  } else if (error.empty()) {
    fuzz::Fail("failure without a reason");
  }
  return 0;
}
