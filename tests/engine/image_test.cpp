#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "platform/engine/base/log.h"
#include "platform/engine/graphics/framebuffer.h"
#include "platform/engine/graphics/image_codec.h"
#include "platform/engine/graphics/texture2d.h"

namespace engine {
namespace {

const Color32 kRed(255, 0, 0, 255);
const Color32 kBlue(0, 0, 255, 255);
const Color32 kBlack(0, 0, 0, 255);

// A smooth RGBA picture with every alpha value represented.
Image Gradient(int w, int h) {
  Image image;
  image.width = w;
  image.height = h;
  image.channels = 4;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      image.pixels.push_back(static_cast<uint8_t>(x * 255 / (w - 1)));
      image.pixels.push_back(static_cast<uint8_t>(y * 255 / (h - 1)));
      image.pixels.push_back(static_cast<uint8_t>(128));
      image.pixels.push_back(static_cast<uint8_t>((x + y * w) % 256));
    }
  return image;
}

TEST(ImageCodec, PngRoundTripIsExactAndJpegIsClose) {
  const Image original = Gradient(64, 48);
  const auto png = EncodePNG(original);
  ASSERT_FALSE(png.empty());
  EXPECT_EQ(DetectImageFormat(png), ImageFileFormat::Png);
  Image decoded;
  int fileChannels = 0;
  ASSERT_TRUE(DecodeImage(png, decoded, 4, &fileChannels));
  EXPECT_EQ(fileChannels, 4);
  EXPECT_EQ(decoded.width, 64);
  EXPECT_EQ(decoded.height, 48);
  EXPECT_EQ(decoded.pixels, original.pixels);

  const auto jpg = EncodeJPG(original);  // quality 75
  ASSERT_FALSE(jpg.empty());
  EXPECT_EQ(DetectImageFormat(jpg), ImageFileFormat::Jpeg);
  ASSERT_TRUE(DecodeImage(jpg, decoded, 3, &fileChannels));
  EXPECT_EQ(fileChannels, 3);
  ASSERT_EQ(decoded.width, 64);
  double error = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      for (int c = 0; c < 3; ++c)
        error += std::abs(decoded.Pixel(x, y)[c] - original.Pixel(x, y)[c]);
  EXPECT_LT(error / (64 * 48 * 3), 4.0);
  EXPECT_LT(EncodeJPG(original, 10).size(), EncodeJPG(original, 95).size());
}

// Screenshots of flat-coloured UI came out about 1.7 times the size optipng makes of them, from
// stb's own deflate; the demo's title screen is such a frame (its reference file is optipng's).
TEST(ImageCodec, ScreenshotPngIsCompactAndExact) {
  const std::filesystem::path file =
      std::filesystem::path(APPHOST_SOURCE_DIR) / "tests/reference/demo/linux/title.png";
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> optimised{std::istreambuf_iterator<char>(in), {}};
  Image frame;
  ASSERT_TRUE(DecodeImage(optimised, frame, 3)) << file;
  ASSERT_EQ(frame.width, 1280);
  const auto png = EncodePNG(frame);
  Image decoded;
  ASSERT_TRUE(DecodeImage(png, decoded, 3));
  EXPECT_EQ(decoded.pixels, frame.pixels);
  EXPECT_LT(static_cast<double>(png.size()), 1.25 * static_cast<double>(optimised.size()))
      << png.size() << " bytes, optipng's " << optimised.size();
}

TEST(ImageCodec, BadInputIsRejectedAndLeavesTheOutputAlone) {
  const auto png = EncodePNG(Gradient(16, 16));
  const auto jpg = EncodeJPG(Gradient(16, 16));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
      {"png signature only", {png.begin(), png.begin() + 8}},
      {"truncated png", {png.begin(), png.begin() + png.size() / 2}},
      {"truncated jpeg", {jpg.begin(), jpg.begin() + 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image out;
    out.width = 3;
    EXPECT_FALSE(DecodeImage(c.bytes, out));
    EXPECT_EQ(out.width, 3);

    Texture2D texture(2, 2);
    EXPECT_FALSE(texture.LoadImage(c.bytes));
    EXPECT_EQ(texture.width(), 2);
    EXPECT_EQ(texture.format(), TextureFormat::RGBA32);
  }
  Image wrong;  // pixel buffer does not match its size
  wrong.width = wrong.height = 4;
  EXPECT_TRUE(EncodePNG(wrong).empty());
  EXPECT_TRUE(EncodeJPG(wrong).empty());
}

// A 1 MB PNG declaring 16000x16000 needed 2 GB: the header is read first and sizes past the
// texture size limit are refused before anything is allocated for the pixels.
TEST(ImageCodec, ImagesLargerThanTheTextureSizeLimitAreRefusedFromTheirHeader) {
  const auto png = EncodePNG(Gradient(16, 16));
  auto declaring = [&](uint32_t w, uint32_t h) {
    std::vector<uint8_t> bytes = png;  // IHDR: width at 16, height at 20, big-endian
    for (int i = 0; i < 4; ++i) {
      bytes[16 + i] = static_cast<uint8_t>(w >> (24 - 8 * i));
      bytes[20 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
    }
    return bytes;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int limit;
    std::string reason;  // empty: decodes
  };
  const Case cases[] = {
      {"16000 square", declaring(16000, 16000), 8192,
       "the image is 16000x16000, larger than the texture size limit of 8192"},
      {"one side too long", declaring(1, 9000), 8192, "the image is 1x9000, larger than"},
      {"at the limit", png, 16, ""},
      {"past a lower limit", png, 15,
       "the image is 16x16, larger than the texture size limit of 15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetMaxTextureSize(c.limit);
    Image out;
    std::string why;
    EXPECT_EQ(DecodeImage(c.bytes, out, 4, nullptr, &why), c.reason.empty());
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    Texture2D texture(2, 2);
    why.clear();
    EXPECT_EQ(texture.LoadImage(c.bytes, &why), c.reason.empty());
    EXPECT_EQ(texture.width(), c.reason.empty() ? 16 : 2);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
  SetMaxTextureSize(8192);
}

TEST(Framebuffer, FillAndBlitClipAndBlendOverWhatIsThere) {
  Framebuffer fb(4, 4);
  fb.clearColor = kBlue;
  fb.Clear();
  fb.FillRect(-2, -2, 3, 3, kRed);  // only (0,0) is inside
  EXPECT_EQ(fb.GetPixel(0, 0), kRed);
  EXPECT_EQ(fb.GetPixel(1, 0), kBlue);
  EXPECT_EQ(fb.GetPixel(0, 1), kBlue);

  fb.FillRect(-10, 1, 3, 2, kRed);  // wholly left of the surface: nothing, and no runaway fill
  fb.FillRect(1, -10, 2, 3, kRed);  // wholly above it
  EXPECT_EQ(fb.GetPixel(0, 1), kBlue);
  EXPECT_EQ(fb.GetPixel(1, 0), kBlue);

  fb.FillRect(3, 3, 100, 100, Color32(255, 0, 0, 128));  // half red over blue
  EXPECT_EQ(fb.GetPixel(3, 3), Color32(128, 0, 127, 255));
  EXPECT_EQ(fb.GetPixel(4, 4), Color32());  // outside

  Image sprite;
  sprite.width = 2;
  sprite.height = 2;
  sprite.channels = 4;
  sprite.pixels = {0, 255, 0, 255, 0, 0, 0, 0,  //
                   0, 255, 0, 255, 0, 0, 0, 0};
  fb.Blit(sprite, 3, 1);  // right column falls off the edge; transparent pixels leave blue
  EXPECT_EQ(fb.GetPixel(3, 1), Color32(0, 255, 0, 255));
  EXPECT_EQ(fb.GetPixel(3, 2), Color32(0, 255, 0, 255));
  EXPECT_EQ(fb.GetPixel(2, 1), kBlue);

  // Over a transparent target the source comes through unchanged.
  EXPECT_EQ(BlendOver(Color32(), Color32(10, 20, 30, 40)), Color32(10, 20, 30, 40));
  EXPECT_EQ(BlendOver(kBlue, Color32(255, 255, 255, 0)), kBlue);
}

// Full-width opaque fills wait, like a clear, until something draws on their rows; every way of
// reading the surface sees them, and a draw over one starts from the fill.
TEST(Framebuffer, WholeRowFillsReadBackEverywhereAndUnderLaterDraws) {
  Framebuffer fb(3, 3);
  fb.clearColor = kBlue;
  fb.Clear();
  fb.FillRect(0, 1, 3, 2, kRed);                     // rows 1 and 2, whole
  fb.FillRect(1, 2, 1, 1, Color32(0, 255, 0, 128));  // half green over red, on row 2
  EXPECT_EQ(fb.GetPixel(0, 0), kBlue);
  EXPECT_EQ(fb.GetPixel(2, 1), kRed);
  EXPECT_EQ(fb.GetPixel(0, 2), kRed);
  EXPECT_EQ(fb.GetPixel(1, 2), Color32(127, 128, 0, 255));
  const Image image = fb.ToImage();
  EXPECT_EQ(image.Pixel(1, 1)[0], 255);
  EXPECT_EQ(image.Pixel(1, 1)[2], 0);
  const auto pixels = std::as_const(fb).pixels();
  EXPECT_EQ(pixels[3 + 1], kRed);
  EXPECT_EQ(pixels[0], kBlue);

  // Clearing to the colour it was cleared to last still clears the filled rows.
  fb.Clear();
  EXPECT_EQ(fb.GetPixel(1, 1), kBlue);
  EXPECT_EQ(fb.GetPixel(1, 2), kBlue);
}
// The screen is top-down, textures bottom-up; a capture must come out upright.
TEST(Texture2D, ScreenCaptureKeepsThePictureUpright) {
  Framebuffer screen(4, 3);
  screen.clearColor = kBlack;
  screen.Clear();
  screen.FillRect(0, 0, 2, 1, kRed);  // top-left corner

  Texture2D rgb(4, 3, TextureFormat::RGB24, false);
  EXPECT_EQ(rgb.TypeName(), "Texture2D");
  EXPECT_EQ(rgb.mipmapCount(), 1);
  rgb.ReadPixels(screen, 0, 0, 4, 3, 0, 0);
  rgb.Apply();
  EXPECT_EQ(ToColor32(rgb.GetPixel(0, 2)), kRed);  // top row, counted from the bottom
  EXPECT_EQ(ToColor32(rgb.GetPixel(0, 0)), kBlack);
  EXPECT_EQ(rgb.GetPixels32()[2 * 4 + 1], kRed);

  for (const auto& bytes : {rgb.EncodeToPNG(), rgb.EncodeToJPG(95)}) {
    Image file;
    int channels = 0;
    ASSERT_TRUE(DecodeImage(bytes, file, 4, &channels));
    EXPECT_EQ(channels, 3);               // RGB24 has no alpha to write
    EXPECT_GT(file.Pixel(0, 0)[0], 200);  // red at the top-left of the file
    EXPECT_LT(file.Pixel(0, 2)[0], 60);
  }

  Texture2D loaded(1, 1);
  ASSERT_TRUE(loaded.LoadImage(rgb.EncodeToPNG()));
  EXPECT_EQ(loaded.width(), 4);
  EXPECT_EQ(loaded.height(), 3);
  EXPECT_EQ(loaded.GetPixels32(), rgb.GetPixels32());
  EXPECT_EQ(loaded.format(), TextureFormat::RGBA32);
  ASSERT_TRUE(loaded.LoadImage(rgb.EncodeToJPG()));
  EXPECT_EQ(loaded.format(), TextureFormat::RGB24);
}

TEST(Texture2D, ReadPixelsCopiesAnOffsetRegionAndReportsWhatDoesNotFit) {
  Framebuffer screen(4, 4);
  screen.clearColor = kBlue;
  screen.Clear();
  screen.SetPixel(1, 2, kRed);  // screen coordinates (1, 1) from the bottom-left

  Texture2D tex(3, 3);
  tex.ReadPixels(screen, 1, 1, 2, 2, 1, 0);
  EXPECT_EQ(ToColor32(tex.GetPixel(1, 0)), kRed);
  EXPECT_EQ(ToColor32(tex.GetPixel(2, 1)), kBlue);
  EXPECT_EQ(tex.GetPixel(0, 0), Color::clear());  // not written

  ScopedLogCapture capture;
  Log::SetStderrEnabled(false);
  Texture2D small(2, 2);
  small.ReadPixels(screen, 3, 3, 2, 2, 0, 0);  // only (3, 3) exists
  Log::SetStderrEnabled(true);
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "ReadPixels"));
  EXPECT_EQ(ToColor32(small.GetPixel(0, 0)), kBlue);
  EXPECT_EQ(small.GetPixel(1, 1), Color::clear());
}

TEST(Texture2D, Rgb24DropsAlphaAndSetPixels32ChecksTheSize) {
  Texture2D rgb(2, 1, TextureFormat::RGB24);
  const std::vector<Color32> pixels = {Color32(1, 2, 3, 0), Color32(4, 5, 6, 7)};
  EXPECT_TRUE(rgb.SetPixels32(pixels));
  EXPECT_EQ(rgb.GetPixels32()[0], Color32(1, 2, 3, 255));
  EXPECT_FALSE(rgb.SetPixels32(std::vector<Color32>(3)));
  EXPECT_EQ(rgb.GetPixels32()[1], Color32(4, 5, 6, 255));
  EXPECT_EQ(Texture2D(256, 64).mipmapCount(), 9);
}

}  // namespace
}  // namespace engine
