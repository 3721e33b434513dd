// Pictures: colours, the 24-bit bitmap, the picture holder of an image
// element and the canvas that copies pixels between them.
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
#include "PictureKind.h"

using TColor = std::uint32_t;  // 0x00BBGGRR
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clBtnFace = 0xF0F0F0;

struct TSize {
  int cx = 0;
  int cy = 0;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
};

inline TRect Rect(int left, int top, int right, int bottom) { return {left, top, right, bottom}; }

// Sizes a photo is drawn at; empty means "keep every pixel".
using TDrawSizes = std::vector<TSize>;

class TGraphic : public TObject {
 public:
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  bool Empty() const { return Width() == 0 || Height() == 0; }
  virtual std::unique_ptr<TGraphic> Clone() const = 0;
};

// The stored pixels of a bitmap: `width` x `height` triples from `data`.
template <typename Byte>
struct TPixelRowsOf {
  Byte* data = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;
  Byte* Row(int y) const { return data + y * stride; }
};
using TPixelRows = TPixelRowsOf<std::uint8_t>;
using TConstPixelRows = TPixelRowsOf<const std::uint8_t>;

class TBitmap : public TGraphic {
 public:
  TBitmap();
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
  static constexpr long long kMaxFullPixels = 256LL * 1024 * 1024;

 private:
  friend class TBitmapBuilder;
  struct Storage;
  void Detach();

  int fWidth = 0;
  int fHeight = 0;
  std::shared_ptr<Storage> fStorage;
};

// Layout of one decoded row handed to a TBitmapBuilder.
enum class TRowLayout { BGR, BGRX, RGB, Gray, InvertedCMYK };

// How a picture's stored pixels are turned to stand upright, numbered as
// cameras tag them: 2 to 4 mirror or turn it within its own width and
// height; 5 to 8 swap width and height.
enum class TOrientation {
  Upright = 1,
  MirroredLeftRight = 2,
  UpsideDown = 3,
  MirroredTopBottom = 4,
  MirroredAcrossMainDiagonal = 5,  // stored row 0 is the left column
  TurnedClockwise = 6,             // stored row 0 is the right column
  MirroredAcrossOtherDiagonal = 7,
  TurnedAnticlockwise = 8,
};

// True for the orientations that swap width and height.
inline bool SwapsSides(TOrientation orientation) { return static_cast<int>(orientation) >= 5; }

// Fills a bitmap row by row from a decoder, keeping only the rows and
// columns that its draw sizes need. Rows may come in any order.
//
// With an orientation other than upright, the bitmap is the turned picture:
// it has the turned width and height, and keeps what the draw sizes need of
// the turned picture. The decoder still hands over its stored rows (`width`
// x `height`), and a stored row may become a column.
class TBitmapBuilder {
 public:
  TBitmapBuilder(TBitmap& target, int width, int height, const TDrawSizes& drawSizes,
                 TOrientation orientation = TOrientation::Upright);

  // Largest source picture accepted, in pixels: room for photos of several
  // hundred megapixels, while a header claiming gigapixels is refused at once.
  static constexpr long long kMaxSourcePixels = 1LL << 30;
  // Longest side accepted; beyond any camera or scanner, and it keeps the
  // per-row and per-column bookkeeping small whatever a header claims.
  static constexpr int kMaxSourceSide = 1 << 18;

  // First stored row at or after `row` that is kept, or the height when
  // none is.
  int NextWantedRow(int row) const;
  bool WantsRow(int row) const { return NextWantedRow(row) == row; }
  // `pixels` holds the full stored row in `layout`.
  void PutRow(int row, const std::uint8_t* pixels, TRowLayout layout);

  // The columns of a stored row that are kept, ascending, for decoders that
  // convert the kept pixels themselves; PutPicked takes them in this order.
  const std::vector<int>& PickedColumns() const { return fPicked; }
  // `bgr` holds the pixels of stored row `row` at PickedColumns(), as
  // blue-green-red triples.
  void PutPicked(int row, const std::uint8_t* bgr);

 private:
  TBitmap& fTarget;
  TOrientation fOrientation;
  // Per stored row: the stored row (or, when sides swap, the stored column)
  // of the bitmap that receives it, or -1.
  std::vector<int> fLineOf;
  std::vector<int> fNextWanted;  // per stored row: NextWantedRow
  std::vector<int> fPicked;      // kept columns of a stored row, ascending
  std::vector<int> fCrossOf;     // per picked column: its bitmap column (or row)
  std::vector<std::uint8_t> fConverted;  // a row's picked pixels, converted
};

// Nearest-neighbour stretch of all of `source` into `dest` of `target`, which
// must lie inside it: destination pixel (x, y) of a Dw x Dh rectangle takes
// source pixel (floor((2x+1) Sw / 2Dw), floor((2y+1) Sh / 2Dh)).
void StretchNearest(const TBitmap& source, TBitmap& target, const TRect& dest);

// Source index that destination index `d` of `destLength` takes.
inline int NearestSourceIndex(int d, int destLength, int sourceLength) {
  return static_cast<int>((2LL * d + 1) * sourceLength / (2LL * destLength));
}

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

class TJPEGImage;
class TOpenedFile;

// The graphic of an image element; owns it.
class TPicture : public TObject {
 public:
  TGraphic* Graphic() const { return fGraphic.get(); }
  void SetGraphic(std::unique_ptr<TGraphic> graphic);
  int Width() const { return fGraphic ? fGraphic->Width() : 0; }
  int Height() const { return fGraphic ? fGraphic->Height() : 0; }

  // A copy of `source` (a bitmap copy shares its pixels), or nothing.
  void Assign(const TGraphic* source);

  // Picks the reader by the kind the file's first bytes show, whatever its
  // name; by its extension (.bmp, .jpg or .jpeg) only when they show none.
  // A JPEG becomes a TJPEGImage, decoded when it is drawn or assigned;
  // every other kind is read into a bitmap at once.
  void LoadFromFile(const std::string& fileName);
  // The same from a file already opened, as a picture of `kind`.
  void LoadFromFile(const std::shared_ptr<TOpenedFile>& file, const std::string& fileName, TPictureKind kind);
  // Sizes the picture will be drawn at, so that large files keep less.
  TDrawSizes DrawSizes;

  std::function<void()> OnChange;

 private:
  void Changed();
  std::unique_ptr<TGraphic> fGraphic;
};
