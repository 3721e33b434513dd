// The failure classes of the class library. Handlers let them propagate; the
// layer catches them where an event handler returns and shows the message.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : fMessage(std::move(message)) {}
  const std::string& Message() const noexcept { return fMessage; }
  const char* what() const noexcept override { return fMessage.c_str(); }

 private:
  std::string fMessage;
};

// A picture file that no reader can make sense of.
class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};

// Raised by the JPEG coder with the library's message number.
class EJPEG : public Exception {
 public:
  explicit EJPEG(int errorCode);
  int ErrorCode() const noexcept { return fErrorCode; }

 private:
  int fErrorCode;
};

// A file that cannot be created or written.
class EFCreateError : public Exception {
 public:
  using Exception::Exception;
};

// A file that exists but cannot be opened or read.
class EFOpenError : public Exception {
 public:
  using Exception::Exception;
};

// `pattern` with each "%s" replaced in turn by the next argument.
std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args);

// Message texts the layer raises.
inline constexpr std::string_view kInvalidBitmapText = "ビットマップイメージが不正です";
inline constexpr std::string_view kCannotCreateFileText = "ファイル %s を作成できません";
inline constexpr std::string_view kCannotOpenFileText = "ファイル %s を開けません";
inline constexpr std::string_view kNotAPictureFileText = "ファイル %s は BMP または JPEG 画像ではありません";
inline constexpr std::string_view kPictureTooLargeText = "画像が大きすぎます（%s × %s ピクセル）";
// The same where the library refused the size without telling it.
inline constexpr std::string_view kPictureTooLargeUnmeasuredText = "画像が大きすぎます";
inline constexpr std::string_view kPictureDataTooShortText =
    "画像のデータが大きさに対して少なすぎます（%s × %s ピクセル、%s バイト）";
inline constexpr std::string_view kTooManyScansText = "JPEG 画像のスキャンが多すぎます（%s 個目で中止しました）";
inline constexpr std::string_view kUnknownExtensionText = "不明な拡張子のピクチャファイルです (%s)";
// A file whose first bytes are those of no kind of picture Orvessa reads.
inline constexpr std::string_view kNotAKnownPictureText =
    "ファイル %s は BMP または JPEG 画像ではありません。Orvessa が読める他の画像（PNG、GIF、WebP、HEIC、AVIF、TIFF、"
    "JPEG XL）でもありません";
// A picture of a kind this build was made without the library for.
inline constexpr std::string_view kKindNotInThisBuildText =
    "ファイル %s は %s 画像ですが、このビルドの Orvessa では読めません";
// What is wrong with a picture of a known kind (its name in place of %s).
inline constexpr std::string_view kPictureDamagedText = "%s 画像のデータが壊れています";
inline constexpr std::string_view kPictureCutShortText = "%s 画像のデータが途中で終わっています";
inline constexpr std::string_view kPictureUnsupportedText = "%s 画像のこの形式には対応していません";
inline constexpr std::string_view kNoPictureInFileText = "%s ファイルに画像が入っていません";
inline constexpr std::string_view kOutOfMemoryText = "メモリが不足しています";
// A picture the decoder gave up on for the time or memory it would take.
inline constexpr std::string_view kPictureTooCostlyText =
    "ファイル %s は読み込むのに時間かメモリがかかりすぎるため、開けません";
// The decoder ended without an answer (it crashed, or answered nonsense).
inline constexpr std::string_view kPictureDecoderFailedText =
    "ファイル %s を読み込めません（画像を読むプログラムが途中で終了しました）";
// The decoder program is not where the program looks for it.
inline constexpr std::string_view kDecoderMissingText = "画像を読むプログラム %s が見つかりません";
// What a picture of a known kind asks for before anything is decoded,
// beyond what any real picture does (its kind's name in place of the
// first %s).
inline constexpr std::string_view kContentsBeyondStatedSizeText =
    "%s 画像の中身が、ファイルの示す大きさ（%s × %s ピクセル）より大きくなっています";
inline constexpr std::string_view kTilesBeyondSizeText =
    "%s 画像のタイルが、画像の大きさ（%s × %s ピクセル）に対して多すぎるか大きすぎます";
inline constexpr std::string_view kTooManyChannelsText = "%s 画像の追加のチャンネルが多すぎます（%s 個）";
inline constexpr std::string_view kTooManyLayersText =
    "%s 画像の最初のフレームを作るレイヤーが多すぎるか大きすぎます（%s 枚目で中止しました）";
inline constexpr std::string_view kTagDataTooLongText = "%s 画像のタグのデータが多すぎます";
// Where the library cannot tell a damaged structure from one past its own
// limits.
inline constexpr std::string_view kStructureDamagedOrTooComplexText = "%s 画像の作りが壊れているか、複雑すぎます";
// A picture of a kind beyond BMP and JPEG that cannot be read: the file's
// name, then what is wrong with it.
inline constexpr std::string_view kCannotReadPictureText = "ファイル %s を読み込めません。%s";
