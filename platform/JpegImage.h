// The JPEG picture: a JPEG file's header read at once, its pixels decoded
// when they are asked for, and bitmaps encoded as JPEG files (the picture
// folder's JPEG reader and writer).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Graphics.h"
#include "JpegReader.h"

class TCagedJpeg;
class TOpenedFile;

class TJPEGImage : public TGraphic {
 public:
  TJPEGImage();
  ~TJPEGImage() override;

  // Size from the file's header, turned as the camera's orientation tag
  // says (0 x 0 before anything is loaded).
  int Width() const override { return fWidth; }
  int Height() const override { return fHeight; }
  std::unique_ptr<TGraphic> Clone() const override;

  // Opens the file and reads its header; the pixels are decoded from the
  // same open file when asked for. Both happen in the decoder process
  // (CagedReading.h); a picture given as bytes in memory is decoded here.
  void LoadFromFile(const std::string& fileName);
  // The same from a file already opened; this picture shares it.
  void LoadFromFile(std::shared_ptr<TOpenedFile> file);
  void LoadFromData(std::vector<std::uint8_t> data);

  // Decodes at full size with the floating-point inverse DCT, block
  // smoothing on and 8-bit RGB out (gray files as gray, CMYK and YCCK files
  // converted from Adobe's inverted CMYK), keeping what DrawSizes need.
  // The picture comes out upright as its EXIF orientation tag says, and in
  // sRGB when it carries another colour profile (converted by Little CMS);
  // damaged or unusable metadata is passed over.
  void DecodeInto(TBitmap& target) const;
  TDrawSizes DrawSizes;

  // Takes the pixels to encode from a bitmap.
  void Assign(const TGraphic* source);
  // 1 to 100; 90 unless set.
  int CompressionQuality = 90;
  // The assigned bitmap as a baseline JFIF file with libjpeg's default
  // settings at CompressionQuality.
  std::vector<std::uint8_t> Compress() const;
  // Compress() written to `fileName` without ever leaving a partial file;
  // raises EFCreateError when it cannot be written.
  void SaveToFile(const std::string& fileName) const;

  // The decoder's limits (JpegReader.h).
  static constexpr long long kDecoderMemoryBudget = kJpegDecoderMemoryBudget;
  static constexpr long long kMaxBlocksPerByte = kJpegMaxBlocksPerByte;
  static constexpr long long kMaxBlockPasses = kJpegMaxBlockPasses;

 protected:
  // A bitmap assigned a JPEG picture decodes it.
  void AssignTo(TBitmap& target) const override { DecodeInto(target); }

 private:
  // Where the bytes the header came from are.
  TJpegBytes Bytes() const;
  void TakeHeader(const TJpegHeader& header);

  std::vector<std::uint8_t> fData;
  // Read from there when set, not from fData; copies share the open file,
  // and the decoder that read its header.
  std::shared_ptr<TOpenedFile> fFile;
  std::shared_ptr<TCagedJpeg> fCaged;
  int fWidth = 0;
  int fHeight = 0;
  TOrientation fOrientation = TOrientation::Upright;
  TBitmap fBitmap;  // pixels to encode
};
