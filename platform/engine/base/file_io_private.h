// The descriptor-level steps file_io.cpp shares with archive.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine::detail {

// Opens a regular file for reading: -1 with *error set (an errno value, or kNotRegularFile) for
// anything else. O_NONBLOCK keeps the open itself from waiting on a FIFO without a writer; it
// changes nothing for regular files.
int OpenRegular(const std::string& path, int* error, std::uint64_t* size);
// Writes all of data, going on after interrupted writes; false on an error (errno says which).
bool WriteAll(int fd, const char* data, size_t size);

}  // namespace engine::detail
