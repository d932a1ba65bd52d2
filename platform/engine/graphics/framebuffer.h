// An RGBA8 drawing surface: the screen the software renderer draws into and screen capture reads.
//
// Pixel (0, 0) is the top-left corner and y grows downward, as in image files; engine screen
// coordinates (origin bottom-left) are converted by whoever speaks them (Texture2D::ReadPixels).
// Drawing clips to the surface; colours with alpha below 255 are blended over what is there.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "platform/engine/base/color.h"
#include "platform/engine/graphics/image_codec.h"

namespace engine {

// Straight-alpha "source over destination".
Color32 BlendOver(Color32 dst, Color32 src);

class Framebuffer {
 public:
  Framebuffer() = default;
  Framebuffer(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  // Resizing discards the contents and clears to the clear colour.
  void Resize(int width, int height);

  Color32 clearColor{0, 0, 0, 255};
  void Clear() { Clear(clearColor); }
  void Clear(Color32 color);

  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  // Outside the surface: GetPixel gives transparent black, SetPixel does nothing.
  Color32 GetPixel(int x, int y) const;
  void SetPixel(int x, int y, Color32 color);  // replaces, no blending

  void FillRect(int x, int y, int width, int height, Color32 color);
  // Draws `image` (3 or 4 channels) with its top-left corner at (x, y).
  void Blit(const Image& image, int x, int y);

  // Every pixel, top row first.
  std::span<const Color32> pixels() const;
  std::span<Color32> pixels();
  // Row `y` (inside the surface) for writing: width() pixels.
  Color32* Row(int y) {
    if (rowPending_[static_cast<size_t>(y)]) FillRow(y);
    clean_ = false;
    return pixels_.data() + static_cast<size_t>(y) * width_;
  }
  // A copy as an RGBA (or RGB) image, top row first.
  Image ToImage(bool withAlpha = true) const;

 private:
  // Storage that is not written when it grows: rows are filled when first drawn.
  template <typename T>
  struct UninitializedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
      using other = UninitializedAllocator<U>;
    };
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
      if constexpr (sizeof...(Args) > 0)
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  };
  void FillRow(int y) const;
  void FillAllRows() const;

  int width_ = 0;
  int height_ = 0;
  // A row cleared, or filled whole with one opaque colour, is not written at once: it reads as
  // its rowColor_ until something draws on it, so a clear, a resize or a full-width fill costs
  // a flag per row, and a frame touches only the rows it draws in part.
  mutable std::vector<Color32, UninitializedAllocator<Color32>> pixels_;
  mutable std::vector<uint8_t> rowPending_;
  std::vector<Color32> rowColor_;
  // Every pixel holds clearedTo_ and nothing drew since: clearing again to it is free, which
  // matters for frames where nothing is drawn at all.
  bool clean_ = false;
  Color32 clearedTo_{};
};

}  // namespace engine
