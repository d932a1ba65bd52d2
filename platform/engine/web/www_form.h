// Form fields for a POST: sent application/x-www-form-urlencoded, or multipart/form-data once a
// file (binary part) has been added.
#pragma once

#include <string>
#include <vector>

namespace engine {

class WWWForm {
 public:
  WWWForm();

  void AddField(std::string name, std::string value);
  // A file part; an empty file name becomes "file.dat", an empty type "application/octet-stream".
  void AddBinaryData(std::string fieldName, std::string contents, std::string fileName = {},
                     std::string mimeType = {});

  bool empty() const { return fields_.empty(); }
  bool isMultipart() const { return multipart_; }
  std::string data() const;         // the encoded body
  std::string contentType() const;  // including the boundary for multipart
  const std::string& boundary() const { return boundary_; }

 private:
  struct Field {
    std::string name, value, fileName, mimeType;
    bool binary = false;
  };
  std::vector<Field> fields_;
  bool multipart_ = false;
  std::string boundary_;
};

}  // namespace engine
