// Local transfers: file:// and jar:file:// reads, and the decoding of downloaded textures, run as
// jobs on the worker pool.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/web/jar_reader.h"
#include "platform/engine/web/texture_download.h"
#include "platform/engine/web/web_request.h"

namespace engine {

// Work for the pool. Inputs are fixed before submission; outputs are written by the worker and
// read by the main thread only after the job came back through the locked completion queue.
struct LocalJob {
  enum class Op { ReadFile, ReadJar, Decode };
  Op op = Op::ReadFile;
  std::string path;  // file path, or package path for jar reads
  std::string entry;
  DownloadHandlerKind handler = DownloadHandlerKind::Buffer;
  std::string downloadPath;
  long decodedCode = 0;         // Decode: the HTTP status to keep
  uint64_t limit = 0;           // most bytes read into memory
  bool tooLarge = false;        // failed for the limit
  const void* owner = nullptr;  // the Transfer that waits for it; compared, never followed
  std::atomic<bool> cancelled{false};

  WebRequestResult result = WebRequestResult::Success;
  long code = 200;
  std::string error;
  std::string body;  // Decode: the input as well
  uint64_t size = 0;
  std::unique_ptr<DecodedTexture> decoded;
};

// Runs the job on a worker with that worker's archive handle. Never lets an exception out (it
// would end the worker thread and the process): the request completes with the failure instead.
void RunLocalJobGuarded(LocalJob& job, JarReader& jar);

}  // namespace engine
