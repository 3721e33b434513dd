// Pictures: colours, the 24-bit bitmap and the canvas that copies pixels
// between them.
//
// A bitmap's pixels are rows of blue-green-red byte triples, each row padded
// to a multiple of four bytes. Copies share their pixels until one of them is
// written to.
//
// A bitmap may hold a photo far larger than it is ever drawn. Then it keeps
// only the source rows and columns that the nearest-neighbour stretch picks
// for the sizes it will be drawn at (its draw sizes), while it still reports
// the source's width and height. Drawn at one of those sizes it gives the
// same pixels as the full picture would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes.h"
#include "DecodedPicture.h"

using TColor = std::uint32_t;  // 0x00BBGGRR
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clBtnFace = 0xF0F0F0;

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
};

inline TRect Rect(int left, int top, int right, int bottom) { return {left, top, right, bottom}; }

class TBitmap;

class TGraphic : public TObject {
 public:
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  bool Empty() const { return Width() == 0 || Height() == 0; }
  virtual std::unique_ptr<TGraphic> Clone() const = 0;

 protected:
  friend class TBitmap;
  // Puts this graphic's pixels into `target` (TBitmap::Assign of a graphic
  // of another kind). Raises EInvalidGraphic for one that has none.
  virtual void AssignTo(TBitmap& target) const;
};

class TBitmap : public TGraphic {
 public:
  TBitmap();
  // Takes over what a reader decoded.
  explicit TBitmap(TDecodedPicture&& picture);
  ~TBitmap() override;
  // Moving hands the pixels over; copies are made with Assign.
  TBitmap(TBitmap&& other) noexcept;
  TBitmap& operator=(TBitmap&& other) noexcept;

  int Width() const override { return fWidth; }
  int Height() const override { return fHeight; }
  std::unique_ptr<TGraphic> Clone() const override;

  // A full bitmap of this size, black. Refuses sizes beyond kMaxFullPixels.
  void SetSize(int width, int height);

  // Share `source`'s pixels (bitmaps) or decode it (other graphics).
  void Assign(const TGraphic* source);

  // Row `row` of a full bitmap, top row 0. Writing through it is allowed.
  std::uint8_t* ScanLine(int row);
  const std::uint8_t* ScanLine(int row) const;

  // What is actually stored: the whole picture, or the kept samples.
  TPixelRows Pixels();
  TConstPixelRows Pixels() const;
  bool IsSampled() const;
  // Source column and row of each stored column and row (sampled bitmaps).
  const std::vector<int>& KeptColumns() const;
  const std::vector<int>& KeptRows() const;

  // Reads a Windows bitmap file, keeping what `drawSizes` need.
  void LoadFromFile(const std::string& fileName, const TDrawSizes& drawSizes = {});

  // Largest full bitmap, in pixels; larger pictures are only ever held sampled.
  static constexpr long long kMaxFullPixels = ::kMaxFullPixels;

 private:
  using Storage = TStoredPixels;
  void Detach();

  int fWidth = 0;
  int fHeight = 0;
  std::shared_ptr<Storage> fStorage;
};

// Nearest-neighbour stretch of all of `source` into `dest` of `target`, which
// must lie inside it: destination pixel (x, y) of a Dw x Dh rectangle takes
// source pixel (floor((2x+1) Sw / 2Dw), floor((2y+1) Sh / 2Dh)).
void StretchNearest(const TBitmap& source, TBitmap& target, const TRect& dest);

class TCanvas : public TObject {
 public:
  // Copies `source`'s pixels in `sourceRect` into `dest` of this canvas,
  // pixel for pixel when both have the same size, stretched otherwise.
  void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);

 protected:
  // The pixels this canvas shows, and where writes go (null when read-only).
  virtual const TBitmap& PixelsForReading() = 0;
  virtual TBitmap* PixelsForWriting() = 0;
};
